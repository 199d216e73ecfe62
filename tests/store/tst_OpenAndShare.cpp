// Opening the table (the connection, missing or foreign files, the column check) and sharing the
// file with other programs (changed or deleted rows, a write lock held elsewhere).
#include "tests/store/StoreFixture.h"

#include "tests/support/TestDatabase.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <cstring>

#include <unistd.h>

// Drives a Table over a Connection against a real database, a file or a server as
// TestDatabase::onServer() tells, and checks error texts, table states and stored values. The
// usual path is to build the database, open the table, let a second connection or a change on disk
// interfere, then catch the failure with messageOf or failureOf. What the table holds is compared
// with what a separate query finds stored. The databases are built inside the tests, but the
// current folder and the shared server belong to the whole process, so a test that changes one
// puts it back before its checks can return early.
Q_DECLARE_METATYPE(FailureReason)

namespace {

// Another program with the database open (plain SQLite, or libpq on the server), holding a write
// lock while told to.
class OtherProgram
{
public:
    explicit OtherProgram(const QString& file) : m_connection(file) {}
    // Gives true when the connection's execute hands back an empty result, which stands for
    // success. Just the exact text "BEGIN IMMEDIATE" is swapped, for a plain "BEGIN" on the
    // server; other statements pass through as written.
    bool execute(const char* sql)
    {
        // The server's BEGIN takes no lock; the first UPDATE locks its rows.
        const bool begin = std::strcmp(sql, "BEGIN IMMEDIATE") == 0;
        return m_connection
            .execute(QString::fromUtf8(begin && m_connection.onServer() ? "BEGIN" : sql))
            .isEmpty();
    }

private:
    // Lives as long as the object, so a transaction begun in one execute call is still open, with
    // its locks, in the next, until COMMIT is sent.
    TestDatabase::OtherConnection m_connection;
};

// A test of what only a file has.
#define SKIP_ON_SERVER(reason)                                                                               \
    if (TestDatabase::onServer())                                                                            \
    QSKIP(reason)

} // namespace

// Qt Test calls the private slots in the order declared. A slot ending in _data is no test itself:
// it fills the rows for the slot of the same name without the ending, so the two names must change
// together.
class OpenAndShareTest : public QObject
{
    Q_OBJECT

private slots:
    void connectionString_data();
    void connectionString();
    void dataSourceResolvedAgainstCurrentFolder();
    void missingFileIsReportedAndNotCreated();
    void foreignFileIsReportedAndLeftAsItWas();
    void missingTable();
    void columnCheck_data();
    void columnCheck();
    void columnNamesIgnoreCaseAndExtraColumnsDoNotCount();
    void readOnlyFile();
    void readOnlyMode();
    void changedByAnotherProgram_data();
    void changedByAnotherProgram();
    void deletedByAnotherProgram();
    void photoOfTheSameLengthReplaced_data();
    void photoOfTheSameLengthReplaced();
    void twoTablesOnOneFile();
    void lockedByAnotherProgram_data();
    void lockedByAnotherProgram();
    void failureReason_data();
    void failureReason();
    void unreadableValuesAreNotRewritten();
};

// Rows of a connection string with the provider and data source that must be read out of it.
void OpenAndShareTest::connectionString_data()
{
    QTest::addColumn<QString>("string");
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("dataSource");
    QTest::newRow("default") << Connection::DefaultConnectionString << "Microsoft.Jet.OLEDB.4.0"
                             << "Access.mdb";
    // Keys match in any case, and blanks around keys and values are dropped while the one inside
    // "my file.mdb" stays. The closing semicolon adds no further entry.
    QTest::newRow("case and blanks") << " provider = P ; data source = my file.mdb ;"
                                     << "P"
                                     << "my file.mdb";
    // Quotes of either kind are taken off the value, and a semicolon between them does not end it:
    // "a;b.mdb" stays whole.
    QTest::newRow("quoted") << "Data Source=\"a;b.mdb\";Provider='X'"
                            << "X"
                            << "a;b.mdb";
    // Inside a quoted value a doubled quote stands for one, so 'it''s' reads as it's.
    QTest::newRow("doubled quote") << "Data Source=\"say \"\"hi\"\".mdb\";Provider='it''s'"
                                   << "it's"
                                   << "say \"hi\".mdb";
    // A round trip: what connectionStringFor writes must parse back to the same name. The names
    // are ones a plain "key=value" would spoil, with blanks at the ends, separators or quotes. The
    // name made of just two quote characters, for one, would read as an empty value if written
    // unquoted.
    for (const char* name : {"Access.mdb", "/srv/registr/база.mdb", " blanks around ", "a;b=c.mdb",
                             "quote\"inside.mdb", "'single'.mdb", "\"\"", "trailing\""}) {
        const QString dataSource = QString::fromUtf8(name);
        QTest::newRow(qPrintable(QStringLiteral("for: ") + dataSource))
            << Connection::connectionStringFor(dataSource) << "Microsoft.Jet.OLEDB.4.0" << dataSource;
    }
    // Without a data source the string still parses and the name is empty; the default file name
    // is not filled in.
    QTest::newRow("none") << "Provider=P"
                          << "P"
                          << "";
}

void OpenAndShareTest::connectionString()
{
    QFETCH(QString, string);
    QFETCH(QString, provider);
    QFETCH(QString, dataSource);
    const Connection connection(string);
    // The text comes back exactly as given, blanks and quotes included, although the two parts
    // below are parsed from it.
    QCOMPARE(connection.connectionString(), string);
    QCOMPARE(connection.provider(), provider);
    QCOMPARE(connection.dataSource(), dataSource);
}

void OpenAndShareTest::dataSourceResolvedAgainstCurrentFolder()
{
    // The macro ends in QSKIP, which returns from the test function, so it stands first, before
    // anything is created or changed.
    SKIP_ON_SERVER("a file's place");
    QTemporaryDir dir;
    TestDatabase::create(dir.path(), surnameRows({QStringLiteral("Здесь")}));
    // The current folder belongs to the whole process, so it is remembered here and put back
    // below.
    const QString saved = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    Connection connection;
    Table table(connection);
    // The outcome is kept in variables instead of being compared at once: a failing QCOMPARE
    // returns immediately and would leave the process in the temporary folder.
    const QString thrown = messageOf([&] { table.open(); });
    // Reads the field just when the open worked, so that a failed open shows up as the message in
    // the first comparison below.
    const QString name =
        table.isActive() ? table.field(RegistrationRecord::Surname).displayText() : QString();
    QDir::setCurrent(saved);
    QCOMPARE(thrown, QString());
    QCOMPARE(name, QStringLiteral("Здесь"));
}

void OpenAndShareTest::missingFileIsReportedAndNotCreated()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Access.mdb"));
    Connection connection(connectionStringFor(file));
    Table table(connection);
    // The text is the connection's own, without the "ADOTable1:" prefix, and it is the same
    // whether the table or the connection is asked to open.
    QCOMPARE(messageOf([&] { table.open(); }), QStringLiteral("Could not find file '%1'.").arg(file));
    QCOMPARE(messageOf([&] { connection.open(); }), QStringLiteral("Could not find file '%1'.").arg(file));
    QVERIFY(!connection.isConnected());
    QCOMPARE(table.state(), TableState::Inactive);
    // SQLite by default creates a file that it is asked to open and cannot find, so an empty
    // folder shows that neither open above got that far.
    QVERIFY(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    // On a closed table a field reads as empty text, whereas edit() raises an error.
    QCOMPARE(table.field(RegistrationRecord::Surname).displayText(), QString());
    table.cancel(); // does nothing
    QCOMPARE(messageOf([&] { table.edit(); }),
             QStringLiteral("ADOTable1: Cannot perform this operation on a closed dataset"));
}

void OpenAndShareTest::foreignFileIsReportedAndLeftAsItWas()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Access.mdb"));
    // The length is given because the literal holds zero bytes, at which the constructor would
    // otherwise stop: 15 characters and 3 zeros make 18. With the 4096 bytes of the loop the file
    // has 4114, and its beginning is not SQLite's header.
    QByteArray bytes("Standard Jet DB\0\0\0", 18);
    for (int i = 0; i < 4096; ++i)
        bytes.append(char(i * 7));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    Connection connection(connectionStringFor(file));
    Table table(connection);
    const QString message = messageOf([&] { table.open(); });
    // Both parts are needed: the path tells the operator which file is meant, and "not a database"
    // tells this case from a missing file.
    QVERIFY2(message.contains(file) && message.contains(QLatin1String("not a database")),
             qPrintable(message));
    QVERIFY(!connection.isConnected());
    // Neither the content nor the folder may change: the bytes are the same and no journal or
    // other side file was left next to them.
    QCOMPARE(fileBytes(file), bytes);
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{QStringLiteral("Access.mdb")});
}

void OpenAndShareTest::missingTable()
{
    // The fixture's own table is not used here: the database is built again in its folder, holding
    // only a table of another name, before the first open.
    StoreFixture f;
    // SQLite accepts a column without a type, the server does not, hence the two statements.
    TestDatabase::createWithSql(f.dir.path(), {TestDatabase::onServer() ? QStringLiteral("CREATE TABLE other (x int)")
                                                                         : QStringLiteral("CREATE TABLE other (x)")});
    const QString message = messageOf([&] { f.table->open(); });
    QVERIFY2(message.contains(QStringLiteral("'база'")), qPrintable(message));
    // A missing table is reported without the prefix that the messages about single columns carry.
    QVERIFY(!message.startsWith(QLatin1String("ADOTable1")));
    QCOMPARE(f.table->state(), TableState::Inactive);
}

// A column of the table defined otherwise ("" leaves it out): the message, or "" when the table opens.
void OpenAndShareTest::columnCheck_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("definition");
    QTest::addColumn<QString>("message");
    // The three places are filled by each row: the field's name, the type the table expects and
    // the type it found in the database.
    const QString mismatch =
        QStringLiteral("ADOTable1: Type mismatch for field '%1', expecting: %2 actual: %3");
    QTest::newRow("no photo") << "Фото"
                              << ""
                              << "ADOTable1: Field 'Фото' not found";
    QTest::newRow("no key") << "Код"
                            << ""
                            << "ADOTable1: Field 'Код' not found";
    QTest::newRow("number as text") << "Номер документа"
                                    << "TEXT"
                                    << mismatch.arg(QStringLiteral("Номер документа"),
                                                    QStringLiteral("Integer"), QStringLiteral("WideString"));
    // A wider integer is refused although it holds whole numbers too; the narrower SMALLINT and
    // TINYINT further down are accepted.
    QTest::newRow("number as bigint") << "Номер документа"
                                      << "BIGINT"
                                      << mismatch.arg(QStringLiteral("Номер документа"),
                                                      QStringLiteral("Integer"), QStringLiteral("LargeInt"));
    QTest::newRow("date as text") << "Дата рождения"
                                  << "VARCHAR(10)"
                                  << mismatch.arg(QStringLiteral("Дата рождения"), QStringLiteral("DateTime"),
                                                  QStringLiteral("WideString"));
    QTest::newRow("photo as integer")
        << "Фото"
        << "INTEGER"
        << mismatch.arg(QStringLiteral("Фото"), QStringLiteral("Blob"), QStringLiteral("Integer"));
    // MEMO depends on the field: refused here for the surname, accepted below for the photo.
    QTest::newRow("surname as memo") << "Фамилия"
                                     << "MEMO"
                                     << mismatch.arg(QStringLiteral("Фамилия"), QStringLiteral("WideString"),
                                                     QStringLiteral("Memo"));
    QTest::newRow("key as text") << "Код"
                                 << "TEXT"
                                 << mismatch.arg(QStringLiteral("Код"), QStringLiteral("AutoInc"),
                                                 QStringLiteral("WideString"));
    // The definition is one blank, not "", since "" would leave the column out. SQLite then has a
    // column with no declared type, which is reported as Unknown.
    QTest::newRow("surname without type")
        << "Фамилия"
        << " "
        << mismatch.arg(QStringLiteral("Фамилия"), QStringLiteral("WideString"), QStringLiteral("Unknown"));
    // "Код" must be a key the database fills in and keeps unique.
    const QString notAKey = QStringLiteral(
        "ADOTable1: Field 'Код' is not a key that the database assigns to new records and keeps unique (in a "
        "database file the table's INTEGER PRIMARY KEY, on a server an identity or serial primary key); the "
        "table was not opened, so that no record is saved or shown under a wrong key");
    // One definition with two outcomes. SQLite fills in an INTEGER PRIMARY KEY by itself, so the
    // table opens; on the server a plain integer key gets no value unless the INSERT brings one,
    // so it is refused.
    QTest::newRow("key plain integer") << "Код"
                                       << "INTEGER PRIMARY KEY"
                                       << (TestDatabase::onServer() ? notAKey : QString());
    // The type alone would pass, but nothing assigns the value or keeps it unique, so both kinds
    // of database refuse it.
    QTest::newRow("key integer, not the primary key") << "Код"
                                                      << "INTEGER"
                                                      << notAKey;
    QTest::newRow("number smallint") << "Номер документа"
                                     << "SMALLINT"
                                     << "";
    QTest::newRow("number tinyint") << "Номер документа"
                                    << "TINYINT"
                                    << "";
    QTest::newRow("surname char") << "Фамилия"
                                  << "CHAR(20)"
                                  << "";
    QTest::newRow("surname nvarchar") << "Фамилия"
                                      << "nvarchar(40)"
                                      << "";
    QTest::newRow("date only") << "Дата выдачи"
                               << "DATE"
                               << "";
    QTest::newRow("photo memo") << "Фото"
                                << "MEMO"
                                << "";
    QTest::newRow("photo longbinary") << "Фото"
                                      << "LONGBINARY"
                                      << "";
    // The server's own type names.
    QTest::newRow("date with time zone")
        << "Дата рождения"
        << "timestamp with time zone"
        << mismatch.arg(QStringLiteral("Дата рождения"), QStringLiteral("DateTime"),
                        QStringLiteral("TimeStampOffset"));
    // A precision in the type's name does not matter; the time zone in the row above does.
    QTest::newRow("date timestamp(0)") << "Дата рождения"
                                       << "timestamp(0) without time zone"
                                       << "";
    // serial brings the value and PRIMARY KEY the uniqueness, so both demands are met.
    QTest::newRow("key serial") << "Код"
                                << "serial PRIMARY KEY"
                                << "";
    // An identity column gets its values from the server, but without a key or unique constraint
    // two rows could still carry the same one.
    QTest::newRow("key identity, not a primary key")
        << "Код"
        << "integer GENERATED ALWAYS AS IDENTITY"
        << notAKey;
    QTest::newRow("photo bytea") << "Фото"
                                 << "bytea"
                                 << "";
    // Refused on both kinds of database, while the file's MEMO is accepted for the same field: the
    // declared type decides, not whether the column could hold the bytes.
    QTest::newRow("photo as text") << "Фото"
                                   << "TEXT"
                                   << mismatch.arg(QStringLiteral("Фото"), QStringLiteral("Blob"),
                                                   QStringLiteral("WideString"));
}

void OpenAndShareTest::columnCheck()
{
    QFETCH(QString, column);
    QFETCH(QString, definition);
    QFETCH(QString, message);
    // The two lists pick rows by the text of their definition. A new row with a type that just one
    // kind of database knows must be added to its list here, or CREATE TABLE fails on the other.
    static const QStringList fileOnly = {QStringLiteral("MEMO"), QStringLiteral(" "), QStringLiteral("TINYINT"),
                                         QStringLiteral("nvarchar(40)"), QStringLiteral("LONGBINARY")};
    static const QStringList serverOnly = {QStringLiteral("timestamp with time zone"), QStringLiteral("bytea"),
                                           QStringLiteral("timestamp(0) without time zone"),
                                           QStringLiteral("serial PRIMARY KEY"),
                                           QStringLiteral("integer GENERATED ALWAYS AS IDENTITY")};
    if (TestDatabase::onServer() && fileOnly.contains(definition))
        QSKIP("no such type on the server");
    if (!TestDatabase::onServer() && serverOnly.contains(definition))
        QSKIP("a type of the server");
    StoreFixture f;
    TestDatabase::createWithSql(f.dir.path(), {schemaWithColumn(column, definition)});
    // An empty expected message means that open() must raise nothing, and the state follows from
    // that: Browse after success, Inactive after a refusal.
    QCOMPARE(messageOf([&] { f.table->open(); }), message);
    QCOMPARE(f.table->state(), message.isEmpty() ? TableState::Browse : TableState::Inactive);
    QVERIFY(f.connection->isConnected()); // the table failed, not the connection
}

void OpenAndShareTest::columnNamesIgnoreCaseAndExtraColumnsDoNotCount()
{
    StoreFixture f;
    // The definition is passed as exactly the text that the replace below looks for. If the two
    // differed, the replace would do nothing and the INSERT into "Лишняя" would fail for want of
    // the column.
    QString sql = schemaWithColumn(QStringLiteral("Фамилия"), QStringLiteral("VARCHAR(20)"));
    sql.replace(QStringLiteral("\"Фамилия\" VARCHAR(20)"),
                QStringLiteral("\"ФАМИЛИЯ\" VARCHAR(20), \"Лишняя\" INTEGER"));
    TestDatabase::createWithSql(
        f.dir.path(),
        {sql, QStringLiteral("INSERT INTO \"база\" (\"ФАМИЛИЯ\", \"Лишняя\") VALUES ('Ким', 9)")});
    f.table->open();
    QCOMPARE(f.surname(), QStringLiteral("Ким"));
    // SQLite folds case for ASCII letters only, and the server keeps quoted names as written, so
    // for both "Фамилия" and "ФАМИЛИЯ" are different columns. The post works only if its statement
    // uses the name found in the database.
    f.table->edit();
    f.table->field(RegistrationRecord::Surname).assignText(QStringLiteral("Пак"));
    f.table->post();
    // "Пак" joined with 9 gives "Пак9", which shows in one value that the edit arrived and that
    // the column unknown to the table kept its content.
    QCOMPARE(TestDatabase::value(f.file, QStringLiteral("SELECT \"ФАМИЛИЯ\" || \"Лишняя\" FROM \"база\"")),
             QVariant("Пак9"));
}

void OpenAndShareTest::readOnlyFile()
{
    SKIP_ON_SERVER("a file's permissions");
    StoreFixture f(surnameRows({QStringLiteral("A")}));
    // The permission is taken away after the fixture has written its row and before the table
    // opens.
    QVERIFY(QFile::setPermissions(f.file,
                                  QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // Root may write whatever the permission bits say, so the kernel is asked for the real answer;
    // without this the test would fail for such a user.
    if (::access(f.file.toLocal8Bit().constData(), W_OK) == 0)
        QSKIP("the file stays writable for this user (root)");
    Table& t = *f.table;
    t.open();
    // Opening succeeds and the records can be read; the refusal comes with edit and insert, and it
    // leaves the table in Browse.
    QVERIFY(!t.canModify());
    QCOMPARE(messageOf([&] { t.edit(); }), QStringLiteral("ADOTable1: Cannot modify a read-only dataset"));
    QCOMPARE(messageOf([&] { t.insert(); }), QStringLiteral("ADOTable1: Cannot modify a read-only dataset"));
    QCOMPARE(t.state(), TableState::Browse);
    QCOMPARE(f.surname(), QStringLiteral("A"));
}

void OpenAndShareTest::readOnlyMode()
{
    StoreFixture f(surnameRows({QStringLiteral("A")}));
    // A second connection to the fixture's file, which differs by its Mode=Read entry; the file
    // itself stays writable.
    Connection connection(connectionStringFor(f.file) + QStringLiteral(";Mode=Read"));
    Table t(connection);
    t.open();
    QVERIFY(!t.canModify());
    QVERIFY(f.table->canModify() == false); // closed
    QCOMPARE(messageOf([&] { t.edit(); }), QStringLiteral("ADOTable1: Cannot modify a read-only dataset"));
    QCOMPARE(messageOf([&] { t.insert(); }), QStringLiteral("ADOTable1: Cannot modify a read-only dataset"));
    // post() complains about the state and not about the read-only mode, since no edit was ever
    // begun.
    QCOMPARE(messageOf([&] { t.post(); }), QStringLiteral("ADOTable1: Dataset not in edit or insert mode"));
    QCOMPARE(t.state(), TableState::Browse);
    QCOMPARE(t.field(RegistrationRecord::Surname).displayText(), QStringLiteral("A"));
    // The mode belongs to the connection: the fixture's table on the same file can be modified
    // while the read-only one is still open.
    f.table->open();
    QVERIFY(f.table->canModify());
}

// What another program changes after the table was read: any held column, or the photo.
void OpenAndShareTest::changedByAnotherProgram_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("another field") << "UPDATE \"база\" SET \"Имя\" = 'Чужое'";
    QTest::newRow("same field") << "UPDATE \"база\" SET \"Фамилия\" = 'Чужая'";
    // The test's row gives "Оператор" no value. In SQL a plain = with null on one side yields
    // null, so a check written that way could not tell "unchanged" from "changed" here.
    QTest::newRow("null to value") << "UPDATE \"база\" SET \"Оператор\" = 'Другой'";
    // The same three bytes, in the blob notation of each database.
    QTest::newRow("photo") << (TestDatabase::onServer() ? "UPDATE \"база\" SET \"Фото\" = '\\x424d00'::bytea"
                                                        : "UPDATE \"база\" SET \"Фото\" = x'424d00'");
}

void OpenAndShareTest::changedByAnotherProgram()
{
    QFETCH(QString, change);
    StoreFixture f({{{QStringLiteral("Фамилия"), QStringLiteral("Своя")},
                     {QStringLiteral("Имя"), QStringLiteral("Имя")}}});
    Table& t = *f.table;
    t.open();
    t.edit();
    // A field that none of the changes touches, so the refusal shows that the whole record is
    // compared and not just the column being written.
    t.field(RegistrationRecord::District).assignText(QStringLiteral("Мой район"));
    // The change comes after edit() and before post(), so the table still holds the values of its
    // first reading.
    TestDatabase::execute(f.file, change);
    // Taken after the other program's change and before the post, so that the comparison below
    // shows the refused post wrote nothing at all.
    const QList<QVariantList> before = TestDatabase::query(f.file, QStringLiteral("SELECT * FROM \"база\""));

    const QString message = messageOf([&] { t.post(); });
    QVERIFY2(message.contains(QLatin1String("changed by another program")), qPrintable(message));
    QCOMPARE(t.state(), TableState::Edit);
    QCOMPARE(t.field(RegistrationRecord::District).displayText(), QStringLiteral("Мой район"));
    QCOMPARE(TestDatabase::query(f.file, QStringLiteral("SELECT * FROM \"база\"")), before);

    // A move runs the pending post first: it fails the same way and the record stays current.
    QVERIFY(messageOf([&] { t.next(); }).contains(QLatin1String("changed by another program")));
    // The failed post inside next() keeps the move from happening: the typed text still waits in
    // Edit and the record number, counted from 0, is unchanged.
    QCOMPARE(t.state(), TableState::Edit);
    QCOMPARE(t.recNo(), 0);

    // Deleting is refused as well; after cancel and refresh the other program's values show and
    // the change goes through.
    QVERIFY(messageOf([&] { t.deleteRecord(); }).contains(QLatin1String("changed by another program")));
    QCOMPARE(TestDatabase::value(f.file, QStringLiteral("SELECT count(*) FROM \"база\"")), QVariant(1LL));
    // Cancel drops the pending edit, refresh then reads the record anew. Those newly read values
    // are what the next post is compared with, so the same change is now accepted.
    t.cancel();
    t.refresh();
    t.edit();
    t.field(RegistrationRecord::District).assignText(QStringLiteral("Мой район"));
    t.post();
    QCOMPARE(TestDatabase::value(f.file, QStringLiteral("SELECT \"Район\" FROM \"база\"")),
             QVariant("Мой район"));
}

// Another program puts in a photo of the same length as the one this desk has shown: a post of any
// field, a post of a new photo and a delete are all refused, with or without the change journal.
void OpenAndShareTest::photoOfTheSameLengthReplaced_data()
{
    // Two settings crossed, with and without the journal for each of three actions, give six rows.
    QTest::addColumn<bool>("journal");
    QTest::addColumn<QString>("action");
    for (const bool journal : {false, true}) {
        const char* with = journal ? "with the journal" : "without the journal";
        QTest::addRow("%s, another field", with) << journal << "field";
        QTest::addRow("%s, a new photo", with) << journal << "photo";
        QTest::addRow("%s, delete", with) << journal << "delete";
    }
}

void OpenAndShareTest::photoOfTheSameLengthReplaced()
{
    QFETCH(bool, journal);
    QFETCH(QString, action);
    QTemporaryDir dir;
    QStringList sql{QString::fromUtf8(Schema::CreateTable)};
    // The journal is a table of its own in the database. Whether it exists when the table opens
    // decides if t.journal() is set, which is checked below.
    if (journal)
        sql << QString::fromUtf8(Schema::CreateJournal);
    const QString file = TestDatabase::createWithSql(dir.path(), sql);
    // The two pictures differ in the last argument alone and have the same size, as the next check
    // makes sure. A check of the photo by its length would therefore miss the exchange.
    const QByteArray shown = TestDatabase::bmp(4, 3, 0x3366cc);
    const QByteArray other = TestDatabase::bmp(4, 3, 0xcc6633);
    QCOMPARE(other.size(), shown.size());
    TestDatabase::insert(file, {{QStringLiteral("Фамилия"), QStringLiteral("Своя")}, {QStringLiteral("Фото"), shown}});
    Connection connection(connectionStringFor(file));
    Table t(connection);
    t.open();
    QCOMPARE(bool(t.journal()), journal);
    // The photo must be read before the UPDATE below, so that what the table has seen is the old
    // picture.
    QCOMPARE(t.field(RegistrationRecord::Photo).asBytes(), shown); // the card shows it
    TestDatabase::execute(file, QStringLiteral("UPDATE \"база\" SET \"Фото\" = ?"), {other});

    QString message;
    // Delete is called straight from Browse; the other two actions need an edit first, and their
    // failure comes from the post.
    if (action == QLatin1String("delete")) {
        message = messageOf([&] { t.deleteRecord(); });
    } else {
        t.edit();
        if (action == QLatin1String("photo"))
            t.field(RegistrationRecord::Photo).assignBytes(TestDatabase::bmp(4, 3, 0x00ff00));
        else
            t.field(RegistrationRecord::District).assignText(QStringLiteral("Мой район"));
        message = messageOf([&] { t.post(); });
    }
    QVERIFY2(message.contains(QLatin1String("changed by another program")), qPrintable(message));
    // The refused action left no trace: the other program's photo is still there, the district is
    // still null and the record was not deleted.
    QCOMPARE(TestDatabase::value(file, QStringLiteral("SELECT \"Фото\" FROM \"база\"")).toByteArray(), other);
    QCOMPARE(TestDatabase::value(file, QStringLiteral("SELECT \"Район\" FROM \"база\"")), QVariant());
    // A refused change must not be recorded either, or the journal would list something that never
    // happened.
    if (journal)
        QCOMPARE(TestDatabase::value(file, QStringLiteral("SELECT count(*) FROM \"журнал\"")).toInt(), 0);

    // After Refresh the desk has seen the other photo, and its own change goes through.
    t.cancel();
    t.refresh();
    QCOMPARE(t.field(RegistrationRecord::Photo).asBytes(), other);
    t.edit();
    t.field(RegistrationRecord::District).assignText(QStringLiteral("Мой район"));
    QCOMPARE(messageOf([&] { t.post(); }), QString());
}

void OpenAndShareTest::deletedByAnotherProgram()
{
    StoreFixture f(surnameRows({QStringLiteral("A"), QStringLiteral("B")}));
    Table& t = *f.table;
    t.open();
    // The table has read both records and stands on A when A disappears from the database.
    TestDatabase::execute(f.file, QStringLiteral("DELETE FROM \"база\" WHERE \"Фамилия\" = 'A'"));
    t.edit();
    t.field(RegistrationRecord::Surname).assignText(QStringLiteral("A2"));
    const QString message = messageOf([&] { t.post(); });
    // A vanished row has its own message, distinct from the one for a changed row.
    QVERIFY2(message.contains(QLatin1String("deleted by another program")), qPrintable(message));
    QCOMPARE(t.state(), TableState::Edit);
    // The typed text survives the failure, as it does when the record was changed elsewhere.
    QCOMPARE(f.surname(), QStringLiteral("A2"));
    t.cancel();
    QVERIFY(messageOf([&] { t.deleteRecord(); }).contains(QLatin1String("deleted by another program")));
    // The table's own list still counts A and B, although the database holds just B.
    QCOMPARE(t.recordCount(), 2); // refused: the record stays until refresh
    QCOMPARE(f.storedSurnames(), QStringLiteral("B"));
}

void OpenAndShareTest::twoTablesOnOneFile()
{
    StoreFixture f(surnameRows({QStringLiteral("A")}));
    // A connection of its own stands in for a second desk. Both tables read the record before
    // either of them writes.
    Connection otherConnection(connectionStringFor(f.file));
    Table other(otherConnection);
    f.table->open();
    other.open();
    other.edit();
    other.field(RegistrationRecord::FirstName).assignText(QStringLiteral("Первый"));
    other.post();
    // The first post won. This table still holds the empty first name it read at the start, so its
    // post is refused and "Первый" stays stored.
    f.table->edit();
    f.table->field(RegistrationRecord::FirstName).assignText(QStringLiteral("Второй"));
    QVERIFY(messageOf([&] { f.table->post(); }).contains(QLatin1String("changed by another program")));
    QCOMPARE(TestDatabase::value(f.file, QStringLiteral("SELECT \"Имя\" FROM \"база\"")), QVariant("Первый"));
    // A new record of each goes in side by side.
    f.table->cancel();
    // Neither table refreshes before inserting, so a new record does not depend on having seen the
    // one the other table added.
    f.table->insert();
    f.table->field(RegistrationRecord::Surname).assignText(QStringLiteral("B"));
    f.table->post();
    other.insert();
    other.field(RegistrationRecord::Surname).assignText(QStringLiteral("C"));
    other.post();
    QCOMPARE(f.storedSurnames(), QStringLiteral("A,B,C"));
}

void OpenAndShareTest::lockedByAnotherProgram_data()
{
    QTest::addColumn<QString>("op");
    QTest::newRow("post in edit") << "edit";
    QTest::newRow("post in insert") << "insert";
    QTest::newRow("delete") << "delete";
}

void OpenAndShareTest::lockedByAnotherProgram()
{
    QFETCH(QString, op);
    StoreFixture f(surnameRows({QStringLiteral("A")}));
    // The lock is not released during the wait, so a longer timeout would make the test slower
    // without changing its result.
    f.connection->setBusyTimeoutMs(150);
    Table& t = *f.table;
    t.open();
    OtherProgram other(f.file);
    QVERIFY(other.execute("BEGIN IMMEDIATE"));
    // Sets the column to itself: on the server this locks the row, and the values stay the same.
    // That matters for the retry after COMMIT, which would otherwise be refused as changed by
    // another program.
    QVERIFY(other.execute("UPDATE \"база\" SET \"Имя\" = \"Имя\""));
    // Called twice, once against the lock and once after it is released.
    const auto run = [&] {
        if (op == QLatin1String("delete")) {
            t.deleteRecord();
            return;
        }
        // On the second call the table is still in Edit or Insert with the values of the first, so
        // no new edit is begun and the same pending record is posted again.
        if (t.state() == TableState::Browse)
            op == QLatin1String("edit") ? t.edit() : t.insert();
        t.field(RegistrationRecord::Surname).assignText(QStringLiteral("X"));
        t.post();
    };
    if (TestDatabase::onServer() && op == QLatin1String("insert")) {
        // On the server a row lock held elsewhere does not hold back a new row.
        QCOMPARE(messageOf(run), QString());
        QVERIFY(other.execute("COMMIT"));
        QCOMPARE(f.storedSurnames(), QStringLiteral("A,X"));
        return;
    }
    // Holds no value when nothing was raised, so it is verified before its message and reason are
    // read.
    const std::optional<Error> failure = failureOf(run);
    QVERIFY(failure);
    const QString message = failure->message();
    QVERIFY2(message.contains(QLatin1String("locked by another program")), qPrintable(message));
    QCOMPARE(failure->reason(), FailureReason::Locked);
    // A failed delete leaves the table in Browse, a failed post in the state it was posted from.
    QCOMPARE(t.state(), op == QLatin1String("delete") ? TableState::Browse
                        : op == QLatin1String("edit") ? TableState::Edit
                                                      : TableState::Insert);
    if (op != QLatin1String("delete"))
        QCOMPARE(f.surname(), QStringLiteral("X"));
    // Ends the transaction and with it the lock, so the retry can go through.
    QVERIFY(other.execute("COMMIT"));
    QCOMPARE(messageOf(run), QString());
    // Starting from one record A, the delete leaves nothing, the edit leaves "X" and the insert
    // leaves "A,X".
    QCOMPARE(f.storedSurnames(), op == QLatin1String("delete") ? QString()
                                 : op == QLatin1String("edit") ? QStringLiteral("X")
                                                               : QStringLiteral("A,X"));
}

// The reason a failed post carries, for the code that decides what to do about it, whatever the
// message says. Each case spoils the post in its own way after the table was opened.
void OpenAndShareTest::failureReason_data()
{
    QTest::addColumn<QString>("spoil");
    // With both flags false a case runs on either kind of database; a flag set to true skips it on
    // the other kind.
    QTest::addColumn<bool>("fileOnly");
    QTest::addColumn<bool>("serverOnly");
    // A column of this type works only because FailureReason is declared as a metatype at the top.
    QTest::addColumn<FailureReason>("reason");
    // With a post made first, the failing post's statements are the ones that post prepared.
    QTest::addColumn<bool>("postedBefore");
    QTest::newRow("a lock held by another program") << "lock" << false << false << FailureReason::Locked << false;
    QTest::newRow("the folder made read-only")
        << "folder read-only" << true << false << FailureReason::ReadOnly << false;
    QTest::newRow("the file moved away") << "move" << true << false << FailureReason::Moved << false;
    // A file moved away and a file replaced by another give the same reason, Moved.
    QTest::newRow("the file replaced") << "replace" << true << false << FailureReason::Moved << false;
    QTest::newRow("a column dropped") << "drop column" << false << false << FailureReason::SchemaChanged << false;
    QTest::newRow("a required column left empty")
        << "not null" << false << false << FailureReason::Constraint << false;
    QTest::newRow("the server stopped")
        << "stop server" << false << true << FailureReason::ConnectionLost << false;
    QTest::newRow("a lock held, after a post") << "lock" << false << false << FailureReason::Locked << true;
    QTest::newRow("the file replaced, after a post") << "replace" << true << false << FailureReason::Moved << true;
    QTest::newRow("a column dropped, after a post")
        << "drop column" << false << false << FailureReason::SchemaChanged << true;
}

void OpenAndShareTest::failureReason()
{
    QFETCH(QString, spoil);
    QFETCH(bool, fileOnly);
    QFETCH(bool, serverOnly);
    QFETCH(FailureReason, reason);
    QFETCH(bool, postedBefore);
    if (fileOnly && TestDatabase::onServer())
        QSKIP("a file's folder or path");
    if (serverOnly && !TestDatabase::onServer())
        QSKIP("a server's connection");
    StoreFixture f(surnameRows({QStringLiteral("A")}));
    // The table is built again with a first name that may not be null. Its record has one, so it
    // can be stored and read, and the violation arises only when the field is cleared further
    // down. This must happen before the table opens.
    if (spoil == QLatin1String("not null")) {
        TestDatabase::createWithSql(
            f.dir.path(), {schemaWithColumn(QStringLiteral("Имя"), QStringLiteral("VARCHAR(20) NOT NULL")),
                           QStringLiteral("INSERT INTO \"база\" (\"Фамилия\", \"Имя\") VALUES ('A', 'Б')")});
    }
    f.connection->setBusyTimeoutMs(150);
    Table& t = *f.table;
    t.open();
    // An ordinary edit that goes through before the spoiling, leaving W stored.
    if (postedBefore) {
        t.edit();
        t.field(RegistrationRecord::Surname).assignText(QStringLiteral("W"));
        t.post();
    }
    // The edit is begun while all is still well, so the failure falls to the post and not to
    // edit().
    t.edit();
    t.field(RegistrationRecord::Surname).assignText(QStringLiteral("X"));
    if (spoil == QLatin1String("not null"))
        t.field(RegistrationRecord::FirstName).clear();

    // Made while the file still has its place and the server is running, since the cases below
    // take these away.
    OtherProgram other(f.file);
    const QString folder = f.dir.path();
    if (spoil == QLatin1String("lock")) {
        QVERIFY(other.execute("BEGIN IMMEDIATE"));
        QVERIFY(other.execute("UPDATE \"база\" SET \"Имя\" = \"Имя\""));
    } else if (spoil == QLatin1String("folder read-only")) {
        // SQLite creates its journal beside the database, so a folder that may not be written to
        // stops the post although the file's own permissions are untouched.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        if (::access(folder.toLocal8Bit().constData(), W_OK) == 0)
            QSKIP("the folder stays writable for this user (root)");
    } else if (spoil == QLatin1String("move")) {
        // On Unix an open file follows its rename, so a write through the old handle could succeed
        // in the moved file. The post must notice that the path no longer leads there.
        QVERIFY(QFile::rename(f.file, f.file + QStringLiteral(".moved")));
    } else if (spoil == QLatin1String("replace")) {
        QVERIFY(QFile::rename(f.file, f.file + QStringLiteral(".moved")));
        // The copy has the same bytes under the old name, yet it is another file than the one that
        // was opened; equal content is not enough.
        QVERIFY(QFile::copy(f.file + QStringLiteral(".moved"), f.file));
    } else if (spoil == QLatin1String("drop column")) {
        // The dropped column is not the one being edited; the post fails all the same.
        QVERIFY(other.execute("ALTER TABLE \"база\" DROP COLUMN \"Отчество\""));
    } else if (spoil == QLatin1String("stop server")) {
        QVERIFY(TestServer::shared().stop());
    }

    // Just caught here; the checks wait until the folder and the server are restored, as a failing
    // check returns at once.
    const std::optional<Error> failure = failureOf([&] { t.post(); });
    // Without write permission the temporary folder could not be emptied and removed at the end.
    if (spoil == QLatin1String("folder read-only"))
        QFile::setPermissions(folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The server is shared with the tests that follow, so it is started again before anything is
    // judged.
    if (spoil == QLatin1String("stop server"))
        QVERIFY(TestServer::shared().start());
    QVERIFY(failure);
    // Written with QVERIFY2 so that a wrong reason prints the message of the error that did come.
    QVERIFY2(failure->reason() == reason, qPrintable(failure->message()));
    QCOMPARE(t.state(), TableState::Edit); // the operator's values are kept to retry or cancel
    QCOMPARE(f.surname(), QStringLiteral("X"));
}

// Stored values that do not read as their field's kind show as no value and stay as they are
// when another field of the record is posted.
void OpenAndShareTest::unreadableValuesAreNotRewritten()
{
    SKIP_ON_SERVER("the server's columns hold only values of their own type");
    // Four characters more than the surname field shows: the table displays the first 20, and the
    // check below compares with left(20).
    const QString longSurname = QStringLiteral("Абвгдежзийклмнопрстуфхцч"); // 24 characters
    // SQLite keeps in a column values that do not fit its declared type. Here are text in a number
    // field, a word, a bare number and 30 February in date fields, and bytes in a text field. The
    // other two rows hold a number beyond the 32-bit limit of 2147483647 and one that is not
    // whole.
    StoreFixture f({{{QStringLiteral("Фамилия"), longSurname},
                     {QStringLiteral("Номер документа"), QStringLiteral("AB-17")},
                     {QStringLiteral("Дата рождения"), QStringLiteral("вчера")},
                     {QStringLiteral("Дата выдачи"), 2451545},
                     {QStringLiteral("Дата регистрации"), QStringLiteral("2024-02-30 00:00:00")},
                     {QStringLiteral("Район"), QByteArray("\x01\x02", 2)}},
                    {{QStringLiteral("Номер документа"), 5000000000LL}},
                    {{QStringLiteral("Номер документа"), 1.5}}});
    // quote() writes a value as an SQL literal, so its type shows as well: text in quotes, bytes
    // as X'0102', numbers bare. A rewrite that changed just the type would be noticed. "Имя" is
    // left out because the test changes it.
    const QString everything =
        QStringLiteral("SELECT quote(\"Фамилия\"), quote(\"Номер документа\"), "
                       "quote(\"Дата рождения\"), quote(\"Дата выдачи\"), "
                       "quote(\"Дата регистрации\"), quote(\"Район\") FROM \"база\" ORDER BY \"Код\"");
    const QList<QVariantList> before = TestDatabase::query(f.file, everything);
    Table& t = *f.table;
    t.open();
    const int unreadable[] = {RegistrationRecord::DocumentNumber, RegistrationRecord::BirthDate,
                              RegistrationRecord::IssueDate, RegistrationRecord::RegistrationDate,
                              RegistrationRecord::District};
    for (int row = 0; row < 3; ++row) {
        for (int field : unreadable) {
            // The second and third rows were given nothing but a document number, so that is the
            // one field checked there.
            if (row > 0 && field != RegistrationRecord::DocumentNumber)
                continue;
            QVERIFY(t.field(field).isNull());
            QCOMPARE(t.field(field).displayText(), QString());
        }
        if (row == 0)
            QCOMPARE(f.surname(), longSurname.left(20));
        // Posts a field next to the unreadable ones. The null that they show must neither be
        // written back nor make the record look changed by another program.
        t.edit();
        t.field(RegistrationRecord::FirstName).assignText(QStringLiteral("Новое"));
        t.post();
        t.next();
    }
    QCOMPARE(TestDatabase::query(f.file, everything), before);
    // Shows that the three posts were really stored; without them the comparison above would hold
    // for an untouched table.
    QCOMPARE(
        TestDatabase::value(f.file, QStringLiteral("SELECT count(*) FROM \"база\" WHERE \"Имя\" = 'Новое'")),
        QVariant(3LL));
}

// Runs on a QCoreApplication, so no display is needed. The .moc file has to be included because
// the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(OpenAndShareTest)
#include "tst_OpenAndShare.moc"
