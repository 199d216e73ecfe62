// registr-report: its exit codes and messages, and CSV that a real CSV reader (Python's csv
// module) reads back to the stored values, hostile ones included; on a file and (as
// tst_reporttool_server) on a PostgreSQL server.
#include "report/Csv.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The program's path comes from the environment, so REGISTR_REPORT must be set by whoever starts
// the test. The result is returned unjudged, since many cases expect a failure.
ProgramRun runReport(const QStringList& arguments)
{
    return runProgram(qEnvironmentVariable("REGISTR_REPORT"), arguments);
}

// The rows of a CSV file as Python's csv module reads them (RFC 4180 dialect "excel").
QList<QStringList> readCsv(const QString& fileName)
{
    // The empty newline setting keeps CR LF inside a field as it was written, strict decoding
    // refuses bytes that are not UTF-8, and the strict reader refuses malformed quoting. JSON
    // carries the fields back with line breaks and Cyrillic letters escaped, so the output
    // encoding cannot alter them.
    const ProgramRun run = runProgram(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import csv, json, sys\n"
                        "with open(sys.argv[1], newline='', encoding='utf-8', errors='strict') as f:\n"
                        "    print(json.dumps(list(csv.reader(f, strict=True))))\n"),
         fileName});
    // A refused file leaves only a warning and an empty list here; the callers notice it when they
    // compare the number of rows.
    if (run.exitCode != 0)
        qWarning().noquote() << "python3:" << run.errors;
    QList<QStringList> rows;
    for (const QJsonValue& row : QJsonDocument::fromJson(run.out.toUtf8()).array()) {
        QStringList fields;
        for (const QJsonValue& v : row.toArray())
            fields << v.toString();
        rows << fields;
    }
    return rows;
}

// The twelve column titles in the order the report writes them. The expected rows in
// hostileValuesReadBack follow the same order.
const QStringList Header{"Код",      "Дата регистрации",      "Фамилия", "Имя",     "Отчество",
                         "Дата рождения", "Вид заявления", "Тип документа", "Номер документа",
                         "Регистрационный пункт", "ЦОН",  "Оператор"};

} // namespace

// csvField tests the line writer alone, in this process; the other tests run the finished program
// against a database made for each of them.
class ReportToolTest : public QObject
{
    Q_OBJECT

private slots:
    void csvField_data();
    void csvField();
    void hostileValuesReadBack();
    void exitCodes_data();
    void exitCodes();
};

void ReportToolTest::csvField_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("readBack");

    // Puts a comma, quotes and a line feed behind 3000 letters, so quoting must also hold at the
    // end of a long field.
    const QString longText = QString(3000, QChar(u'ж')) + QStringLiteral(", \"конец\"\n");
    QTest::newRow("plain") << "Иванов" << "Иванов";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("comma") << "Иванов, Пётр" << "Иванов, Пётр";
    QTest::newRow("quotes") << "\"Ромашка\" и \"\"" << "\"Ромашка\" и \"\"";
    QTest::newRow("line feed") << "две\nстроки" << "две\nстроки";
    QTest::newRow("CR LF inside") << "а\r\nб" << "а\r\nб";
    // A spreadsheet would run a field that begins this way as a formula. The writer puts an
    // apostrophe in front, which the reader returns as part of the value; the same goes for a
    // leading plus, minus, at sign, tab or carriage return.
    QTest::newRow("formula =") << "=HYPERLINK(\"http://x\")" << "'=HYPERLINK(\"http://x\")";
    QTest::newRow("formula +") << "+1+2" << "'+1+2";
    QTest::newRow("formula -") << "-2+3" << "'-2+3";
    QTest::newRow("formula @") << "@SUM(A1)" << "'@SUM(A1)";
    QTest::newRow("tab first") << "\t=1" << "'\t=1";
    QTest::newRow("CR first") << "\r=1" << "'\r=1";
    // Only the first character decides, so an equals sign further on gets no apostrophe.
    QTest::newRow("formula later is text") << "a=1" << "a=1";
    QTest::newRow("apostrophe first stays") << "'quoted" << "'quoted";
    QTest::newRow("long text") << longText << longText;
}

void ReportToolTest::csvField()
{
    QFETCH(QString, value);
    QFETCH(QString, readBack);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("one.csv"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // The tested value stands between two plain fields, so wrong quoting would swallow or split
    // its neighbours and show up in the comparison.
    out.write(Report::Csv::line({QStringLiteral("1"), value, QStringLiteral("last")}));
    // A second line shows that the first one ended where it should, and that a null string is read
    // back as an empty field.
    out.write(Report::Csv::line({QStringLiteral("2"), QString(), QStringLiteral("last")}));
    // Closing flushes the buffered bytes; Python opens the file by name and would otherwise find
    // it incomplete.
    out.close();
    const QList<QStringList> rows = readCsv(file);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0], QStringList({"1", readBack, "last"}));
    QCOMPARE(rows[1], QStringList({"2", "", "last"}));
}

// Sends awkward stored values through the whole program: formula starts, quotes, a line break, a
// negative number and NULLs. The third row lies at midnight after the period and must be left out.
void ReportToolTest::hostileValuesReadBack()
{
    QTemporaryDir dir;
    const auto registered = QStringLiteral("2026-12-21 10:15:00");
    const QString db = TestDatabase::create(
        dir.path(), {{{"Дата регистрации", registered},
                      {"Фамилия", "=1+1"},
                      {"Имя", "Анна, \"Мария\""},
                      {"Отчество", "две\r\nстроки"},
                      {"Дата рождения", "1985-03-15 00:00:00"},
                      {"Вид заявления", "05"},
                      {"Тип документа", "@02"},
                      {"Номер документа", -42},
                      {"Регистрационный пункт", "РП №1"},
                      {"ЦОН", "-ЦОН"},
                      {"Оператор", "+Ким"}},
                     {{"Дата регистрации", "2026-12-21 11:00:00"}}, // every other value NULL
                     {{"Дата регистрации", "2026-12-22 00:00:00"}, {"Фамилия", "next day"}}});
    const QString csv = dir.filePath(QStringLiteral("out.csv"));
    const ProgramRun run = runReport({db, "--from", "2026-12-21", "--to", "2026-12-21", "--csv", csv});
    // Checked before the exit code, so that a failing run shows its message.
    QCOMPARE(run.errors, QString());
    QCOMPARE(run.exitCode, 0);

    const QList<QStringList> rows = readCsv(csv);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0], Header);
    // The kind's code 05 comes out in words, while @02 is written as stored behind an apostrophe.
    // The number -42 gets one too because of its minus sign. The birth date loses its time of day,
    // the registration keeps it.
    QCOMPARE(rows[1], QStringList({"1", registered, "'=1+1", "Анна, \"Мария\"", "две\r\nстроки", "1985-03-15",
                                   "перемена даты рождения", "'@02", "'-42", "РП №1", "'-ЦОН", "'+Ким"}));
    QCOMPARE(rows[2], QStringList({"2", "2026-12-21 11:00:00", "", "", "", "", "", "", "", "", "", ""}));

    // Lines end in CR LF, the file is UTF-8 without a byte order mark.
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // A byte order mark would stand before these bytes, so the check at the very start of the file
    // rules it out.
    QVERIFY(bytes.startsWith("\xD0\x9A\xD0\xBE\xD0\xB4,")); // "Код,"
    // Ten of the last row's twelve fields are empty, which leaves ten commas after the date, and
    // the last line must be ended like the others.
    QVERIFY(bytes.endsWith(",,,,,,,,,,\r\n"));

    // On standard output the same bytes.
    const ProgramRun toStdout = runReport({"--database", db, "--from", "2026-12-21", "--csv", "-",
                                           "--to", "2026-12-21"});
    QCOMPARE(toStdout.exitCode, 0);
    // This run names the database by option and gives the others in a different order, so equal
    // bytes also show that neither matters.
    QCOMPARE(toStdout.out.toUtf8(), bytes);
}

// The cases share one scheme: 0 for success, including help and an empty register, 1 when the
// database or the output fails, and 2 with the usage text when the arguments themselves are wrong.
void ReportToolTest::exitCodes_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message"); // the start of standard error

    // This name, DB and MISSING are placeholders that exitCodes replaces by real paths, and only
    // where they make up the whole argument.
    const QString out = QStringLiteral("out.csv");
    QTest::newRow("no arguments") << QStringList{} << 2 << "usage: registr-report";
    QTest::newRow("no output") << QStringList{"DB"} << 2 << "usage:";
    QTest::newRow("no database") << QStringList{"--csv", out} << 2 << "usage:";
    QTest::newRow("a date that is none") << QStringList{"DB", "--from", "2026-02-30", "--csv", out} << 2 << "usage:";
    QTest::newRow("a date in other words") << QStringList{"DB", "--to", "21.12.2026", "--csv", out} << 2
                                           << "usage:";
    QTest::newRow("the period backwards") << QStringList{"DB", "--from", "2026-12-22", "--to", "2026-12-21",
                                                         "--csv", out}
                                          << 2 << "usage:";
    QTest::newRow("an unknown option") << QStringList{"DB", "--html", out} << 2 << "usage:";
    QTest::newRow("two outputs of a kind") << QStringList{"DB", "--csv", out, "--csv", out} << 2 << "usage:";
    QTest::newRow("the database twice") << QStringList{"DB", "--database", "DB", "--csv", out} << 2 << "usage:";
    QTest::newRow("a PDF on standard output") << QStringList{"DB", "--pdf", "-"} << 2 << "usage:";
    QTest::newRow("a PDF and CSV") << QStringList{"DB", "--pdf", out, "--csv", out} << 2 << "usage:";
    // With the database already named, the word is one argument too many. In the next case it
    // stands alone, is taken for the database and fails only on opening, hence 1 instead of 2.
    QTest::newRow("a word with one dash beside the database") << QStringList{"DB", "-x", "--csv", out} << 2
                                                               << "usage:";
    QTest::newRow("a word with one dash is the database") << QStringList{"-x", "--csv", out} << 1
                                                          << "registr-report: ";
    QTest::newRow("a value after =") << QStringList{"DB", "--from=2026-12-21", "--csv", out} << 2 << "usage:";
    QTest::newRow("help before a wrong argument") << QStringList{"--help", "--html"} << 0 << "";
    // Each date is checked even when the same option already had a good one.
    QTest::newRow("a date before a bad one") << QStringList{"DB", "--to", "2026-12-21", "--to", "2026-13-01",
                                                            "--csv", out}
                                             << 2 << "usage:";
    // Repeated dates are allowed, unlike repeated outputs. Had the first date counted, the period
    // would run backwards from 2030 to 2026 and the exit code would be 2.
    QTest::newRow("the last date counts") << QStringList{"DB", "--from", "2030-01-01", "--from", "2026-12-21",
                                                         "--to", "2026-12-21", "--csv", out}
                                          << 0 << "";
    QTest::newRow("help") << QStringList{"--help"} << 0 << "";
    QTest::newRow("a missing database") << QStringList{"MISSING", "--csv", out} << 1 << "registr-report: ";
    QTest::newRow("an output that cannot be written")
        << QStringList{"DB", "--from", "2026-12-21", "--csv", "/nonexistent/out.csv"} << 1
        << "registr-report: Cannot write file \"/nonexistent/out.csv\"";
    QTest::newRow("a register of nothing") << QStringList{"DB", "--from", "2030-01-01", "--to", "2030-01-01", "--csv", out} << 0 << "";
}

void ReportToolTest::exitCodes()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    QTemporaryDir dir;
    const QString db = TestDatabase::create(dir.path(), {{{"Дата регистрации", "2026-12-21 10:00:00"}}});
    // On a server the missing database is made by changing the name within a copy of the
    // connection text; otherwise it is a file that was never created.
    const QString missing = TestDatabase::onServer() ? QString(db).replace(QStringLiteral("registr"),
                                                                           QStringLiteral("nosuchdb"))
                                                     : dir.filePath(QStringLiteral("missing.mdb"));
    // Taken by reference, so the placeholders are replaced in the list that is passed to the
    // program.
    for (QString& a : arguments) {
        if (a == QLatin1String("DB"))
            a = db;
        else if (a == QLatin1String("MISSING"))
            a = missing;
        else if (a == QLatin1String("out.csv"))
            a = dir.filePath(a);
    }
    const ProgramRun run = runReport(arguments);
    QCOMPARE(run.exitCode, exitCode);
    // An empty expected message means that standard error must be silent, not that its content is
    // ignored.
    QVERIFY2(message.isEmpty() ? run.errors.isEmpty() : run.errors.startsWith(message), qPrintable(run.errors));
    // Wrong arguments must be refused before the output file is created.
    if (exitCode == 2)
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("out.csv"))));
    if (QTest::currentDataTag() == QByteArray("a register of nothing")) {
        QFile file(dir.filePath(QStringLiteral("out.csv")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // With no rows in the period the file still holds its header line, so exactly one line end
        // is expected.
        QCOMPARE(file.readAll().count("\r\n"), 1); // the header alone
    }
}

// Nothing here draws or measures text, so a core application is enough and no display is needed.
QTEST_GUILESS_MAIN(ReportToolTest)
#include "tst_ReportTool.moc"
