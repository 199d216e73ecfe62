#pragma once

#include <QByteArray>
#include <QImage>

// Reads the bytes of the photo field as a Windows bitmap file. A leading 8-byte graphic header
// (count 1, type 256, size of the rest) is skipped. No bytes give an empty picture; fewer than 14
// throw Error "Stream read error"; anything but a bitmap file, or one whose header claims more
// than MaxPixels, throws Error "Bitmap image is not valid". The bound is checked on the header,
// before anything is allocated.
namespace PhotoDecoder {

inline constexpr qint64 MaxPixels = 64LL * 1024 * 1024;

QImage decode(const QByteArray& bytes);

// A picture as the bytes of a BMP file, the form a picture handed over to the field takes.
QByteArray encodeBmp(const QImage& image);

} // namespace PhotoDecoder
