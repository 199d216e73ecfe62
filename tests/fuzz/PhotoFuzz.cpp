// The photo box's reading of "Фото": any bytes give a picture within the pixel bound, an empty
// picture, or one of its two messages; a picture saved again as a BMP reads back the same size.

#include "failure/Error.h"
#include "tests/fuzz/FuzzSupport.h"
#include "window/PhotoDecoder.h"

#include <QImage>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QImage image;
    try {
        image = PhotoDecoder::decode(bytes);
    } catch (const Error& error) {
        if (error.message() != QLatin1String("Bitmap image is not valid") &&
            error.message() != QLatin1String("Stream read error"))
            Fuzz::fail("message", error.message());
        return 0;
    }
    if (image.isNull())
        return 0;
    if (qint64(image.width()) * image.height() > PhotoDecoder::MaxPixels)
        Fuzz::fail("picture beyond the bound",
                   QStringLiteral("%1 x %2").arg(image.width()).arg(image.height()));
    // Keep the round trip cheap: only small pictures.
    if (qint64(image.width()) * image.height() <= 256 * 256) {
        const QByteArray saved = PhotoDecoder::encodeBmp(image);
        try {
            const QImage again = PhotoDecoder::decode(saved);
            if (again.size() != image.size())
                Fuzz::fail("saved picture reads back another size",
                           QStringLiteral("%1 x %2").arg(again.width()).arg(again.height()));
        } catch (const Error& error) {
            Fuzz::fail("saved picture refused", error.message());
        }
    }
    return 0;
}
