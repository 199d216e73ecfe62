#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where a window of the given outer size stands centred on the screen: (screen - window) / 2 on
// each axis, never less than the screen's own left and top.
QPoint centredPosition(QSize windowSize, const QRect& screen);
