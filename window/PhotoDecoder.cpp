/*
 * Bytes pass several checks before a picture comes out: an optional wrapper is cut off, the BM
 * signature is tested, and checkPixelSize reads the size fields straight from the headers. Only
 * then does Qt's BMP reader see them, so an oversized picture or missing uncompressed rows are
 * refused before pixel memory is taken. Bad input ends in one of two Error kinds, while empty
 * input gives a null image.
 */
#include "window/PhotoDecoder.h"

#include "failure/Error.h"

#include <QBuffer>
#include <QImageReader>

#include <cstdlib>

namespace {

constexpr int GraphicHeaderSize = 8;
constexpr int FileHeaderSize = 14;

// Little-endian numbers of the headers, byte by byte; the callers have checked the size.
quint32 readLittleEndian(const QByteArray& bytes, qsizetype at, int byteCount)
{
    // Starts at the highest byte: 00 01 gives 1, then 1 * 256 + 0 = 256. The quint8 cast keeps a
    // byte of 0x80 or more from being sign-extended over the others.
    quint32 value = 0;
    for (int i = byteCount - 1; i >= 0; --i)
        value = (value << 8) | static_cast<quint8>(bytes.at(at + i));
    return value;
}

quint16 read16(const QByteArray& bytes, qsizetype at)
{
    return static_cast<quint16>(readLittleEndian(bytes, at, 2));
}

qint32 read32(const QByteArray& bytes, qsizetype at)
{
    return static_cast<qint32>(readLittleEndian(bytes, at, 4));
}

[[noreturn]] void notValid()
{
    throw Error(QStringLiteral("Bitmap image is not valid"), ErrorKind::InvalidPicture);
}

[[noreturn]] void streamReadError()
{
    throw Error(QStringLiteral("Stream read error"), ErrorKind::StreamRead);
}

bool hasGraphicHeader(const QByteArray& bytes)
{
    // A plain bitmap starts with BM, which reads as 0x4D42 and not 1, so it is not taken for a
    // wrapped one. The size must match exactly: 108 bytes in all need 100 here.
    return bytes.size() > 7 && read16(bytes, 0) == 1 && read16(bytes, 2) == 256 &&
           static_cast<qint64>(static_cast<quint32>(read32(bytes, 4))) == bytes.size() - GraphicHeaderSize;
}

// The picture's size as its info header gives it, checked before the reader allocates anything.
void checkPixelSize(const QByteArray& bitmap)
{
    if (bitmap.size() < FileHeaderSize + 4)
        streamReadError();
    const qint32 infoSize = read32(bitmap, FileHeaderSize);
    qint64 width = 0;
    qint64 height = 0;
    int bitCount = 0;
    qint32 compression = 0;
    if (infoSize == 12) {
        if (bitmap.size() < FileHeaderSize + 12)
            streamReadError();
        width = read16(bitmap, FileHeaderSize + 4);
        height = read16(bitmap, FileHeaderSize + 6);
        bitCount = read16(bitmap, FileHeaderSize + 10);
    } else if (infoSize >= 16) {
        if (bitmap.size() < FileHeaderSize + 16)
            streamReadError();
        width = read32(bitmap, FileHeaderSize + 4);
        // A negative height marks rows stored top down. Widening to 64 bits first keeps abs from
        // overflowing on the lowest 32-bit value.
        height = std::abs(static_cast<qint64>(read32(bitmap, FileHeaderSize + 8)));
        bitCount = read16(bitmap, FileHeaderSize + 14);
        if (bitmap.size() >= FileHeaderSize + 20)
            compression = read32(bitmap, FileHeaderSize + 16);
    } else {
        notValid();
    }
    if (width <= 0 || height <= 0 || width * height > PhotoDecoder::MaxPixels)
        notValid();
    // Uncompressed rows must all be there; a cut-off file is a read error, not a picture.
    constexpr qint32 Uncompressed = 0;
    constexpr qint32 BitFields = 3;
    if (compression == Uncompressed || compression == BitFields) {
        // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32 * 4 =
        // 16 bytes.
        const qint64 stride = (width * bitCount + 31) / 32 * 4;
        const qint64 pixelsAt = static_cast<quint32>(read32(bitmap, 10));
        if (pixelsAt + stride * height > bitmap.size())
            streamReadError();
    }
}

} // namespace

QImage PhotoDecoder::decode(const QByteArray& bytes)
{
    // A wrapper around nothing (size 0) leaves no bytes and so counts as an empty picture too.
    QByteArray bitmap = hasGraphicHeader(bytes) ? bytes.mid(GraphicHeaderSize) : bytes;
    if (bitmap.isEmpty())
        return {};
    if (bitmap.size() < FileHeaderSize)
        streamReadError();
    if (bitmap[0] != 'B' || bitmap[1] != 'M')
        notValid();
    checkPixelSize(bitmap);

    QBuffer buffer(&bitmap);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    // The limit is in megabytes: 64 Mi pixels at 4 bytes each make 256.
    reader.setAllocationLimit(static_cast<int>(MaxPixels * 4 / (1024 * 1024)));
    QImage image = reader.read();
    if (image.isNull())
        notValid();
    return image;
}

QByteArray PhotoDecoder::encodeBmp(const QImage& image)
{
    QByteArray bytes;
    if (image.isNull())
        return bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}
