/*
 * Checks the ticket's layout data, both the standard layout and small JSON definitions put
 * together here. The table-driven tests look up an element or font by name and compare it with
 * expected values, with boxes in millimetres rounded to two decimals. withElement wraps one
 * element in a complete definition, which the later tests either feed to Layout::fromJson as it is
 * or damage in a chosen place. The tests just read the shared standard layout, so they do not
 * depend on their order.
 */
#include "failure/Error.h"
#include "ticket/TicketLayout.h"

#include <QFontInfo>
#include <QTest>

using namespace Ticket;

namespace {
// Brings a converted size to the two decimals of the expected tables: 16.9333 becomes 16.93.
double round2(double mm)
{
    return std::round(mm * 100.0) / 100.0;
}

// The element is pasted in as it stands, so broken element text reaches the parser unchanged. The
// frame defines the single font code B12; an element naming another code refers to nothing.
QByteArray withElement(const QByteArray& element)
{
    // badDefinitions replaces exact pieces of this text, such as "version": 1 and the first page
    // values. With other spacing the replacement would find nothing, and the row would hand over
    // an undamaged definition.
    return R"({"format": "registr-ticket-layout", "version": 1,
               "page": {"values": [100, 2100, 100, 2970, 100, 100, 0]},
               "fonts": {"B12": {"family": "Times New Roman", "pointSize": 12, "bold": true}},
               "band": {"name": "DetailBand1", "height": 715, "width": 1047, "color": 14671839},
               "elements": [)" +
           element + "]}";
}
} // namespace

class TicketLayoutTest : public QObject
{
    Q_OBJECT
private slots:
    void pageAndBand()
    {
        // A reference to the shared standard layout, not a copy; the other tests read the same
        // object.
        const Layout& layout = Layout::standard();
        const PageSetup& page = layout.page;
        // Listed in the order of the definition's page values. They are tenths of a millimetre:
        // 2970 by 2100 is A4 on its side, and a margin of 100 is 10 mm.
        QCOMPARE((QList<int>{page.bottomMargin, page.paperLength, page.topMargin, page.paperWidth,
                             page.leftMargin, page.rightMargin, page.columnSpace}),
                 (QList<int>{100, 2100, 100, 2970, 100, 100, 0}));
        QVERIFY(page.landscape);
        // Agrees with a band of 1047 by 715 units at 25.4/96 mm each: 1047 * 25.4 / 96 is 277.02
        // and 715 * 25.4 / 96 is 189.18.
        QCOMPARE(round2(layout.band.sizeMm.width()), 277.02);
        QCOMPARE(round2(layout.band.sizeMm.height()), 189.18);
        QCOMPARE(layout.band.color, QColor(223, 223, 223));
        QCOMPARE(layout.band.name, QStringLiteral("DetailBand1"));
        QCOMPARE(layout.picture.size(), QSize(198, 150));
        // The picture and the two lines count as elements too; elementBoxes_data has a row for
        // each of the 34.
        QCOMPARE(layout.elements.size(), std::size_t(34));
    }

    void elementBoxes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<QString>("font");
        QTest::addColumn<QString>("rule");
        // The row's name is the element's name, and elementBoxes looks the element up by it.
        // Numbers go in as left, top, width, height, unlike the definition, which starts with the
        // height.
        const auto row = [](const char* name, const char* kind, double l, double t, double w, double h,
                            const char* font, const char* rule) {
            QTest::newRow(name) << QString::fromLatin1(kind) << l << t << w << h << QString::fromLatin1(font)
                                << QString::fromLatin1(rule);
        };
        // The picture and the lines have no font, so their font code is expected to be empty.
        row("QRImage1", "picture", 211.67, 4.23, 42.60, 29.90, "", "stretched");
        // In units of 25.4/96 mm this box is 64 from the left, 32 from the top, 21 wide and 20
        // high, which gives 16.93, 8.47, 5.56 and 5.29.
        row("QRLabel1", "label", 16.93, 8.47, 5.56, 5.29, "R12", "auto");
        row("QRDBText1", "data", 40.22, 8.47, 47.10, 5.29, "B12", "auto");
        row("QRLabel2", "label", 16.93, 16.93, 75.14, 5.29, "B12", "auto");
        row("QRLabel3", "label", 114.30, 16.93, 17.20, 5.29, "B12", "auto");
        row("QRLabel4", "label", 16.93, 25.40, 45.77, 5.29, "R12", "auto");
        row("QRLabel5", "label", 114.30, 25.40, 32.54, 5.29, "R12", "auto");
        row("QRDBText2", "data", 150.28, 25.40, 34.40, 5.29, "B12", "auto");
        row("QRLabel21", "label", 224.37, 35.98, 29.63, 4.50, "BU10", "auto-white");
        row("QRLabel6", "label", 16.93, 42.33, 19.58, 5.29, "B13", "auto");
        row("QRDBText3", "data", 52.92, 42.33, 18.52, 5.29, "BU12", "auto");
        row("QRLabel7", "label", 16.93, 50.80, 9.26, 5.29, "B13", "auto");
        row("QRDBText4", "data", 52.92, 50.80, 8.73, 5.29, "BU12", "auto");
        row("QRLabel8", "label", 16.93, 59.27, 19.58, 5.29, "B13", "auto");
        row("QRDBText5", "data", 52.92, 59.27, 18.52, 5.29, "BU12", "auto");
        row("QRLabel9", "label", 16.93, 69.85, 30.96, 5.29, "B13", "auto");
        row("QRDBText6", "data", 52.92, 69.85, 29.37, 5.29, "BU12", "auto");
        row("QRShape1", "line", 16.93, 80.43, 237.33, 2.38, "", "line");
        row("QRLabel10", "label", 112.18, 84.67, 39.95, 5.29, "B13", "auto");
        row("QRLabel11", "label", 42.33, 95.25, 8.20, 5.29, "B13", "auto");
        row("QRLabel12", "label", 91.02, 95.25, 13.76, 5.29, "B13", "auto");
        row("QRLabel13", "label", 127.00, 95.25, 26.46, 5.29, "B13", "auto");
        row("QRLabel14", "label", 179.92, 95.25, 29.63, 5.29, "B13", "auto");
        // The rule matters for long texts: a fixed box cuts what does not fit, while an auto box
        // such as QRLabel19's grows.
        row("QRLabel20", "set", 19.05, 105.83, 53.18, 5.29, "B13", "fixed-centred");
        row("QRDBText8", "data", 82.55, 105.83, 34.13, 5.29, "B12", "fixed-centred");
        row("QRDBText9", "data", 127.00, 105.83, 25.40, 5.29, "B12", "auto");
        row("QRDBText10", "data", 179.92, 105.83, 27.78, 5.29, "B12", "auto");
        row("QRShape2", "line", 16.93, 119.33, 237.33, 2.38, "", "line");
        row("QRLabel15", "label", 16.93, 127.00, 11.38, 5.29, "B13", "auto");
        row("QRLabel16", "label", 16.93, 139.70, 168.28, 5.29, "B13", "auto");
        row("QRLabel17", "label", 16.93, 152.40, 68.53, 5.29, "B13", "auto");
        row("QRDBText11", "data", 110.07, 152.40, 25.40, 5.29, "B12", "auto");
        row("QRLabel18", "label", 16.93, 165.10, 43.92, 5.29, "B13", "auto");
        // As wide as QRLabel18 because both have the same caption in the layout. The form replaces
        // this one before printing, so the width here is a starting size.
        row("QRLabel19", "set", 110.07, 165.10, 43.92, 5.29, "B13", "auto");
    }
    void elementBoxes()
    {
        QFETCH(QString, kind);
        QFETCH(double, left);
        QFETCH(double, top);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(QString, font);
        QFETCH(QString, rule);
        const ElementDef* element = Layout::standard().element(QString::fromLatin1(QTest::currentDataTag()));
        // A misspelt or missing element stops the row here, before the pointer is used.
        QVERIFY(element);
        QCOMPARE(round2(element->boxMm.left()), left);
        QCOMPARE(round2(element->boxMm.top()), top);
        QCOMPARE(round2(element->boxMm.width()), width);
        QCOMPARE(round2(element->boxMm.height()), height);
        QCOMPARE(element->fontCode, font);
        // at() throws for a word that is not in the map, so a typing error in a row cannot pass as
        // some default kind; the rules below work the same way.
        const std::map<QString, ElementKind> kinds{{"label", ElementKind::Label},
                                                   {"set", ElementKind::SetText},
                                                   {"data", ElementKind::Data},
                                                   {"picture", ElementKind::Picture},
                                                   {"line", ElementKind::Line}};
        const std::map<QString, BoxRule> rules{{"auto", BoxRule::Auto},
                                               {"auto-white", BoxRule::AutoWhite},
                                               {"fixed-centred", BoxRule::FixedCentred},
                                               {"stretched", BoxRule::Stretched},
                                               {"line", BoxRule::Line}};
        QCOMPARE(element->kind, kinds.at(kind));
        QCOMPARE(element->rule, rules.at(rule));
    }

    void contents()
    {
        const Layout& layout = Layout::standard();
        const QString numero = QString(QChar(0x2116));
        const QString list = layout.element("QRLabel16")->caption;
        // The parts below add up: 34 letters and blanks up to the passport word, 13 blanks, the
        // numero sign and 8 zeros, 5 blanks, 5 characters, 9 blanks, the sign again and 9 zeros
        // make 85.
        QCOMPARE(list.size(), 85);
        // The runs of blanks hold the numbers in place along the line. Collapsing them would move
        // everything that follows.
        QCOMPARE(list, "Документы подлежащие сдаче паспорт" + QString(13, ' ') + numero + "00000000" +
                           QString(5, ' ') + "уд.л." + QString(9, ' ') + numero + "000000000");
        QCOMPARE(layout.element("QRLabel3")->caption, QStringLiteral("00000654"));
        QCOMPARE(layout.element("QRLabel2")->caption, QStringLiteral("ТАЛОН РЕГИСТРАЦИИ ЗАЯВЛЕНИЯ"));
        // These two captions are placeholders from the layout; the form puts the chosen texts in
        // their place.
        QCOMPARE(layout.element("QRLabel19")->caption, QStringLiteral("Категория заявления"));
        QCOMPARE(layout.element("QRLabel20")->caption, QStringLiteral("Тип документа"));
        const QString mail = layout.element("QRLabel21")->caption;
        // Exactly one blank at either end. It belongs to the caption and widens the element's box,
        // so trimming on reading would be a change in print.
        QVERIFY(mail.startsWith(' ') && mail.endsWith(' ') && !mail.startsWith("  ") && !mail.endsWith("  "));
        QVERIFY(mail.trimmed().contains('@') && !mail.trimmed().contains(' '));
        // The issue date is bound to two elements, so one field fills two places on the ticket.
        QCOMPARE(layout.element("QRDBText9")->field, QStringLiteral("Дата выдачи"));
        QCOMPARE(layout.element("QRDBText11")->field, QStringLiteral("Дата выдачи"));
        QCOMPARE(layout.element("QRDBText8")->field, QStringLiteral("Номер документа"));
        QCOMPARE(layout.element("QRDBText1")->field, QStringLiteral("Регистрационный пункт"));
    }

    void fonts_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("points");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("underline");
        // The codes in these rows read as style letters and a point size: BU12 is bold,
        // underlined, 12 points, and R12 is neither bold nor underlined.
        QTest::newRow("R12") << "R12" << 12 << false << false;
        QTest::newRow("B12") << "B12" << 12 << true << false;
        QTest::newRow("BU12") << "BU12" << 12 << true << true;
        QTest::newRow("B13") << "B13" << 13 << true << false;
        QTest::newRow("BU10") << "BU10" << 10 << true << true;
    }
    void fonts()
    {
        QFETCH(QString, code);
        QFETCH(int, points);
        QFETCH(bool, bold);
        QFETCH(bool, underline);
        const QFont font = Layout::standard().font(code);
        QCOMPARE(font.pointSizeF(), double(points));
        QCOMPARE(font.bold(), bold);
        QCOMPARE(font.underline(), underline);
        // family() returns the name that was asked for, even where the system has no such font.
        // What is really used has to be asked of QFontInfo.
        QCOMPARE(font.family(), QStringLiteral("Times New Roman"));
        // Times New Roman itself, or its metric twin.
        const QString resolved = QFontInfo(font).family();
        // Auto boxes take their width from the text, so a font with other letter widths would
        // change the printed layout.
        QVERIFY2(resolved == "Times New Roman" || resolved == "Liberation Serif", qPrintable(resolved));
    }

    void badDefinitions_data()
    {
        QTest::addColumn<QByteArray>("json");
        // goodDefinitionReads passes this same element in the same frame, so the two rows that
        // damage the frame are rejected for that damage.
        const QByteArray ok =
            R"({"name": "X", "kind": "label", "box": [20, 64, 32, 21], "caption": "a", "font": "B12", "rule": "auto"})";
        QTest::newRow("not json") << QByteArray("{");
        QTest::newRow("other version")
            << QByteArray(withElement(ok)).replace("\"version\": 1", "\"version\": 2");
        // Drops the first of the seven values and leaves six, which would otherwise shift each
        // remaining value to the wrong setting.
        QTest::newRow("six page values") << QByteArray(withElement(ok)).replace("100, 2100, ", "2100, ");
        QTest::newRow("three box numbers") << withElement(
            R"({"name": "X", "kind": "label", "box": [20, 64, 32], "font": "B12", "rule": "auto"})");
        // Box numbers are whole units; 20.5 has to be rejected, not rounded.
        QTest::newRow("box not in whole steps") << withElement(
            R"({"name": "X", "kind": "label", "box": [20.5, 64, 32, 21], "font": "B12", "rule": "auto"})");
        QTest::newRow("unknown font") << withElement(
            R"({"name": "X", "kind": "label", "box": [20, 64, 32, 21], "font": "Z9", "rule": "auto"})");
        QTest::newRow("unknown rule") << withElement(
            R"({"name": "X", "kind": "label", "box": [20, 64, 32, 21], "font": "B12", "rule": "wrap"})");
        QTest::newRow("unknown kind") << withElement(
            R"({"name": "X", "kind": "memo", "box": [20, 64, 32, 21], "font": "B12", "rule": "auto"})");
    }
    void badDefinitions()
    {
        QFETCH(QByteArray, json);
        try {
            Layout::fromJson(json, QStringLiteral("test.json"));
            // Reached when fromJson returns normally, which means the bad definition was taken.
            QFAIL("accepted");
        } catch (const Error& error) {
            // The name handed to fromJson must open the message, so that a reader can tell which
            // definition failed.
            QVERIFY2(error.message().startsWith("Ticket layout test.json: "), qPrintable(error.message()));
        }
    }

    void goodDefinitionReads()
    {
        const QByteArray ok =
            R"({"name": "X", "kind": "label", "box": [20, 64, 32, 21], "caption": "a", "font": "B12", "rule": "auto"})";
        // The returned layout is a separate object; the standard one is not replaced by it.
        const Layout layout = Layout::fromJson(withElement(ok), QStringLiteral("test.json"));
        QCOMPARE(layout.elements.size(), std::size_t(1));
        // Stored as height, left, top, width.
        QCOMPARE(layout.elements[0].boxMm,
                 QRectF(64 * MmPerUnit, 32 * MmPerUnit, 21 * MmPerUnit, 20 * MmPerUnit));
    }

    void missingFileFails()
    {
        // A file that cannot be read is reported with the same Error type as a bad definition, so
        // one handler covers both.
        QVERIFY_THROWS_EXCEPTION(Error, Layout::load(QStringLiteral("/nonexistent/ticket.json")));
    }
};

// Fonts need a GUI application object, so the variant of this macro without a GUI would not do.
QTEST_MAIN(TicketLayoutTest)
#include "tst_ticketlayout.moc"
