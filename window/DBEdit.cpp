#include "window/DBEdit.h"

#include "dates/DateMask.h"
#include "dates/RegionalSettings.h"
#include "prompt/ErrorDisplay.h"
#include "store/Field.h"
#include "store/Table.h"
#include "window/LeavingFocus.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>

namespace {

// QLineEdit's maxLength when none was declared.
constexpr int UnlimitedLength = 32767;

bool isPrintableCharacter(const QKeyEvent* event)
{
    return !event->text().isEmpty() && event->text().front().isPrint() &&
           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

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

void DBEdit::updateState()
{
    Field* bound = field();
    setReadOnly(!(bound && isEditing() && !bound->isReadOnly()));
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
        // A box without a declared length takes the field's size.
        m_lengthFromField = true;
        if (maxLength() == UnlimitedLength)
            setMaxLength(bound->size());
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
