/*
 * Supplies the two tests behind the Enter rule: whether a key press counts, and which button it
 * would click.
 */
#include "window/DefaultButtons.h"

#include <QKeyEvent>
#include <QPushButton>

namespace DefaultButtons {

bool isPlainEnter(const QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    // The keypad modifier is left out of this test, so Enter on the numeric keypad counts as
    // plain.
    return (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
}

QPushButton* firstAvailable(QWidget* window)
{
    const auto buttons = window->findChildren<QPushButton*>();
    for (QPushButton* button : buttons) {
        if (button->isDefault() && button->isVisible() && button->isEnabled() &&
            (button->focusPolicy() & Qt::TabFocus))
            return button;
    }
    return nullptr;
}

} // namespace DefaultButtons
