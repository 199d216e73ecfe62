#include "window/Edge.h"

#include <QPainter>
#include <QPalette>

namespace Edge {

void draw(QPainter& painter, const QRect& rect, const QColor& topLeft, const QColor& bottomRight)
{
    painter.setPen(topLeft);
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
}

void drawSunken(QPainter& painter, const QRect& rect, const QPalette& colours)
{
    draw(painter, rect, colours.color(QPalette::Mid), colours.color(QPalette::Light));
    draw(painter, rect.adjusted(1, 1, -1, -1), colours.color(QPalette::Shadow),
         colours.color(QPalette::Midlight));
}

} // namespace Edge
