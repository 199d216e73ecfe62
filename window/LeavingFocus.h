#pragma once

#include <Qt>

// Whether losing the focus for reason means the operator leaves the box, so that what was typed
// is checked and handed over: not while another window, a popup or a menu has the focus for a
// while, nor for a change Qt gives no reason for.
inline bool isLeavingFocus(Qt::FocusReason reason)
{
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
           reason != Qt::MenuBarFocusReason && reason != Qt::NoFocusReason;
}
