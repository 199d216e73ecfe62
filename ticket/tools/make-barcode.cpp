// Draws the ticket's bar-code picture: an EAN-13 symbol with its digits under the bars, 198 x 150.
// Usage: registr-make-barcode OUT.png [13 OR 12 DIGITS]
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cstdio>

namespace {

// One pattern of seven modules for each digit, 1 being a bar. The two other code sets are derived
// from it: rightCode inverts it, and modules reverses that inverse.
const char* const LeftOdd[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                 "0110001", "0101111", "0111011", "0110111", "0001011"};
// Indexed by the first digit, which gets no bars of its own: it is carried by the choice of set
// for the six left digits. A leading 4 gives LGLLGG.
const char* const FirstDigitParity[10] = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                          "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};

// Weights alternate 1 and 3 from the left. For 487000000654 the sum is 16 + 3 * 18 = 70; 10 - 0 is
// 10, which the outer remainder turns into the digit 0.
QString withCheckDigit(const QString& twelve)
{
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += twelve[i].digitValue() * (i % 2 == 0 ? 1 : 3);
    return twelve + QString::number((10 - sum % 10) % 10);
}

// Swaps bars and spaces: 0 goes from 0001101 to 1110010.
QString rightCode(int digit)
{
    QString code = QString::fromLatin1(LeftOdd[digit]);
    for (QChar& c : code)
        c = c == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    return code;
}

// The 95 modules of the symbol: start guard, six left digits, centre guard, six right digits, end.
QString modules(const QString& digits)
{
    QString bits = QStringLiteral("101");
    const QString parity = QString::fromLatin1(FirstDigitParity[digits[0].digitValue()]);
    for (int i = 1; i <= 6; ++i) {
        const QString odd = QString::fromLatin1(LeftOdd[digits[i].digitValue()]);
        if (parity[i - 1] == QLatin1Char('L')) {
            bits += odd;
        } else {
            // The G pattern is the right-hand one read backwards: for 0, 1110010 becomes 0100111.
            QString even = rightCode(digits[i].digitValue());
            std::reverse(even.begin(), even.end());
            bits += even;
        }
    }
    bits += QStringLiteral("01010");
    for (int i = 7; i <= 12; ++i)
        bits += rightCode(digits[i].digitValue());
    bits += QStringLiteral("101");
    return bits;
}

// Guards sit at modules 0-2, 45-49 and 92-94, as 3 + 42 = 45 and 50 + 42 = 92. These ranges must
// match the order in which modules builds the string.
bool isGuard(int module)
{
    return module < 3 || (module >= 45 && module < 50) || module >= 92;
}

} // namespace

int main(int argc, char* argv[])
{
    // Has to be set before QGuiApplication is constructed, which picks the platform plugin; the
    // tool then needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: registr-make-barcode OUT.png [DIGITS]\n");
        return 2;
    }
    QString digits = argc > 2 ? QString::fromLatin1(argv[2]) : QStringLiteral("487000000654");
    if (digits.size() == 12)
        digits = withCheckDigit(digits);
    // Twelve digits were completed above, so both forms pass the same test. The length is tested
    // first, because withCheckDigit indexes twelve characters.
    if (digits.size() != 13 || withCheckDigit(digits.left(12)) != digits) {
        std::fprintf(stderr, "registr-make-barcode: 12 digits, or 13 with a valid check digit\n");
        return 2;
    }

    // 95 modules of 2 px from x = 8; the first digit stands in the quiet zone to their left.
    const int width = 198, height = 150, module = 2, x0 = 8;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const QString bits = modules(digits);
    const int barBottom = 124, guardBottom = 134;
    for (int i = 0; i < bits.size(); ++i) {
        // Bars start at y = 6; guards run to 134 and the others to 124, reaching down beside the
        // digits.
        if (bits[i] == QLatin1Char('1'))
            painter.fillRect(x0 + i * module, 6, module, (isGuard(i) ? guardBottom : barBottom) - 6,
                             Qt::black);
    }
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(15);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // The row starts at y = 125 and is 24 pixels high. The left group covers modules 3-44, from x
    // = 14, and the right one modules 50-91, from x = 108; each is 84 pixels wide, under its own
    // bars.
    const QRect textRow(0, barBottom + 1, width, height - barBottom - 2);
    painter.drawText(QRect(0, textRow.top(), x0, textRow.height()), Qt::AlignHCenter | Qt::AlignVCenter,
                     digits.left(1));
    painter.drawText(QRect(x0 + 3 * module, textRow.top(), 42 * module, textRow.height()), Qt::AlignCenter,
                     digits.mid(1, 6));
    painter.drawText(QRect(x0 + 50 * module, textRow.top(), 42 * module, textRow.height()), Qt::AlignCenter,
                     digits.mid(7, 6));
    painter.end();
    if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "registr-make-barcode: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
