// The table's locate with its record search, against a real Access.mdb.

#include "dates/RegionalSettings.h"
#include "store/RecordSearch.h"
#include "store/TextRanking.h"
#include "tests/dates/DateTestSettings.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/TestClock.h"

#include <QCollator>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using Row = TestDatabase::Row;

const QString Surname = QStringLiteral("Фамилия");
const QString Number = QStringLiteral("Номер документа");
const QString BirthDate = QStringLiteral("Дата рождения");
const QString IssueDate = QStringLiteral("Дата выдачи");
const QString RegistrationDate = QStringLiteral("Дата регистрации");

// Surnames in the table's own order; ascending with Russian collation they run
// Ёжиков, Ежов, Елисеев, Ёлкин, иванова, ИВАШОВ, Ивлев, Петров, Яковлев, Smith.
const QStringList Surnames = {
    QStringLiteral("Петров"),
    QStringLiteral("Ивлев"),
    QStringLiteral("Ёжиков"),
    QStringLiteral("иванова"),
    QStringLiteral("Ёлкин"),
    QStringLiteral("Елисеев"),
    QStringLiteral("ИВАШОВ"),
    QStringLiteral("Ежов"),
    QString(), // no value
    QStringLiteral(""),
    QStringLiteral("Smith"),
    QStringLiteral("Яковлев"),
};

QList<Row> surnameTable()
{
    QList<Row> rows;
    for (const QString& surname : Surnames)
        rows << Row{{Surname, surname.isNull() ? QVariant() : QVariant(surname)}};
    return rows;
}

// A table on the rows with the record search installed, as the search strip installs it.
struct SearchFixture : StoreFixture
{
    explicit SearchFixture(const QList<Row>& rows) : StoreFixture(rows) { table->setRowSearch(search); }
    std::shared_ptr<RecordSearch> search = std::make_shared<RecordSearch>();
};

// The surnames of the view's rows, in its order.
QStringList surnamesInView(const RecordSearch& search)
{
    QStringList sorted;
    for (const int row : search.view())
        sorted << Surnames[row];
    return sorted;
}

const QStringList SortedSurnames = {"Ёжиков", "Ежов", "Елисеев", "Ёлкин", "иванова", "ИВАШОВ",
                                    "Ивлев", "Петров", "Яковлев", "Smith"};

// The table's search made ready by the surname, as the window does while the operator waits: a
// few rows or texts a step (so that every kind of step is taken), up to most steps (-1: all of
// them); how many steps it took.
int prepareSurnames(Table& table, RecordSearch& search, int most = -1, int rowsPerStep = 97, int textsPerStep = 13)
{
    search.setPreparationStep(rowsPerStep, textsPerStep);
    int steps = 0;
    while ((most < 0 || steps < most) && table.prepareSearch(Surname))
        ++steps;
    return steps;
}

void moveTo(Table& table, int row)
{
    table.first();
    while (table.currentRow() < row && !table.eof())
        table.next();
}

// Day-first regional settings and a fixed today for the date keys.
struct DateSettingsScope
{
    explicit DateSettingsScope(const QString& name = QStringLiteral("ru_RU"))
    {
        RegionalSettings::setCurrent(dateTestSettings(name));
    }
    ~DateSettingsScope() { RegionalSettings::setCurrent(previous); }
    RegionalSettings previous = RegionalSettings::current();
    TestClock clock{QDateTime(QDate(2024, 6, 1), QTime(12, 0))};
};

} // namespace

class TestRecordSearch : public QObject
{
    Q_OBJECT
private slots:
    void textPrefix_data();
    void textPrefix();
    void otherOptions_data();
    void otherOptions();
    void keyFieldByNameAnyCase_data();
    void keyFieldByNameAnyCase();
    void foundAtEitherEndClearsBothFlags();
    void tableOrderUntouched();
    void wholeNumber_data();
    void wholeNumber();
    void date_data();
    void date();
    void insertWithTypedDataIsPostedFirst();
    void insertWithoutTypedDataIsDropped();
    void editIsPostedFirst();
    void pendingCheckFailureIsRaised();
    void closedTableFails();
    void viewKeptWhileRowsStay();
    void viewRebuiltWhenRowsChange_data();
    void viewRebuiltWhenRowsChange();
    void searchWhilePreparing_data();
    void searchWhilePreparing();
    void preparationStartsAgainWhenRowsChange_data();
    void preparationStartsAgainWhenRowsChange();
    void nothingToPrepare_data();
    void nothingToPrepare();
    void largeTables_data();
    void largeTables();
    void sameAsPlainScan_data();
    void sameAsPlainScan();
};

void TestRecordSearch::textPrefix_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("found"); // the surname found, empty for not found

    QTest::newRow("smallest of several") << "ив"
                                         << "иванова";
    QTest::newRow("key in capitals") << "ИВ"
                                     << "иванова";
    QTest::newRow("capitals stored") << "иваш"
                                     << "ИВАШОВ";
    QTest::newRow("later letter") << "ивл"
                                  << "Ивлев";
    QTest::newRow("whole text") << "иванова"
                                << "иванова";
    QTest::newRow("longer than every text") << "ивановаа"
                                            << "";
    QTest::newRow("е is not ё") << "е"
                                << "Ежов"; // Ёжиков collates first
    QTest::newRow("ё is not е") << "ё"
                                << "Ёжиков";
    QTest::newRow("ё after a collating е") << "ёл"
                                           << "Ёлкин"; // Елисеев collates first
    QTest::newRow("е before ё") << "ел"
                                << "Елисеев";
    QTest::newRow("Latin") << "SMI"
                           << "Smith";
    QTest::newRow("last letter") << "я"
                                 << "Яковлев";
    QTest::newRow("no such letter") << "з"
                                    << "";
    QTest::newRow("trailing blank") << "ив "
                                    << "";
    QTest::newRow("percent is plain") << "ив%"
                                      << "";
    QTest::newRow("underscore is plain") << "_"
                                         << "";
    QTest::newRow("asterisk is plain") << "*"
                                       << "";
    QTest::newRow("empty key") << ""
                               << "";
}

void TestRecordSearch::textPrefix()
{
    QFETCH(QString, key);
    QFETCH(QString, found);
    SearchFixture f(surnameTable());
    f.table->open();
    // Wherever the current record is, the same record is found (or the current one stays).
    for (const int start : {0, 5, int(Surnames.size()) - 1}) {
        moveTo(*f.table, start);
        const bool result = f.table->locate(Surname, key);
        QCOMPARE(result, !found.isEmpty());
        if (found.isEmpty()) {
            QCOMPARE(f.table->currentRow(), start);
        } else {
            QCOMPARE(f.surname(), found);
            QCOMPARE(f.table->currentRow(), int(Surnames.indexOf(found)));
        }
        QCOMPARE(f.table->state(), TableState::Browse);
    }
}

// The search always asks for both options; locate honours each on its own as well.
void TestRecordSearch::otherOptions_data()
{
    QTest::addColumn<bool>("caseInsensitive");
    QTest::addColumn<bool>("partialKey");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("found");
    QTest::newRow("whole text, any case") << true << false << "ИВАНОВА"
                                          << "иванова";
    QTest::newRow("whole text, a prefix only") << true << false << "ив"
                                               << "";
    QTest::newRow("prefix, exact case") << false << true << "Ив"
                                        << "Ивлев";
    QTest::newRow("prefix, exact case, capitals") << false << true << "ИВ"
                                                  << "ИВАШОВ";
    QTest::newRow("whole text, exact case") << false << false << "Ивлев"
                                            << "Ивлев";
    QTest::newRow("whole text, other case") << false << false << "ивлев"
                                            << "";
}

void TestRecordSearch::otherOptions()
{
    QFETCH(bool, caseInsensitive);
    QFETCH(bool, partialKey);
    QFETCH(QString, key);
    QFETCH(QString, found);
    SearchFixture f(surnameTable());
    f.table->open();
    f.table->last();
    QCOMPARE(f.table->locate(Surname, key, LocateOptions{caseInsensitive, partialKey}), !found.isEmpty());
    QCOMPARE(f.surname(), found.isEmpty() ? QStringLiteral("Яковлев") : found);
}

void TestRecordSearch::keyFieldByNameAnyCase_data()
{
    QTest::addColumn<QString>("fieldName");
    QTest::addColumn<bool>("found");
    QTest::newRow("as declared") << "Фамилия" << true;
    QTest::newRow("small letters") << "фамилия" << true;
    QTest::newRow("capitals") << "ФАМИЛИЯ" << true;
    QTest::newRow("no such field") << "Номер уд.личности" << false;
    QTest::newRow("empty name") << "" << false;
    QTest::newRow("the photo") << "Фото" << false;
}

void TestRecordSearch::keyFieldByNameAnyCase()
{
    QFETCH(QString, fieldName);
    QFETCH(bool, found);
    SearchFixture f(surnameTable());
    f.table->open();
    f.table->last();
    QCOMPARE(f.table->locate(fieldName, QStringLiteral("ив")), found);
    QCOMPARE(f.surname(), found ? QStringLiteral("иванова") : QStringLiteral("Яковлев"));
}

void TestRecordSearch::foundAtEitherEndClearsBothFlags()
{
    SearchFixture f(surnameTable());
    f.table->open();
    QVERIFY(f.table->bof());
    QVERIFY(f.table->locate(Surname, QStringLiteral("пет"))); // the first record, already current
    QCOMPARE(f.table->currentRow(), 0);
    QVERIFY(!f.table->bof());
    QVERIFY(!f.table->eof());

    f.table->last();
    f.table->next();
    QVERIFY(f.table->eof());
    QVERIFY(f.table->locate(Surname, QStringLiteral("як"))); // the last record
    QCOMPARE(f.table->currentRow(), int(Surnames.size()) - 1);
    QVERIFY(!f.table->bof());
    QVERIFY(!f.table->eof());

    // Not found: the flags stay as they were.
    f.table->next();
    QVERIFY(f.table->eof());
    QVERIFY(!f.table->locate(Surname, QStringLiteral("ж")));
    QVERIFY(f.table->eof());
}

void TestRecordSearch::tableOrderUntouched()
{
    SearchFixture f(surnameTable());
    f.table->open();
    QVERIFY(f.table->locate(Surname, QStringLiteral("ив")));
    QCOMPARE(f.surname(), QStringLiteral("иванова"));
    // The moves go by the table's own order, not by the sorted view.
    f.table->next();
    QCOMPARE(f.surname(), QStringLiteral("Ёлкин"));
    f.table->prior();
    f.table->prior();
    QCOMPARE(f.surname(), QStringLiteral("Ёжиков"));
    f.table->first();
    QCOMPARE(f.surname(), QStringLiteral("Петров"));
    QStringList order;
    for (; !f.table->eof(); f.table->next())
        order << f.surname();
    QStringList expected;
    for (const QString& s : Surnames)
        expected << (s.isNull() ? QString("") : s);
    QCOMPARE(order, expected);
}

void TestRecordSearch::wholeNumber_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("row"); // -1: not found

    QTest::newRow("12 not 123") << "12" << 1;
    QTest::newRow("123") << "123" << 0;
    QTest::newRow("1234") << "1234" << 2;
    QTest::newRow("12a") << "12a" << -1;
    QTest::newRow("leading blanks") << "  12" << 1;
    QTest::newRow("plus sign") << "+12" << 1;
    QTest::newRow("negative") << "-5" << 4;
    QTest::newRow("zero") << "0" << 5;
    QTest::newRow("minus zero") << "-0" << 5;
    QTest::newRow("trailing blank") << "12 " << -1;
    QTest::newRow("blank inside") << "1 2" << -1;
    QTest::newRow("largest") << "2147483647" << 7;
    QTest::newRow("beyond 32 bits") << "2147483648" << -1;
    QTest::newRow("sign alone") << "-" << -1;
    QTest::newRow("full-width digits") << "１２" << -1;
    QTest::newRow("date text") << "12.05.85" << -1;
    QTest::newRow("not stored") << "77" << -1;
}

void TestRecordSearch::wholeNumber()
{
    QFETCH(QString, key);
    QFETCH(int, row);
    // Rows 1 and 6 both hold 12; row 3 holds nothing, row 8 a text that is no number.
    const QVariantList numbers = {123, 12, 1234, QVariant(), -5, 0, 12, 2147483647, QStringLiteral("abc")};
    QList<Row> rows;
    for (const QVariant& number : numbers)
        rows << Row{{Number, number}, {Surname, QStringLiteral("x")}};
    SearchFixture f(rows);
    f.table->open();
    moveTo(*f.table, 6);
    QCOMPARE(f.table->locate(Number, key), row >= 0);
    QCOMPARE(f.table->currentRow(), row >= 0 ? row : 6); // of equal numbers the first held
}

void TestRecordSearch::date_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("row"); // -1: not found

    const QString ru = QStringLiteral("ru_RU");
    QTest::newRow("typed 120585") << ru << BirthDate << "12.05.85" << 0;
    QTest::newRow("typed 50585") << ru << BirthDate << " 5.05.85" << 1;
    QTest::newRow("typed 12.05.85") << ru << BirthDate << "120.....85" << -1;
    QTest::newRow("typed 12051985") << ru << BirthDate << "125..9..85" << -1;
    QTest::newRow("typed 5") << ru << BirthDate << "  .  . 5" << -1;
    QTest::newRow("four-digit year") << ru << BirthDate << "12.05.1985" << 0;
    QTest::newRow("no such day") << ru << BirthDate << "31.02.85" << -1;
    QTest::newRow("birth not in the future") << ru << BirthDate << "12.05.30" << 2;
    QTest::newRow("registration by the window") << ru << RegistrationDate << "12.05.30" << 2;
    QTest::newRow("four digits as written") << ru << BirthDate << "12.05.2030" << -1;
    QTest::newRow("stored with a time of day") << ru << RegistrationDate << "02.03.24" << 0;
    QTest::newRow("key with that time") << ru << RegistrationDate << "02.03.24 10:30" << 0;
    QTest::newRow("key with another time") << ru << RegistrationDate << "02.03.24 10:31" << -1;
    QTest::newRow("whole day, midnight first") << ru << RegistrationDate << "03.03.24" << 4;
    QTest::newRow("field without values") << ru << IssueDate << "12.05.85" << -1;
    QTest::newRow("month first") << "en_US" << BirthDate << "5/12/85" << 0;
    QTest::newRow("month first, day first typed") << "en_US" << BirthDate << "12/5/85" << -1;
    QTest::newRow("year first") << "ymd" << BirthDate << "85.05.12" << 0;
}

void TestRecordSearch::date()
{
    QFETCH(QString, settings);
    QFETCH(QString, field);
    QFETCH(QString, key);
    QFETCH(int, row);
    DateSettingsScope scope(settings);
    const QVariant none;
    // Row 3 holds a text that is no date; rows 0 and 5 the same date of birth.
    const QList<QVariantList> values = {
        {QStringLiteral("1985-05-12 00:00:00"), QStringLiteral("2024-03-02 10:30:00")},
        {QStringLiteral("1985-05-05 00:00:00"), QStringLiteral("2024-03-03 09:00:00")},
        {QStringLiteral("1930-05-12 00:00:00"), QStringLiteral("2030-05-12 00:00:00")},
        {QStringLiteral("garbage"), none},
        {none, QStringLiteral("2024-03-03 00:00:00")},
        {QStringLiteral("1985-05-12 00:00:00"), none},
    };
    QList<Row> rows;
    for (const QVariantList& v : values)
        rows << Row{{BirthDate, v[0]}, {RegistrationDate, v[1]}, {Surname, QStringLiteral("x")}};
    SearchFixture f(rows);
    f.table->open();
    f.table->last();
    QCOMPARE(f.table->locate(field, key), row >= 0);
    QCOMPARE(f.table->currentRow(), row >= 0 ? row : int(values.size()) - 1);
}

void TestRecordSearch::insertWithTypedDataIsPostedFirst()
{
    SearchFixture f(surnameTable());
    f.table->open();
    f.table->insert();
    f.table->field(RegistrationRecord::Surname).assignText(QStringLiteral("Ивакин"));
    // The new record is posted, and the search sees it: Ивакин comes before иванова.
    QVERIFY(f.table->locate(Surname, QStringLiteral("ив")));
    QCOMPARE(f.table->state(), TableState::Browse);
    QCOMPARE(f.surname(), QStringLiteral("Ивакин"));
    QCOMPARE(f.table->currentRow(), int(Surnames.size()));
    QCOMPARE(TestDatabase::value(f.file,
                                 QStringLiteral("SELECT count(*) FROM \"база\" WHERE \"Фамилия\" = 'Ивакин'"))
                 .toInt(),
             1);
}

void TestRecordSearch::insertWithoutTypedDataIsDropped()
{
    SearchFixture f(surnameTable());
    f.table->open();
    f.table->next();
    f.table->insert();
    QVERIFY(f.table->locate(Surname, QStringLiteral("ив")));
    QCOMPARE(f.table->state(), TableState::Browse);
    QCOMPARE(f.surname(), QStringLiteral("иванова"));
    QCOMPARE(f.table->recordCount(), int(Surnames.size()));
    QCOMPARE(TestDatabase::value(f.file, QStringLiteral("SELECT count(*) FROM \"база\"")).toInt(),
             int(Surnames.size()));
}

void TestRecordSearch::editIsPostedFirst()
{
    SearchFixture f(surnameTable());
    f.table->open();
    f.table->edit();
    f.table->field(RegistrationRecord::Surname).assignText(QStringLiteral("Иваа"));
    QVERIFY(f.table->locate(Surname, QStringLiteral("ив")));
    QCOMPARE(f.table->currentRow(), 0);
    QCOMPARE(f.surname(), QStringLiteral("Иваа"));
    QCOMPARE(f.storedSurnames().section(QLatin1Char(','), 0, 0), QStringLiteral("Иваа"));
}

void TestRecordSearch::pendingCheckFailureIsRaised()
{
    SearchFixture f(surnameTable());
    f.table->open();
    f.table->insert();
    f.table->field(RegistrationRecord::Surname).assignText(QStringLiteral("Ивакин"));
    NoticeRecorder recorder(*f.table);
    recorder.onUpdateRequest = [] { throw Error(QStringLiteral("refused")); };
    QCOMPARE(messageOf([&] { f.table->locate(Surname, QStringLiteral("ив")); }), QStringLiteral("refused"));
    QCOMPARE(f.table->state(), TableState::Insert);
    QCOMPARE(f.surname(), QStringLiteral("Ивакин"));
    QCOMPARE(TestDatabase::value(f.file, QStringLiteral("SELECT count(*) FROM \"база\"")).toInt(),
             int(Surnames.size()));
}

void TestRecordSearch::closedTableFails()
{
    SearchFixture f(surnameTable());
    QCOMPARE(messageOf([&] { f.table->locate(Surname, QStringLiteral("ив")); }),
             QStringLiteral("ADOTable1: Cannot perform this operation on a closed dataset"));
    // Also with a field name that names no field: the check comes first.
    QCOMPARE(messageOf([&] { f.table->locate(QStringLiteral("нет такого"), QStringLiteral("ив")); }),
             QStringLiteral("ADOTable1: Cannot perform this operation on a closed dataset"));
}

void TestRecordSearch::viewKeptWhileRowsStay()
{
    SearchFixture f(surnameTable());
    RecordSearch* search = f.search.get();
    f.table->open();
    QVERIFY(f.table->locate(Surname, QStringLiteral("ив")));
    const int found = f.table->currentRow();
    f.table->last();
    QVERIFY(f.table->locate(Surname, QStringLiteral("ив")));
    QCOMPARE(f.table->currentRow(), found);
    QVERIFY(f.table->locate(Surname, QStringLiteral("е")));
    QVERIFY(!f.table->locate(Surname, QStringLiteral("ж")));
    QCOMPARE(search->viewsSorted(), 1);
    // Moves, edits that are cancelled and inserts that are dropped leave the held rows as they were.
    f.table->edit();
    f.table->field(RegistrationRecord::Surname).assignText(QStringLiteral("Ж"));
    f.table->cancel();
    f.table->insert();
    QVERIFY(f.table->locate(Surname, QStringLiteral("ив")));
    QCOMPARE(search->viewsSorted(), 1);
    // The view holds the rows with a surname, in ascending order.
    QCOMPARE(surnamesInView(*search), SortedSurnames);
    // Another key field sorts anew.
    QVERIFY(!f.table->locate(Number, QStringLiteral("1")));
    QCOMPARE(search->viewsSorted(), 2);
    QVERIFY(search->view().empty());
}

// A search that comes while the view is being made beforehand finds what it finds without it,
// with one view sorted: the preparation finished once every row was read for it, else dropped.
void TestRecordSearch::searchWhilePreparing_data()
{
    QTest::addColumn<int>("steps"); // taken before the search; 2 rows or texts a step
    // 12 rows: six steps number them; eleven distinct texts, six steps show them; then the sorting.
    QTest::newRow("none") << 0;
    QTest::newRow("rows partly read") << 3;
    QTest::newRow("every row read") << 6;
    QTest::newRow("texts partly shown") << 9;
    QTest::newRow("sorting") << 12;
    QTest::newRow("made") << 100;
}

void TestRecordSearch::searchWhilePreparing()
{
    QFETCH(int, steps);
    SearchFixture f(surnameTable());
    f.table->open();
    prepareSurnames(*f.table, *f.search, steps, 2, 2);
    QVERIFY(f.table->locate(Surname, QStringLiteral("ив")));
    QCOMPARE(f.surname(), QStringLiteral("иванова"));
    QCOMPARE(surnamesInView(*f.search), SortedSurnames);
    QCOMPARE(f.search->viewsSorted(), 1);
    // Ready now: nothing more to prepare.
    QVERIFY(!f.table->prepareSearch(Surname));
    QCOMPARE(f.search->viewsSorted(), 1);
}

// Rows that change while the view is made beforehand: it is made again from the start, of the rows
// as they are then.
void TestRecordSearch::preparationStartsAgainWhenRowsChange_data()
{
    QTest::addColumn<int>("steps"); // taken before the change, as in searchWhilePreparing
    QTest::newRow("rows partly read") << 3;
    QTest::newRow("texts partly shown") << 8;
    QTest::newRow("sorting") << 12;
}

void TestRecordSearch::preparationStartsAgainWhenRowsChange()
{
    QFETCH(int, steps);
    SearchFixture f(surnameTable());
    f.table->open();
    prepareSurnames(*f.table, *f.search, steps, 2, 2);
    moveTo(*f.table, 0);
    f.table->edit();
    f.table->field(RegistrationRecord::Surname).assignText(QStringLiteral("Аксёнов"));
    f.table->post();
    prepareSurnames(*f.table, *f.search, -1, 2, 2);
    QCOMPARE(f.search->viewsSorted(), 1);
    QCOMPARE(f.search->view().front(), 0);
    f.table->last();
    QVERIFY(f.table->locate(Surname, QStringLiteral("акс")));
    QCOMPARE(f.table->currentRow(), 0);
    QVERIFY(f.table->locate(Surname, QStringLiteral("пет")) == false);
    QCOMPARE(f.search->viewsSorted(), 1);
}

// Where the search sorts when asked, or cannot search yet, a step does nothing.
void TestRecordSearch::nothingToPrepare_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("firstRows"); // rows the table reads at open; 0 for all
    QTest::addColumn<bool>("opened");
    QTest::newRow("rows still to read") << Surname << 4 << true;
    QTest::newRow("whole number") << Number << 0 << true;
    QTest::newRow("date") << BirthDate << 0 << true;
    QTest::newRow("photo") << QStringLiteral("Фото") << 0 << true;
    QTest::newRow("no such field") << QStringLiteral("Фамилияя") << 0 << true;
    QTest::newRow("table closed") << Surname << 0 << false;
}

void TestRecordSearch::nothingToPrepare()
{
    QFETCH(QString, field);
    QFETCH(int, firstRows);
    QFETCH(bool, opened);
    SearchFixture f(surnameTable());
    f.table->setFirstRows(firstRows);
    if (opened)
        f.table->open();
    QVERIFY(!f.table->prepareSearch(field));
    QCOMPARE(f.search->viewsSorted(), 0);
    if (opened && firstRows > 0) {
        // Once every row is read, the surname is made ready.
        while (f.table->readMore(2)) {
        }
        QVERIFY(prepareSurnames(*f.table, *f.search) > 0);
        QCOMPARE(surnamesInView(*f.search), SortedSurnames);
    }
}

void TestRecordSearch::viewRebuiltWhenRowsChange_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("found");
    QTest::newRow("post") << "post"
                          << "Иваа";
    QTest::newRow("insert posted") << "insert"
                                   << "Ивааб";
    QTest::newRow("delete") << "delete"
                            << "ИВАШОВ";
    QTest::newRow("refresh") << "refresh"
                             << "Иван";
    QTest::newRow("close and open") << "reopen"
                                    << "Иван";
}

void TestRecordSearch::viewRebuiltWhenRowsChange()
{
    QFETCH(QString, change);
    QFETCH(QString, found);
    SearchFixture f(surnameTable());
    RecordSearch* search = f.search.get();
    f.table->open();
    QVERIFY(f.table->locate(Surname, QStringLiteral("ив")));
    QCOMPARE(f.surname(), QStringLiteral("иванова"));
    Field& surname = f.table->field(RegistrationRecord::Surname);
    if (change == QLatin1String("post")) {
        f.table->last();
        f.table->edit();
        surname.assignText(QStringLiteral("Иваа"));
        f.table->post();
    } else if (change == QLatin1String("insert")) {
        f.table->insert();
        surname.assignText(QStringLiteral("Ивааб"));
        f.table->post();
    } else if (change == QLatin1String("delete")) {
        f.table->deleteRecord();
    } else {
        // Another program changes the file; the table sees it once it reads the rows again.
        TestDatabase::execute(
            f.file, QStringLiteral("UPDATE \"база\" SET \"Фамилия\" = 'Иван' WHERE \"Фамилия\" = 'Петров'"));
        if (change == QLatin1String("refresh")) {
            f.table->refresh();
        } else {
            f.table->close();
            f.table->open();
        }
    }
    f.table->first();
    QVERIFY(f.table->locate(Surname, QStringLiteral("ив")));
    QCOMPARE(f.surname(), found);
    QCOMPARE(search->viewsSorted(), 2);
}

void TestRecordSearch::largeTables_data()
{
    // Many rows with few texts (told apart once each), and many rows whose texts nearly all
    // differ (taken one by one); both hold texts that collate equal in different letter case.
    // Made on one thread, and on several (a few hundred rows each), as a large register is; by
    // the first search, and beforehand a step at a time, as the window makes it while it waits.
    QTest::addColumn<int>("distinctTexts");
    QTest::addColumn<int>("rowsPerThread");
    QTest::addColumn<int>("preparedSteps"); // taken before the searches; -1 for every one
    const std::pair<int, const char*> made[] = {
        {0, "made by the search"}, {-1, "made beforehand"}, {70, "finished by the search"}};
    for (const auto& [steps, how] : made) {
        for (const int rowsPerThread : {100000, 700}) {
            QTest::addRow("few distinct, %d rows a thread, %s", rowsPerThread, how) << 7 << rowsPerThread << steps;
            QTest::addRow("nearly all distinct, %d rows a thread, %s", rowsPerThread, how)
                << 0 << rowsPerThread << steps;
        }
    }
}

void TestRecordSearch::largeTables()
{
    QFETCH(int, distinctTexts);
    QFETCH(int, rowsPerThread);
    QFETCH(int, preparedSteps);
    setRowsPerThread(rowsPerThread);
    const auto restore = qScopeGuard([] { setRowsPerThread(100000); });
    const int count = 6000;
    QStringList surnames;
    for (int row = 0; row < count; ++row) {
        const int n = distinctTexts ? row % distinctTexts : (row * 7919) % count;
        surnames << QStringLiteral("Фам%1").arg(n, 4, 10, QLatin1Char('0'));
    }
    surnames[5100] = QStringLiteral("ЯСЕНЬ");
    surnames[4700] = QStringLiteral("Ясень");
    surnames[5900] = QStringLiteral("ясень");
    surnames[3000] = QString();
    // One transaction for all rows (a row at a time would take half a minute).
    QStringList statements = {QString::fromUtf8(Schema::CreateTable), QStringLiteral("BEGIN")};
    for (const QString& surname : surnames) {
        statements << QStringLiteral("INSERT INTO \"база\" (\"Фамилия\") VALUES (%1)")
                          .arg(surname.isNull() ? QStringLiteral("NULL")
                                                : QLatin1Char('\'') + surname + QLatin1Char('\''));
    }
    statements << QStringLiteral("COMMIT");
    StoreFixture f;
    TestDatabase::createWithSql(f.dir.path(), statements);
    auto search = std::make_shared<RecordSearch>(QLocale(QLocale::Russian, QLocale::Russia));
    f.table->setRowSearch(search);
    f.table->open();
    if (preparedSteps != 0) {
        // 6000 rows, 97 a step; then the texts, 13 a step.
        QVERIFY(prepareSurnames(*f.table, *search, preparedSteps) > 1);
        QCOMPARE(search->viewsSorted(), preparedSteps < 0 ? 1 : 0);
    }

    // Equal texts (any case): the one the table holds first.
    QVERIFY(f.table->locate(Surname, QStringLiteral("ясе")));
    QCOMPARE(f.table->currentRow(), 4700);
    QVERIFY(f.table->locate(Surname, QStringLiteral("ФАМ0")));
    QCOMPARE(f.surname(), QStringLiteral("Фам0000"));
    QVERIFY(f.table->locate(Surname, QStringLiteral("фам0003")));
    QCOMPARE(f.surname(), QStringLiteral("Фам0003"));
    QVERIFY(!f.table->locate(Surname, QStringLiteral("фам9")));

    // The view: every row with a surname, in collation order, equal texts in the table's order.
    QCollator collator(QLocale(QLocale::Russian, QLocale::Russia));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<int> expected;
    for (int row = 0; row < count; ++row) {
        if (!surnames[row].isEmpty())
            expected.push_back(row);
    }
    std::stable_sort(expected.begin(), expected.end(),
                     [&](int a, int b) { return collator.compare(surnames[a], surnames[b]) < 0; });
    QCOMPARE(search->view(), expected);
    QCOMPARE(search->viewsSorted(), 1);
}

// Many texts of few letters that differ in case, in е/ё, in letters outside the Basic Plane and
// in length, so that many texts share prefixes: for every key and option, the record found is the
// one a plain scan of every row finds (the least in collation order that matches, then the
// first row).
void TestRecordSearch::sameAsPlainScan_data()
{
    QTest::addColumn<bool>("caseInsensitive");
    QTest::addColumn<bool>("partialKey");
    QTest::addColumn<int>("rowsPerThread");
    for (const int rowsPerThread : {100000, 200}) {
        QTest::addRow("prefix, any case (the search strip), %d rows a thread", rowsPerThread)
            << true << true << rowsPerThread;
        QTest::addRow("whole text, any case, %d rows a thread", rowsPerThread) << true << false << rowsPerThread;
        QTest::addRow("prefix, exact case, %d rows a thread", rowsPerThread) << false << true << rowsPerThread;
        QTest::addRow("whole text, exact case, %d rows a thread", rowsPerThread) << false << false << rowsPerThread;
    }
}

void TestRecordSearch::sameAsPlainScan()
{
    QFETCH(bool, caseInsensitive);
    QFETCH(bool, partialKey);
    QFETCH(int, rowsPerThread);
    setRowsPerThread(rowsPerThread);
    const auto restore = qScopeGuard([] { setRowsPerThread(100000); });
    const QStringList letters = {QStringLiteral("е"), QStringLiteral("Е"), QStringLiteral("ё"),
                                 QStringLiteral("Ё"), QStringLiteral("ж"), QStringLiteral("Ж"),
                                 QStringLiteral("a"), QStringLiteral("\U00010428"), // Deseret long i
                                 QStringLiteral("\U00010400")};                    // its capital
    std::mt19937 random(7);
    auto text = [&](int maxLength) {
        QString t;
        const int length = 1 + int(random() % unsigned(maxLength));
        for (int i = 0; i < length; ++i)
            t += letters[int(random() % unsigned(letters.size()))];
        return t;
    };
    QStringList surnames;
    for (int row = 0; row < 1500; ++row)
        surnames << (row % 97 == 0 ? QString() : text(4));
    QStringList statements = {QString::fromUtf8(Schema::CreateTable), QStringLiteral("BEGIN")};
    for (const QString& surname : surnames)
        statements << QStringLiteral("INSERT INTO \"база\" (\"Фамилия\") VALUES (%1)")
                          .arg(surname.isNull() ? QStringLiteral("NULL") : QLatin1Char('\'') + surname + QLatin1Char('\''));
    statements << QStringLiteral("COMMIT");
    StoreFixture f;
    TestDatabase::createWithSql(f.dir.path(), statements);
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    f.table->setRowSearch(std::make_shared<RecordSearch>(russian));
    f.table->open();
    QCollator collator(russian);
    collator.setCaseSensitivity(Qt::CaseInsensitive);

    const Qt::CaseSensitivity cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    QStringList keys;
    for (int i = 0; i < 300; ++i)
        keys << text(i % 50 == 0 ? 6 : 3);
    for (const QString& key : keys) {
        int expected = -1;
        for (int row = 0; row < surnames.size(); ++row) {
            const QString& t = surnames[row];
            const bool matches = partialKey ? t.startsWith(key, cs) : t.compare(key, cs) == 0;
            if (!t.isEmpty() && matches && (expected < 0 || collator.compare(t, surnames[expected]) < 0))
                expected = row;
        }
        f.table->first();
        QCOMPARE(f.table->locate(Surname, key, LocateOptions{caseInsensitive, partialKey}), expected >= 0);
        QCOMPARE(f.table->currentRow(), expected >= 0 ? expected : 0);
    }
}

QTEST_GUILESS_MAIN(TestRecordSearch)
#include "tst_RecordSearch.moc"
