// The register's pages: a three-page register as a PDF, read back page by page with pdftotext
// (from a file and, as tst_registerpages_server, from a server);
// the layout's rules (nothing wider than its column, one line height everywhere, rows never
// split) on the built pages; and the wrapping of long texts.
#include "dates/RegionalSettings.h"
#include "report/Register.h"
#include "report/RegisterPages.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestSupport.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using Report::Register;
using Report::RegisterLine;
using Report::RegisterPages;
using Report::RegisterQuery;

namespace {

// 30 letters.
const QString LongSurname = QStringLiteral("Константинопольская-Толстовская");
// The single day that the sample rows, the report's period and the layouts' print times share. The
// expected texts are derived from it: 21.12.2026 here, and 15.12.2026 six days earlier in
// emptyRegister.
const QDate Day(2026, 12, 21);
// The expected counts depend on this number. Rows 0 to 74 hold 37 odd and 38 even indexes, and 25
// that divide by three against 50 that do not, so a change here moves every total checked on the
// last page as well as the page count.
constexpr int Lines = 75;

// One page's text as pdftotext reads it: laid out as on the paper, or in the order it was drawn.
QString pdfText(const QString& pdf, int page, const QString& mode = QStringLiteral("-layout"))
{
    // The same number as first and last page limits the output to one page, and the closing dash
    // sends it to standard output instead of a file.
    const ProgramRun run = runProgram(QStringLiteral("pdftotext"),
                                      {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                       QString::number(page), mode, pdf, QStringLiteral("-")});
    // A failed run gives a null text, so the caller's checks for contained words fail rather than
    // pass unnoticed.
    return run.exitCode == 0 ? run.out : QString();
}

// Takes the number from pdfinfo's output. If the program fails or prints no such line, the capture
// is empty and the result is 0, which no caller expects.
int pdfPages(const QString& pdf, QString* pageSize = nullptr)
{
    const ProgramRun run = runProgram(QStringLiteral("pdfinfo"), {pdf});
    const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    const QRegularExpression size(QStringLiteral("Page size:\\s+([^\\n]+)"));
    if (pageSize)
        *pageSize = size.match(run.out).captured(1).trimmed();
    return pages.match(run.out).captured(1).toInt();
}

// Builds a register in memory, without a database, so that the layout can be tested on any number
// of rows. Only row 7 has a surname that must wrap.
Register sampleRegister(int count)
{
    Register reg;
    reg.query = RegisterQuery::day(Day);
    for (int i = 0; i < count; ++i) {
        RegisterLine l;
        // Keys run from 1000, so with 300 rows each begins with the digit 1. layoutRules
        // recognises the key cells by that digit.
        l.key = 1000 + i;
        // One minute apart from 09:00, so the order of the lines is also the order of
        // registration. QTime wraps at midnight, which row 900 would reach.
        l.registered = DateTimeValue::fromDateTime(Day, QTime(9, 0).addSecs(i * 60));
        l.surname = i == 7 ? LongSurname : QStringLiteral("Иванова");
        l.firstName = QStringLiteral("Анна");
        l.patronymic = QStringLiteral("Сергеевна");
        // The remainder keeps the day between 1 and 28, so the date is valid for any index: row 27
        // gets the 28th, row 28 the 1st again.
        l.birthDate = DateTimeValue::fromDateTime(QDate(1980, 1, 1 + i % 28));
        l.applicationKind = QStringLiteral("утрата паспорта гражданина Республики Казахстан");
        l.documentType = QStringLiteral("Удостоверение личности");
        l.documentNumber = 12345678;
        l.operatorName = QStringLiteral("Ким Е.В.");
        reg.lines.push_back(l);
    }
    // Counted from the finished lines, so this must come after the loop.
    reg.counts = Report::RegisterCounts::of(reg.lines);
    return reg;
}

} // namespace

// threePagesReadBack runs the report program and reads its PDF with outside tools; the other tests
// call RegisterPages in this process and inspect its draw commands or wrapped lines directly.
class RegisterPagesTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the first test. The expected dates are written day first with
    // dots, so the settings must not come from the machine; the separate report program gets its
    // locale through LC_ALL instead.
    void initTestCase() { RegionalSettings::setCurrent(RegionalSettings::fromLocale(QLocale(QStringLiteral("ru_RU")))); }
    void threePagesReadBack();
    void layoutRules();
    void emptyRegister();
    void wrap_data();
    void wrap();
};

void RegisterPagesTest::threePagesReadBack()
{
    QTemporaryDir dir;
    // A server's varchar(20) holds no longer surname; 19 letters are still wider than the column.
    const QString longSurname = TestDatabase::onServer() ? QStringLiteral("Константинопольская") : LongSurname;
    QList<TestDatabase::Row> rows;
    // Registration times are four minutes apart, from 08:00 to 12:56 for row 74, so all fall on
    // the one day asked for. Kind, document and operator are chosen by index to give known totals.
    for (int i = 0; i < Lines; ++i)
        rows << TestDatabase::Row{{"Дата регистрации", QDateTime(Day, QTime(8, 0).addSecs(i * 240))},
                                  {"Фамилия", i == 5 ? longSurname : QStringLiteral("Фамилия%1").arg(i + 1)},
                                  {"Имя", "Анна"},
                                  {"Вид заявления", i % 2 ? "05" : "02"},
                                  {"Тип документа", "01"},
                                  {"Номер документа", 5000 + i},
                                  {"Регистрационный пункт", "РП №1"},
                                  {"Оператор", i % 3 ? "Ким Е.В." : "Омарова Д.С."}};
    // Midnight of the following day is the first moment outside the period. This row must appear
    // on no page and in no total.
    rows << TestDatabase::Row{{"Дата регистрации", "2026-12-22 00:00:00"}, {"Фамилия", "Завтрашний"}};
    const QString db = TestDatabase::create(dir.path(), rows);
    const QString pdf = dir.filePath(QStringLiteral("register.pdf"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL outranks LANG and the other LC_ variables, so the program formats dates the Russian
    // way whatever the machine is set to; the rest of the environment is inherited.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("ru_RU.UTF-8"));
    const ProgramRun run = runProgram(qEnvironmentVariable("REGISTR_REPORT"),
                                      {db, QStringLiteral("--from"), Day.toString(Qt::ISODate), QStringLiteral("--to"),
                                       Day.toString(Qt::ISODate), QStringLiteral("--pdf"), pdf},
                                      QString(), environment);
    // Looks only for the program's own message prefix, so warnings from libraries do not fail the
    // test. It comes before the exit code so that a failure shows the message.
    QVERIFY2(!run.errors.contains(QStringLiteral("registr-report")), qPrintable(run.errors));
    QCOMPARE(run.exitCode, 0);

    QString size;
    QCOMPARE(pdfPages(pdf, &size), 3);
    // A4 is 210 mm wide, which is about 595 points at 72 to the inch. A landscape page would begin
    // with the longer side, about 842.
    QVERIFY2(size.startsWith(QLatin1String("595")) && size.contains(QLatin1String("(A4)")), qPrintable(size)); // portrait

    QStringList pages;
    for (int p = 1; p <= 3; ++p)
        pages << pdfText(pdf, p);
    QString all;
    for (int p = 0; p < 3; ++p) {
        const QString& text = pages[p];
        QVERIFY2(text.contains(QStringLiteral("Реестр заявлений")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Регистрационный пункт: РП №1")));
        QVERIFY(text.contains(QStringLiteral("Период: 21.12.2026")));
        QVERIFY(text.contains(QStringLiteral("Страница %1 из 3").arg(p + 1)));
        all += text;
    }
    // Every application once, in the order of registration, on the pages before the counts.
    qsizetype at = 0;
    for (int i = 0; i < Lines; ++i) {
        // The blank after the number keeps row 1 from matching the surnames numbered 10 to 19. The
        // long surname is broken over lines, so only its first 14 letters are looked for.
        const QString surname = i == 5 ? QStringLiteral("Константинопол") : QStringLiteral("Фамилия%1 ").arg(i + 1);
        const qsizetype found = all.indexOf(surname, at);
        QVERIFY2(found >= 0, qPrintable(surname));
        // The next search starts here, so a surname that stands before its predecessor is not
        // found and the check above fails.
        at = found;
    }
    QVERIFY(!all.contains(QStringLiteral("Завтрашний")));
    // The long surname wraps within its column and loses no letter: its lines, drawn one after
    // the other, make it up again.
    QVERIFY(!pages[0].contains(longSurname));
    // In drawing order the lines of one cell follow each other, whereas the laid-out text puts the
    // neighbouring cells between them. Without the line feeds the parts join up again.
    QVERIFY(pdfText(pdf, 1, QStringLiteral("-raw")).remove(u'\n').contains(longSurname));
    // The column titles on every page that carries rows; the counts at the end.
    QVERIFY(pages[0].contains(QStringLiteral("Фамилия")) && pages[1].contains(QStringLiteral("Отчество")));
    QVERIFY(!pages[0].contains(QStringLiteral("Итоги")));
    const QString& last = pages[2];
    QVERIFY(last.contains(QStringLiteral("Итоги")));
    // Odd rows carry this kind, 37 of the 75; the even ones make up the 38 below. The word
    // boundary keeps a longer number such as 370 from passing.
    QVERIFY(last.contains(QRegularExpression(QStringLiteral("перемена даты рождения\\s+37\\b"))));
    QVERIFY(last.contains(QRegularExpression(QStringLiteral("достижение 25-ти летнего возраста\\s+38\\b"))));
    QVERIFY(last.contains(QRegularExpression(QStringLiteral("Паспорт\\s+75\\b"))));
    QVERIFY(last.contains(QRegularExpression(QStringLiteral("Ким Е\\.В\\.\\s+50\\b"))));
    QVERIFY(last.contains(QRegularExpression(QStringLiteral("Омарова Д\\.С\\.\\s+25\\b"))));
    QVERIFY(last.contains(QRegularExpression(QStringLiteral("Всего заявлений\\s+75\\b"))));
}

// Checks every text command of a long register against the paper's margins, the body line height
// and the column edges, then gathers the keys and the wrapped surname from their columns to show
// that nothing is lost or moved.
void RegisterPagesTest::layoutRules()
{
    const RegisterPages layout(1200, QDateTime(Day, QTime(18, 30)));
    const Register reg = sampleRegister(300);
    const Ticket::PageStore store = layout.build(reg);
    QVERIFY(store.pageCount() >= 5);

    const double bodyLine = layout.lineHeightMm(layout.bodyFont());
    // Running sums of the column widths from the left margin: 12, 24, 43, 70, 90, 114, 131, 165,
    // 184, 200. The widths are repeated here by hand and must follow any change in the layout's
    // columns.
    std::vector<double> columnEdges{12};
    for (double width : {12.0, 19.0, 27.0, 20.0, 24.0, 17.0, 34.0, 19.0, 16.0})
        columnEdges.push_back(columnEdges.back() + width);
    QCOMPARE(columnEdges.back(), 200.0);

    for (const Ticket::Page& page : store.pages) {
        // Compares addresses, which works only because the loop takes each page by reference.
        const bool countsPage = &page == &store.pages.back();
        QCOMPARE(page.paperMm, QSizeF(210, 297));
        for (const Ticket::DrawCommand& c : page.commands) {
            if (c.type != Ticket::DrawCommand::Text)
                continue;
            // Inside the paper's margins, and within one column when it is a cell's text.
            QVERIFY(c.rect.left() >= 12 - 1e-6 && c.rect.right() <= 200 + 1e-6);
            // The 10 mm bottom margin puts the limit at 287 mm; the small tolerance absorbs
            // rounding in the millimetre values.
            QVERIFY(c.rect.bottom() <= 297 - 10 + 1e-6);
            if (c.font == layout.bodyFont()) {
                QCOMPARE(c.rect.height(), bodyLine);
                // A cell's text stays in its column (the header and the footer are no cells).
                const bool cell = c.rect.top() > 30 && c.rect.top() < 280 && !countsPage;
                // Finds the first edge to the right of the text's left side, which is the right
                // edge of its column. A text starting at 44 gets 70; one starting exactly on 43
                // also gets 70, not 43.
                const auto column = std::upper_bound(columnEdges.begin(), columnEdges.end(), c.rect.left());
                if (cell)
                    QVERIFY2(column != columnEdges.end() && c.rect.right() <= *column + 1e-6, qPrintable(c.text));
            }
        }
    }
    // Every key on exactly one page, in order; the long surname's parts make it up again.
    QString keys;
    QString surnameParts;
    for (const Ticket::Page& page : store.pages) {
        for (const Ticket::DrawCommand& c : page.commands) {
            // The key column begins at 12 mm, so a left side under 14 picks its cells, and the
            // leading 1 leaves out headings and labels drawn at the same margin.
            if (c.type == Ticket::DrawCommand::Text && c.rect.left() < 14 && c.text.startsWith(u'1'))
                keys += c.text + u' ';
            // Between 43 and 70 mm lies the surname column. With the common surname skipped, only
            // the parts of row 7 should remain; any other text drawn there below 30 mm would spoil
            // the comparison.
            if (c.type == Ticket::DrawCommand::Text && c.rect.left() > 43 && c.rect.left() < 70 &&
                c.text != QStringLiteral("Иванова") && c.rect.top() > 30)
                surnameParts += c.text;
        }
    }
    QStringList expected;
    for (int i = 0; i < 300; ++i)
        expected << QString::number(1000 + i);
    // Comparing one joined string catches a missing, repeated or misplaced key alike.
    QCOMPARE(keys.trimmed(), expected.join(u' '));
    QCOMPARE(surnameParts, LongSurname);
}

// A period without applications still gives one complete page, with its heading, a notice, a zero
// total and a page number.
void RegisterPagesTest::emptyRegister()
{
    const RegisterPages layout(300, QDateTime(Day, QTime(18, 30)));
    Register reg;
    reg.query = {Day.addDays(-6), Day, QStringLiteral("РП №9"), QString(), QString()};
    const Ticket::PageStore store = layout.build(reg);
    QCOMPARE(store.pageCount(), 1);
    QStringList texts;
    for (const auto& c : store.pages[0].commands)
        if (c.type == Ticket::DrawCommand::Text)
            texts << c.text;
    // The list matches whole elements only, so each of these texts must be drawn by a single
    // command, unwrapped.
    QVERIFY(texts.contains(QStringLiteral("Заявлений за этот период нет.")));
    QVERIFY(texts.contains(QStringLiteral("Период: с 15.12.2026 по 21.12.2026")));
    QVERIFY(texts.contains(QStringLiteral("Регистрационный пункт: РП №9")));
    QVERIFY(texts.contains(QStringLiteral("Всего заявлений")));
    QVERIFY(texts.contains(QStringLiteral("0")));
    QVERIFY(texts.contains(QStringLiteral("Страница 1 из 1")));
}

void RegisterPagesTest::wrap_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("widthMm");
    QTest::addColumn<int>("lines"); // 0: more than one

    QTest::newRow("fits") << "Иванов" << 25.0 << 1;
    // An empty text still takes one line, itself empty.
    QTest::newRow("empty") << "" << 25.0 << 1;
    QTest::newRow("30 letters, one word") << "Константинопольскаятолстовская" << 25.0 << 0;
    QTest::newRow("30 letters with a hyphen") << LongSurname << 25.0 << 0;
    QTest::newRow("words") << "утрата паспорта гражданина Республики Казахстан" << 30.0 << 0;
    // Both words are short, yet the line feed in the text must force a second line.
    QTest::newRow("a line break inside") << "две\nстроки" << 30.0 << 2;
    // No letter fits into half a millimetre, so each gets a line of its own instead of wrapping
    // without end or dropping letters.
    QTest::newRow("narrower than a letter") << "Жж" << 0.5 << 2;
}

void RegisterPagesTest::wrap()
{
    QFETCH(QString, text);
    QFETCH(double, widthMm);
    QFETCH(int, lines);

    const RegisterPages layout(1200, QDateTime());
    const std::vector<QString> wrapped = layout.wrap(text, layout.bodyFont(), widthMm);
    // Exact counts are asked only where they do not hang on how many letters the font fits into
    // the width.
    if (lines > 0)
        QCOMPARE(int(wrapped.size()), lines);
    else
        QVERIFY(wrapped.size() > 1);
    QString joined;
    for (const QString& line : wrapped) {
        // A blank line may come only from an empty text; elsewhere it would add height to a row
        // for nothing.
        QVERIFY(!line.isEmpty() || text.isEmpty());
        joined += line;
        // A line is wider than the column only when it is a single letter.
        QVERIFY2(layout.textWidthMm(line, layout.bodyFont()) <= widthMm || line.size() == 1, qPrintable(line));
    }
    // Nothing is lost but the blanks and line breaks where the text was broken.
    QString letters = text;
    letters.remove(u' ').remove(u'\n');
    // Blanks are removed from both sides, so where a line was broken does not matter, but a lost
    // letter or an added hyphen does.
    QCOMPARE(joined.remove(u' '), letters);
}

// Measuring text with fonts needs a GUI application object, which the guiless main would not
// create.
QTEST_MAIN(RegisterPagesTest)
#include "tst_RegisterPages.moc"
