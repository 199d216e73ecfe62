/*
 * Checks how a ticket goes from element texts to placed boxes and lines, then to a page of draw
 * commands, and finally to a paint device, a saved file or a PDF. Expected widths and heights are
 * measured here with Qt's font metrics at the renderer's resolution, so a renderer error cannot
 * confirm itself. The layout tests look at the placed elements directly, while the paint tests
 * replay a page from a PageStore into a recording device and compare the recorded steps in
 * millimetres. The tests share no mutable state and can run in any order.
 */
#include "RecordingDevice.h"

#include "failure/Error.h"
#include "ticket/TicketLayout.h"
#include "ticket/TicketPage.h"
#include "ticket/TicketRenderer.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>

using namespace Ticket;

namespace {

// The layout, the measuring images and the recording device all have to use this one resolution,
// because glyph widths are rounded differently at another and the tight tolerances would no longer
// hold.
constexpr int Dpi = 600;
const QString LongestKind = QStringLiteral("достижение 16-ти летнего возраста, при наличии Паспорта");

using Texts = QMap<QString, QString>;

// Element texts: designed captions, overridden by name; data texts by element name too.
TicketRenderer::TextOf textsOf(const Texts& texts)
{
    // The map is captured by value, so the returned function stays valid after a temporary passed
    // by the caller is gone. The fallback applies only to a missing key: an entry with an empty
    // string overrides the caption and leaves the element blank.
    return [texts](const ElementDef& element) {
        return texts.value(element.name, element.kind == ElementKind::Data ? QString() : element.caption);
    };
}

// Returns a reference into the caller's vector, so that vector must outlive the result; don't pass
// a temporary. An unknown name ends the whole test program through qFatal, which is also why no
// return is needed after the loop.
const PlacedElement& placed(const std::vector<PlacedElement>& elements, const QString& name)
{
    for (const PlacedElement& element : elements) {
        if (element.def->name == name)
            return element;
    }
    qFatal("no element %s", qPrintable(name));
}

// Widths measured here, apart from the renderer, with the font as a 600 dpi device renders it.
double widthMm(const QString& text, const QString& fontCode)
{
    // The pixel is never drawn on; the image only carries a resolution to the font metrics. QImage
    // stores whole dots per metre, so 600 / 0.0254 = 23622.05 becomes 23622.
    QImage device(1, 1, QImage::Format_RGB32);
    device.setDotsPerMeterX(qRound(Dpi / 0.0254));
    device.setDotsPerMeterY(qRound(Dpi / 0.0254));
    // The advance is in device pixels: 600 of them are one inch, which gives 25.4 mm.
    return QFontMetricsF(Layout::standard().font(fontCode), &device).horizontalAdvance(text) * 25.4 / Dpi;
}

// QFontMetricsF::height() is ascent plus descent without the leading, so the tests expect
// successive lines to follow each other with no extra gap.
double lineHeightMm(const QString& fontCode)
{
    QImage device(1, 1, QImage::Format_RGB32);
    device.setDotsPerMeterX(qRound(Dpi / 0.0254));
    device.setDotsPerMeterY(qRound(Dpi / 0.0254));
    return QFontMetricsF(Layout::standard().font(fontCode), &device).height() * 25.4 / Dpi;
}

// The default tolerance is a hundredth of a millimetre, inclusive, and suits values derived from
// designed sizes with two decimals. Callers pass 1e-9 where both sides come from the same metrics
// and only floating-point noise may differ.
bool near(double a, double b, double tolerance = 0.01)
{
    return std::abs(a - b) <= tolerance;
}

} // namespace

class TicketRenderTest : public QObject
{
    Q_OBJECT
private slots:
    // Each row overrides one element, whose box is expected to take the width of its text whatever
    // width was designed.
    void autoBoxesFollowTheirText_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("text");
        QTest::newRow("short registration point") << "QRDBText1"
                                                  << "РП-1";
        QTest::newRow("long registration point") << "QRDBText1"
                                                 << "Алматинский РП №12345";
        QTest::newRow("surname wider than designed") << "QRDBText3"
                                                     << "Константинопольская";
        QTest::newRow("longest application kind") << "QRLabel19" << LongestKind;
        QTest::newRow("date with time") << "QRDBText2"
                                        << "15.03.1985 14:05:09";
        QTest::newRow("fixed caption") << "QRLabel2"
                                       << "ТАЛОН РЕГИСТРАЦИИ ЗАЯВЛЕНИЯ";
        // This row and the next pass the designed caption itself, so they follow the layout if its
        // wording is edited.
        QTest::newRow("list of documents") << "QRLabel16" << Layout::standard().element("QRLabel16")->caption;
        QTest::newRow("e-mail") << "QRLabel21" << Layout::standard().element("QRLabel21")->caption;
    }
    void autoBoxesFollowTheirText()
    {
        QFETCH(QString, element);
        QFETCH(QString, text);
        const ElementDef& def = *Layout::standard().element(element);
        const auto elements =
            TicketRenderer(Layout::standard(), Dpi).layoutElements(textsOf({{element, text}}));
        const PlacedElement& result = placed(elements, element);
        // Growing or shrinking may only move the right and bottom edges; the designed top left
        // corner stays fixed.
        QCOMPARE(result.boxMm.left(), def.boxMm.left());
        QCOMPARE(result.boxMm.top(), def.boxMm.top());
        QVERIFY2(near(result.boxMm.width(), widthMm(text, def.fontCode)),
                 qPrintable(QString::number(result.boxMm.width())));
        // The height only grows: a designed box taller than its line keeps its height, and a lower
        // one is raised to the line height.
        QCOMPARE(result.boxMm.height(), std::max(def.boxMm.height(), lineHeightMm(def.fontCode)));
        // One line, never wrapped, starting at the designed left edge.
        QCOMPARE(result.lines.size(), std::size_t(1));
        QCOMPARE(result.lines[0].text, text);
        QCOMPARE(result.lines[0].topLeftMm, def.boxMm.topLeft());
    }

    // A line break in the text is the one thing that gives an automatic box a second line. The
    // lines are one line height apart and the box takes the width of the widest, here the first.
    void autoBoxWithLineBreaks()
    {
        const auto elements = TicketRenderer(Layout::standard(), Dpi)
                                  .layoutElements(textsOf({{"QRLabel19", "перемена фамилии\nимени"}}));
        const PlacedElement& result = placed(elements, "QRLabel19");
        QCOMPARE(result.lines.size(), std::size_t(2));
        QCOMPARE(result.lines[1].text, QStringLiteral("имени"));
        QVERIFY(
            near(result.lines[1].topLeftMm.y() - result.lines[0].topLeftMm.y(), lineHeightMm("B13"), 1e-9));
        QVERIFY(near(result.boxMm.width(), widthMm("перемена фамилии", "B13")));
    }

    // Covers both ways a text can be empty: a data element with no entry in the map, and a caption
    // overridden with an empty string.
    void emptyTextsDrawNothing()
    {
        const auto elements = TicketRenderer(Layout::standard(), Dpi)
                                  .layoutElements(textsOf({{"QRLabel19", ""}, {"QRLabel20", ""}}));
        for (const PlacedElement& element : elements) {
            const bool empty = element.def->kind == ElementKind::Data || element.def->name == "QRLabel19" ||
                               element.def->name == "QRLabel20";
            // Pictures and rules carry no text, so whether they have lines says nothing here.
            if (element.def->kind == ElementKind::Picture || element.def->kind == ElementKind::Line)
                continue;
            QCOMPARE(element.lines.empty(), empty);
        }
        // Without text an automatic box shrinks to zero width, while a fixed one such as QRLabel20
        // keeps its designed width.
        QCOMPARE(placed(elements, "QRDBText1").boxMm.width(), 0.0);
        QCOMPARE(placed(elements, "QRLabel20").boxMm.width(),
                 Layout::standard().element("QRLabel20")->boxMm.width());
    }

    void fixedBoxesCentreAndCut_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("firstLine"); // empty: the word cut to what fits
        QTest::newRow("passport") << "QRLabel20"
                                  << "Паспорт"
                                  << "Паспорт";
        QTest::newRow("identity card") << "QRLabel20"
                                       << "Удостоверение личности"
                                       << "Удостоверение личности";
        // The break falls at the last space that still fits, and the expected text ends without
        // that space.
        QTest::newRow("wider than the box, cut at a space") << "QRLabel20"
                                                            << "Удостоверение личности гражданина"
                                                            << "Удостоверение личности";
        // Unlike a space, the hyphen at the break stays visible, so it counts towards the width of
        // the first line.
        QTest::newRow("cut after a hyphen") << "QRLabel20"
                                            << "Свидетельство-о-рождении"
                                            << "Свидетельство-о-";
        // With no space or hyphen to break at, the word is cut between characters; the empty third
        // column selects that branch in the test.
        QTest::newRow("one word wider than the box") << "QRLabel20"
                                                     << "Удостоверениеличностигражданина"
                                                     << "";
        // The minus must stay with its digits, although a hyphen inside a word is a place to
        // break.
        QTest::newRow("negative number") << "QRDBText8"
                                         << "-2147483648"
                                         << "-2147483648";
        QTest::newRow("number") << "QRDBText8"
                                << "123456"
                                << "123456";
    }
    void fixedBoxesCentreAndCut()
    {
        QFETCH(QString, element);
        QFETCH(QString, text);
        QFETCH(QString, firstLine);
        const ElementDef& def = *Layout::standard().element(element);
        const auto elements =
            TicketRenderer(Layout::standard(), Dpi).layoutElements(textsOf({{element, text}}));
        const PlacedElement& result = placed(elements, element);
        QCOMPARE(result.boxMm, def.boxMm); // fixed boxes keep their size
        // Only the first line fits into a 5.29 mm box.
        QCOMPARE(result.lines.size(), std::size_t(1));
        const PlacedLine& line = result.lines[0];
        // The exact cut depends on font metrics, so the expected text is not spelled out. The
        // length check comes first because it makes left(size + 1) below a prefix that really is
        // one character longer.
        if (firstLine.isEmpty()) {
            // Cut to the characters that fit: one more would not.
            QVERIFY(text.startsWith(line.text) && line.text.size() < text.size());
            QVERIFY(widthMm(line.text, def.fontCode) <= def.boxMm.width());
            QVERIFY(widthMm(text.left(line.text.size() + 1), def.fontCode) > def.boxMm.width());
        } else {
            QCOMPARE(line.text, firstLine.trimmed());
        }
        QVERIFY(widthMm(line.text, def.fontCode) <= def.boxMm.width() + 1e-9);
        // Centring is checked through the middle of the line: in a 50 mm box, a 30 mm line would
        // start 10 mm in. Vertically there is no centring, as the next check shows.
        QVERIFY(near(line.topLeftMm.x() + line.widthMm / 2, def.boxMm.center().x(), 1e-9));
        QCOMPARE(line.topLeftMm.y(), def.boxMm.top());
        QVERIFY(near(line.widthMm, widthMm(line.text, def.fontCode), 1e-9));
    }

    // Guards the rows of the previous test against a change of font or box. If the long texts came
    // to fit, or the short ones no longer did, those rows would test something other than their
    // names say; this failure points to the cause.
    void documentTypeWiderThanBoxIsReallyWider()
    {
        // The case above only means something while the long name overflows the box.
        const double box = Layout::standard().element("QRLabel20")->boxMm.width();
        QVERIFY(widthMm("Удостоверение личности гражданина", "B13") > box);
        QVERIFY(widthMm("Удостоверение личности", "B13") <= box);
        QVERIFY(widthMm("Свидетельство-о-рождении", "B13") > box);
        QVERIFY(widthMm("Свидетельство-о-", "B13") <= box);
    }

    void breakLinesGivesEveryLine()
    {
        const TicketRenderer renderer(Layout::standard(), Dpi);
        const QFont font = Layout::standard().font("B13");
        // breakLines returns the lines past the first too, which a box of one line's height would
        // drop. Here "гражданина" no longer fits within 53.18 and opens the second line, where
        // "Республики" still has room.
        const std::vector<QString> lines =
            renderer.breakLines("Удостоверение личности гражданина Республики", font, 53.18);
        QCOMPARE(lines, (std::vector<QString>{"Удостоверение личности", "гражданина Республики"}));
        // An empty text gives no lines at all, not one empty line.
        QCOMPARE(renderer.breakLines("", font, 53.18), std::vector<QString>{});
    }

    void paintDrawsTheLayout()
    {
        const Layout& layout = Layout::standard();
        const TicketRenderer renderer(layout, Dpi);
        const Texts texts{{"QRDBText1", "Алматы-1"},
                          {"QRLabel19", LongestKind},
                          {"QRLabel20", "Паспорт"},
                          {"QRDBText8", "-15"}};
        const auto elements = renderer.layoutElements(textsOf(texts));
        PageStore store;
        // The page is built from the same elements that the checks below read, so any difference
        // comes from building or painting the page, not from a second layout.
        store.pages.push_back(renderer.page(elements));

        RecordingDevice device(Dpi, QSizeF(297, 210));
        {
            // The inner scope destroys the painter, which ends painting before the recorded steps
            // are read.
            QPainter painter(&device);
            store.paintPage(painter, 0);
        }
        // Dividing recorded pixels by k gives millimetres from the paper's corner. Element
        // positions count from the margins' corner instead, hence the 10 added or subtracted in
        // the checks.
        const double k = device.pixelsPerMm();
        const auto& steps = device.steps();
        // Has to come before front(), which is undefined on an empty list; a failed QVERIFY leaves
        // the test here.
        QVERIFY(!steps.empty());

        // The band first, at the margins' corner, in its colour.
        QCOMPARE(steps.front().kind, RecordedStep::Fill);
        QCOMPARE(steps.front().color, QColor(223, 223, 223));
        QVERIFY(near(steps.front().rect.left() / k, 10) && near(steps.front().rect.top() / k, 10));
        QVERIFY(near(steps.front().rect.width() / k, 277.02) &&
                near(steps.front().rect.height() / k, 189.18));

        // Every text line where the layout put it: baseline one ascent below the line's top.
        QImage metricsDevice(1, 1, QImage::Format_RGB32);
        metricsDevice.setDotsPerMeterX(qRound(Dpi / 0.0254));
        metricsDevice.setDotsPerMeterY(qRound(Dpi / 0.0254));
        std::vector<const RecordedStep*> textSteps;
        for (const RecordedStep& step : steps) {
            if (step.kind == RecordedStep::Text)
                textSteps.push_back(&step);
        }
        // Walks the elements and the recorded texts in step, so the drawing order must match the
        // layout order. The bounds check catches a missing text, and the comparison after the
        // loops catches a surplus one.
        std::size_t next = 0;
        for (const PlacedElement& element : elements) {
            for (const PlacedLine& line : element.lines) {
                QVERIFY(next < textSteps.size());
                const RecordedStep& step = *textSteps[next++];
                QCOMPARE(step.text, line.text);
                QCOMPARE(step.color, QColor(Qt::black));
                QCOMPARE(step.font.bold(), layout.font(element.def->fontCode).bold());
                QCOMPARE(step.font.underline(), layout.font(element.def->fontCode).underline());
                // The ascent is in pixels of metricsDevice but is divided by the recording
                // device's k. That works only while both have the same resolution.
                const double ascent =
                    QFontMetricsF(layout.font(element.def->fontCode), &metricsDevice).ascent() / k;
                QVERIFY(near(step.origin.x() / k, 10 + line.topLeftMm.x()));
                QVERIFY(near(step.origin.y() / k, 10 + line.topLeftMm.y() + ascent));
            }
        }
        QCOMPARE(next, textSteps.size());

        // The two lines: black, one device pixel, at half their element's height.
        std::vector<const RecordedStep*> lines;
        for (const RecordedStep& step : steps) {
            // Underlines are lines too, but short ones.
            if (step.kind == RecordedStep::Line && step.line.length() / k > 100)
                lines.push_back(&step);
        }
        QCOMPARE(lines.size(), std::size_t(2));
        const double expectedY[] = {81.62, 120.52};
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(lines[i]->color, QColor(Qt::black));
            // Width 0 is Qt's cosmetic pen, which stays one pixel wide at any resolution or scale.
            QCOMPARE(lines[i]->penWidth, 0);
            // The expected heights are listed in drawing order. The two ends are compared exactly,
            // since even a tiny slope would show as a step in a line one pixel thick.
            QVERIFY(near(lines[i]->line.y1() / k - 10, expectedY[i]) &&
                    lines[i]->line.y1() == lines[i]->line.y2());
            QVERIFY(near(lines[i]->line.x1() / k - 10, 16.93) &&
                    near(lines[i]->line.x2() / k - 10, 16.93 + 237.33));
        }

        // The picture stretched into its box.
        const auto picture = std::find_if(
            steps.begin(), steps.end(), [](const RecordedStep& s) { return s.kind == RecordedStep::Image; });
        // Checked before the iterator is used, because end() must not be dereferenced.
        QVERIFY(picture != steps.end());
        QVERIFY(near(picture->rect.left() / k - 10, 211.67) && near(picture->rect.top() / k - 10, 4.23));
        QVERIFY(near(picture->rect.width() / k, 42.60) && near(picture->rect.height() / k, 29.90));

        // The e-mail's box is filled with white at its text width, 4.50 mm high, before its text.
        const PlacedElement& mail = placed(elements, "QRLabel21");
        const auto white = std::find_if(steps.begin(), steps.end(), [](const RecordedStep& s) {
            return s.kind == RecordedStep::Fill && s.color == QColor(Qt::white);
        });
        QVERIFY(white != steps.end());
        QVERIFY(near(white->rect.left() / k - 10, 224.37) && near(white->rect.top() / k - 10, 35.98));
        QVERIFY(near(white->rect.width() / k, mail.boxMm.width()) && near(white->rect.height() / k, 4.50));
        QVERIFY(near(mail.boxMm.width(), widthMm(mail.text, "BU10")));
        const auto mailText = std::find_if(steps.begin(), steps.end(), [&](const RecordedStep& s) {
            return s.kind == RecordedStep::Text && s.text == mail.text;
        });
        // Both iterators point into the same recording, so a later position means drawn later.
        // Were the text drawn first, the white fill would cover it.
        QVERIFY(mailText > white);
    }

    // The third argument of paintPage is in device pixels, not millimetres. At 600 dpi the 10 mm
    // margin is about 236.2 px, so the band's corner lands near (186.2, 166.2).
    void pageOriginShiftsEverything()
    {
        PageStore store;
        store.pages.push_back(TicketRenderer(Layout::standard(), Dpi).build(textsOf({})));
        RecordingDevice device(Dpi, QSizeF(297, 210));
        {
            QPainter painter(&device);
            store.paintPage(painter, 0, QPointF(-50, -70)); // unprintable margins of 50 and 70 px
        }
        QCOMPARE(device.steps().front().rect.topLeft(),
                 QPointF(10 * device.pixelsPerMm() - 50, 10 * device.pixelsPerMm() - 70));
    }

    void pageStoreLoadsBackExactly()
    {
        PageStore store;
        store.pages.push_back(
            TicketRenderer(Layout::standard(), Dpi).build(textsOf({{"QRDBText3", "Иванов"}})));
        QTemporaryDir dir;
        const QString file = dir.filePath("ticket.qrp");
        store.save(file);
        const PageStore loaded = PageStore::load(file);
        QCOMPARE(loaded.pageCount(), 1);
        const Page& a = store.pages[0];
        const Page& b = loaded.pages[0];
        QCOMPARE(b.paperMm, a.paperMm);
        // The counts must agree before the loop, which indexes both lists by the same i.
        QCOMPARE(b.commands.size(), a.commands.size());
        for (std::size_t i = 0; i < a.commands.size(); ++i) {
            QCOMPARE(b.commands[i].type, a.commands[i].type);
            QCOMPARE(b.commands[i].rect, a.commands[i].rect);
            QCOMPARE(b.commands[i].color, a.commands[i].color);
            QCOMPARE(b.commands[i].text, a.commands[i].text);
            QCOMPARE(b.commands[i].line, a.commands[i].line);
            QCOMPARE(b.commands[i].font.families(), a.commands[i].font.families());
            QCOMPARE(b.commands[i].font.pointSizeF(), a.commands[i].font.pointSizeF());
            QCOMPARE(b.commands[i].font.bold(), a.commands[i].font.bold());
            QCOMPARE(b.commands[i].font.underline(), a.commands[i].font.underline());
            // Loading may give the picture another pixel format, so both are converted to one
            // format and only their pixels are compared.
            QCOMPARE(b.commands[i].image.convertToFormat(QImage::Format_RGB32),
                     a.commands[i].image.convertToFormat(QImage::Format_RGB32));
        }
        // Saving the loaded pages gives the same bytes.
        QBuffer first, second;
        first.open(QIODevice::WriteOnly);
        second.open(QIODevice::WriteOnly);
        store.write(first);
        loaded.write(second);
        QCOMPARE(second.data(), first.data());
    }

    // The damaged rows start from a valid saved page and differ from it in one respect each, so
    // each reaches its own check in the loader.
    void badPageFilesFail_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        PageStore store;
        store.pages.push_back(TicketRenderer(Layout::standard(), Dpi).build(textsOf({})));
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        store.write(buffer);
        const QByteArray good = buffer.data();
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("other file") << QByteArray("%PDF-1.4 something else");
        QTest::newRow("truncated") << good.left(good.size() / 2);
        // QByteArray shares its data until one copy is written to, so changing this copy leaves
        // good intact for the next row.
        QByteArray version = good;
        version[4] = 9;
        QTest::newRow("other version") << version;
        QByteArray command = good;
        // The sum is 30, the bytes written ahead of the first command's type. Adding or resizing a
        // field before it in the format moves that offset, and this row would then damage some
        // other byte.
        command[4 + 2 + 4 + 16 + 4] = 77; // the first command's type
        QTest::newRow("unknown command") << command;
    }
    void badPageFilesFail()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        QFile file(dir.filePath("bad.qrp"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing flushes the buffered bytes, so load() sees the complete content under the same
        // name.
        file.close();
        try {
            PageStore::load(file.fileName());
            // Reached only if load() returned normally; QFAIL then records the failure and leaves
            // the test.
            QFAIL("loaded");
        } catch (const Error& error) {
            QVERIFY2(error.message().contains("is not a report file"), qPrintable(error.message()));
        }
        // A missing file must raise the same exception type, but its message is not checked, as it
        // need not be the one for bad content.
        QVERIFY_THROWS_EXCEPTION(Error, PageStore::load(dir.filePath("missing.qrp")));
    }

    void pdfIsOneA4LandscapePage()
    {
        PageStore store;
        // Laid out at the resolution set on the writer below, so that the text is measured with
        // the metrics it is painted with.
        store.pages.push_back(
            TicketRenderer(Layout::standard(), 1200).build(textsOf({{"QRDBText3", "Иванов"}})));
        QTemporaryDir dir;
        // With the variable set, the PDF goes to the path it names and stays there for viewing;
        // otherwise it disappears with the temporary directory.
        const QString file = qEnvironmentVariableIsSet("REGISTR_TICKET_PDF")
                                 ? qEnvironmentVariable("REGISTR_TICKET_PDF")
                                 : dir.filePath("ticket.pdf");
        {
            // Declared before the painter, the writer is destroyed after it. Leaving the scope
            // therefore ends painting first and then completes the file that is read below.
            QPdfWriter writer(file);
            writer.setResolution(1200);
            writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()));
            QPainter painter(&writer);
            store.paintPage(painter, 0);
        }
        QFile pdf(file);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        const QByteArray bytes = pdf.readAll();
        // The character after "/Page" keeps the page tree's "/Type /Pages" out of the count. Three
        // variants are added up because a line feed, a carriage return or a space may follow.
        QCOMPARE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "),
                 1);
        // The sizes are in points of 1/72 inch: 297 mm is 841.89 and 210 mm is 595.28, rounded to
        // 842 and 595. The larger number comes first because the page is landscape.
        QVERIFY(bytes.contains("/MediaBox [0 0 842.000000 595.000000]"));
    }
};

// Supplies main() and creates the application object before any test runs, which Qt needs for
// fonts and their metrics.
QTEST_MAIN(TicketRenderTest)
#include "tst_ticketrender.moc"
