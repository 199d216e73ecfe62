// registr-journal: the history as a table and as CSV, and a deleted record restored byte for byte
// with its old key and an entry of its own.
#include "dates/RegionalSettings.h"
#include "store/ChangeJournal.h"
#include "tests/store/StoreFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

namespace {

// The outcome of one run of the tool. The exit code starts at -1, a value no test here expects, so
// a run that never started or never ended cannot pass for a real result.
struct ToolRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts the program named by REGISTR_JOURNAL with the arguments as a list, without a shell, so
// quotes, spaces and Cyrillic letters need no escaping. Both streams are decoded as UTF-8.
ToolRun runTool(const QStringList& arguments)
{
    QProcess process;
    process.start(qEnvironmentVariable("REGISTR_JOURNAL"), arguments);
    ToolRun run;
    // When the program cannot start or takes longer than 30 seconds, the untouched result goes
    // back: code -1 and empty texts. The QProcess destructor then kills a process that is still
    // running.
    if (!process.waitForFinished(30000))
        return run;
    // After a crash exitCode() has no meaning, so -1 is kept in its place.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The key is bound as a parameter. SELECT * makes the comparisons before and after a restore cover
// every column of the table.
const QString SelectRecord = QStringLiteral("SELECT * FROM \"база\" WHERE \"Код\" = ?");

// A database with the journal and three records; the second (key 2) has a photo and is changed
// once, then deleted, by the store.
struct History
{
    // The order of the steps decides the entry numbers the tests rely on. The rows are inserted
    // past the store and leave no entries, so the change is entry 1 and the delete is entry 2.
    History()
    {
        file = TestDatabase::createWithSql(
            dir.path(), {QString::fromUtf8(Schema::CreateTable), QString::fromUtf8(Schema::CreateJournal)});
        // The three rows get the keys 1, 2 and 3 in this order. The comma and quotes in "Город"
        // need quoting in CSV, and csvOfHostileValues expects this very text as its first old
        // value.
        for (const QString& surname :
             {QStringLiteral("Иванов"), QStringLiteral("Петров"), QStringLiteral("Сидоров")})
            TestDatabase::insert(file,
                                 {{QStringLiteral("Фамилия"), surname},
                                  {QStringLiteral("Номер документа"), 123},
                                  {QStringLiteral("Дата рождения"), QStringLiteral("1985-03-15 00:00:00")},
                                  {QStringLiteral("Город"), QStringLiteral("Тараз, \"1\"")}});
        connection = std::make_unique<Connection>(connectionStringFor(file));
        table = std::make_unique<Table>(*connection);
        table->open();
        table->next(); // key 2
        table->edit();
        // The tests call bmp(7, 5) again to get the bytes they expect, so a change of the size
        // here must be made there too.
        table->field(RegistrationRecord::Photo).assignBytes(TestDatabase::bmp(7, 5));
        table->field(RegistrationRecord::FirstName).assignText(QStringLiteral("Пётр"));
        // Photo and first name go out in one post, which gives one entry with two fields. Two
        // posts would make the delete entry 3 and break the messages that name entry 2.
        table->post();
        // Must stand between the post and the delete: earlier it would miss the change, later the
        // row is gone.
        stored = TestDatabase::query(file, SelectRecord, {2});
        table->deleteRecord();
    }

    // Members are destroyed in reverse order, so the table goes before the connection it refers
    // to, and both go before the directory with the database is removed. Keep this order of
    // declaration.
    QTemporaryDir dir;
    QString file;
    std::unique_ptr<Connection> connection;
    std::unique_ptr<Table> table;
    QList<QVariantList> stored; // record 2 as it was before the delete
};

} // namespace

// Runs the journal tool as a separate process on databases prepared here and checks its exit code,
// its output and what it left in the tables. Most tests start from a fresh History, whose record 2
// is changed once and then deleted, so no test sees what another did. The data functions supply
// the rows; where a refusal is expected, the tables are read before and after the run and must be
// equal. The tests are independent of each other, but all need initTestCase to have found the
// tool.
class JournalToolTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void restoresTheDeletedRecord();
    void restoreRefusals_data();
    void restoreRefusals();
    void restoresEveryValueExactly_data();
    void restoresEveryValueExactly();
    void listing_data();
    void listing();
    void csvOfHostileValues();
    void commandLine_data();
    void commandLine();
};

void JournalToolTest::initTestCase()
{
    // Fixes the regional settings to Russian, so that the results do not hang on the locale of the
    // machine running the tests.
    RegionalSettings::setCurrent(RegionalSettings::fromLocale(QLocale(QStringLiteral("ru_RU"))));
    // Stops at once when the variable is unset or names no file. Qt Test then skips the test
    // functions, which would otherwise each fail with code -1 and an empty error text.
    QVERIFY(QFile::exists(qEnvironmentVariable("REGISTR_JOURNAL")));
}

// Checks the restore from three sides: the row as the database holds it, the journal with its new
// third entry, and the store, whose table was open all the while.
void JournalToolTest::restoresTheDeletedRecord()
{
    History h;
    // The row must really be gone first; if the delete had done nothing, the comparison with the
    // stored row below would prove nothing.
    QCOMPARE(TestDatabase::query(h.file, SelectRecord, {2}).size(), 0);
    const ToolRun run = runTool({h.file, QStringLiteral("--restore"), QStringLiteral("2")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // Every column as it was, the photo byte for byte, and the same kinds of value.
    QCOMPARE(TestDatabase::query(h.file, SelectRecord, {2}), h.stored);
    // Asks the database itself for the kind of the stored value, since a date kept as text and one
    // kept as another type can look alike once read.
    QCOMPARE(TestDatabase::value(h.file, QStringLiteral("SELECT %1 FROM \"база\" WHERE \"Код\" = 2")
                                             .arg(TestDatabase::typeOf(QStringLiteral("Дата рождения")))),
             QVariant(QStringLiteral("text")));
    // The restore has its entry, and the program sees the record again.
    QCOMPARE(
        TestDatabase::query(h.file, QStringLiteral("SELECT \"Код\", \"Действие\", \"Фото\" FROM \"журнал\" "
                                                   "ORDER BY \"Номер\"")),
        (QList<QVariantList>{{2LL, QStringLiteral("изменение"), QVariant()},
                             {2LL, QStringLiteral("удаление"), TestDatabase::bmp(7, 5)},
                             {2LL, QStringLiteral("восстановление"), QVariant()}}));
    // This table was opened before the tool wrote to the database, so its rows are read anew
    // before the record is looked for.
    h.table->refresh();
    QVERIFY(h.table->locate(QStringLiteral("Фамилия"), QStringLiteral("Петров")));
    QCOMPARE(h.table->field(RegistrationRecord::Photo).asBytes(), TestDatabase::bmp(7, 5));
    QCOMPARE(h.table->field(RegistrationRecord::FirstName).displayText(), QStringLiteral("Пётр"));
}

// The prepare column says what is done to the database before the restore: nothing when empty,
// "retake" or "photo" for the two cases handled in restoreRefusals, and a text with a colon for
// damageDeleteEntry.
void JournalToolTest::restoreRefusals_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("prepare");
    QTest::addColumn<QString>("message");
    QTest::newRow("key taken")
        << "2"
        << "retake"
        << "A record with \"Код\" 2 is in the table \"база\" already; nothing was changed.";
    // Record 1 is still in the table, so its key is taken as well. The message expected is the one
    // about the journal, which fixes which of the two reasons is reported.
    QTest::newRow("never deleted")
        << "1"
        << ""
        << "The journal holds no deleted record with \"Код\" 1; nothing was changed.";
    QTest::newRow("photo not as kept")
        << "2"
        << "photo"
        << "The photo kept with the delete entry 2 does not match its length and "
           "SHA-256; nothing was changed.";
    // Another program's hand on the delete entry's "Изменения".
    const QString notWhole = QStringLiteral("The delete entry 2 does not hold the whole record (%1); nothing was changed.");
    // An empty list and a text that is not JSON both yield no fields, so both rows expect the same
    // complaint about the first field missed, the key.
    QTest::newRow("changes emptied") << "2" << "changes:[]" << notWhole.arg("it has no value of \"Код\"");
    QTest::newRow("changes not JSON") << "2" << "changes:{не JSON" << notWhole.arg("it has no value of \"Код\"");
    // With the entry cut to two fields, the first one found missing is "Имя".
    QTest::newRow("only its first two fields")
        << "2" << "first:2" << notWhole.arg("it has no value of \"Имя\"");
    QTest::newRow("a value that is no value")
        << "2" << "value:Фамилия:{\"real\": \"много\"}" << notWhole.arg("its value of \"Фамилия\" cannot be read");
    // The text after the last colon is empty, so the old value is removed while the field stays
    // listed. The message therefore speaks of a value that cannot be read, not of a missing field.
    QTest::newRow("a value missing") << "2" << "value:Фамилия:" << notWhole.arg("its value of \"Фамилия\" cannot be read");
    // 7 is a well-formed key, but the entry itself belongs to record 2; the disagreement alone
    // must stop the restore.
    QTest::newRow("another key") << "2" << "value:Код:7" << notWhole.arg("its \"Код\" is not 2");
    QTest::newRow("a field twice") << "2" << "twice:Имя" << notWhole.arg("it lists \"Имя\" twice");
}

namespace {

// The delete entry's "Изменения" as prepare says: "changes:TEXT" as it stands, "first:N" only its
// first N fields, "value:FIELD:JSON" one field's value replaced (removed when JSON is empty),
// "twice:FIELD" one field listed again.
void damageDeleteEntry(const QString& file, const QString& prepare)
{
    // History deletes one record, so this condition picks out exactly one entry for both the
    // reading and the update.
    const QString select = QStringLiteral("SELECT \"Изменения\" FROM \"журнал\" WHERE \"Действие\" = 'удаление'");
    const QString update = QStringLiteral("UPDATE \"журнал\" SET \"Изменения\" = ? WHERE \"Действие\" = 'удаление'");
    const QString how = prepare.section(QLatin1Char(':'), 0, 0);
    // The text is stored as given and never parsed, which lets a row put broken JSON into the
    // journal. Everything after the first colon belongs to it, further colons included.
    if (how == QLatin1String("changes")) {
        TestDatabase::execute(file, update, {prepare.section(QLatin1Char(':'), 1)});
        return;
    }
    QJsonArray fields = QJsonDocument::fromJson(TestDatabase::value(file, select).toString().toUtf8()).array();
    // The second part is a field's name for "value" and "twice", but a count for "first".
    const QString field = prepare.section(QLatin1Char(':'), 1, 1);
    if (how == QLatin1String("first")) {
        // For "first:2" fields are dropped from the end until two are left. The loop below then
        // looks for a field named "2", finds none, and the shortened list is written back.
        while (fields.size() > field.toInt())
            fields.removeLast();
    }
    for (qsizetype i = 0; i < fields.size(); ++i) {
        QJsonObject item = fields[i].toObject();
        if (item.value(QStringLiteral("поле")).toString() != field)
            continue;
        // The break is needed: the copy is appended to the list being walked and has the same
        // name, so without it the loop would reach the copy, append another and never end.
        if (how == QLatin1String("twice")) {
            fields.append(item);
            break;
        }
        // Takes everything from the third part on, since JSON has colons of its own: {"real":
        // "много"} must arrive whole.
        const QString json = prepare.section(QLatin1Char(':'), 2);
        // An empty text removes the old value. Otherwise the text is wrapped in brackets before
        // parsing, because a JSON document is expected to be an array or an object: 7 becomes [7],
        // and its first element is taken.
        if (json.isEmpty())
            item.remove(QStringLiteral("было"));
        else
            item.insert(QStringLiteral("было"),
                        QJsonDocument::fromJson("[" + json.toUtf8() + "]").array().first());
        // toObject() gave a copy, so the changed item has to be put back into the array.
        fields[i] = item;
    }
    TestDatabase::execute(file, update, {QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact))});
}

} // namespace

void JournalToolTest::restoreRefusals()
{
    QFETCH(QString, key);
    QFETCH(QString, prepare);
    QFETCH(QString, message);
    History h;
    // The new row with key 2 is inserted past the store, so the journal gets no entry for it and
    // still offers the deleted record.
    if (prepare == QLatin1String("retake"))
        TestDatabase::execute(
            h.file, QStringLiteral("INSERT INTO \"база\" (\"Код\", \"Фамилия\") VALUES (2, 'Другой')"));
    // Without a WHERE the photo is replaced in both entries; the one that matters is the delete
    // entry, whose recorded length and SHA-256 no longer fit the five bytes.
    if (prepare == QLatin1String("photo"))
        TestDatabase::execute(h.file, QStringLiteral("UPDATE \"журнал\" SET \"Фото\" = ?"),
                              {QByteArray("other")});
    if (prepare.contains(QLatin1Char(':')))
        damageDeleteEntry(h.file, prepare);
    // Both tables are read after the damage and before the run, so any difference found later is
    // the tool's doing.
    const auto before =
        TestDatabase::query(h.file, QStringLiteral("SELECT * FROM \"база\" ORDER BY \"Код\""));
    const auto entries =
        TestDatabase::query(h.file, QStringLiteral("SELECT * FROM \"журнал\" ORDER BY \"Номер\""));
    const ToolRun run = runTool({h.file, QStringLiteral("--restore"), key});
    // 1 stands for a refused restore; a wrong command line gives 2, as the rows of
    // commandLine_data show.
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, QStringLiteral("registr-journal: ") + message + QLatin1Char('\n'));
    QCOMPARE(TestDatabase::query(h.file, QStringLiteral("SELECT * FROM \"база\" ORDER BY \"Код\"")), before);
    QCOMPARE(TestDatabase::query(h.file, QStringLiteral("SELECT * FROM \"журнал\" ORDER BY \"Номер\"")),
             entries);
}

// Each value is a piece of SQL put into an UPDATE as it stands, so a row can store bytes and kinds
// of value that a bound string could not express.
void JournalToolTest::restoresEveryValueExactly_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value"); // as SQL
    // These bytes are not valid UTF-8. A tool that decoded and encoded them again would not give
    // back the same bytes.
    QTest::newRow("Windows-1251 bytes in a text field") << "Фамилия" << "CAST(X'C8E2E0EDEEE2' AS TEXT)";
    // 9e999 is beyond the range of a double, so SQLite reads the literal as infinity, which plain
    // JSON numbers cannot express.
    QTest::newRow("a real +Inf in a date field") << "Дата рождения" << "9e999";
    QTest::newRow("a real -Inf in a date field") << "Дата выдачи" << "-9e999";
    QTest::newRow("a real in a text field") << "Город" << "0.1";
    QTest::newRow("a blob in a text field") << "Город" << "X'00FF10'";
    QTest::newRow("a photo held as text") << "Фото" << "'фото как текст'";
    QTest::newRow("a photo held as text, not UTF-8") << "Фото" << "CAST(X'424DFF00' AS TEXT)";
    // This is 2^62 + 1. A double has 53 bits of precision, so a value passed through one would
    // come back ending in 904 and not 905.
    QTest::newRow("a large integer") << "Номер документа" << "4611686018427387905";
    QTest::newRow("a further column") << "Примечание" << "'важная заметка'";
    QTest::newRow("a further column's blob") << "Примечание" << "X'DEADBEEF'";
    QTest::newRow("an empty text") << "Отчество" << "''";
}

// What another program stored comes back after a delete and a restore of its very kind and bytes,
// the table's further columns included.
void JournalToolTest::restoresEveryValueExactly()
{
    QFETCH(QString, column);
    QFETCH(QString, value);
    // The test relies on SQLite's typeof and hex and on columns that accept values of other kinds,
    // so it does not run on the server.
    if (TestDatabase::onServer())
        QSKIP("the stored kinds of a file");
    QTemporaryDir dir;
    const QString file = TestDatabase::createWithSql(
        dir.path(), {QString::fromUtf8(Schema::CreateTable),
                     QStringLiteral("ALTER TABLE \"база\" ADD COLUMN \"Примечание\" TEXT"),
                     QString::fromUtf8(Schema::CreateJournal)});
    TestDatabase::execute(file, QStringLiteral("INSERT INTO \"база\" (\"Код\", \"Фамилия\", \"Имя\", \"Примечание\") "
                                               "VALUES (5, 'Петров', 'Пётр', 'заметка')"));
    // The table has one row, so neither this update nor the snapshot needs a WHERE. Column and
    // value cannot be bound here, as one is a name and the other an expression.
    TestDatabase::execute(file, QStringLiteral("UPDATE \"база\" SET \"%1\" = %2").arg(column, value));
    // typeof shows the kind and hex the bytes, so text that is not UTF-8 is compared without being
    // decoded on the way.
    const QString snapshot = QStringLiteral(
        "SELECT \"Код\", typeof(\"Фамилия\"), hex(\"Фамилия\"), typeof(\"Дата рождения\"), \"Дата рождения\", "
        "typeof(\"Дата выдачи\"), \"Дата выдачи\", typeof(\"Город\"), hex(\"Город\"), typeof(\"Фото\"), hex(\"Фото\"), "
        "typeof(\"Номер документа\"), hex(\"Номер документа\"), typeof(\"Примечание\"), hex(\"Примечание\"), "
        "typeof(\"Отчество\"), hex(\"Отчество\") FROM \"база\"");
    const QList<QVariantList> before = TestDatabase::query(file, snapshot);
    {
        // The block ends the connection before the tool opens the same file. After opening, the
        // only record is the current one, so the delete takes key 5.
        Connection connection(connectionStringFor(file));
        Table table(connection);
        table.open();
        table.deleteRecord();
    }
    QCOMPARE(TestDatabase::value(file, QStringLiteral("SELECT count(*) FROM \"база\"")).toInt(), 0);
    const ToolRun run = runTool({file, QStringLiteral("--restore"), QStringLiteral("5")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(TestDatabase::query(file, snapshot), before);
}

void JournalToolTest::listing_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("lines"); // after the user, machine and times are taken out
    // The expected text is built with the journal's own functions, so this test checks that the
    // tool prints the same words, not what the words are.
    const QString photo = ChangeJournal::valueText(
        ChangeJournal::valueToJson(CellValue::fromBlob(TestDatabase::bmp(7, 5)), true));
    // An entry gives one line per changed field, so entry 1 appears twice. A field that was empty
    // has nothing under "Было", and a deleted one nothing under "Стало".
    QTest::newRow("csv")
        << QStringList{QStringLiteral("--csv")}
        << QStringList{
               QStringLiteral(
                   "Номер,Время UTC,Местное время,Пользователь,Компьютер,Код,Действие,Поле,Было,Стало"),
               QStringLiteral("1,T,T,U,M,2,изменение,Имя,,Пётр"),
               QStringLiteral("1,T,T,U,M,2,изменение,Фото,,\"") + photo + QLatin1Char('"'),
               QStringLiteral("2,T,T,U,M,2,удаление,Код,2,")};
    // Record 3 was inserted past the store and never touched again, so it has no entries and the
    // header stands alone.
    QTest::newRow("csv, another record")
        << QStringList{QStringLiteral("--csv"), QStringLiteral("--record"), QStringLiteral("3")}
        << QStringList{QStringLiteral("Номер,Время UTC,Местное время,Пользователь,"
                                      "Компьютер,Код,Действие,Поле,Было,Стало")};
    // Two days ahead, the date still lies in the future if midnight passes between this line and
    // the run.
    QTest::newRow("csv, since tomorrow")
        << QStringList{QStringLiteral("--csv"), QStringLiteral("--since"),
                       QDate::currentDate().addDays(2).toString(Qt::ISODate)}
        << QStringList{QStringLiteral("Номер,Время UTC,Местное время,Пользователь,"
                                      "Компьютер,Код,Действие,Поле,Было,Стало")};
}

void JournalToolTest::listing()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, lines);
    History h;
    const ToolRun run = runTool(QStringList{h.file} + options);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QStringList got = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The delete entry lists every field; the first of them is enough here.
    got.erase(std::remove_if(got.begin(), got.end(),
                             [](const QString& l) {
                                 return l.contains(QStringLiteral(",удаление,")) &&
                                        !l.contains(QStringLiteral(",Код,"));
                             }),
              got.end());
    for (QString& line : got) {
        // This splits inside quoted cells too, but the cells replaced below stand near the start,
        // and join puts the same commas back into the rest.
        QStringList cells = line.split(QLatin1Char(','));
        // The header is left as it is. A line with too few cells is skipped so that the indexes
        // below stay in range; it then fails the comparison with the expected lines.
        if (cells.value(0) == QStringLiteral("Номер") || cells.size() < 7)
            continue;
        // The time is checked for its form before T replaces it, as its value differs from run to
        // run.
        QVERIFY2(QDateTime::fromString(cells[1], QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).isValid(),
                 qPrintable(line));
        // The entries were written by this process through the store, so they must bear the name
        // that userName() gives here.
        QCOMPARE(cells[3], ChangeJournal::userName());
        cells[1] = cells[2] = QStringLiteral("T");
        cells[3] = QStringLiteral("U");
        cells[4] = QStringLiteral("M");
        line = cells.join(QLatin1Char(','));
    }
    QCOMPARE(got, lines);

    // The readable table: a header, a rule, and the same lines.
    const ToolRun table = runTool({h.file});
    QCOMPARE(table.exitCode, 0);
    const QStringList tableLines = table.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(tableLines.value(0).startsWith(QStringLiteral("Номер  Местное время")), qPrintable(table.out));
    QVERIFY2(tableLines.value(2).contains(QStringLiteral("изменение  Имя")), qPrintable(table.out));
    QVERIFY2(tableLines.value(2).contains(QStringLiteral("Пётр")), qPrintable(table.out));
}

// Values that break a CSV file or that a spreadsheet would run, each read back whole by SQLite's
// own CSV reader: one record per line of the journal, formula starts neutralised with an apostrophe.
void JournalToolTest::csvOfHostileValues()
{
    // "Город" holds 10 characters.
    const QStringList hostile{QStringLiteral("Тараз\rСев"), QStringLiteral("=1+2"),    QStringLiteral("+7 701"),
                              QStringLiteral("-2+3"),       QStringLiteral("@SUM(A1)"), QStringLiteral("\tотступ"),
                              QStringLiteral("Т, \"ц\""),   QStringLiteral("две\nстр"), QStringLiteral("\rвозврат")};
    History h;
    // The first record is key 1, which History leaves alone, so the listing for record 1 holds
    // just the edits made here.
    h.table->first();
    for (const QString& city : hostile) {
        // Each pass changes one field and posts it, which gives one entry with one line. The
        // number of CSV rows must therefore equal the number of values.
        h.table->edit();
        h.table->field(RegistrationRecord::City).assignText(city);
        h.table->post();
    }
    const ToolRun run = runTool({h.file, QStringLiteral("--csv"), QStringLiteral("--record"), QStringLiteral("1")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("journal.csv"));
    QFile out(csv);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(run.out.toUtf8());
    out.close();
    QProcess reader;
    // Needs the sqlite3 shell on the path. The import takes the column names from the CSV header.
    // These entries are numbered 3 to 11, and compared as text 10 and 11 would come before 3,
    // hence the cast.
    reader.start(QStringLiteral("sqlite3"),
                 {QStringLiteral("-json"), QStringLiteral(":memory:"), QStringLiteral(".import --csv %1 t").arg(csv),
                  QStringLiteral("SELECT \"Поле\", \"Было\", \"Стало\" FROM t ORDER BY CAST(\"Номер\" AS INTEGER)")});
    QVERIFY(reader.waitForFinished(30000));
    QVERIFY2(reader.exitCode() == 0, reader.readAllStandardError().constData());
    const QJsonArray rows = QJsonDocument::fromJson(reader.readAllStandardOutput()).array();
    QCOMPARE(rows.size(), hostile.size());
    QString previous = QStringLiteral("Тараз, \"1\"");
    for (qsizetype i = 0; i < hostile.size(); ++i) {
        // The form expected in the CSV: an apostrophe goes before a value that begins with one of
        // these characters. "=1+2" becomes "'=1+2", while "Тараз\rСев" stays, as its carriage
        // return is not first. front() needs a text that is not empty.
        auto shown = [](const QString& value) {
            return QStringLiteral("=+-@\t\r").contains(value.front()) ? QLatin1Char('\'') + value : value;
        };
        const QJsonObject row = rows[i].toObject();
        QCOMPARE(row.value(QStringLiteral("Поле")).toString(), QStringLiteral("Город"));
        QCOMPARE(row.value(QStringLiteral("Было")).toString(), shown(previous));
        QCOMPARE(row.value(QStringLiteral("Стало")).toString(), shown(hostile[i]));
        // Keeps the value as stored, without the apostrophe, since that belongs to the CSV alone;
        // shown() adds it again when this value turns up as the next "Было".
        previous = hostile[i];
    }
}

// How the command line is read: one database, each option's last value counting, and every value
// well formed; a wrong command line changes nothing and says how the command is used.
void JournalToolTest::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments"); // DB: the database
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("firstLine"); // of the output; of the errors when the code is not 0

    const QString csvHeader =
        QStringLiteral("Номер,Время UTC,Местное время,Пользователь,Компьютер,Код,Действие,Поле,Было,Стало");
    const QString usage = QStringLiteral("usage: registr-journal FILE|--database ADDRESS [--record N] "
                                         "[--since YYYY-MM-DD] [--csv]");
    QTest::newRow("the database as an option") << QStringList{"--database", "DB", "--csv"} << 0 << csvHeader;
    // Record 2 has entries and record 3 has none, so the output tells which of the two values was
    // used; commandLine counts its lines for this row.
    QTest::newRow("the last record counts")
        << QStringList{"DB", "--csv", "--record", "2", "--record", "3"} << 0 << csvHeader;
    QTest::newRow("options before the database") << QStringList{"--record", "2", "DB"} << 0 << "Номер  ";
    QTest::newRow("no database") << QStringList{"--csv"} << 2 << usage;
    QTest::newRow("the database twice") << QStringList{"DB", "--database", "DB"} << 2 << usage;
    QTest::newRow("a record that is no number") << QStringList{"DB", "--record", "два"} << 2 << usage;
    // The later value would count, yet the earlier one is still checked and makes the whole
    // command line wrong.
    QTest::newRow("a bad record before a good one") << QStringList{"DB", "--record", "x", "--record", "2"} << 2
                                                    << usage;
    // The text has the right form, but February has no 30th day.
    QTest::newRow("a day that is none") << QStringList{"DB", "--since", "2026-02-30"} << 2 << usage;
    QTest::newRow("a restore with a listing's option") << QStringList{"DB", "--restore", "2", "--csv"} << 2 << usage;
    QTest::newRow("a restore without its key") << QStringList{"DB", "--restore"} << 2 << usage;
    QTest::newRow("an unknown option") << QStringList{"DB", "--all"} << 2 << usage;
    QTest::newRow("a value after =") << QStringList{"DB", "--record=2"} << 2 << usage;
    // The word is taken as a database's name, so the failure comes from opening it: code 1 and an
    // error, not the usage with code 2. Beside a database, as in the next row, it is one too many.
    QTest::newRow("a word with one dash is a database") << QStringList{"-x"} << 1 << "registr-journal: ";
    QTest::newRow("a word with one dash beside the database") << QStringList{"DB", "-x"} << 2 << usage;
    // The wrong value comes first and wins over the request for help. Without it, in the next row,
    // the usage goes to the normal output with code 0.
    QTest::newRow("a wrong record before help") << QStringList{"DB", "--record", "x", "--help"} << 2 << usage;
    QTest::newRow("help") << QStringList{"DB", "--help"} << 0 << usage;
}

void JournalToolTest::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, firstLine);
    History h;
    const QList<QVariantList> entries = TestDatabase::query(h.file, QStringLiteral("SELECT * FROM \"журнал\""));
    // An argument is replaced when the whole of it is DB, because the path is not known until
    // History has made the file.
    for (QString& a : arguments) {
        if (a == QLatin1String("DB"))
            a = h.file;
    }
    const ToolRun run = runTool(arguments);
    QCOMPARE(run.exitCode, exitCode);
    const QString shown = exitCode != 0 ? run.err : run.out;
    QVERIFY2(shown.section(QLatin1Char('\n'), 0, 0).startsWith(firstLine), qPrintable(shown));
    if (QTest::currentDataTag() == QByteArray("the last record counts"))
        QCOMPARE(run.out.count(QLatin1Char('\n')), 1); // record 3 has no entries
    // Holds for the good and the wrong command lines alike: the journal keeps its entries and
    // record 2 stays deleted.
    QCOMPARE(TestDatabase::query(h.file, QStringLiteral("SELECT * FROM \"журнал\"")), entries);
    QCOMPARE(TestDatabase::query(h.file, SelectRecord, {2}).size(), 0);
}

// The test runs without a GUI application, so it needs no display. The moc file is included
// because the class with Q_OBJECT is declared in this source file.
QTEST_GUILESS_MAIN(JournalToolTest)
#include "tst_JournalTool.moc"
