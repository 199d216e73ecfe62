/*
 * Paints a simple head-and-shoulders portrait in memory and returns it encoded as BMP bytes.
 * Shapes are placed as fractions of width and height, so the picture scales with the size asked
 * for. They are painted back to front, and later ones cover the joins of earlier ones.
 */
#include "tools/mkdb/PhotoPainter.h"

#include "failure/Error.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

// A portrait silhouette on a coloured background, saved as a 24-bit BMP file.
QByteArray drawPhoto(int width, int height, int variant)
{
    static const QColor backgrounds[] = {QColor(170, 200, 230), QColor(200, 225, 190), QColor(235, 215, 180),
                                         QColor(215, 190, 220), QColor(190, 205, 205), QColor(240, 200, 200)};
    static const QColor clothes[] = {QColor(40, 50, 80), QColor(80, 40, 40), QColor(50, 70, 50),
                                     QColor(60, 60, 60)};
    static const QColor skins[] = {QColor(240, 205, 175), QColor(225, 185, 150), QColor(200, 160, 125)};
    QImage image(width, height, QImage::Format_RGB32);
    // The remainders 6, 4 and 3 repeat together every 12 variants. Variant 7 takes background 1,
    // clothes 3, skin 1 and hair (80, 65, 25). variant must not be negative, as the remainder is
    // an array index.
    image.fill(backgrounds[variant % 6]);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double w = width;
    const double h = height;
    QPainterPath shoulders;
    shoulders.moveTo(w * 0.05, h);
    shoulders.cubicTo(w * 0.08, h * 0.72, w * 0.3, h * 0.68, w * 0.5, h * 0.68);
    shoulders.cubicTo(w * 0.7, h * 0.68, w * 0.92, h * 0.72, w * 0.95, h);
    shoulders.closeSubpath();
    painter.setBrush(clothes[variant % 4]);
    painter.drawPath(shoulders);
    painter.setBrush(skins[variant % 3]);
    painter.drawRect(QRectF(w * 0.42, h * 0.52, w * 0.16, h * 0.18));  // neck
    painter.drawEllipse(QRectF(w * 0.3, h * 0.18, w * 0.4, h * 0.42)); // face
    painter.setBrush(QColor(50 + 30 * (variant % 3), 35 + 10 * (variant % 4), 25));
    // Angles count in sixteenths of a degree, so this fills the upper half of the ellipse, down to
    // 0.29 h, above the eyes at 0.36 h.
    painter.drawChord(QRectF(w * 0.28, h * 0.14, w * 0.44, h * 0.3), 0, 180 * 16); // hair
    painter.setBrush(QColor(40, 40, 40));
    painter.drawEllipse(QRectF(w * 0.4, h * 0.36, w * 0.05, h * 0.03));
    painter.drawEllipse(QRectF(w * 0.55, h * 0.36, w * 0.05, h * 0.03));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "BMP"))
        throw Error(QStringLiteral("cannot make a BMP photo"));
    return bytes;
}
