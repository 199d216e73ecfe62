/*
 * Centres a window on a screen rectangle, keeping an oversized one's top-left corner visible.
 */
#include "app/WindowPlacement.h"

#include <algorithm>

QPoint centredPosition(QSize windowSize, const QRect& screen)
{
    // Width 800 on 1920 adds 560 to left; width 2000 gives -40, raised to 0.
    return {screen.left() + std::max(0, (screen.width() - windowSize.width()) / 2),
            screen.top() + std::max(0, (screen.height() - windowSize.height()) / 2)};
}
