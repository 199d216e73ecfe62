#include "window/Edge.h"

#include <QPainter>
#include <QPalette>
#include <QRect>

namespace Edge {

void draw(QPainter& painter, const QRect& rect, const QColor& topLeft, const QColor& bottomRight)
{
    // One-pixel rectangles are plain fills, much cheaper than lines; the bottom and right lines
    // go over the ends of the top and left ones.
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), topLeft);
    painter.fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), topLeft);
    painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), bottomRight);
    painter.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), bottomRight);
}

void drawSunken(QPainter& painter, const QRect& rect, const QPalette& colours)
{
    draw(painter, rect, colours.color(QPalette::Mid), colours.color(QPalette::Light));
    draw(painter, rect.adjusted(1, 1, -1, -1), colours.color(QPalette::Shadow),
         colours.color(QPalette::Midlight));
}

} // namespace Edge
