#include "window/MaskEdit.h"

#include "dates/DateMask.h"
#include "dates/RegionalSettings.h"
#include "prompt/ErrorDisplay.h"
#include "window/ClassicStyle.h"
#include "window/LeavingFocus.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

QChar dateSeparator()
{
    return RegionalSettings::current().effectiveDateSeparator();
}

bool isNavigationKey(int key)
{
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
        return true;
    default:
        return false;
    }
}

bool isEditingSequence(QKeyEvent* event)
{
    static const QKeySequence::StandardKey editing[] = {
        QKeySequence::Undo,
        QKeySequence::Redo,
        QKeySequence::DeleteEndOfLine,
        QKeySequence::DeleteStartOfWord,
        QKeySequence::DeleteEndOfWord,
        QKeySequence::DeleteCompleteLine,
    };
    for (QKeySequence::StandardKey key : editing) {
        if (event->matches(key))
            return true;
    }
    return false;
}

} // namespace

MaskEdit::MaskEdit(QWidget* parent) : QLineEdit(parent)
{
    // A classic edit box: sunken edge, text at the top just inside it.
    setStyle(ClassicStyle::shared());
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    updateOpaquePaint();
    connect(this, &QLineEdit::textEdited, this, [this] { m_changed = true; });
}

bool MaskEdit::hasDateMask() const
{
    return m_editMask == DateMask::Definition;
}

void MaskEdit::setEditMask(const QString& mask)
{
    if (mask == m_editMask)
        return;
    const QString shown = shownText();
    const QString raw = hasDateMask() ? DateMask::rawFromDateMask(shown) : DateMask::rawFromNoMask(shown);
    m_editMask = mask;
    const QString reformed =
        hasDateMask() ? DateMask::putIntoDateMask(raw, QLatin1Char('_'), dateSeparator()) : raw;
    const bool changed = m_changed;
    QLineEdit::setText(reformed);
    m_changed = changed;
}

QString MaskEdit::text() const
{
    const QString shown = shownText();
    if (!hasDateMask())
        return shown;
    return DateMask::putIntoDateMask(DateMask::rawFromDateMask(shown), QLatin1Char(' '), dateSeparator());
}

void MaskEdit::setText(const QString& text)
{
    if (hasDateMask() && text.isEmpty())
        setShownText(DateMask::emptyText(dateSeparator()));
    else
        setShownText(text);
}

void MaskEdit::setShownText(const QString& text)
{
    // Setting the same text again would only lay it out and paint it anew: skip it when nothing
    // else that setting resets (cursor at the end, selection, undo, modified flag) is set.
    const bool sameState = text == shownText() && !hasFocus() && cursorPosition() == text.size() &&
                           !hasSelectedText() && !isModified() && !isUndoAvailable() && !isRedoAvailable();
    if (!sameState)
        QLineEdit::setText(text);
    m_changed = false;
}

void MaskEdit::updateOpaquePaint()
{
    // The classic style fills the whole box with the base colour before its edge, so nothing
    // behind the box (a group box, a panel) needs painting when the box repaints.
    setAttribute(Qt::WA_OpaquePaintEvent,
                 style() == ClassicStyle::shared() && palette().brush(QPalette::Base).isOpaque());
}

void MaskEdit::setReadOnlyUnseen(bool readOnly)
{
    if (readOnly == isReadOnly())
        return;
    const bool unseen = !hasFocus() && style() == ClassicStyle::shared() && updatesEnabled();
    if (unseen)
        setAttribute(Qt::WA_UpdatesDisabled); // not setUpdatesEnabled(): enabling again repaints
    setReadOnly(readOnly);
    if (unseen)
        setAttribute(Qt::WA_UpdatesDisabled, false);
}

void MaskEdit::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        updateOpaquePaint();
}

void MaskEdit::checkMaskComplete()
{
    if (!hasDateMask())
        return;
    const QString shown = shownText();
    const int emptyYear = DateMask::firstEmptyYearPosition(shown);
    if (emptyYear < 0)
        return;
    QApplication::beep();
    setCursorPosition(emptyYear);
    DateMask::checkComplete(shown);
}

void MaskEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (!m_changed || !hasDateMask() || !isLeavingFocus(event->reason()))
        return;
    guarded([this] {
        try {
            checkMaskComplete();
        } catch (...) {
            // The operator stays in the box until its year is filled or the text is replaced.
            const int emptyYear = DateMask::firstEmptyYearPosition(shownText());
            setFocus(Qt::OtherFocusReason);
            if (emptyYear >= 0)
                setCursorPosition(emptyYear);
            throw;
        }
    });
}

void MaskEdit::keyPressEvent(QKeyEvent* event)
{
    if (!hasDateMask()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (!handleDateMaskKey(event))
        QLineEdit::keyPressEvent(event);
}

void MaskEdit::applyEdit(const QString& text, int cursor)
{
    QLineEdit::setText(text);
    setCursorPosition(cursor);
    m_changed = true;
}

// True when the key was dealt with here; false leaves it to QLineEdit (moving, selecting, copying).
bool MaskEdit::handleDateMaskKey(QKeyEvent* event)
{
    if (isNavigationKey(event->key()) || event->matches(QKeySequence::Copy) ||
        event->matches(QKeySequence::SelectAll))
        return false;

    const bool ctrlInsert = event->key() == Qt::Key_Insert && event->modifiers() == Qt::ControlModifier;
    if (ctrlInsert)
        return false;

    const bool shiftInsert = event->key() == Qt::Key_Insert && event->modifiers() == Qt::ShiftModifier;
    const bool shiftDelete = event->key() == Qt::Key_Delete && event->modifiers() == Qt::ShiftModifier;
    const bool paste = event->matches(QKeySequence::Paste) || shiftInsert;
    const bool cut = event->matches(QKeySequence::Cut) || shiftDelete;
    const QString shown = shownText();
    const int selStart = hasSelectedText() ? selectionStart() : cursorPosition();
    const int selLength = hasSelectedText() ? selectedText().size() : 0;

    if (isReadOnly()) {
        event->accept();
        return true;
    }
    if (paste) {
        const auto result =
            DateMask::paste(shown, cursorPosition(), selStart, selLength, QApplication::clipboard()->text());
        // What fitted goes in; a text with no digit, or digits left over, beeps.
        if (result.text != shown)
            applyEdit(result.text, result.cursor);
        if (!result.accepted)
            QApplication::beep();
    } else if (cut) {
        if (selLength > 0) {
            QApplication::clipboard()->setText(selectedText());
            const auto result = DateMask::deleteForward(shown, cursorPosition(), selStart, selLength);
            applyEdit(result.text, result.cursor);
        }
    } else if (event->key() == Qt::Key_Backspace && !(event->modifiers() & Qt::ControlModifier)) {
        const auto result = DateMask::backspace(shown, cursorPosition(), selStart, selLength);
        if (result.accepted)
            applyEdit(result.text, result.cursor);
    } else if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        const auto result = DateMask::deleteForward(shown, cursorPosition(), selStart, selLength);
        if (result.accepted)
            applyEdit(result.text, result.cursor);
    } else if (isEditingSequence(event) || event->key() == Qt::Key_Backspace ||
               event->key() == Qt::Key_Delete) {
        // Undo, word and line deletion would break the positions; the mask does not offer them.
    } else if (!event->text().isEmpty() && event->text().front().isPrint() &&
               !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        QString text = shown;
        int cursor = cursorPosition();
        int selectionLength = selLength;
        bool accepted = true;
        for (QChar character : event->text()) {
            const auto result = selectionLength > 0
                                    ? DateMask::typeCharacter(text, selStart, selectionLength, character)
                                    : DateMask::typeCharacter(text, cursor, character);
            if (!result.accepted) {
                accepted = false;
                break;
            }
            text = result.text;
            cursor = result.cursor;
            selectionLength = 0;
        }
        if (accepted)
            applyEdit(text, cursor);
        else
            QApplication::beep();
    } else {
        event->ignore();
        return true;
    }
    event->accept();
    return true;
}

void MaskEdit::inputMethodEvent(QInputMethodEvent* event)
{
    if (!hasDateMask()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // Composed text goes through the mask like typed characters.
    const QString commit = event->commitString();
    event->accept();
    for (QChar character : commit) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
        keyPressEvent(&key);
    }
}

void MaskEdit::contextMenuEvent(QContextMenuEvent* event)
{
    // The standard menu edits the text behind the mask's back; under the mask it is not offered.
    if (hasDateMask()) {
        event->accept();
        return;
    }
    QLineEdit::contextMenuEvent(event);
}

void MaskEdit::dropEvent(QDropEvent* event)
{
    // Dropped text would bypass the mask's positions.
    if (hasDateMask()) {
        event->ignore();
        return;
    }
    QLineEdit::dropEvent(event);
}

void MaskEdit::mouseReleaseEvent(QMouseEvent* event)
{
    // The middle button pastes the selection behind the mask's back.
    if (hasDateMask() && event->button() == Qt::MiddleButton) {
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}
