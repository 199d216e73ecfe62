// The table's states, transitions, flags and notices against a real SQLite file.
#include "tests/store/StoreFixture.h"

#include <QFile>
#include <QtTest>

namespace {

// Whole message texts, compared for equality, so prefix and wording are part of what is tested. On
// a closed table "post" and "assign" expect NotEditing, while moves, "edit", "insert", "delete",
// "refresh" and "locate" expect Closed.
const QString Closed = QStringLiteral("ADOTable1: Cannot perform this operation on a closed dataset");
const QString NotEditing = QStringLiteral("ADOTable1: Dataset not in edit or insert mode");
const QString EmptySet = QStringLiteral("ADOTable1: Cannot perform this operation on an empty dataset");

// Gives the words used in the "state" column, so a failed comparison prints "edit" rather than a
// number. The switch has no default, which lets the compiler warn when an enumerator is added; "?"
// is reached only by a value outside the four.
const char* stateName(TableState state)
{
    switch (state) {
    case TableState::Inactive:
        return "inactive";
    case TableState::Browse:
        return "browse";
    case TableState::Edit:
        return "edit";
    case TableState::Insert:
        return "insert";
    }
    return "?";
}

// Brings a table on the stored surnames A, B, C (or none) into the named starting point.
void setUp(StoreFixture& f, const QString& start)
{
    Table& t = *f.table;
    // The table comes out of the fixture closed, so this start needs no step.
    if (start == QLatin1String("inactive"))
        return;
    t.open();
    // The name does not empty the table: transitions() has already built the fixture without rows
    // for this start.
    if (start == QLatin1String("empty"))
        return;
    t.next(); // on B
    if (start.startsWith(QLatin1String("edit")))
        t.edit();
    // Inserting with B current puts the new record between A and B, and cancelling it must lead
    // back to B.
    if (start.startsWith(QLatin1String("insert")))
        t.insert();
    // Has to follow edit() or insert(), because assigning in browse state throws NotEditing.
    // "edit-typed" thus turns B into an unposted X, and "insert-typed" gives the new record the
    // surname X.
    if (start.endsWith(QLatin1String("-typed")))
        t.field(RegistrationRecord::Surname).assignText(QStringLiteral("X"));
}

// Runs one operation by its name. The expected rows contain "Y" as the surname after "assign", so
// changing that text here means changing those rows too.
void perform(Table& t, const QString& op)
{
    // "locate" matches nothing on A, B, C: the record stays.
    performOperation(t, op, {QStringLiteral("Z"), QStringLiteral("Y")});
}

} // namespace

// Each test function builds its own StoreFixture, and a data-driven one builds a new one for every
// row, so no test depends on what another stored. A slot ending in _data supplies the rows for the
// slot of the same name without that ending.
class TableTest : public QObject
{
    Q_OBJECT

private slots:
    void transitions_data();
    void transitions();
    void flags_data();
    void flags();
    void insertPlacesNewRecordBeforeCurrentAndPostAppends();
    void postWritesOnlyAssignedFields();
    void newRecordGetsKeyAndDefaultsFromDatabase();
    void deleteMovesToFollowingRecord();
    void refreshKeepsRecordAndReadsOtherProgramsChanges();
    void notices_data();
    void notices();
    void updateRequestErrorAbortsAndKeepsState_data();
    void updateRequestErrorAbortsAndKeepsState();
    void updateRequestHandsOverInput();
    void closeNeverPosts();
    void engineRefusalKeepsValues();
    void fieldByNameIgnoresCase();
    void locateUsesInstalledSearch();
};

// Start: the table on stored surnames A, B, C with B current ("empty": no rows). "-typed": the
// surname was assigned "X". Result: state, message, stored surnames in key order, and the current
// surname ("-" when there is no current record).
void TableTest::transitions_data()
{
    // The order of the columns must match the order in which the loop below streams the values,
    // and the names and types must match the QFETCH lines in transitions().
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("current");

    const QString abc = QStringLiteral("A,B,C");
    // Holds one row before conversion. message and stored are QString so that {} can stand for "no
    // message" and "no rows"; in a const char* member it would be a null pointer.
    struct Case
    {
        const char* start;
        const char* op;
        const char* state;
        QString message;
        QString stored;
        // An empty string here differs from "-": it means there is a current record whose surname
        // is empty, such as a freshly inserted one.
        const char* current;
    };
    // Leaving a changed record posts it, leaving an untouched one cancels it: "edit next" keeps
    // A,B,C, but "edit-typed next" stores A,X,C. A posted insert goes to the end before the move
    // is made, so "insert-typed prior" steps from X, now fourth, to C, and "insert-typed next"
    // stays on X. An untouched insert is dropped first, so "insert next" goes from B to C. An
    // explicit "post" writes even an untouched insert, hence the trailing comma in "A,B,C,".
    // "delete" on an insert only discards it and returns to B.
    const QList<Case> cases = {
        {"inactive", "open", "browse", {}, abc, "A"},
        {"inactive", "first", "inactive", Closed, abc, "-"},
        {"inactive", "prior", "inactive", Closed, abc, "-"},
        {"inactive", "next", "inactive", Closed, abc, "-"},
        {"inactive", "last", "inactive", Closed, abc, "-"},
        {"inactive", "edit", "inactive", Closed, abc, "-"},
        {"inactive", "insert", "inactive", Closed, abc, "-"},
        {"inactive", "post", "inactive", NotEditing, abc, "-"},
        {"inactive", "cancel", "inactive", {}, abc, "-"},
        {"inactive", "delete", "inactive", Closed, abc, "-"},
        {"inactive", "refresh", "inactive", Closed, abc, "-"},
        {"inactive", "locate", "inactive", Closed, abc, "-"},
        {"inactive", "assign", "inactive", NotEditing, abc, "-"},
        {"inactive", "close", "inactive", {}, abc, "-"},

        {"browse", "open", "browse", {}, abc, "B"},
        {"browse", "first", "browse", {}, abc, "A"},
        {"browse", "prior", "browse", {}, abc, "A"},
        {"browse", "next", "browse", {}, abc, "C"},
        {"browse", "last", "browse", {}, abc, "C"},
        {"browse", "edit", "edit", {}, abc, "B"},
        {"browse", "insert", "insert", {}, abc, ""},
        {"browse", "post", "browse", NotEditing, abc, "B"},
        {"browse", "cancel", "browse", {}, abc, "B"},
        {"browse", "delete", "browse", {}, QStringLiteral("A,C"), "C"},
        {"browse", "refresh", "browse", {}, abc, "B"},
        {"browse", "locate", "browse", {}, abc, "B"},
        {"browse", "assign", "browse", NotEditing, abc, "B"},
        {"browse", "close", "inactive", {}, abc, "-"},

        {"empty", "first", "browse", {}, {}, "-"},
        {"empty", "next", "browse", {}, {}, "-"},
        {"empty", "last", "browse", {}, {}, "-"},
        {"empty", "edit", "insert", {}, {}, ""},
        {"empty", "insert", "insert", {}, {}, ""},
        {"empty", "post", "browse", NotEditing, {}, "-"},
        {"empty", "delete", "browse", EmptySet, {}, "-"},
        {"empty", "refresh", "browse", {}, {}, "-"},

        {"edit", "next", "browse", {}, abc, "C"},
        {"edit", "post", "browse", {}, abc, "B"},
        {"edit", "cancel", "browse", {}, abc, "B"},
        {"edit", "delete", "browse", {}, QStringLiteral("A,C"), "C"},
        {"edit", "assign", "edit", {}, abc, "Y"},

        {"edit-typed", "first", "browse", {}, QStringLiteral("A,X,C"), "A"},
        {"edit-typed", "prior", "browse", {}, QStringLiteral("A,X,C"), "A"},
        {"edit-typed", "next", "browse", {}, QStringLiteral("A,X,C"), "C"},
        {"edit-typed", "last", "browse", {}, QStringLiteral("A,X,C"), "C"},
        {"edit-typed", "edit", "edit", {}, abc, "X"},
        {"edit-typed", "insert", "insert", {}, QStringLiteral("A,X,C"), ""},
        {"edit-typed", "post", "browse", {}, QStringLiteral("A,X,C"), "X"},
        {"edit-typed", "cancel", "browse", {}, abc, "B"},
        {"edit-typed", "delete", "browse", {}, QStringLiteral("A,C"), "C"},
        {"edit-typed", "refresh", "browse", {}, QStringLiteral("A,X,C"), "X"},
        {"edit-typed", "locate", "browse", {}, QStringLiteral("A,X,C"), "X"},
        {"edit-typed", "close", "inactive", {}, abc, "-"},

        {"insert", "next", "browse", {}, abc, "C"},
        {"insert", "prior", "browse", {}, abc, "A"},
        {"insert", "post", "browse", {}, QStringLiteral("A,B,C,"), ""},
        {"insert", "cancel", "browse", {}, abc, "B"},
        {"insert", "delete", "browse", {}, abc, "B"},
        {"insert", "edit", "insert", {}, abc, ""},

        {"insert-typed", "first", "browse", {}, QStringLiteral("A,B,C,X"), "A"},
        {"insert-typed", "prior", "browse", {}, QStringLiteral("A,B,C,X"), "C"},
        {"insert-typed", "next", "browse", {}, QStringLiteral("A,B,C,X"), "X"},
        {"insert-typed", "last", "browse", {}, QStringLiteral("A,B,C,X"), "X"},
        {"insert-typed", "edit", "insert", {}, abc, "X"},
        {"insert-typed", "insert", "insert", {}, QStringLiteral("A,B,C,X"), ""},
        {"insert-typed", "post", "browse", {}, QStringLiteral("A,B,C,X"), "X"},
        {"insert-typed", "cancel", "browse", {}, abc, "B"},
        {"insert-typed", "delete", "browse", {}, abc, "B"},
        {"insert-typed", "refresh", "browse", {}, QStringLiteral("A,B,C,X"), "X"},
        {"insert-typed", "assign", "insert", {}, abc, "Y"},
        {"insert-typed", "close", "inactive", {}, abc, "-"},
    };
    for (const Case& c : cases) {
        // No "empty" case posts a record, so nothing is stored afterwards in that group.
        const QString stored = QLatin1String(c.start) == QLatin1String("empty") ? QString() : c.stored;
        // Builds row names such as "edit-typed next" from start and operation. Keep each pair
        // unique, so that a failure points to one case.
        QTest::addRow("%s %s", c.start, c.op)
            << QString::fromLatin1(c.start) << QString::fromLatin1(c.op) << QString::fromLatin1(c.state)
            << c.message << stored << QString::fromLatin1(c.current);
    }
}

void TableTest::transitions()
{
    QFETCH(QString, start);
    QFETCH(QString, op);
    QFETCH(QString, state);
    QFETCH(QString, message);
    QFETCH(QString, stored);
    QFETCH(QString, current);

    // The rows must be in the file before setUp() opens the table, since an open table works on a
    // snapshot.
    StoreFixture f(start == QLatin1String("empty")
                       ? QList<TestDatabase::Row>{}
                       : surnameRows({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    setUp(f, start);
    // Taken after setUp() and before the operation, so a refused operation is compared with the
    // state it really started from.
    const TableState before = f.table->state();
    // Catches the error, if there is one, and yields its text; an operation that succeeds gives an
    // empty string, which matches the {} in the cases.
    const QString thrown = messageOf([&] { perform(*f.table, op); });
    QCOMPARE(thrown, message);
    if (!message.isEmpty())
        QCOMPARE(stateName(f.table->state()), stateName(before)); // a failure leaves the state
    QCOMPARE(stateName(f.table->state()), qPrintable(state));
    // Reads the database, not the table's record, and so tells typed from posted values: after
    // "edit-typed edit" the current surname is X while A,B,C is still stored.
    QCOMPARE(f.storedSurnames(), stored);
    // isEmpty() is also true for a closed table, so "-" covers both closed and empty.
    QCOMPARE(f.table->isEmpty() ? QStringLiteral("-") : f.surname(), current);
}

// The at-start and at-end flags after a sequence of operations on stored surnames A, B, C.
void TableTest::flags_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QStringList>("ops");
    QTest::addColumn<bool>("bof");
    QTest::addColumn<bool>("eof");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<QString>("current");

    // Turns "open last next" into three operations, run in that order.
    const auto ops = [](const char* list) {
        return QString::fromLatin1(list).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    };
    // Without operations the table stays closed: both flags are false, yet it counts as empty.
    QTest::newRow("closed") << 3 << QStringList() << false << false << true << "-";
    QTest::newRow("after open") << 3 << ops("open") << true << false << false << "A";
    QTest::newRow("empty table") << 0 << ops("open") << true << true << true << "-";
    QTest::newRow("next moves") << 3 << ops("open next") << false << false << false << "B";
    QTest::newRow("last") << 3 << ops("open last") << false << true << false << "C";
    QTest::newRow("next on last") << 3 << ops("open last next") << false << true << false << "C";
    // Two steps back are needed: the first goes from B to A, the second finds nothing before A and
    // sets the at-start flag.
    QTest::newRow("prior on first") << 3 << ops("open next prior prior") << true << false << false << "A";
    QTest::newRow("first after last") << 3 << ops("open last first") << true << false << false << "A";
    QTest::newRow("edit keeps flags") << 3 << ops("open last edit") << false << true << false << "C";
    QTest::newRow("insert keeps flags") << 3 << ops("open insert") << true << false << false << "";
    // The new record makes the table non-empty while both flags keep the values they had on the
    // empty table.
    QTest::newRow("insert on empty keeps flags") << 0 << ops("open insert") << true << true << false << "";
    // The flags tell how the position was reached, not where the record lies. A is still the first
    // record after the cancel, but the at-start flag that open had set is gone.
    QTest::newRow("cancel clears flags") << 3 << ops("open edit cancel") << false << false << false << "A";
    QTest::newRow("cancel insert on empty") << 0 << ops("open insert cancel") << true << true << true << "-";
    QTest::newRow("post clears flags") << 3 << ops("open last edit post") << false << false << false << "C";
    QTest::newRow("refresh clears flags") << 3 << ops("open refresh") << false << false << false << "A";
    QTest::newRow("delete clears flags") << 3 << ops("open delete") << false << false << false << "B";
    // With no record after C the table falls back to B, now the last one, and the at-end flag is
    // still cleared.
    QTest::newRow("delete last record") << 3 << ops("open last delete") << false << false << false << "B";
    // Deleting the only record leaves the same flags as opening an empty table.
    QTest::newRow("delete only record") << 1 << ops("open delete") << true << true << true << "-";
    // The posted record is both first and last, yet neither flag is set, because posting clears
    // them.
    QTest::newRow("post insert on empty")
        << 0 << ops("open insert assign post") << false << false << false << "Y";
}

void TableTest::flags()
{
    QFETCH(int, rows);
    QFETCH(QStringList, ops);
    QFETCH(bool, bof);
    QFETCH(bool, eof);
    QFETCH(bool, empty);
    QFETCH(QString, current);

    // Takes the first surnames only: 3 gives A, B, C; 1 gives A; 0 gives an empty table.
    StoreFixture f(surnameRows(
        QStringList({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}).mid(0, rows)));
    // Errors are not caught here, so the sequences may only contain operations that succeed at
    // their point.
    for (const QString& op : ops)
        perform(*f.table, op);
    QCOMPARE(f.table->bof(), bof);
    QCOMPARE(f.table->eof(), eof);
    QCOMPARE(f.table->isEmpty(), empty);
    QCOMPARE(f.table->isEmpty() ? QStringLiteral("-") : f.surname(), current);
}

void TableTest::insertPlacesNewRecordBeforeCurrentAndPostAppends()
{
    StoreFixture f(surnameRows({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    Table& t = *f.table;
    t.open();
    t.next();
    t.insert();
    // Positions count from 0. B was at 1, and the new record takes that place and pushes B back.
    QCOMPARE(t.recNo(), 1);
    QCOMPARE(f.surname(), QString());
    // The key comes from the database, so there is none until the record is posted.
    QVERIFY(t.field(RegistrationRecord::Key).isNull());
    t.field(RegistrationRecord::Surname).assignText(QStringLiteral("Новый"));
    t.post();
    // Posting moves the record from position 1 to the end: position 3 of 4 records, the place its
    // key 4 has in key order.
    QCOMPARE(t.recNo(), 3);
    QCOMPARE(t.recordCount(), 4);
    QCOMPARE(f.surname(), QStringLiteral("Новый"));
    QCOMPARE(t.field(RegistrationRecord::Key).displayText(), QStringLiteral("4"));
    // Stepping back reaches C, so the new record really sits after it and has left its place
    // before B.
    t.prior();
    QCOMPARE(f.surname(), QStringLiteral("C"));
}

// A trigger per column notes every column an UPDATE names in its SET list.
void TableTest::postWritesOnlyAssignedFields()
{
    // The columns that are not edited below hold real values, including a number and a picture, so
    // that an unwanted write to them could show up.
    StoreFixture f({{{QStringLiteral("Фамилия"), QStringLiteral("Иванов")},
                     {QStringLiteral("Имя"), QStringLiteral("Иван")},
                     {QStringLiteral("Номер документа"), 77},
                     {QStringLiteral("Фото"), TestDatabase::bmp()}}});
    TestDatabase::execute(f.file, QStringLiteral("CREATE TABLE written (name TEXT)"));
    // The server and the SQLite file need different trigger syntax; the rest of the test is the
    // same for both.
    const bool server = TestDatabase::onServer();
    // PostgreSQL triggers must call a function. The column name arrives as the trigger's argument,
    // and the result of an AFTER row trigger is ignored, so NULL will do.
    if (server)
        TestDatabase::execute(f.file, QStringLiteral("CREATE FUNCTION note() RETURNS trigger LANGUAGE plpgsql AS "
                                                     "$$ BEGIN INSERT INTO written VALUES (TG_ARGV[0]); RETURN "
                                                     "NULL; END $$"));
    for (const FieldDef& def : RegistrationRecord::fields()) {
        // A single arg() call replaces every %1, so the trigger name, the watched column and the
        // noted text agree.
        TestDatabase::execute(
            f.file, (server ? QStringLiteral("CREATE TRIGGER \"t_%1\" AFTER UPDATE OF \"%1\" ON \"база\" "
                                             "FOR EACH ROW EXECUTE FUNCTION note('%1')")
                            : QStringLiteral("CREATE TRIGGER \"t_%1\" AFTER UPDATE OF \"%1\" ON \"база\" "
                                             "BEGIN INSERT INTO written VALUES ('%1'); END"))
                        .arg(def.name));
    }
    Table& t = *f.table;
    t.open();
    t.edit();
    t.field(RegistrationRecord::FirstName).assignText(QStringLiteral("Пётр"));
    // Assigning empty text counts as an assignment: the column must be written as empty text, not
    // skipped or left NULL.
    t.field(RegistrationRecord::City).assignText(QString());
    t.post();
    QStringList written;
    // Sorted by name, because the order in which the triggers fire is not what is tested.
    for (const QVariantList& row :
         TestDatabase::query(f.file, QStringLiteral("SELECT name FROM written ORDER BY name")))
        written << row.value(0).toString();
    QCOMPARE(written, QStringList({QStringLiteral("Город"), QStringLiteral("Имя")}));
    // The type of the city column is read as well, since it separates empty text from NULL. For
    // the picture the length is compared instead of the bytes.
    const QVariantList stored =
        TestDatabase::query(
            f.file,
            QStringLiteral("SELECT \"Фамилия\", \"Имя\", \"Город\", %1, \"Номер документа\", %2(\"Фото\") FROM "
                           "\"база\"")
                .arg(TestDatabase::typeOf(QStringLiteral("Город")),
                     server ? QStringLiteral("octet_length") : QStringLiteral("length")))
            .value(0);
    QCOMPARE(stored, QVariantList({QStringLiteral("Иванов"), QStringLiteral("Пётр"), QString(""),
                                   QStringLiteral("text"), 77LL, qlonglong(TestDatabase::bmp().size())}));
}

void TableTest::newRecordGetsKeyAndDefaultsFromDatabase()
{
    StoreFixture f;
    // Must run before the table is opened. The stored row has key 41, so the next key is 42, a
    // number that cannot be confused with a row count or position. The city column has a default,
    // which the new record should pick up.
    TestDatabase::createWithSql(
        f.dir.path(), {QString::fromUtf8(R"(CREATE TABLE "база" ("Код" INTEGER PRIMARY KEY AUTOINCREMENT,
        "Фамилия" VARCHAR(20), "Имя" VARCHAR(20), "Отчество" VARCHAR(20), "Дата рождения" DATETIME,
        "Вид заявления" VARCHAR(15), "Тип документа" VARCHAR(15), "Номер документа" INTEGER,
        "Орган выдачи" VARCHAR(20), "Дата выдачи" DATETIME, "Дата регистрации" DATETIME,
        "номер уд личности" VARCHAR(20), "Регистрационный пункт" VARCHAR(15), "Город" VARCHAR(10) DEFAULT 'Алматы',
        "Район" VARCHAR(15), "ЦОН" VARCHAR(15), "Оператор" VARCHAR(20), "Фото" BLOB))"),
                       QStringLiteral("INSERT INTO \"база\" (\"Код\", \"Фамилия\") VALUES (41, 'A')")});
    if (TestDatabase::onServer()) // a key given by hand does not move the server's counter
        TestDatabase::execute(f.file, QStringLiteral("SELECT setval(pg_get_serial_sequence('\"база\"', 'Код'), 41)"));
    Table& t = *f.table;
    t.open();
    t.insert();
    // Only the surname is assigned. The city has to stay untouched, otherwise its value would be
    // written and the default would not apply.
    t.field(RegistrationRecord::Surname).assignText(QStringLiteral("Б"));
    t.post();
    // Read straight after the post without a refresh: the table itself must fetch the key and the
    // default back from the database.
    QCOMPARE(t.field(RegistrationRecord::Key).displayText(), QStringLiteral("42"));
    QCOMPARE(t.field(RegistrationRecord::City).displayText(), QStringLiteral("Алматы"));
    QCOMPARE(TestDatabase::value(f.file, QStringLiteral("SELECT \"Город\" FROM \"база\" WHERE \"Код\" = 42")),
             QVariant(QStringLiteral("Алматы")));
}

void TableTest::deleteMovesToFollowingRecord()
{
    StoreFixture f(surnameRows({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    Table& t = *f.table;
    t.open();
    // A is current after opening; once it is gone, B takes its place.
    t.deleteRecord();
    QCOMPARE(f.surname(), QStringLiteral("B"));
    // From the last record there is none to follow, so deleting C makes B current.
    t.last();
    t.deleteRecord();
    QCOMPARE(f.surname(), QStringLiteral("B"));
    t.deleteRecord();
    QVERIFY(t.isEmpty());
    QCOMPARE(f.storedSurnames(), QString());
    // Deleting from an empty table is an error, but the table remains open in browse state.
    QCOMPARE(messageOf([&] { t.deleteRecord(); }), EmptySet);
    QCOMPARE(t.state(), TableState::Browse);
}

void TableTest::refreshKeepsRecordAndReadsOtherProgramsChanges()
{
    StoreFixture f(surnameRows({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    Table& t = *f.table;
    t.open();
    t.last();
    // These three statements go to the database directly, past the table: one changes the current
    // record, one removes a record before it, one adds a record after it.
    TestDatabase::execute(f.file,
                          QStringLiteral("UPDATE \"база\" SET \"Фамилия\" = 'C2' WHERE \"Фамилия\" = 'C'"));
    TestDatabase::execute(f.file, QStringLiteral("DELETE FROM \"база\" WHERE \"Фамилия\" = 'A'"));
    TestDatabase::insert(f.file, {{QStringLiteral("Фамилия"), QStringLiteral("D")}});
    QCOMPARE(f.surname(), QStringLiteral("C")); // the snapshot until refresh
    t.refresh();
    QCOMPARE(f.surname(), QStringLiteral("C2"));
    // The table now holds B, C2, D. The record went from position 2 to 1 because A is gone;
    // keeping the position instead would have landed on D.
    QCOMPARE(t.recNo(), 1);
    QCOMPARE(t.recordCount(), 3);
    // The current record deleted meanwhile: the one now at its place is current.
    TestDatabase::execute(f.file, QStringLiteral("DELETE FROM \"база\" WHERE \"Фамилия\" = 'C2'"));
    // B and D remain. Position 1, where C2 was, now holds D.
    t.refresh();
    QCOMPARE(f.surname(), QStringLiteral("D"));
}

void TableTest::notices_data()
{
    QTest::addColumn<QStringList>("ops");
    QTest::addColumn<QStringList>("expected");
    const auto list = [](const char* s) {
        return QString::fromLatin1(s).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    };
    QTest::newRow("open") << list("open") << list("state records");
    QTest::newRow("move") << list("next") << list("records");
    QTest::newRow("edit") << list("edit") << list("state records");
    QTest::newRow("assign") << list("edit assign") << list("state records field:1");
    // "update" asks the views for their input and comes before the state changes, so what they
    // hand over still goes into the posted record.
    QTest::newRow("post") << list("edit assign post") << list("state records field:1 update state records");
    // The move adds a second "records" to the one sent by the post.
    QTest::newRow("pending post on move")
        << list("edit assign next") << list("state records field:1 update state records records");
    // An unmodified record gets the "update" request too, because a view may hold input it has not
    // handed over yet. Only after that is it decided whether to post or cancel.
    QTest::newRow("pending cancel on move")
        << list("edit next") << list("state records update state records records");
    // Cancelling and deleting send no "update": the input is thrown away anyway.
    QTest::newRow("cancel") << list("insert cancel") << list("state records state records");
    // The table is in browse state before and after, so there is no "state" notice, unlike the
    // delete from edit state below.
    QTest::newRow("delete") << list("delete") << list("records");
    QTest::newRow("delete in edit") << list("edit delete") << list("state records state records");
    QTest::newRow("refresh") << list("refresh") << list("records");
    QTest::newRow("close") << list("close") << list("state records");
}

void TableTest::notices()
{
    QFETCH(QStringList, ops);
    QFETCH(QStringList, expected);
    StoreFixture f(surnameRows({QStringLiteral("A"), QStringLiteral("B")}));
    // Opening sends notices of its own. It is done before the recorder is attached, so the
    // expected lists hold only what the listed operations cause.
    if (ops.first() != QLatin1String("open"))
        f.table->open();
    NoticeRecorder recorder(*f.table);
    for (const QString& op : ops)
        perform(*f.table, op);
    QCOMPARE(recorder.notices, expected);
}

void TableTest::updateRequestErrorAbortsAndKeepsState_data()
{
    QTest::addColumn<QString>("op");
    // These operations would post the changed record and so must ask for input first. "cancel" and
    // "delete" discard it without asking and have no place here.
    for (const char* op : {"post", "next", "first", "insert", "refresh", "locate"})
        QTest::newRow(op) << QString::fromLatin1(op);
}

// A view that cannot hand its input over (a bad date, say) stops the operation: nothing is
// written, the record stays current, in edit state, with its values.
void TableTest::updateRequestErrorAbortsAndKeepsState()
{
    QFETCH(QString, op);
    StoreFixture f(surnameRows({QStringLiteral("A"), QStringLiteral("B")}));
    Table& t = *f.table;
    t.open();
    t.edit();
    t.field(RegistrationRecord::Surname).assignText(QStringLiteral("X"));
    NoticeRecorder recorder(t);
    // The error is thrown from inside the notice and has to travel through the table's operation
    // up to messageOf().
    recorder.onUpdateRequest = [] { throw Error(QStringLiteral("'ab' is not a valid date and time")); };
    QCOMPARE(messageOf([&] { perform(t, op); }), QStringLiteral("'ab' is not a valid date and time"));
    QCOMPARE(t.state(), TableState::Edit);
    // The record is still A at position 0, so the operation stopped before any move or insert took
    // place.
    QCOMPARE(t.recNo(), 0);
    QCOMPARE(f.surname(), QStringLiteral("X"));
    QVERIFY(t.isModified());
    QCOMPARE(f.storedSurnames(), QStringLiteral("A,B"));
    // With the failing view out of the way, the same edit posts normally, which shows that the
    // earlier failure neither lost the value nor blocked the table.
    recorder.onUpdateRequest = nullptr;
    t.post();
    QCOMPARE(f.storedSurnames(), QStringLiteral("X,B"));
}

void TableTest::updateRequestHandsOverInput()
{
    StoreFixture f(surnameRows({QStringLiteral("A")}));
    Table& t = *f.table;
    t.open();
    t.edit();
    NoticeRecorder recorder(t);
    // The record is untouched until this runs inside next(). The table must check for changes
    // after the request; a check made before it would cancel the edit and lose the text.
    recorder.onUpdateRequest = [&] {
        t.field(RegistrationRecord::FirstName).assignText(QStringLiteral("Typed"));
    };
    t.next(); // the handed-over input makes the record modified: posted, not cancelled
    QCOMPARE(TestDatabase::value(f.file, QStringLiteral("SELECT \"Имя\" FROM \"база\"")),
             QVariant(QStringLiteral("Typed")));
}

void TableTest::closeNeverPosts()
{
    StoreFixture f(surnameRows({QStringLiteral("A")}));
    {
        // A second table on the same connection. The inner block makes its destructor run before
        // the fixture's table is opened.
        Table t(*f.connection);
        t.open();
        t.edit();
        t.field(RegistrationRecord::Surname).assignText(QStringLiteral("X"));
    } // destroyed in edit state
    f.table->open();
    f.table->insert();
    f.table->field(RegistrationRecord::Surname).assignText(QStringLiteral("Y"));
    // The second way out: an explicit close with a typed insert pending. Neither X nor Y may reach
    // the database.
    f.table->close();
    QCOMPARE(f.storedSurnames(), QStringLiteral("A"));
    QCOMPARE(f.table->state(), TableState::Inactive);
    QCOMPARE(f.surname(), QString());
}

// A NOT NULL column the operator left empty: the engine refuses, the typed values stay.
void TableTest::engineRefusalKeepsValues()
{
    StoreFixture f;
    // The surname column is made mandatory, and this schema must be in place before the table is
    // opened.
    TestDatabase::createWithSql(
        f.dir.path(), {schemaWithColumn(QStringLiteral("Фамилия"), QStringLiteral("VARCHAR(20) NOT NULL"))});
    Table& t = *f.table;
    t.open();
    t.insert();
    // The surname is left out on purpose, so the refusal comes from the database when the record
    // is posted.
    t.field(RegistrationRecord::FirstName).assignText(QStringLiteral("Имя"));
    const QString message = messageOf([&] { t.post(); });
    QVERIFY2(message.contains(QLatin1String("NOT NULL")), qPrintable(message));
    // The engine's text reaches the caller without the prefix that the table puts on its own
    // messages.
    QVERIFY(!message.startsWith(QLatin1String("ADOTable1")));
    // The refused record stays in insert state with its values, so filling in the missing field
    // and posting again is enough.
    QCOMPARE(t.state(), TableState::Insert);
    QCOMPARE(t.field(RegistrationRecord::FirstName).displayText(), QStringLiteral("Имя"));
    t.field(RegistrationRecord::Surname).assignText(QStringLiteral("Фамилия"));
    t.post();
    QCOMPARE(f.storedSurnames(), QStringLiteral("Фамилия"));
}

void TableTest::fieldByNameIgnoresCase()
{
    StoreFixture f;
    // Fields can be looked up while the table is still closed. The Cyrillic names check that case
    // is ignored beyond ASCII as well.
    QCOMPARE(f.table->fieldByName(QStringLiteral("фамилия")).index(), int(RegistrationRecord::Surname));
    QCOMPARE(f.table->fieldByName(QStringLiteral("НОМЕР УД ЛИЧНОСТИ")).index(),
             int(RegistrationRecord::IdentityCardNumber));
    QCOMPARE(messageOf([&] { f.table->fieldByName(QStringLiteral("Телефон")); }),
             QStringLiteral("ADOTable1: Field 'Телефон' not found"));
    // Opened first, because locate() on a closed table throws. For an unknown field it returns
    // false, whereas fieldByName() throws.
    f.table->open();
    QVERIFY(!f.table->locate(QStringLiteral("Телефон"), QStringLiteral("1")));
}

namespace {
// A minimal search to install in the table. It returns the first row whose text equals the key
// exactly, or -1 if there is none, and ignores the options. It compares in whichever field it is
// asked for.
class FindBySurname : public RowSearch
{
public:
    int find(const RowAccess& rows, int fieldIndex, const QString& key, const LocateOptions&) override
    {
        // Gives the test a way to make the search itself fail: asking for the document number
        // always throws.
        if (fieldIndex == RegistrationRecord::DocumentNumber)
            throw Error(QStringLiteral("broken search"));
        for (int row = 0; row < rows.rowCount(); ++row) {
            if (rows.text(row, fieldIndex) == key)
                return row;
        }
        return -1;
    }
};
} // namespace

void TableTest::locateUsesInstalledSearch()
{
    StoreFixture f(surnameRows({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    Table& t = *f.table;
    t.setRowSearch(std::make_shared<FindBySurname>());
    t.open();
    t.edit();
    t.field(RegistrationRecord::Surname).assignText(QStringLiteral("X"));
    // The field name is in lower case, so locate() also ignores case when it resolves the name.
    QVERIFY(t.locate(QStringLiteral("фамилия"), QStringLiteral("C")));
    QCOMPARE(f.storedSurnames(), QStringLiteral("X,B,C")); // the pending edit was posted first
    QCOMPARE(f.surname(), QStringLiteral("C"));
    QCOMPARE(t.currentRow(), 2);
    // C is the last record, but the at-end flag stays false, since it was reached by a search and
    // not by last().
    QVERIFY(!t.bof() && !t.eof());
    // No match: the result is false and C remains current.
    QVERIFY(!t.locate(QStringLiteral("Фамилия"), QStringLiteral("Z")));
    QCOMPARE(f.surname(), QStringLiteral("C"));
    // The search throws for this field. locate() reports that as "not found" instead of passing
    // the error on, and the record does not move.
    QVERIFY(!t.locate(QStringLiteral("Номер документа"), QStringLiteral("1")));
    QCOMPARE(f.surname(), QStringLiteral("C"));
}

// Provides main() with a core application only, so no display is needed. The moc output is
// included after it because the Q_OBJECT class is defined in this source file and the generated
// code needs its full definition.
QTEST_GUILESS_MAIN(TableTest)
#include "tst_Table.moc"
