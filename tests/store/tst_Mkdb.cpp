// registr-mkdb: the files it makes open in the store as they should, and it never overwrites.
#include "store/ChangeJournal.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/TestFiles.h"

#include <QFile>
#include <QtTest>

// Runs the registr-mkdb tool with many command lines and checks the databases it makes by reading
// them with plain SQL and by opening them through the store. Each test works in a temporary
// directory of its own, so the tests share no state and may run in any order. The tests divide by
// TestDatabase::onServer(): some skip themselves on the server, others run only there, and the
// rest do not ask. Where a refusal is expected, the target is looked at afterwards to see that it
// is unchanged or was never made.
class MkdbTest : public QObject
{
    Q_OBJECT

private slots:
    void emptyTable();
    void demoRecords();
    void generatedRecordsWithPhotos();
    void generatedNames_data();
    void generatedNames();
    void refusals_data();
    void refusals();
    void commandLine_data();
    void commandLine();
    void journal_data();
    void journal();
    void addJournal();
    void addJournalRefusals_data();
    void addJournalRefusals();
    void serverTable();
    void serverCopyTakesTheJournal();
    void serverCopyRefuses_data();
    void serverCopyRefuses();
};

namespace {

// Returns the statement SQLite keeps for the journal table, or an empty text when there is none.
// Comparing it with Schema::CreateJournal checks the whole shape of the table at once.
QString journalSql(const QString& file)
{
    return TestDatabase::value(file, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'журнал'"))
        .toString();
}

} // namespace

// Each way of making a file appears with and without the journal, and --no-journal stands both
// before and after other options.
void MkdbTest::journal_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("journal");
    QTest::newRow("empty") << QStringList() << true;
    QTest::newRow("demo") << QStringList{QStringLiteral("--demo")} << true;
    QTest::newRow("records") << QStringList{QStringLiteral("--records"), QStringLiteral("5")} << true;
    QTest::newRow("empty, no journal") << QStringList{QStringLiteral("--no-journal")} << false;
    QTest::newRow("demo, no journal")
        << QStringList{QStringLiteral("--demo"), QStringLiteral("--no-journal")} << false;
    QTest::newRow("records, no journal")
        << QStringList{QStringLiteral("--no-journal"), QStringLiteral("--records"), QStringLiteral("5")}
        << false;
}

// New files get the journal unless told otherwise; the store finds it and writes to it.
void MkdbTest::journal()
{
    if (TestDatabase::onServer())
        QSKIP("database files");
    QFETCH(QStringList, arguments);
    QFETCH(bool, journal);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Access.mdb"));
    // The file name is appended to the row's options and so comes last; after "--records 5" it
    // cannot be mistaken for the count.
    QCOMPARE(TestDatabase::runMkdb(arguments << file), 0);
    QCOMPARE(journalSql(file), journal ? QString::fromUtf8(Schema::CreateJournal) : QString());
    Connection connection(connectionStringFor(file));
    Table table(connection);
    table.open();
    // The store must agree with the file: with no journal table it opens all the same and simply
    // has no journal.
    QCOMPARE(table.journal() != nullptr, journal);
    QCOMPARE(table.hasJournalTable(), journal);
    // The insert must work in both cases. The rows made by the tool leave no entries, so the
    // journal, where there is one, holds just this insert.
    table.insert();
    table.field(RegistrationRecord::Surname).assignText(QStringLiteral("Новиков"));
    table.post();
    if (journal)
        QCOMPARE(TestDatabase::value(file, QStringLiteral("SELECT \"Действие\" FROM \"журнал\"")).toString(),
                 QStringLiteral("вставка"));
}

// --add-journal gives an existing file the journal and leaves its records as they were.
void MkdbTest::addJournal()
{
    if (TestDatabase::onServer())
        QSKIP("database files");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Access.mdb"));
    // The file is made without a journal on purpose, as --add-journal refuses a file that has one.
    QCOMPARE(TestDatabase::runMkdb({QStringLiteral("--no-journal"), QStringLiteral("--demo"), file}), 0);
    const auto records = TestDatabase::query(file, QStringLiteral("SELECT * FROM \"база\" ORDER BY \"Код\""));
    QCOMPARE(TestDatabase::runMkdb({QStringLiteral("--add-journal"), file}), 0);
    QCOMPARE(journalSql(file), QString::fromUtf8(Schema::CreateJournal));
    QCOMPARE(TestDatabase::query(file, QStringLiteral("SELECT * FROM \"база\" ORDER BY \"Код\"")), records);
    // SQLite's own check goes through the whole file and answers "ok" when it finds nothing wrong
    // with its structure.
    QCOMPARE(TestDatabase::value(file, QStringLiteral("PRAGMA integrity_check")).toString(),
             QStringLiteral("ok"));
}

// The list in the first column is also a recipe: statements to run in a new database, the single
// word "text" for a file that is no database, or nothing at all for a missing file.
void MkdbTest::addJournalRefusals_data()
{
    QTest::addColumn<QStringList>("sql");
    QTest::addColumn<QString>("says"); // after "registr-mkdb: FILE: "; "" for any message
    QTest::newRow("journal there already")
        << QStringList{QString::fromUtf8(Schema::CreateTable), QString::fromUtf8(Schema::CreateJournal)}
        << "the file has a table \"журнал\" already; nothing was changed";
    // SQLite ignores case in names for ASCII letters only, so "Журнал" and "журнал" are two names
    // to it. The tool is expected to treat the first as a journal already there.
    QTest::newRow("a journal of another shape")
        << QStringList{QString::fromUtf8(Schema::CreateTable), QStringLiteral("CREATE TABLE \"Журнал\" (x)")}
        << "the file has a table \"журнал\" already; nothing was changed";
    // A view shares its namespace with tables, so the journal could not be created beside it. It
    // gets a message of its own, since here the user can do something about it.
    QTest::newRow("a view named журнал")
        << QStringList{QString::fromUtf8(Schema::CreateTable), QStringLiteral("CREATE VIEW \"журнал\" AS SELECT 1 AS x")}
        << "the file has a view named \"журнал\", so the change journal cannot be added; remove or rename it "
           "first. Nothing was changed";
    QTest::newRow("a text file") << QStringList{QStringLiteral("text")}
                                 << "the file is not a database registr can read; nothing was changed";
    QTest::newRow("no table база") << QStringList{QStringLiteral("CREATE TABLE other (x)")}
                                   << "the file has no table \"база\"; nothing was changed";
    QTest::newRow("no file") << QStringList() << "";
}

void MkdbTest::addJournalRefusals()
{
    if (TestDatabase::onServer())
        QSKIP("database files");
    QFETCH(QStringList, sql);
    QFETCH(QString, says);
    QTemporaryDir dir;
    // Not const, because createWithSql returns the path of the file it made, which then replaces
    // this one.
    QString file = dir.filePath(QStringLiteral("Access.mdb"));
    if (sql == QStringList{QStringLiteral("text")}) {
        QFile text(file);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("Фамилия;Имя\nИванов;Иван\n");
    } else if (!sql.isEmpty()) {
        file = TestDatabase::createWithSql(dir.path(), sql);
    }
    // Taken just before the run. The comparison afterwards is of bytes, so even a rewrite that
    // left the same tables and rows would be noticed.
    const QByteArray before = fileBytes(file);
    QString errors;
    QCOMPARE(TestDatabase::runMkdb({QStringLiteral("--add-journal"), file}, &errors), 1);
    QVERIFY(!errors.isEmpty());
    if (!says.isEmpty())
        QCOMPARE(errors, QStringLiteral("registr-mkdb: %1: %2\n").arg(file, says));
    QCOMPARE(fileBytes(file), before);
    // For the row without a file this means that none has appeared: SQLite creates a missing
    // database by default when it opens one to write.
    QCOMPARE(QFile::exists(file), !sql.isEmpty());
}

void MkdbTest::emptyTable()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Access.mdb"));
    QCOMPARE(TestDatabase::runMkdb({file}), 0);
    // The table must be made by the very statement in the schema, not by a similar one.
    QCOMPARE(TestDatabase::value(file, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'база'"))
                 .toString(),
             QString::fromUtf8(Schema::CreateTable));
    Connection connection(connectionStringFor(file));
    Table table(connection);
    table.open();
    QVERIFY(table.isEmpty());
    // An empty table must still be open to changes, or no first record could ever be entered.
    QVERIFY(table.canModify());
}

void MkdbTest::demoRecords()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Access.mdb"));
    QCOMPARE(TestDatabase::runMkdb({QStringLiteral("--demo"), file}), 0);
    Connection connection(connectionStringFor(file));
    Table table(connection);
    table.open();
    QVERIFY(table.recordCount() >= 24);
    int photos = 0;
    // The counter and the table's position move together: next() runs once per pass, so field()
    // reads record i.
    for (int i = 0; i < table.recordCount(); ++i, table.next()) {
        // These fields must be filled in every demo record. The others, the photo among them, may
        // be empty.
        for (int field : {int(RegistrationRecord::Surname), int(RegistrationRecord::FirstName),
                          int(RegistrationRecord::Patronymic), int(RegistrationRecord::BirthDate),
                          int(RegistrationRecord::DocumentNumber), int(RegistrationRecord::RegistrationDate),
                          int(RegistrationRecord::City)})
            QVERIFY2(!table.field(field).isNull(), qPrintable(table.field(field).fieldName()));
        // asDateTime() is dereferenced here, so this line relies on the loop above having found
        // that the birth date is not null.
        const QDate birth = table.field(RegistrationRecord::BirthDate).asDateTime()->date();
        QVERIFY(birth.year() >= 1950 && birth.year() <= 2008);
        const QByteArray photo = table.field(RegistrationRecord::Photo).asBytes();
        if (!photo.isEmpty()) {
            ++photos;
            // A BMP file begins with the letters BM. The byte at offset 28 is the low byte of its
            // bits per pixel, and 24 means three bytes of colour for each pixel.
            QVERIFY(photo.startsWith("BM"));
            QCOMPARE(int(photo[28]), 24); // bits per pixel
        }
    }
    // Together the two checks ask for a mixture: some demo records have a photo and at least one
    // has none.
    QVERIFY(photos >= 3);
    QVERIFY(photos < table.recordCount());
    // Every text fits its field: nothing is cut when the store reads it.
    for (const FieldDef& def : RegistrationRecord::fields()) {
        if (def.kind != FieldKind::WideString)
            continue;
        // The longest text is measured in the database and not through the store, which might
        // already have cut it. A column without any text gives null, which counts as 0 and passes.
        const QVariant longest = TestDatabase::value(
            file, QStringLiteral("SELECT max(length(\"%1\")) FROM \"база\"").arg(def.name));
        QVERIFY2(longest.toInt() <= def.size, qPrintable(def.name));
    }
}

void MkdbTest::generatedRecordsWithPhotos()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("many.mdb"));
    // The size asked for is a target and not exact: the query accepts each photo within 5 percent
    // of 20000 bytes, and all 200 records must have one.
    QCOMPARE(TestDatabase::runMkdb({QStringLiteral("--records"), QStringLiteral("200"),
                                    QStringLiteral("--photo-bytes"), QStringLiteral("20000"), file}),
             0);
    QCOMPARE(TestDatabase::value(file, QStringLiteral("SELECT count(*) FROM \"база\" WHERE length(\"Фото\") "
                                                      "BETWEEN 19000 AND 21000")),
             QVariant(200LL));
    // The comparison is made in SQL, which gives 1 for true. It guards against a generator that
    // repeats a few names over all the records.
    QCOMPARE(TestDatabase::value(
                 file, QStringLiteral("SELECT count(DISTINCT \"Фамилия\" || \"Имя\") > 20 FROM \"база\"")),
             QVariant(1LL));
}

void MkdbTest::generatedNames_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("minSurnames");
    QTest::addColumn<int>("maxSurnames");
    QTest::addColumn<bool>("someWithYo");
    // Realistic: many distinct surnames, a few common ones taking a good share of the rows.
    QTest::newRow("default") << QStringList() << 1500 << 4000 << true;
    QTest::newRow("realistic") << QStringList{QStringLiteral("--names"), QStringLiteral("realistic")} << 1500
                               << 4000 << true;
    // The short list has at most 32 surnames, none with the letter ё. Over 5000 records at least
    // 20 of them must turn up.
    QTest::newRow("few") << QStringList{QStringLiteral("--names"), QStringLiteral("few")} << 20 << 32
                         << false;
}

void MkdbTest::generatedNames()
{
    QFETCH(QStringList, names);
    QFETCH(int, minSurnames);
    QFETCH(int, maxSurnames);
    QFETCH(bool, someWithYo);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("names.mdb"));
    // The options for the names stand between the count and the file; for the default row that
    // list is empty and nothing is put in.
    QCOMPARE(TestDatabase::runMkdb(QStringList{QStringLiteral("--records"), QStringLiteral("5000")} + names +
                                   QStringList{file}),
             0);
    const int surnames =
        TestDatabase::value(file, QStringLiteral("SELECT count(DISTINCT \"Фамилия\") FROM \"база\"")).toInt();
    QVERIFY2(surnames >= minSurnames && surnames <= maxSurnames, qPrintable(QString::number(surnames)));
    // LIKE in SQLite ignores case for ASCII letters only, so this counts the small ё inside a
    // surname and not a capital one at its start.
    const int withYo = TestDatabase::value(
                           file, QStringLiteral("SELECT count(*) FROM \"база\" WHERE \"Фамилия\" LIKE '%ё%'"))
                           .toInt();
    QCOMPARE(withYo > 0, someWithYo);
    // The test for an empty list must come first, since last() may not be called on one. The
    // default must be as skewed as "realistic".
    if (names.isEmpty() || names.last() == QLatin1String("realistic")) {
        // Skewed: the commonest surname is far above the average share.
        const int commonest =
            TestDatabase::value(file, QStringLiteral("SELECT max(c) FROM (SELECT count(*) c "
                                                     "FROM \"база\" GROUP BY \"Фамилия\")"))
                .toInt();
        // Asks that the commonest surname have over five times the average share, written without
        // a division. With 2000 surnames the average is 2.5 records: 13 passes, as 26000 is above
        // 25000, and 12 does not. With at most 4000 surnames the product stays far within an int.
        QVERIFY2(commonest * surnames > 5 * 5000, qPrintable(QString::number(commonest)));
    }
    // Counts the records with a name part of more than 20 characters, whichever of the three it
    // is; one such record fails the test.
    const int tooLong =
        TestDatabase::value(file, QStringLiteral("SELECT count(*) FROM \"база\" WHERE "
                                                 "length(\"Фамилия\") > 20 OR length(\"Имя\") > 20 "
                                                 "OR length(\"Отчество\") > 20"))
            .toInt();
    QCOMPARE(tooLong, 0);
}

// The second column says whether a file stands at the target beforehand. Such a file must survive
// whatever the options; in the other rows nothing may be made.
void MkdbTest::refusals_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("existing");
    QTest::newRow("existing file") << QStringList() << true;
    QTest::newRow("existing file, demo") << QStringList{QStringLiteral("--demo")} << true;
    QTest::newRow("no file name") << QStringList{QStringLiteral("--demo")} << false;
    QTest::newRow("bad count") << QStringList{QStringLiteral("--records"), QStringLiteral("many")} << false;
    QTest::newRow("unknown names") << QStringList{QStringLiteral("--records"), QStringLiteral("5"),
                                                  QStringLiteral("--names"), QStringLiteral("many")}
                                   << false;
    // The kind of names and the size of photos mean something only for generated records, so
    // either option without --records is refused.
    QTest::newRow("names without records")
        << QStringList{QStringLiteral("--names"), QStringLiteral("few")} << false;
    QTest::newRow("photo bytes alone")
        << QStringList{QStringLiteral("--photo-bytes"), QStringLiteral("10")} << false;
    // Beyond what a photo may hold: once cut to 32 bits, once allocated until memory ran out.
    QTest::newRow("photo bytes beyond 32 bits")
        << QStringList{QStringLiteral("--records"), QStringLiteral("1"), QStringLiteral("--photo-bytes"),
                       QStringLiteral("1941325263046")}
        << false;
    // 1941325263046 in the row above leaves 45254 when cut to 32 bits, a believable size that
    // would hide the mistake. 2147483647 fits a signed 32-bit integer, so here the bound on photos
    // itself has to refuse.
    QTest::newRow("photo bytes beyond the photo bound")
        << QStringList{QStringLiteral("--records"), QStringLiteral("1"), QStringLiteral("--photo-bytes"),
                       QStringLiteral("2147483647")}
        << false;
    // The path is relative; refusals() places it inside the temporary directory, so the outcome
    // does not hang on the folder the test is started from.
    QTest::newRow("missing folder") << QStringList{QStringLiteral("no/such/folder/Access.mdb")} << false;
}

void MkdbTest::refusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, existing);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Access.mdb"));
    // The seven bytes are no database, so a tool that opened the file and wrote its tables could
    // not leave them as they are.
    if (existing) {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("keep me");
        out.close();
        arguments << file;
    } else if (QTest::currentDataTag() != QByteArray("no file name") &&
               QTest::currentDataTag() != QByteArray("missing folder")) {
        // The file is named in all rows but two: one is about the missing name, and the other
        // brings a path of its own.
        arguments << file;
    }
    if (QTest::currentDataTag() == QByteArray("missing folder"))
        arguments = QStringList{dir.filePath(arguments.first())};
    QString errors;
    const int code = TestDatabase::runMkdb(arguments, &errors);
    // Any positive code will do here, for a wrong command line as for a failure while making the
    // file. commandLine tells the codes apart.
    QVERIFY(code > 0);
    QVERIFY(!errors.isEmpty());
    // With the sanitizers on, a handle left open when the file could not be made shows here.
    QVERIFY2(!errors.contains(QStringLiteral("LeakSanitizer")), qPrintable(errors));
    // A refusal must leave the old content whole, or, where there was no file, leave none behind,
    // not even an empty one.
    if (existing) {
        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QCOMPARE(in.readAll(), QByteArray("keep me"));
    } else if (QTest::currentDataTag() != QByteArray("missing folder")) {
        QVERIFY(!QFile::exists(file));
    }
}

// How the command line is read: each option once or the last counting, as the usage says; what
// is not an option is the file.
void MkdbTest::commandLine_data()
{
    // The capital words are placeholders that commandLine replaces by paths in its temporary
    // directory. OLD always exists with two records.
    QTest::addColumn<QStringList>("arguments"); // NEW: a file to be made; OLD: a file made before
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("records"); // in NEW afterwards; -1: NEW not made

    QTest::newRow("the last count counts") << QStringList{"--records", "1", "--records", "3", "NEW"} << 0 << 3;
    // A value is given as the next word; the form with an equals sign is refused for counts and,
    // further down, for flags.
    QTest::newRow("a count after =") << QStringList{"--records=2", "NEW"} << 2 << -1;
    // The word after --records is always taken as its value, so -v is a bad count here and not the
    // request for the version, which would give code 0.
    QTest::newRow("a count that looks like an option") << QStringList{"--records", "-v", "NEW"} << 2 << -1;
    QTest::newRow("-- before the file") << QStringList{"--", "NEW"} << 2 << -1;
    QTest::newRow("options after the file") << QStringList{"NEW", "--records", "4"} << 0 << 4;
    QTest::newRow("a negative count") << QStringList{"--records", "-1", "NEW"} << 2 << -1;
    // The last count would be used, but each one is checked as it is read, so the bad one is not
    // forgiven.
    QTest::newRow("a bad count before a good one") << QStringList{"--records", "x", "--records", "2", "NEW"} << 2
                                                   << -1;
    QTest::newRow("two files") << QStringList{"NEW", "OTHER"} << 2 << -1;
    QTest::newRow("an unknown option") << QStringList{"--bogus", "NEW"} << 2 << -1;
    // A word with one dash that is no known option is taken as a file name, which makes two files
    // here, and that is refused.
    QTest::newRow("a word with one dash is a second file") << QStringList{"-x", "NEW"} << 2 << -1;
    QTest::newRow("a value for a flag") << QStringList{"--demo=yes", "NEW"} << 2 << -1;
    QTest::newRow("a count without its value") << QStringList{"NEW", "--records"} << 2 << -1;
    QTest::newRow("demo and a count") << QStringList{"--demo", "--records", "2", "NEW"} << 2 << -1;
    QTest::newRow("the server twice") << QStringList{"--database", "NEW", "--database", "NEW"} << 2 << -1;
    // --database also takes a file's path and then makes an ordinary file with the one record
    // asked for.
    QTest::newRow("--database naming a file") << QStringList{"--database", "NEW", "--records", "1"} << 0 << 1;
    QTest::newRow("--from without a server") << QStringList{"--from", "OLD", "NEW"} << 2 << -1;
    QTest::newRow("a journal added to a new file") << QStringList{"--add-journal", "--demo", "OLD"} << 2 << -1;
    // The copy has the two records that OLD was made with. The rows that follow fix the order: the
    // source right after --backup, then exactly one destination, and nothing else.
    QTest::newRow("a copy") << QStringList{"--backup", "OLD", "NEW"} << 0 << 2;
    QTest::newRow("a copy without its destination") << QStringList{"--backup", "OLD"} << 2 << -1;
    QTest::newRow("a copy's destination before it") << QStringList{"NEW", "--backup", "OLD"} << 2 << -1;
    QTest::newRow("a copy with two destinations") << QStringList{"--backup", "OLD", "NEW", "OTHER"} << 2 << -1;
    QTest::newRow("a copy with records") << QStringList{"--backup", "OLD", "NEW", "--records", "1"} << 2 << -1;
    QTest::newRow("help after a file") << QStringList{"NEW", "--help"} << 0 << -1;
    // The arguments are read from left to right and help ends the reading, so the unknown option
    // after it is never reached. In the two rows below the mistake comes first and wins.
    QTest::newRow("help before a wrong argument") << QStringList{"--help", "--bogus", "NEW"} << 0 << -1;
    QTest::newRow("a wrong count before help") << QStringList{"--records", "x", "--help", "NEW"} << 2 << -1;
    QTest::newRow("a second file before help") << QStringList{"NEW", "OTHER", "--help"} << 2 << -1;
    // The empty word is passed over and not counted as a file, so NEW remains the only one.
    QTest::newRow("an empty word names no file") << QStringList{"", "NEW", "--records", "1"} << 0 << 1;
    QTest::newRow("the version") << QStringList{"-v", "NEW"} << 0 << -1;
}

void MkdbTest::commandLine()
{
    if (TestDatabase::onServer())
        QSKIP("database files");
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(int, records);
    QTemporaryDir dir;
    const QString made = dir.filePath(QStringLiteral("new.mdb"));
    const QString old = dir.filePath(QStringLiteral("old.mdb"));
    // The source for the copying rows is made for every row, by the tool itself, before the
    // command line under test runs.
    QCOMPARE(TestDatabase::runMkdb({QStringLiteral("--records"), QStringLiteral("2"), old}), 0);
    for (QString& a : arguments) {
        if (a == QLatin1String("NEW"))
            a = made;
        else if (a == QLatin1String("OLD"))
            a = old;
        else if (a == QLatin1String("OTHER"))
            a = dir.filePath(QStringLiteral("other.mdb"));
    }
    QString errors;
    QCOMPARE(TestDatabase::runMkdb(arguments, &errors), exitCode);
    // Code 2 must come with the usage. The other rows of the table expect 0, and a successful run
    // must write nothing to the errors.
    if (exitCode == 2)
        QVERIFY2(errors.startsWith(QLatin1String("usage: registr-mkdb FILE\n")), qPrintable(errors));
    else
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
    // OTHER is named only in rows that are refused, so the file may never appear.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("other.mdb"))));
    // -1 in the row means that NEW must not exist. This catches a tool that makes the file before
    // it has read all its arguments.
    QCOMPARE(QFile::exists(made), records >= 0);
    if (records >= 0)
        QCOMPARE(TestDatabase::value(made, QStringLiteral("SELECT count(*) FROM \"база\"")), QVariant(qlonglong(records)));
}

// --database: the table made on the server, never twice; the server's failures in the tool's words.
void MkdbTest::serverTable()
{
    // The reverse of the other tests' condition: this one needs the server and skips itself when
    // the tests run on files.
    if (!TestDatabase::onServer())
        QSKIP("runs on the test server");
    QTemporaryDir dir;
    const QString address = TestDatabase::createWithSql(dir.path(), {}); // an empty schema
    QCOMPARE(TestDatabase::runMkdb({QStringLiteral("--database"), address, QStringLiteral("--demo")}), 0);
    Connection connection(connectionStringFor(address));
    Table table(connection);
    table.open();
    QCOMPARE(table.recordCount(), 40);
    // The demo records have the keys 1 to 40 and the first is current after opening, so the record
    // inserted below must get 41.
    QCOMPARE(table.field(RegistrationRecord::Key).displayText(), QStringLiteral("1"));
    QVERIFY(table.field(RegistrationRecord::Photo).asBytes().startsWith("BM"));
    table.insert();
    table.field(RegistrationRecord::Surname).assignText(QStringLiteral("Новый"));
    table.post();
    QCOMPARE(table.field(RegistrationRecord::Key).displayText(), QStringLiteral("41"));
    // The change journal is made with the table and written on the server as well.
    QVERIFY(table.journal());
    // Only the insert made through the store has an entry; the 40 demo records were written
    // without any.
    QCOMPARE(TestDatabase::query(address, QStringLiteral("SELECT \"Код\", \"Действие\" FROM \"журнал\"")),
             (QList<QVariantList>{{41LL, QStringLiteral("вставка")}}));
    // The search's indexes: seven texts by the Russian collation, a number and three dates.
    QCOMPARE(TestDatabase::query(address, QStringLiteral("SELECT count(*), count(*) FILTER (WHERE indexdef LIKE "
                                                         "'%COLLATE registr_ru_ci%') FROM pg_indexes WHERE "
                                                         "tablename = 'база' AND schemaname = current_schema()")),
             (QList<QVariantList>{{12LL, 7LL}}));
    // The current record is the one just added, so the text looked for is "но", in small letters.
    // Finding a record shows that the search goes by the start of a text and ignores the case of
    // Cyrillic letters.
    QVERIFY(table.locate(QStringLiteral("Фамилия"), table.field(RegistrationRecord::Surname).displayText().left(2).toLower()));

    QString errors;
    // A second run against the same address must fail without touching the table: the count below
    // is still 41, the 40 demo records and the one added.
    QCOMPARE(TestDatabase::runMkdb({QStringLiteral("--database"), address}, &errors), 1);
    QVERIFY2(errors.contains(QLatin1String("already has a table")), qPrintable(errors));
    QCOMPARE(TestDatabase::value(address, QStringLiteral("SELECT count(*) FROM \"база\"")), QVariant(41LL));

    // An Access.mdb moved to the server: every record, keys, empty texts and photos as they were.
    const QString file = dir.filePath(QStringLiteral("Access.mdb"));
    QCOMPARE(TestDatabase::runMkdb({QStringLiteral("--demo"), file}), 0);
    // Key 3 leaves a gap that the copy must keep. Key 40 was the highest, so the largest key left
    // is 39, and a server counter set from the rows alone would give out 40 again.
    TestDatabase::execute(file, QStringLiteral("DELETE FROM \"база\" WHERE \"Код\" IN (3, 40)"));
    // An empty text must not turn into null on the server, and the date has milliseconds that must
    // not be lost; the comparison of all columns below would show either.
    TestDatabase::execute(file, QStringLiteral("UPDATE \"база\" SET \"Имя\" = '', \"Дата выдачи\" = "
                                               "'2001-02-03 04:05:06.789' WHERE \"Код\" = 5"));
    const QString moved = TestDatabase::createWithSql(dir.path(), {}, QStringLiteral("moved"));
    QCOMPARE(TestDatabase::runMkdb({QStringLiteral("--database"), moved, QStringLiteral("--from"), file}, &errors), 0);
    const QString everything = QStringLiteral("SELECT * FROM \"база\" ORDER BY \"Код\"");
    QCOMPARE(TestDatabase::query(moved, everything), TestDatabase::query(file, everything));
    Connection movedConnection(connectionStringFor(moved));
    Table movedTable(movedConnection);
    movedTable.open();
    // 40 demo records less the two deleted ones.
    QCOMPARE(movedTable.recordCount(), 38);
    movedTable.insert();
    movedTable.field(RegistrationRecord::Surname).assignText(QStringLiteral("Новый"));
    movedTable.post();
    // The file had given 40 to a record deleted since: the server's counter goes on after it.
    QCOMPARE(movedTable.field(RegistrationRecord::Key).displayText(), QStringLiteral("41"));

    // A value the server's column cannot hold stops the copy, and nothing is left behind.
    TestDatabase::execute(file, QStringLiteral("UPDATE \"база\" SET \"Дата рождения\" = 'вчера' WHERE \"Код\" = 7"));
    // Each attempt gets a schema of its own, so a table left from the copy before cannot be the
    // cause of this refusal.
    const QString refused = TestDatabase::createWithSql(dir.path(), {}, QStringLiteral("refused"));
    QCOMPARE(TestDatabase::runMkdb({QStringLiteral("--database"), refused, QStringLiteral("--from"), file}, &errors), 1);
    QVERIFY2(errors.contains(QStringLiteral("the record with \"Код\" 7: \"Дата рождения\" holds 'вчера', not a date")),
             qPrintable(errors));
    // to_regclass gives null for a table that does not exist. The answer is a boolean read as
    // text, hence "t". So the table made for the copy is gone again.
    QCOMPARE(TestDatabase::value(refused, QStringLiteral("SELECT to_regclass('\"база\"') IS NULL")).toString(),
             QStringLiteral("t"));

    // A host given as a path means a directory with a Unix socket, and nothing listens in this
    // one. The failure therefore needs no network and comes at once.
    QCOMPARE(TestDatabase::runMkdb({QStringLiteral("--database"),
                                    QStringLiteral("postgresql:///registr?host=%1/none").arg(dir.path())},
                                   &errors),
             1);
    QVERIFY2(errors.contains(QLatin1String("Could not connect")), qPrintable(errors));
    // The address is refused for carrying a password, and the error must not repeat it, because
    // error texts end up on screens and in logs.
    QCOMPARE(TestDatabase::runMkdb(
                 {QStringLiteral("--database"),
                  QStringLiteral("postgresql://registr:secret@/registr?host=%1").arg(dir.path())},
                 &errors),
             1);
    QVERIFY2(errors.contains(QLatin1String("must not carry a password")) &&
                 !errors.contains(QLatin1String("secret")),
             qPrintable(errors));
}

// --from copies the file's journal with its numbers; the server's journal goes on after them.
void MkdbTest::serverCopyTakesTheJournal()
{
    if (!TestDatabase::onServer())
        QSKIP("runs on the test server");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Access.mdb"));
    QCOMPARE(TestDatabase::runMkdb({QStringLiteral("--demo"), file}), 0);
    {
        // The block closes the file before the tool copies it. The first record is edited and the
        // last one deleted, so the two entries belong to different records.
        Connection connection(connectionStringFor(file));
        Table table(connection);
        table.open();
        table.edit();
        table.field(RegistrationRecord::Surname).assignText(QStringLiteral("Правка"));
        table.post();
        table.last();
        table.deleteRecord(); // the entry keeps the whole row, photo included
    }
    // The columns are named so that both journals are read in the same order, whatever the order
    // in their tables. ORDER BY 1 sorts by the first of them, the entry's number.
    const QString entries = QStringLiteral("SELECT \"Номер\", \"Время UTC\", \"Местное время\", \"Пользователь\", "
                                           "\"Компьютер\", \"Код\", \"Действие\", \"Изменения\", \"Фото\" "
                                           "FROM \"журнал\" ORDER BY 1");
    const QList<QVariantList> before = TestDatabase::query(file, entries);
    // One edit and one delete. The check also shows that the demo records themselves left nothing
    // in the journal.
    QCOMPARE(before.size(), 2);
    const QString moved = TestDatabase::createWithSql(dir.path(), {}, QStringLiteral("moved"));
    QString errors;
    QCOMPARE(TestDatabase::runMkdb({QStringLiteral("--database"), moved, QStringLiteral("--from"), file}, &errors), 0);
    QCOMPARE(TestDatabase::query(moved, entries), before);
    Connection connection(connectionStringFor(moved));
    Table table(connection);
    table.open();
    // After opening, the current record is the first one, whose single edit was copied with the
    // journal. The store must find that entry on the server by the record's key.
    QCOMPARE(table.currentRecordHistory().size(), std::size_t(1));
    table.edit();
    table.field(RegistrationRecord::Surname).assignText(QStringLiteral("Снова"));
    table.post();
    // The copied numbers were not given out by the server, so its counter must have been moved on:
    // after a last entry 2 the next must be 3, or it would collide with a copied one.
    QCOMPARE(TestDatabase::value(moved, QStringLiteral("SELECT max(\"Номер\") FROM \"журнал\"")).toLongLong(),
             before.last().value(0).toLongLong() + 1);
}

// What the server cannot hold as the file has it stops the copy with the record and the field
// named, and leaves nothing behind; what it can hold goes through.
void MkdbTest::serverCopyRefuses_data()
{
    // The change is a statement run on the demo file before the copy. An empty expected text means
    // that the copy must succeed.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("expected");
    // 41 is the letter A, c3 opens a sequence of two bytes, and 28 cannot continue it, so the text
    // is not UTF-8.
    QTest::newRow("bytes that are not UTF-8")
        << "UPDATE \"база\" SET \"Фамилия\" = CAST(x'41c328' AS TEXT) WHERE \"Код\" = 7"
        << "the record with \"Код\" 7: \"Фамилия\" holds bytes that are not UTF-8 text";
    // SQLite can keep a zero character inside a text, while PostgreSQL does not accept one in its
    // text types.
    QTest::newRow("a NUL character") << "UPDATE \"база\" SET \"Имя\" = 'a' || char(0) || 'b' WHERE \"Код\" = 8"
                                     << "the record with \"Код\" 8: \"Имя\" holds a NUL character";
    QTest::newRow("21 letters") << "UPDATE \"база\" SET \"Фамилия\" = 'Ааааааааааааааааааааа' WHERE \"Код\" = 9"
                                << "the record with \"Код\" 9: \"Фамилия\" holds 21 characters; the column takes 20";
    // Each emoji is one character but two UTF-16 units. Twelve of them make 24 units, so a check
    // that counted units would wrongly refuse a text that fits into 20 characters.
    QTest::newRow("12 emoji fit") << QStringLiteral("UPDATE \"база\" SET \"Фамилия\" = '%1' WHERE \"Код\" = 9")
                                         .arg(QString::fromUcs4(U"\U0001F600").repeated(12))
                                  << QString();
    // This is 2^31 - 1, the end of a signed 32-bit integer. The row itself would fit, but the
    // server's counter could give no key after it, so the copy is refused beforehand.
    QTest::newRow("the last key a server holds")
        << "UPDATE \"база\" SET \"Код\" = 2147483647 WHERE \"Код\" = 40"
        << "has given the key 2147483647, the largest the server's column \"Код\" holds";
}

void MkdbTest::serverCopyRefuses()
{
    QFETCH(QString, change);
    QFETCH(QString, expected);
    if (!TestDatabase::onServer())
        QSKIP("runs on the test server");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Access.mdb"));
    QCOMPARE(TestDatabase::runMkdb({QStringLiteral("--demo"), file}), 0);
    // The file is changed past the store, which is how it comes to hold values that the store's
    // own fields might not let through.
    TestDatabase::execute(file, change);
    const QString target = TestDatabase::createWithSql(dir.path(), {}, QStringLiteral("target"));
    QString errors;
    const int status =
        TestDatabase::runMkdb({QStringLiteral("--database"), target, QStringLiteral("--from"), file}, &errors);
    // For a value that fits, the whole table is compared, so one that was cut or replaced on the
    // way would still fail the test.
    if (expected.isEmpty()) {
        QCOMPARE(status, 0);
        const QString everything = QStringLiteral("SELECT * FROM \"база\" ORDER BY \"Код\"");
        QCOMPARE(TestDatabase::query(target, everything), TestDatabase::query(file, everything));
        return;
    }
    QCOMPARE(status, 1);
    // The message must name the record and the field. The two texts that may not appear would show
    // that the failure came up only while the rows were sent or the counter was set.
    QVERIFY2(errors.contains(expected) && !errors.contains(QLatin1String("setval")) &&
                 !errors.contains(QLatin1String("refused the rows")),
             qPrintable(errors));
    // A refused copy must not leave an empty or half-filled table, which would make the next
    // attempt at the same address fail.
    QCOMPARE(TestDatabase::value(target, QStringLiteral("SELECT to_regclass('\"база\"') IS NULL")).toString(),
             QStringLiteral("t"));
}

// No display is needed, as no GUI application is created. The included moc file is what gives the
// class above its test slots.
QTEST_GUILESS_MAIN(MkdbTest)
#include "tst_Mkdb.moc"
