// The register of a period: which records it selects, in which order, and its counts, on a file
// and (as tst_register_server) on a PostgreSQL server.
#include "failure/Error.h"
#include "report/Register.h"
#include "engines/DatabaseChoice.h"
#include "engines/Engine.h"
#include "report/CardTexts.h"
#include "tests/support/CardLists.h"
#include "tests/support/TestDatabase.h"

#include <QTemporaryDir>
#include <QtTest>

using Report::Count;
using Report::Register;
using Report::RegisterQuery;

namespace {

using Row = TestDatabase::Row;

// Builds one row as pairs of column name and value. The date, kind and type are QVariants so that
// a test can store a text, a QDateTime, a number or a null. No key is given: the expected lists
// take the keys to be 1, 2, 3 and so on in the order of the rows.
Row record(const QVariant& registered, const QString& surname, const QString& point, const QString& centre,
           const QString& operatorName, const QVariant& kind = QString(), const QVariant& type = QString())
{
    return {{QStringLiteral("Дата регистрации"), registered},
            {QStringLiteral("Фамилия"), surname},
            {QStringLiteral("Регистрационный пункт"), point},
            {QStringLiteral("ЦОН"), centre},
            {QStringLiteral("Оператор"), operatorName},
            {QStringLiteral("Вид заявления"), kind},
            {QStringLiteral("Тип документа"), type}};
}

// The plain spellings. Some rows and filters write the same names in other letter cases or with
// blanks around them, to show that these still match.
const QString Point1 = QStringLiteral("РП №1");
const QString Point2 = QStringLiteral("РП №2");
const QString Centre1 = QStringLiteral("ЦОН №1");
const QString Centre2 = QStringLiteral("ЦОН №2");
const QString Kim = QStringLiteral("Ким Е.В.");
const QString Omarova = QStringLiteral("Омарова Д.С.");

// Keys 1 to 10 around 21 December 2026, then two dozen on other days of 2025.
QList<Row> fixtureRows()
{
    // The tests name these rows by position, so a row put in the middle would shift every key
    // after it. Keys 2, 7, 3 and 4 are the day of the 21st in order of time; key 7 is stored after
    // later moments on purpose.
    QList<Row> rows{
        record(QStringLiteral("2026-12-20 23:59:59"), QStringLiteral("Иванов"), Point1, Centre1, Kim, "05", "01"),
        record(QStringLiteral("2026-12-21 00:00:00"), QStringLiteral("Петров"), Point1, Centre1, Kim,
               QStringLiteral("Замена"), "02"),
        record(QStringLiteral("2026-12-21 12:30:00"), QStringLiteral("Сидорова"), Point2, Centre2, Omarova, "05",
               QStringLiteral("Паспорт")),
        record(QStringLiteral("2026-12-21 23:59:59.999"), QStringLiteral("Ким"), QStringLiteral(" рп №1 "), Centre1,
               QStringLiteral("ким е.в."), QString(), QVariant()),
        record(QStringLiteral("2026-12-22 00:00:00"), QStringLiteral("Ахметов"), Point1, Centre1, Kim),
        record(QVariant(), QStringLiteral("Безданных"), Point1, Centre1, Kim),
        record(QStringLiteral("2026-12-21 08:00:00"), QStringLiteral("Омаров"), Point2, Centre2, Omarova, "05", "02"),
        record(QStringLiteral("2026-12-23 10:00:00"), QStringLiteral("Козлов"), Point1, Centre1, Kim),
        record(QStringLiteral("2026-11-30 10:00:00"), QStringLiteral("Волков"), Point1, Centre1, Kim),
        record(QStringLiteral("2026-12-01 00:00:00"), QStringLiteral("Морозов"), Point1, Centre1, Kim),
    };
    // With 24 rows the day runs from 1 to 24 June and never wraps; the hour runs from 9 to 16.
    // Every third row, from i = 0, is Omarova's, which gives her 8 and Kim 16.
    for (int i = 0; i < 24; ++i)
        rows << record(QDateTime(QDate(2025, 6, 1 + i % 28), QTime(9 + i % 8, 15)), QStringLiteral("Попов"),
                       i % 2 ? Point1 : Point2, Centre1, i % 3 ? Kim : Omarova, "02", "01");
    return rows;
}

// Keeps the order of the lines, so one comparison checks both which records were selected and how
// they were sorted.
QList<qint64> keysOf(const Register& reg)
{
    QList<qint64> keys;
    for (const auto& line : reg.lines)
        keys << line.key;
    return keys;
}

// Puts each count as "text=count", in the order given. Records without a value show as "=1", with
// nothing before the sign.
QStringList countsText(const std::vector<Count>& counts)
{
    QStringList texts;
    for (const Count& c : counts)
        texts << QStringLiteral("%1=%2").arg(c.text).arg(c.count);
    return texts;
}

} // namespace

// initTestCase() makes one file that the tests only read, so they don't depend on each other's
// order. selection() and the day's tests go through read(); the tests of odd text forms and of a
// missing column need other tables and make their own in a local directory.
class RegisterTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void selection_data();
    void selection();
    void countsOfADay();
    void linesShowTheCardsTexts();
    void codesReadAsTheCardsLists_data();
    void codesReadAsTheCardsLists();
    void storedTextFormsOnAFile();
    void missingColumnIsTold();

private:
    // The engine is gone when this returns, so the Register has to hold its lines and counts
    // itself.
    Register read(const RegisterQuery& query) const
    {
        const auto engine = DatabaseChoice::open(m_file, 5000, true);
        return Register::read(*engine, query);
    }

    QTemporaryDir m_dir;
    QString m_file;
};

void RegisterTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_file = TestDatabase::create(m_dir.path(), fixtureRows());
}

void RegisterTest::selection_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("point");
    QTest::addColumn<QString>("centre");
    QTest::addColumn<QString>("operatorName");
    QTest::addColumn<QList<qint64>>("keys");

    const QDate d21(2026, 12, 21);
    // Midnight belongs to the day it begins; the last millisecond to the day it ends.
    QTest::newRow("one day, by time of day") << d21 << d21 << "" << "" << "" << QList<qint64>{2, 7, 3, 4};
    // Key 5, at 00:00:00 on the 22nd, is absent from the row above and the only one here.
    QTest::newRow("the next day's midnight") << d21.addDays(1) << d21.addDays(1) << "" << "" << ""
                                             << QList<qint64>{5};
    QTest::newRow("two days") << d21 << d21.addDays(1) << "" << "" << "" << QList<qint64>{2, 7, 3, 4, 5};
    // Both ends of the month count: key 10 is the first midnight of December, while key 9, on 30
    // November, stays out. Key 1, at 23:59:59 on the 20th, comes just before key 2.
    QTest::newRow("a month") << QDate(2026, 12, 1) << QDate(2026, 12, 31) << "" << "" << ""
                             << QList<qint64>{10, 1, 2, 7, 3, 4, 5, 8};
    // No records is a valid result, an empty register with a total of 0, and not an error.
    QTest::newRow("a day without records") << QDate(2026, 12, 24) << QDate(2026, 12, 24) << "" << "" << ""
                                           << QList<qint64>{};
    // Key 4 is stored as " рп №1 " and key 2 as "РП №1". Blanks and case are ignored on the stored
    // side too, not just in the filter.
    QTest::newRow("point, case and blanks ignored") << d21 << d21 << "рп №1" << "" << "" << QList<qint64>{2, 4};
    QTest::newRow("centre") << d21 << d21 << "" << "цон №2" << "" << QList<qint64>{7, 3};
    // SQLite's built-in case folding covers ASCII letters only, so a match of Cyrillic names in
    // another case can't be left to it.
    QTest::newRow("operator") << d21 << d21 << "" << "" << "КИМ Е.В." << QList<qint64>{2, 4};
    // The filters must all hold at once. Point2 has keys 3 and 7 that day, but both are Omarova's,
    // so nothing is left for Kim.
    QTest::newRow("point and operator of others") << d21 << d21 << Point2 << "" << Kim << QList<qint64>{};
    QTest::newRow("a point that is nowhere") << QDate(2025, 1, 1) << QDate(2026, 12, 31) << "РП №99" << ""
                                             << "" << QList<qint64>{};
}

void RegisterTest::selection()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, point);
    QFETCH(QString, centre);
    QFETCH(QString, operatorName);
    QFETCH(QList<qint64>, keys);

    // The braces fill the query by position: from, to, point, centre, operator. An empty text
    // means no filter.
    const Register reg = read({from, to, point, centre, operatorName});
    QCOMPARE(keysOf(reg), keys);
    QCOMPARE(reg.counts.total, int(keys.size()));
    // A record without a registration date is in no register, however wide.
    QVERIFY(!keysOf(read({QDate(1900, 1, 1), QDate(2100, 12, 31), {}, {}, {}})).contains(6));
}

void RegisterTest::countsOfADay()
{
    const Register reg = read(RegisterQuery::day(QDate(2026, 12, 21)));
    // Codes are counted under their printed text: the two records with "05" give one entry of 2.
    // Entries go by text, with the empty one last; key 4 has neither a kind nor a type and makes
    // up "=1" in both lists.
    QCOMPARE(countsText(reg.counts.byApplicationKind),
             QStringList({"Замена=1", "перемена даты рождения=2", "=1"}));
    // Key 2 with "02" comes first in time, yet "Паспорт" leads, so these entries are not in the
    // order in which they were met.
    QCOMPARE(countsText(reg.counts.byDocumentType), QStringList({"Паспорт=1", "Удостоверение личности=2", "=1"}));
    // Operators written in other letter cases are one operator, named as first met.
    QCOMPARE(countsText(reg.counts.byOperator), QStringList({"Ким Е.В.=2", "Омарова Д.С.=2"}));
    QCOMPARE(reg.counts.total, 4);

    const Register june = read({QDate(2025, 6, 1), QDate(2025, 6, 30), {}, {}, {}});
    QCOMPARE(june.counts.total, 24);
    // These 24 rows share a kind and a type, so the operators are the split worth checking; see
    // fixtureRows() for the 16 and 8.
    QCOMPARE(countsText(june.counts.byOperator), QStringList({"Ким Е.В.=16", "Омарова Д.С.=8"}));
}

void RegisterTest::linesShowTheCardsTexts()
{
    const Register reg = read(RegisterQuery::day(QDate(2026, 12, 21)));
    // Checked before the lines are indexed: a shorter list would end the test here instead of
    // being read past its end.
    QCOMPARE(reg.lines.size(), std::size_t(4));
    const auto& omarov = reg.lines[1];
    QCOMPARE(omarov.surname, QStringLiteral("Омаров"));
    QCOMPARE(omarov.registered.time(), QTime(8, 0));
    QCOMPARE(omarov.applicationKind, QStringLiteral("перемена даты рождения"));
    QCOMPARE(omarov.documentType, QStringLiteral("Удостоверение личности"));
    QCOMPARE(reg.lines[0].applicationKind, QStringLiteral("Замена")); // not a code: as stored
    // The milliseconds of the stored text must survive the reading.
    QCOMPARE(reg.lines[3].registered.time(), QTime(23, 59, 59, 999));
    // record() never sets a document number, so the line must have none.
    QVERIFY(!reg.lines[3].documentNumber);
}

// Every code of the card's two lists prints as the text the window shows beside it; a code without
// a text, and any other stored text, print as stored.
void RegisterTest::codesReadAsTheCardsLists_data()
{
    QTest::addColumn<bool>("kind"); // the application kind, else the document type
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("printed");
    for (int i = 0; i < CardLists::applicationKinds().size(); ++i) {
        // A code is the place in the list, counted from 1 and padded to two digits: i = 0 gives
        // "01", i = 9 gives "10".
        const QString code = QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0'));
        QTest::addRow("kind %s", qPrintable(code)) << true << code << CardLists::applicationKinds()[i];
    }
    for (int i = 0; i < CardLists::documentTypes().size(); ++i) {
        const QString code = QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0'));
        QTest::addRow("type %s", qPrintable(code)) << false << code << CardLists::documentTypes()[i];
    }
    // 13 and 03 lie just past the ends of the two lists. If a list grows over them, the loops
    // above will expect a text for the same code and these rows must change.
    QTest::newRow("kind 13, no text") << true << "13" << "13";
    QTest::newRow("type 03, no text") << false << "03" << "03";
    // Codes start at 01, so "00" must not be taken for a place before the first entry.
    QTest::newRow("kind 00") << true << "00" << "00";
    QTest::newRow("kind, a text") << true << "Замена" << "Замена";
}

void RegisterTest::codesReadAsTheCardsLists()
{
    QFETCH(bool, kind);
    QFETCH(QString, stored);
    QFETCH(QString, printed);
    QCOMPARE(kind ? Report::CardTexts::applicationKindText(stored) : Report::CardTexts::documentTypeText(stored),
             printed);
}

void RegisterTest::storedTextFormsOnAFile()
{
    if (TestDatabase::onServer())
        QSKIP("a server's timestamp column holds only dates");
    // Declared before the engine, so it is destroyed after it, and the file is no longer open when
    // the directory is removed.
    QTemporaryDir dir;
    const QString file = TestDatabase::create(
        dir.path(), {record(QStringLiteral("2026-12-21T05:00:00"), "T", Point1, Centre1, Kim),     // 1
                     record(QStringLiteral("2026-12-21 06:00"), "minutes", Point1, Centre1, Kim),  // 2
                     record(QStringLiteral("2026-12-21"), "date alone", Point1, Centre1, Kim),     // 3
                     record(QStringLiteral("2026-12-21 ab:cd"), "no date", Point1, Centre1, Kim),  // 4
                     record(QStringLiteral("2026-12-32"), "no such day", Point1, Centre1, Kim),    // 5
                     record(46012, "a number", Point1, Centre1, Kim),                              // 6
                     record(QStringLiteral("2026-12-21 00:00:00"), "midnight", Point1, Centre1, Kim),  // 7
                     record(QStringLiteral("2026-12-22"), "next day", Point1, Centre1, Kim)});        // 8
    const auto engine = DatabaseChoice::open(file, 5000, true);
    const Register reg = Register::read(*engine, RegisterQuery::day(QDate(2026, 12, 21)));
    // Ordered by the moment, whatever the text form; texts that are no date are left out.
    QCOMPARE(keysOf(reg), QList<qint64>({3, 7, 1, 2}));
}

void RegisterTest::missingColumnIsTold()
{
    QTemporaryDir dir;
    // The table has the date the register selects by, but lacks other columns it prints.
    const QString file = TestDatabase::createWithSql(
        dir.path(), {QStringLiteral("CREATE TABLE \"база\" (\"Код\" INTEGER PRIMARY KEY AUTOINCREMENT, "
                                    "\"Фамилия\" VARCHAR(20), \"Дата регистрации\" DATETIME)")});
    // Opening succeeds even so; it is the reading that must complain.
    const auto engine = DatabaseChoice::open(file, 5000, true);
    try {
        Register::read(*engine, RegisterQuery::day(QDate(2026, 12, 21)));
        // Reached only if read() does not throw. QFAIL records the failure and returns; it throws
        // nothing that the catch below could take.
        QFAIL("read a table without the register's columns");
    } catch (const Error& e) {
        // Several columns are missing, and the message names one of them, "Имя".
        QCOMPARE(e.message(),
                 QStringLiteral("The table \"база\" has no column \"Имя\"; the register cannot be made."));
    }
}

QTEST_GUILESS_MAIN(RegisterTest)
#include "tst_Register.moc"
