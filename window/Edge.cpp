/*
 * Draws edges and focus rectangles pixel by pixel. The sunken edge is two calls of the one-pixel
 * frame, the second inset by one pixel, while the focus rectangle collects its points first and
 * draws them in a single call.
 */
#include "window/Edge.h"

#include <QPainter>
#include <QPalette>
#include <QPolygon>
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

void drawFocusDots(QPainter& painter, const QRect& rect, const QColor& colour)
{
    // Without this a rectangle of width 0 and height 5 would still get dots from the second loop.
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    QPolygon dots;
    const auto dot = [&](int x, int y) {
        // Counting from the corner keeps the pattern independent of position: at (5,5) the dots
        // are (5,5), (7,5), (5,7).
        if ((x - rect.left() + y - rect.top()) % 2 == 0)
            dots << QPoint(x, y);
    };
    for (int x = rect.left(); x <= rect.right(); ++x) {
        dot(x, rect.top());
        if (rect.bottom() != rect.top())
            dot(x, rect.bottom());
    }
    // The corners belong to the loop above, so this one leaves out the top and bottom rows.
    for (int y = rect.top() + 1; y < rect.bottom(); ++y) {
        dot(rect.left(), y);
        if (rect.right() != rect.left())
            dot(rect.right(), y);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Width 0 makes a cosmetic pen, one pixel wide whatever the painter's scale.
    painter.setPen(QPen(colour, 0));
    painter.drawPoints(dots);
    painter.restore();
}

} // namespace Edge
