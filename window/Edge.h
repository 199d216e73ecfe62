#pragma once

class QColor;
class QPainter;
class QPalette;
class QRect;

// The one-pixel lines of the window's three-dimensional edges, drawn without antialiasing.
namespace Edge {

// A frame one pixel wide: topLeft on the top and left lines, bottomRight on the others.
void draw(QPainter& painter, const QRect& rect, const QColor& topLeft, const QColor& bottomRight);

// The two-pixel sunken edge around a text box or a single-border panel: the lowered outer edge
// (dark grey, white), then the lowered inner edge (black, light grey).
void drawSunken(QPainter& painter, const QRect& rect, const QPalette& colours);

// The dotted focus rectangle: every other pixel of a one-pixel frame, from the top-left corner.
void drawFocusDots(QPainter& painter, const QRect& rect, const QColor& colour);

} // namespace Edge
