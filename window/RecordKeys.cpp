#include "window/RecordKeys.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QShortcut>
#include <QToolButton>
#include <QWidget>

const QList<RecordKeys::Binding>& RecordKeys::bindings()
{
    using N = DBNavigator;
    static const QList<Binding> table = {
        {N::First, {QKeySequence(Qt::CTRL | Qt::Key_Home)}, false},
        {N::Prior, {QKeySequence(Qt::CTRL | Qt::Key_PageUp)}, true},
        {N::Next, {QKeySequence(Qt::CTRL | Qt::Key_PageDown)}, true},
        {N::Last, {QKeySequence(Qt::CTRL | Qt::Key_End)}, false},
        // Plus is Shift+= on the main keys: Ctrl+= is taken as well. The keypad's keys match
        // the plain ones.
        {N::Insert, {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}, false},
        {N::Delete, {QKeySequence(Qt::CTRL | Qt::Key_Minus)}, false},
        {N::Edit, {QKeySequence(Qt::Key_F2)}, false},
        {N::Post, {QKeySequence(Qt::SHIFT | Qt::Key_Return), QKeySequence(Qt::SHIFT | Qt::Key_Enter)}, false},
        // Esc alone puts a box's field back; with Shift it drops the whole record's changes.
        {N::Cancel, {QKeySequence(Qt::SHIFT | Qt::Key_Escape)}, false},
        {N::Refresh, {QKeySequence(Qt::Key_F5)}, false},
    };
    return table;
}

QString RecordKeys::keyText(DBNavigator::Button button)
{
    for (const Binding& binding : bindings()) {
        if (binding.button == button)
            return binding.keys.constFirst().toString(QKeySequence::NativeText);
    }
    return {};
}

RecordKeys::RecordKeys(QWidget& window, DBNavigator& navigator) : QObject(&window)
{
    for (const Binding& binding : bindings()) {
        auto* shortcut = new QShortcut(&window);
        shortcut->setKeys(binding.keys);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(binding.repeats);
        const DBNavigator::Button button = binding.button;
        connect(shortcut, &QShortcut::activated, &navigator, [&navigator, button] { navigator.press(button); });
        navigator.setKeyText(button, keyText(button));
    }
    for (QWidget* child : window.findChildren<QWidget*>()) {
        if (child->focusPolicy() != Qt::NoFocus)
            child->installEventFilter(this);
    }
}

bool RecordKeys::isRecordKey(const QKeyEvent& event)
{
    const QKeySequence pressed(event.keyCombination());
    const QKeySequence withoutKeypad((event.modifiers() & ~Qt::KeypadModifier) | Qt::Key(event.key()));
    for (const Binding& binding : bindings()) {
        if (binding.keys.contains(pressed) || binding.keys.contains(withoutKeypad))
            return true;
    }
    return false;
}

bool RecordKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // A focused button takes every Enter itself and clicks.
    if (qobject_cast<QAbstractButton*>(watched) &&
        (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        key->accept();
        return true;
    }
    // A text box would keep Ctrl+Home and Ctrl+End for its caret; the record keys go first.
    if (isRecordKey(*key)) {
        key->ignore();
        return true;
    }
    return false;
}
