#include "window/DBEdit.h"

#include "dates/DateMask.h"
#include "dates/RegionalSettings.h"
#include "prompt/ErrorDisplay.h"
#include "store/Field.h"
#include "store/Table.h"
#include "window/LeavingFocus.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QValidator>

namespace {

// QLineEdit's maxLength when none was declared.
constexpr int UnlimitedLength = 32767;

bool isPrintableCharacter(const QKeyEvent* event)
{
    // The first character as a code point: one outside the BMP comes as a surrogate pair.
    const QList<uint> characters = event->text().toUcs4();
    return !characters.isEmpty() && QChar::isPrint(char32_t(characters.front())) &&
           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

// Keeps a text box to a number of characters (code points), which QLineEdit's own limit cannot:
// it counts UTF-16 units. What does not fit is dropped from the text just typed or pasted, before
// the cursor, and a surrogate pair is never split.
class CharacterLimit : public QValidator
{
public:
    CharacterLimit(int limit, QObject* parent) : QValidator(parent), m_limit(limit) {}

    State validate(QString& input, int& pos) const override
    {
        qsizetype characters = input.size();
        for (qsizetype i = 0; i + 1 < input.size(); ++i) {
            if (input.at(i).isHighSurrogate() && input.at(i + 1).isLowSurrogate())
                --characters;
        }
        while (characters > m_limit && pos > 0) {
            const int width =
                pos >= 2 && input.at(pos - 1).isLowSurrogate() && input.at(pos - 2).isHighSurrogate() ? 2 : 1;
            input.remove(pos - width, width);
            pos -= width;
            --characters;
        }
        return characters <= m_limit ? Acceptable : Invalid;
    }

private:
    int m_limit;
};

// The keys that change the text and so start editing.
bool changesText(const QKeyEvent* event)
{
    if (isPrintableCharacter(event))
        return true;
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (key == Qt::Key_Backspace ||
        (key == Qt::Key_Delete && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)))
        return true;
    if (key == Qt::Key_Insert && mods == Qt::ShiftModifier)
        return true;
    return event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut);
}

} // namespace

DBEdit::DBEdit(QWidget* parent) : MaskEdit(parent)
{
    setReadOnly(true);
}

DBEdit::~DBEdit() = default;

bool DBEdit::takesTyping() const
{
    const Field* bound = field();
    return bound && !bound->isReadOnly();
}

void DBEdit::updateState()
{
    Field* bound = field();
    setReadOnlyUnseen(!(bound && isEditing() && !bound->isReadOnly()));
    const bool takes = takesTyping();
    if (takes != m_tookTyping) {
        m_tookTyping = takes;
        QAccessible::State changed;
        changed.readOnly = true;
        changed.editable = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void DBEdit::readField()
{
    Field* bound = field();
    if (!bound) {
        setEditMask(QString());
        setShownText(QString());
        return;
    }
    setEditMask(bound->editMask());
    if (!m_lengthFromField && bound->kind() == FieldKind::WideString) {
        // The declared length, or for a box without one the field's size, counts characters; a
        // character may take two of QLineEdit's units.
        m_lengthFromField = true;
        m_maxCharacters = maxLength() == UnlimitedLength ? bound->size() : maxLength();
        setMaxLength(2 * m_maxCharacters);
        setValidator(new CharacterLimit(m_maxCharacters, this));
    }
    // Edit text and display text are the same text for every field of the record.
    const QString text = hasFocus() && !isReadOnly() ? bound->editText() : bound->displayText();
    if (hasDateMask()) {
        const QChar separator = RegionalSettings::current().effectiveDateSeparator();
        setShownText(text.isEmpty() ? DateMask::emptyText(separator)
                                    : DateMask::fitValueText(text, separator));
    } else {
        setShownText(text);
    }
}

void DBEdit::dataStateChanged()
{
    updateState();
}

void DBEdit::dataRecordsChanged()
{
    updateState();
    readField();
}

void DBEdit::dataFieldChanged(int fieldIndex)
{
    if (fieldIndex == this->fieldIndex())
        readField();
}

void DBEdit::dataUpdateRequest()
{
    handOver();
}

void DBEdit::handOver()
{
    if (!isChanged())
        return;
    Field* bound = field();
    if (!bound)
        return;
    QString text = shownText();
    if (hasDateMask()) {
        checkMaskComplete();
        text = DateMask::handedOverText(text);
    }
    bound->assignText(text);
    setChanged(false);
}

bool DBEdit::startEditing()
{
    Field* bound = field();
    if (!bound || bound->isReadOnly())
        return false;
    if (isEditing())
        return true;
    // Starting to edit reads the record again; the caret and selection stay where the operator left them.
    const QString before = shownText();
    const int cursor = cursorPosition();
    const int selStart = selectionStart();
    const int selLength = selectedText().size();
    const bool editing = dataSource()->edit();
    if (editing && shownText() == before) {
        if (selStart >= 0 && selLength > 0)
            setSelection(selStart, selLength);
        else
            setCursorPosition(cursor);
    }
    return editing && isEditing();
}

void DBEdit::keyPressEvent(QKeyEvent* event)
{
    guarded([&] {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            readField();
            selectAll();
            event->accept();
            return;
        }
        if (changesText(event)) {
            Field* bound = field();
            if (bound && isPrintableCharacter(event)) {
                for (QChar character : event->text()) {
                    if (!bound->acceptsCharacter(character)) {
                        QApplication::beep();
                        event->accept();
                        return;
                    }
                }
            }
            if (!startEditing()) {
                event->accept();
                return;
            }
        }
        MaskEdit::keyPressEvent(event);
    });
}

void DBEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (!isLeavingFocus(event->reason()) || !isChanged())
        return;
    guarded([this] {
        try {
            handOver();
        } catch (...) {
            // The operator cannot leave until the text is accepted or Esc puts the value back.
            selectAll();
            setFocus(Qt::OtherFocusReason);
            selectAll();
            throw;
        }
    });
}
