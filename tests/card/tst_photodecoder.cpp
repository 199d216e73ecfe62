/*
 * Checks which byte strings PhotoDecoder turns into a picture, which it refuses, and that a bitmap
 * it writes can be read back. The helpers make wrapped or altered input from a valid bitmap. One
 * table pairs bytes with the expected size, the other with the expected Error message, and the
 * matching test function runs once per row.
 */
#include "failure/Error.h"
#include "tests/card/CardDatabase.h"
#include "window/PhotoDecoder.h"

#include <QImage>
#include <QTest>
#include <QtEndian>

namespace {

// Puts eight little-endian bytes in front: count at 0, type at 2, data size at 4. A sizeDelta of 1
// makes the size field claim one byte more than follows.
QByteArray withGraphicHeader(const QByteArray& bytes, quint16 count = 1, quint16 type = 256,
                             qint64 sizeDelta = 0)
{
    QByteArray header(8, '\0');
    qToLittleEndian<quint16>(count, header.data());
    qToLittleEndian<quint16>(type, header.data() + 2);
    qToLittleEndian<quint32>(quint32(bytes.size() + sizeDelta), header.data() + 4);
    return header + bytes;
}

// A bitmap whose info header claims a size and that holds no pixels.
QByteArray claimedBitmap(qint32 width, qint32 height)
{
    // Offsets 18 and 22 are the width and height fields of the BMP info header, which follows the
    // 14-byte file header. The other bytes stay those of the 2 by 2 bitmap.
    QByteArray bytes = Pictures::bmp(2, 2);
    qToLittleEndian<qint32>(width, bytes.data() + 18);
    qToLittleEndian<qint32>(height, bytes.data() + 22);
    return bytes;
}

} // namespace

class TestPhotoDecoder : public QObject
{
    Q_OBJECT

private slots:
    void decodes_data();
    void decodes();
    void refuses_data();
    void refuses();
    void encodesBmp();
};

void TestPhotoDecoder::decodes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size");
    // An invalid QSize stands for a null image: empty input gives no picture and no error.
    QTest::newRow("no bytes") << QByteArray() << QSize();
    QTest::newRow("bitmap") << Pictures::bmp(12, 9) << QSize(12, 9);
    QTest::newRow("graphic header skipped") << withGraphicHeader(Pictures::bmp(5, 7)) << QSize(5, 7);
    QTest::newRow("graphic header alone") << withGraphicHeader(QByteArray()) << QSize();
    // A negative height means rows stored top first, so -2 must come out as a height of 2.
    QTest::newRow("top-down bitmap") << claimedBitmap(2, -2) << QSize(2, 2);
}

void TestPhotoDecoder::decodes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    const QImage image = PhotoDecoder::decode(bytes);
    QCOMPARE(image.isNull(), !size.isValid());
    if (size.isValid())
        QCOMPARE(image.size(), size);
}

void TestPhotoDecoder::refuses_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    const QString streamRead = QStringLiteral("Stream read error");
    const QString notValid = QStringLiteral("Bitmap image is not valid");
    QTest::newRow("one byte") << QByteArray("B") << streamRead;
    // One byte short of the BMP file header.
    QTest::newRow("thirteen bytes of a bitmap") << Pictures::bmp().left(13) << streamRead;
    QTest::newRow("jpeg") << Pictures::jpeg() << notValid;
    QTest::newRow("text") << QByteArray("this is not a picture at all") << notValid;
    QTest::newRow("header with wrong size is not skipped")
        << withGraphicHeader(Pictures::bmp(), 1, 256, 1) << notValid;
    QTest::newRow("header with wrong type is not skipped")
        << withGraphicHeader(Pictures::bmp(), 1, 255) << notValid;
    QTest::newRow("huge claimed size") << claimedBitmap(60000, 60000) << notValid;
    QTest::newRow("zero width") << claimedBitmap(0, 5) << notValid;
    // The headers survive the cut at 200 bytes, but 40 rows of pixels do not.
    QTest::newRow("pixels missing") << Pictures::bmp(40, 40).left(200) << streamRead;
}

void TestPhotoDecoder::refuses()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    try {
        PhotoDecoder::decode(bytes);
        QFAIL("decoded");
    } catch (const Error& error) {
        QCOMPARE(error.message(), message);
    }
}

void TestPhotoDecoder::encodesBmp()
{
    const QImage picture = Pictures::sample(10, 6);
    const QByteArray bytes = PhotoDecoder::encodeBmp(picture);
    QVERIFY(bytes.startsWith("BM"));
    const QImage back = PhotoDecoder::decode(bytes);
    QCOMPARE(back.size(), picture.size());
    QCOMPARE(back.pixelColor(0, 0), picture.pixelColor(0, 0));
    // The far corner, column 9 of 10 and row 5 of 6, is compared as well as the near one, since
    // BMP files usually store the bottom row first.
    QCOMPARE(back.pixelColor(9, 5), picture.pixelColor(9, 5));
    QVERIFY(PhotoDecoder::encodeBmp(QImage()).isEmpty());
}

QTEST_GUILESS_MAIN(TestPhotoDecoder)
#include "tst_photodecoder.moc"
