// Draws the ten navigator pictures, each in an enabled and a greyed form, as 16 x 16 PNG files.
// Not part of the build; run it again after changing a picture:
//   g++ -std=c++20 -fPIC drawpictures.cpp $(pkg-config --cflags --libs Qt6Gui) -o drawpictures
//   QT_QPA_PLATFORM=offscreen ./drawpictures .
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace {

using Drawing = std::function<void(QPainter&)>;

// The tip is at (x, 8) and the upright side at x + 5, so x is the left edge: x = 6 covers 6 to 11.
// Pen and brush are those already set on the painter.
void triangleLeft(QPainter& p, double x)
{
    p.drawPolygon(QPolygonF({QPointF(x, 8), QPointF(x + 5, 3), QPointF(x + 5, 13)}));
}

// The mirror image within the same box: x is still the left edge, here the upright side, and the
// tip is at x + 5.
void triangleRight(QPainter& p, double x)
{
    p.drawPolygon(QPolygonF({QPointF(x + 5, 8), QPointF(x, 3), QPointF(x, 13)}));
}

// Runs one drawing once for the enabled file and twice for the greyed one, so a drawing must
// depend on nothing but the painter it gets. For "first" the files are first.png and
// first-disabled.png.
void save(const QString& folder, const QString& name, const Drawing& draw)
{
    for (bool enabled : {true, false}) {
        QImage image(16, 16, QImage::Format_ARGB32);
        // A new QImage has undefined pixels, so they are cleared before the painter starts.
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Each pass is bracketed by save and restore, because drawings change the pen and brush
        // and the offset would otherwise carry over into the next pass.
        const auto drawIn = [&](const QColor& colour, QPointF offset) {
            p.save();
            p.translate(offset);
            p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(colour);
            draw(p);
            p.restore();
        };
        if (enabled) {
            drawIn(QColor(0, 0, 0), {});
        } else {
            // The greyed form: a white relief under a grey picture, as disabled glyphs look.
            drawIn(QColor(255, 255, 255), {1, 1});
            // The grey pass comes last, covering the white one except for the rim that its shift
            // of one pixel right and down leaves showing.
            drawIn(QColor(128, 128, 128), {});
        }
        p.end();
        image.save(folder + QLatin1Char('/') + name + (enabled ? QString() : QStringLiteral("-disabled")) +
                   QStringLiteral(".png"));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");

    // The bar at 4 and the triangle from 6 to 11 mirror "last" about x = 8, where the triangle
    // runs from 5 to 10 and the bar stands at 12.
    save(folder, QStringLiteral("first"), [](QPainter& p) {
        p.drawLine(QPointF(4, 3), QPointF(4, 13));
        triangleLeft(p, 6);
    });
    // With x = 5.5 the triangle spans 5.5 to 10.5, centred in the 16 pixel width.
    save(folder, QStringLiteral("prior"), [](QPainter& p) { triangleLeft(p, 5.5); });
    save(folder, QStringLiteral("next"), [](QPainter& p) { triangleRight(p, 5.5); });
    save(folder, QStringLiteral("last"), [](QPainter& p) {
        triangleRight(p, 5);
        p.drawLine(QPointF(12, 3), QPointF(12, 13));
    });
    save(folder, QStringLiteral("insert"), [](QPainter& p) {
        // The colour is taken from the current pen, so that the same drawing serves the black,
        // white and grey passes; only the width is raised.
        p.setPen(QPen(p.pen().color(), 2.2));
        p.drawLine(QPointF(8, 3), QPointF(8, 13));
        p.drawLine(QPointF(3, 8), QPointF(13, 8));
    });
    save(folder, QStringLiteral("delete"), [](QPainter& p) {
        p.setPen(QPen(p.pen().color(), 2.2));
        p.drawLine(QPointF(3, 8), QPointF(13, 8));
    });
    save(folder, QStringLiteral("edit"), [](QPainter& p) {
        p.drawPolygon(QPolygonF({QPointF(8, 4), QPointF(13, 11), QPointF(3, 11)}));
    });
    save(folder, QStringLiteral("post"), [](QPainter& p) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(p.pen().color(), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(6.5, 12), QPointF(13, 4)}));
    });
    save(folder, QStringLiteral("cancel"), [](QPainter& p) {
        p.setPen(QPen(p.pen().color(), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
    });
    save(folder, QStringLiteral("refresh"), [](QPainter& p) {
        p.setBrush(Qt::NoBrush);
        // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock: the arc
        // starts at the top and runs 270 degrees by the left and the bottom to the right, leaving
        // the upper right quarter open for the arrowhead.
        p.drawArc(QRectF(3, 3, 10, 10), 90 * 16, 270 * 16);
        p.setBrush(p.pen().color());
        p.drawPolygon(QPolygonF({QPointF(8, 1), QPointF(11.5, 3), QPointF(8, 5.5)}));
    });
    return 0;
}
