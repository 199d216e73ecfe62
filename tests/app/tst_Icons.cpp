// The program's icons as the package installs them: each size is a square of that size on a
// transparent ground whose emblem stands out (dark gold, white) rather than blurring into a pale
// disc, and the scalable icon draws the same picture as the largest one.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTest>

class IconsTest : public QObject
{
    Q_OBJECT
private slots:
    void eachSizeShowsTheEmblem_data();
    void eachSizeShowsTheEmblem();
    void scalableIconIsTheLargestOne();
};

namespace {

QString iconFolder()
{
    return qEnvironmentVariable("REGISTR_ICON_DIR");
}

QImage icon(int size)
{
    return QImage(QStringLiteral("%1/%2x%2/registr.png").arg(iconFolder()).arg(size))
        .convertToFormat(QImage::Format_ARGB32);
}

// The share of the opaque pixels that are dark (the emblem's lines) and that are white (the
// ground between them).
struct Contrast
{
    double dark = 0;
    double white = 0;
};

Contrast contrastOf(const QImage& image)
{
    int opaque = 0, dark = 0, white = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() < 200)
                continue;
            ++opaque;
            const int lightness = c.lightness();
            dark += lightness < 130;
            white += lightness > 235;
        }
    }
    return {double(dark) / opaque, double(white) / opaque};
}

} // namespace

void IconsTest::eachSizeShowsTheEmblem_data()
{
    QTest::addColumn<int>("size");
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        QTest::newRow(qPrintable(QStringLiteral("%1 px").arg(size))) << size;
}

void IconsTest::eachSizeShowsTheEmblem()
{
    QFETCH(int, size);
    const QImage image = icon(size);
    QVERIFY2(!image.isNull(), qPrintable(iconFolder()));
    QCOMPARE(image.size(), QSize(size, size));
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(image.pixelColor(size - 1, size - 1).alpha(), 0);
    const Contrast contrast = contrastOf(image);
    // The full emblem scaled below 48 pixels keeps 1-5 % of such pixels: a pale disc.
    QVERIFY2(contrast.dark >= 0.1, qPrintable(QString::number(contrast.dark)));
    QVERIFY2(contrast.white >= 0.15, qPrintable(QString::number(contrast.white)));
}

void IconsTest::scalableIconIsTheLargestOne()
{
    QSvgRenderer svg(iconFolder() + QStringLiteral("/scalable/registr.svg"));
    QVERIFY(svg.isValid());
    const QImage png = icon(256);
    QImage drawn(256, 256, QImage::Format_ARGB32);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    svg.render(&painter);
    painter.end();
    qint64 difference = 0;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const QColor a = png.pixelColor(x, y), b = drawn.pixelColor(x, y);
            difference += qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) +
                          qAbs(a.alpha() - b.alpha());
        }
    }
    const double perChannel = double(difference) / (256 * 256 * 4);
    QVERIFY2(perChannel < 4.0, qPrintable(QString::number(perChannel)));
}

QTEST_MAIN(IconsTest)
#include "tst_Icons.moc"
