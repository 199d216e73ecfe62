// A photo whose bitmap header claims a huge picture is refused before anything is allocated for
// it. The test binary counts every allocation (malloc, calloc, realloc pass through here) and
// checks the largest one made while the photo box reads the bytes.

#include "failure/Error.h"
#include "window/PhotoDecoder.h"

#include <QTest>
#include <QtEndian>

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define REGISTR_COUNT_ALLOCATIONS 0 // the sanitizer owns malloc
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define REGISTR_COUNT_ALLOCATIONS 0
#endif
#endif
#ifndef REGISTR_COUNT_ALLOCATIONS
// Also reached when __has_feature exists but reports no address sanitizer, which is why this test
// stands apart from the chain above.
#define REGISTR_COUNT_ALLOCATIONS 1
#endif

namespace {
// Initialised before any code runs, so a malloc call made ahead of main may already use it; atomic
// because other threads may allocate too.
std::atomic<size_t> g_largest{0};
} // namespace

#if REGISTR_COUNT_ALLOCATIONS
extern "C" {
// The glibc functions behind the public names. Calling malloc from its own replacement would
// recurse without end.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
}

namespace {

// Keeps the maximum without a lock: a failed exchange reloads largest, so the loop ends once this
// size is stored or another thread has stored one at least as big. It runs inside malloc, so it
// must not allocate.
void note(size_t size)
{
    size_t largest = g_largest.load(std::memory_order_relaxed);
    while (size > largest && !g_largest.compare_exchange_weak(largest, size, std::memory_order_relaxed)) {
    }
}

} // namespace

extern "C" void* malloc(size_t size)
{
    note(size);
    return __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size)
{
    note(count * size);
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* pointer, size_t size)
{
    note(size);
    return __libc_realloc(pointer, size);
}
#endif

namespace {

// A bitmap file header and an info header claiming width x height at 24 bits, then a few pixels.
QByteArray bitmapClaiming(qint32 width, qint32 height, bool os2Header = false, bool graphicHeader = false)
{
    QByteArray info;
    auto put16 = [](QByteArray& to, quint16 v) { to.append(reinterpret_cast<const char*>(&v), 2); };
    auto put32 = [](QByteArray& to, quint32 v) { to.append(reinterpret_cast<const char*>(&v), 4); };
    if (os2Header) {
        put32(info, 12);
        put16(info, quint16(width));
        put16(info, quint16(height));
        put16(info, 1);
        put16(info, 24);
    } else {
        put32(info, 40);
        put32(info, quint32(width));
        // A top-down picture has a negative height, stored as two's complement: -60000 goes out as
        // 4294907296.
        put32(info, quint32(height));
        put16(info, 1);
        put16(info, 24);
        for (int i = 0; i < 6; ++i)
            put32(info, 0);
    }
    const QByteArray pixels(64, '\x7f');
    QByteArray file("BM");
    // File size and pixel offset are honest, only the dimensions lie: with the 40-byte header the
    // file has 14 + 40 + 64 = 118 bytes and its pixels start at 54.
    put32(file, quint32(14 + info.size() + pixels.size()));
    put32(file, 0);
    put32(file, quint32(14 + info.size()));
    file += info + pixels;
    if (graphicHeader) {
        QByteArray header;
        put16(header, 1);
        put16(header, 256);
        // The length of the bitmap alone, so it is taken before the eight header bytes go in
        // front.
        put32(header, quint32(file.size()));
        file.prepend(header);
    }
    return file;
}

} // namespace

class PhotoBoundsTest : public QObject
{
    Q_OBJECT

private slots:
    void hugeClaimIsRefusedUnallocated_data();
    void hugeClaimIsRefusedUnallocated();
    void smallPictureStillReads();
};

void PhotoBoundsTest::hugeClaimIsRefusedUnallocated_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("60000 x 60000") << bitmapClaiming(60000, 60000);
    QTest::newRow("60000 x 60000 behind a graphic header") << bitmapClaiming(60000, 60000, false, true);
    QTest::newRow("60000 x 60000 top-down") << bitmapClaiming(60000, -60000);
    QTest::newRow("65535 x 65535, old header") << bitmapClaiming(65535, 65535, true);
    QTest::newRow("1 x 2147483647") << bitmapClaiming(1, 2147483647);
    QTest::newRow("2147483647 x 2147483647") << bitmapClaiming(2147483647, 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int. The value has no positive
    // 32-bit counterpart, so plain negation cannot give the row count.
    QTest::newRow("height -2147483648") << bitmapClaiming(100, -2147483647 - 1);
    // 67117056 pixels, a single row more than 8192 x 8192.
    QTest::newRow("just over the bound") << bitmapClaiming(8192, 8193);
}

void PhotoBoundsTest::hugeClaimIsRefusedUnallocated()
{
    QFETCH(QByteArray, bytes);
    // Reset after the row's bytes are fetched, so that their allocation does not count.
    g_largest = 0;
    QString message;
    try {
        PhotoDecoder::decode(bytes);
    } catch (const Error& error) {
        message = error.message();
    }
    // Taken before qInfo and the comparisons, which may allocate themselves.
    const size_t largest = g_largest;
    qInfo("largest allocation while reading: %zu bytes", largest);
    // A decode that throws nothing leaves the message empty and fails here.
    QCOMPARE(message, QStringLiteral("Bitmap image is not valid"));
    if (!REGISTR_COUNT_ALLOCATIONS)
        QSKIP("allocations are counted only without the address sanitizer");
    QVERIFY2(largest < 1024 * 1024, qPrintable(QStringLiteral("allocated %1 bytes").arg(largest)));
}

void PhotoBoundsTest::smallPictureStillReads()
{
    // A real picture reads, and the counter sees its pixel buffer being allocated.
    QImage image(600, 400, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QByteArray bytes = PhotoDecoder::encodeBmp(image);
    // Reset after encoding, or the encoder's buffers could satisfy the check below.
    g_largest = 0;
    const QImage read = PhotoDecoder::decode(bytes);
    QCOMPARE(read.size(), QSize(600, 400));
    QCOMPARE(read.pixelColor(1, 1), QColor(Qt::red));
    // At least 720000 bytes. A counter that saw nothing would let the upper limit in the other
    // test pass unnoticed.
    if (REGISTR_COUNT_ALLOCATIONS)
        QVERIFY(g_largest >= size_t(600 * 400 * 3));
}

QTEST_GUILESS_MAIN(PhotoBoundsTest)
#include "PhotoBoundsTest.moc"
