// Draws the header emblem of the main window (161 x 156, gold on white) and saves it as PNG:
//   registr-draw-emblem resources/emblem.png
// or the program's icon, the emblem on a white disc in a transparent square of SIZE pixels:
//   registr-draw-emblem --icon SIZE registr.png
// or the scalable icon:
//   registr-draw-emblem --svg registr.svg
// A sun with rays around a yurt crown, two wings below, a star above, inside a double ring.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QSvgGenerator>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>

namespace {

const QColor Gold(212, 163, 32);
const QColor DarkGold(150, 108, 14);
const QColor LightGold(244, 214, 110);

// Icons below this size get the emblem's simple form.
const int SmallIconLimit = 48;

QPointF polar(QPointF centre, double radius, double degrees)
{
    const double a = degrees * std::numbers::pi / 180.0;
    return centre + QPointF(radius * std::cos(a), -radius * std::sin(a));
}

void drawStar(QPainter& painter, QPointF centre, double outer, double inner)
{
    QPolygonF star;
    for (int i = 0; i < 10; ++i)
        star << polar(centre, i % 2 ? inner : outer, 90 + i * 36);
    painter.drawPolygon(star);
}

void drawWing(QPainter& painter, QPointF centre, int side)
{
    // Feathers fanning out from below the sun, longest at the outside.
    for (int i = 0; i < 7; ++i) {
        const double angle = side < 0 ? 200 + i * 11 : 340 - i * 11;
        const double length = 30 + i * 2.5;
        const QPointF root = polar(centre, 40, angle);
        const QPointF tip = polar(centre, 40 + length, angle + side * 6);
        QPainterPath feather;
        feather.moveTo(root);
        feather.quadTo(polar(centre, 40 + length * 0.6, angle - side * 4), tip);
        feather.quadTo(polar(centre, 40 + length * 0.5, angle + side * 9), root);
        painter.drawPath(feather);
    }
}

// The emblem in its own 161 x 156 pixels.
void drawEmblem(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(80.5, 80.0);

    // Double ring.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Gold, 4));
    painter.drawEllipse(centre, 73.0, 73.0);
    painter.setPen(QPen(DarkGold, 1.2));
    painter.drawEllipse(centre, 68.0, 68.0);

    // Sun rays: long and short in turn.
    painter.setPen(QPen(DarkGold, 0.6));
    painter.setBrush(Gold);
    for (int i = 0; i < 32; ++i) {
        const double angle = i * 360.0 / 32;
        const double length = i % 2 ? 44 : 54;
        QPolygonF ray;
        ray << polar(centre, 30, angle - 4) << polar(centre, length, angle) << polar(centre, 30, angle + 4);
        painter.drawPolygon(ray);
    }

    // Wings.
    painter.setBrush(LightGold);
    painter.setPen(QPen(DarkGold, 1.0));
    drawWing(painter, centre, -1);
    drawWing(painter, centre, 1);

    // The yurt crown: a gold disc with crossed arcs.
    painter.setBrush(Gold);
    painter.setPen(QPen(DarkGold, 1.5));
    painter.drawEllipse(centre, 30.0, 30.0);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1.6));
    painter.drawEllipse(centre, 24.0, 24.0);
    painter.drawEllipse(centre, 9.0, 9.0);
    for (int i = -1; i <= 1; ++i) {
        const double offset = i * 8.0;
        QPainterPath rising;
        rising.moveTo(centre + QPointF(-22, 9 + offset));
        rising.quadTo(centre + QPointF(0, -8 + offset), centre + QPointF(22, 9 + offset));
        QPainterPath standing;
        standing.moveTo(centre + QPointF(9 + offset, -22));
        standing.quadTo(centre + QPointF(-8 + offset, 0), centre + QPointF(9 + offset, 22));
        painter.save();
        QPainterPath clip;
        clip.addEllipse(centre, 23.0, 23.0);
        painter.setClipPath(clip);
        painter.drawPath(rising);
        painter.drawPath(standing);
        painter.restore();
    }

    // Star above, ribbon below.
    painter.setPen(QPen(DarkGold, 0.8));
    painter.setBrush(Gold);
    drawStar(painter, QPointF(80.5, 14.5), 9.5, 4.0);
    QPainterPath ribbon;
    ribbon.moveTo(46, 132);
    ribbon.quadTo(80.5, 146, 115, 132);
    ribbon.lineTo(112, 142);
    ribbon.quadTo(80.5, 155, 49, 142);
    ribbon.closeSubpath();
    painter.drawPath(ribbon);
}

// The icon's small sizes, where the rays, feathers and arcs of the full emblem blur into a pale
// disc: a dark ring, broad rays and a dark sun with the crown's white ring and cross, lines of whole
// pixels so that they stay sharp.
QImage drawSmallIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double half = size / 2.0;
    const QPointF centre(half, half);
    const double line = size < 32 ? 1.0 : 2.0;
    painter.setPen(QPen(DarkGold, line));
    painter.setBrush(Qt::white);
    painter.drawEllipse(centre, half - line / 2, half - line / 2);

    painter.setPen(Qt::NoPen);
    painter.setBrush(Gold);
    const int rays = size < 20 ? 8 : 12;
    const double sun = half * 0.5;
    for (int i = 0; i < rays; ++i) {
        const double angle = 90 + i * 360.0 / rays;
        const double width = 180.0 / rays * 0.8;
        QPolygonF ray;
        ray << polar(centre, sun, angle - width) << polar(centre, half - line - 0.5, angle)
            << polar(centre, sun, angle + width);
        painter.drawPolygon(ray);
    }
    painter.setBrush(DarkGold);
    painter.drawEllipse(centre, sun + 0.5, sun + 0.5);
    // The crown: two crossed lines in a white ring (the ring from 32 pixels up), a one-pixel line
    // half a pixel off the centre so that it covers whole pixels.
    const double ring = std::round(sun * 0.6) + line / 2;
    const QPointF grid = line == 1.0 ? centre + QPointF(0.5, 0.5) : centre;
    painter.setPen(QPen(Qt::white, line));
    painter.setBrush(Qt::NoBrush);
    if (size >= 32)
        painter.drawEllipse(grid, ring, ring);
    painter.drawLine(grid - QPointF(ring, 0), grid + QPointF(ring, 0));
    painter.drawLine(grid - QPointF(0, ring), grid + QPointF(0, ring));
    painter.end();
    return image;
}

// The emblem on its white disc, scaled to a square of size.
void paintIcon(QPainter& painter, double size)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const double scale = size / 161.0;
    painter.translate(0, (size - 156 * scale) / 2);
    painter.scale(scale, scale);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(80.5, 80.0), 75.0, 75.0);
    drawEmblem(painter);
}

// The icon of SIZE pixels: the emblem scaled to fit (a simple form below 48 pixels), on a white
// disc so that it reads on any panel colour.
QImage drawIcon(int size)
{
    if (size < SmallIconLimit)
        return drawSmallIcon(size);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintIcon(painter, size);
    painter.end();
    return image;
}

// The scalable icon: the full emblem as SVG, on a square of 256 units.
bool writeScalableIcon(const QString& path)
{
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(QSize(256, 256));
    svg.setViewBox(QRect(0, 0, 256, 256));
    svg.setTitle(QStringLiteral("registr"));
    QPainter painter;
    if (!painter.begin(&svg))
        return false;
    painter.setFont(QFont(QStringLiteral("sans-serif"), 10)); // no text; a valid size in the file
    paintIcon(painter, 256);
    return painter.end();
}

} // namespace

int main(int argc, char* argv[])
{
    QImage image;
    const char* output = nullptr;
    if (argc == 2) {
        image = QImage(161, 156, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        drawEmblem(painter);
        output = argv[1];
    } else if (argc == 4 && std::strcmp(argv[1], "--icon") == 0 && std::atoi(argv[2]) >= 16 &&
               std::atoi(argv[2]) <= 1024) {
        image = drawIcon(std::atoi(argv[2]));
        output = argv[3];
    } else if (argc == 3 && std::strcmp(argv[1], "--svg") == 0) {
        if (writeScalableIcon(QString::fromLocal8Bit(argv[2])))
            return 0;
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    } else {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n       %s --icon SIZE OUTPUT.png\n       %s --svg OUTPUT.svg\n",
                     argv[0], argv[0], argv[0]);
        return 2;
    }
    if (!image.save(QString::fromLocal8Bit(output), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", output);
        return 1;
    }
    return 0;
}
