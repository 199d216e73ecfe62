#pragma once

class QKeyEvent;
class QPushButton;
class QWidget;

// The window's Enter rule: Enter without Shift, Ctrl or Alt that no control used itself clicks
// the first default button, in the order of the window definition, that can take the focus.
namespace DefaultButtons {

bool isPlainEnter(const QKeyEvent* event);
// Depth first in creation order, which is the order of the window definition.
QPushButton* firstAvailable(QWidget* window);

} // namespace DefaultButtons
