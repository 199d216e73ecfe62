#pragma once

#include <QByteArray>

// A portrait silhouette on a coloured background, as a 24-bit BMP file: the photos of registr-mkdb's
// records. variant picks the colours; the same arguments give the same bytes. Throws Error.
QByteArray drawPhoto(int width, int height, int variant);
