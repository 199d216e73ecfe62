// On a server the table holds only the records near the current one. Operation by operation it
// behaves as the same table read whole from a file, and its search gives the file's answers.
#include "tests/store/StoreFixture.h"

#include "engines/PostgresEngine.h"
#include "engines/PostgresKeyedRows.h"
#include "engines/PostgresNotifications.h"
#include "store/RecordSearch.h"
#include "tests/support/TestServer.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// The table "база" made on the test server (TestDatabase makes it there only while this is set).
QString createOnServer(const QString& dir, const QString& name)
{
    qputenv("REGISTR_TEST_ENGINE", "postgresql");
    const QString address = TestDatabase::create(dir, {}, name);
    qunsetenv("REGISTR_TEST_ENGINE");
    return address;
}

// The collation and the index of "Фамилия" that registr-mkdb makes for the search.
void indexSurnames(const QString& server)
{
    TestDatabase::execute(server, QString::fromLatin1(PostgresKeyedRows::CreateTextCollation));
    TestDatabase::execute(server, PostgresKeyedRows::searchIndexStatement(RegistrationRecord::TableName,
                                                                          QStringLiteral("Фамилия"), true,
                                                                          QStringLiteral("Код")));
}

QString sqlText(const QVariant& v)
{
    if (v.isNull())
        return QStringLiteral("NULL");
    if (v.typeId() == QMetaType::Int)
        return QString::number(v.toInt());
    QString text = v.toString();
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// The rows as one INSERT that both engines read alike; columns in the order of the first row.
void insertRows(const QString& database, const QList<TestDatabase::Row>& rows)
{
    if (rows.isEmpty())
        return;
    const QStringList columns = rows.first().keys();
    QStringList names;
    for (const QString& c : columns)
        names << QLatin1Char('"') + c + QLatin1Char('"');
    for (qsizetype from = 0; from < rows.size(); from += 500) {
        QStringList values;
        for (qsizetype i = from; i < std::min(rows.size(), from + 500); ++i) {
            QStringList cells;
            for (const QString& c : columns)
                cells << sqlText(rows[i].value(c));
            values << QLatin1Char('(') + cells.join(QLatin1Char(',')) + QLatin1Char(')');
        }
        TestDatabase::execute(database, QStringLiteral("INSERT INTO \"база\" (%1) VALUES %2")
                                            .arg(names.join(QLatin1Char(',')), values.join(QLatin1Char(','))));
    }
}

// A table on a file and its twin on the server, with the same rows under the same keys.
struct Twins
{
    explicit Twins(const QList<TestDatabase::Row>& rows)
    {
        file = TestDatabase::create(dir.path());
        server = createOnServer(dir.path(), QStringLiteral("server.mdb"));
        insertRows(file, rows);
        insertRows(server, rows);
        fileConnection = std::make_unique<Connection>(connectionStringFor(file));
        serverConnection = std::make_unique<Connection>(connectionStringFor(server));
        onFile = std::make_unique<Table>(*fileConnection);
        onServer = std::make_unique<Table>(*serverConnection);
    }

    // Opens both, the server's table reading windows of so many rows.
    void open(int windowPart)
    {
        onServer->setWindowPart(windowPart);
        onFile->open();
        onServer->open();
    }

    QTemporaryDir dir;
    QString file;
    QString server;
    std::unique_ptr<Connection> fileConnection;
    std::unique_ptr<Connection> serverConnection;
    std::unique_ptr<Table> onFile;
    std::unique_ptr<Table> onServer;
};

constexpr int RowCount = 40;

QList<TestDatabase::Row> numberedRows()
{
    return surnameRows(numberedSurnames(RowCount));
}

// Surnames as a register holds them: many repeats, е and ё both, letter case mixed, compound and
// foreign names, blanks, and some with no value.
QList<TestDatabase::Row> registerRows(int count)
{
    const QStringList surnames = {
        QStringLiteral("Иванов"),   QStringLiteral("иванов"),    QStringLiteral("ИВАНОВ"),     QStringLiteral("Иванова"),
        QStringLiteral("Ёлкин"),    QStringLiteral("Елкин"),     QStringLiteral("ёлкина"),     QStringLiteral("Семёнов"),
        QStringLiteral("Семенов"),  QStringLiteral("семёнова"),  QStringLiteral("Фёдоров"),    QStringLiteral("Федоров"),
        QStringLiteral("Алёшин"),   QStringLiteral("Алешина"),   QStringLiteral("Петров-Водкин"), QStringLiteral("Петров"),
        QStringLiteral("петрова"),  QStringLiteral("Ли"),        QStringLiteral("Ли Вэй"),     QStringLiteral("O'Connor"),
        QStringLiteral("Öztürk"),   QStringLiteral("Шульц"),     QStringLiteral("Щукин"),      QStringLiteral("Эйхе"),
        QStringLiteral("Юсупов"),   QStringLiteral("Яковлев"),   QStringLiteral("Ясная"),      QStringLiteral("Ахметов"),
        QStringLiteral("Абрамов"),  QStringLiteral("Ёжиков"),    QStringLiteral("Ежов"),       QStringLiteral(" Пробелов"),
        QStringLiteral("Кузнецов"), QStringLiteral("КУЗНЕЦОВА"), QStringLiteral("Кузьмин"),    QStringLiteral("Цой"),
    };
    const QStringList names = {QStringLiteral("Алексей"), QStringLiteral("Алёна"), QStringLiteral("Артём"),
                               QStringLiteral("Пётр"),    QStringLiteral("Петр"),  QStringLiteral("Ольга"),
                               QStringLiteral("ОЛЬГА"),   QStringLiteral("Яна"),   QStringLiteral("Юлия")};
    QRandomGenerator random(23);
    QList<TestDatabase::Row> rows;
    for (int i = 0; i < count; ++i) {
        TestDatabase::Row row;
        const quint32 pick = random.bounded(100);
        row[QStringLiteral("Фамилия")] = pick < 4 ? QVariant() : QVariant(surnames[random.bounded(surnames.size())]);
        row[QStringLiteral("Имя")] = pick % 7 == 0 ? QVariant() : QVariant(names[random.bounded(names.size())]);
        row[QStringLiteral("Номер документа")] = pick < 10 ? QVariant() : QVariant(int(random.bounded(500)));
        const QDate birth = QDate(1950, 1, 1).addDays(random.bounded(20000) / 7 * 7);
        const QString time = pick % 5 == 0 ? QStringLiteral("12:30:00") : QStringLiteral("00:00:00");
        row[QStringLiteral("Дата рождения")] =
            pick < 6 ? QVariant() : QVariant(birth.toString(QStringLiteral("yyyy-MM-dd ")) + time);
        rows << row;
    }
    return rows;
}

} // namespace

class ServerWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameAsWholeRead_data();
    void sameAsWholeRead();
    void otherDesksChangesOnRefresh();
    void searchSameAsFile_data();
    void searchSameAsFile();
    void searchSendsOnlyCandidates_data();
    void searchSendsOnlyCandidates();
    void firstAndLastAfterOtherDesksWrites_data();
    void firstAndLastAfterOtherDesksWrites();
    void announcementTexts_data();
    void announcementTexts();
    void followsOtherDesks_data();
    void followsOtherDesks();
    void editIsNotDisturbed();
    void followingIsOptIn();
    void followsAgainAfterALostConnection();
    void feedThatCouldNotListenReportsMissed();
};

namespace {

// A desk on the server table (its own connection), following the other desks or not.
struct Desk
{
    Desk(const QString& address, bool follows, int part = 3)
        : connection(connectionStringFor(address) + (follows ? QStringLiteral(";Live Changes=True") : QString())),
          table(connection)
    {
        table.setWindowPart(part);
        table.open();
    }
    QString surname() { return table.field(RegistrationRecord::Surname).displayText(); }
    qint64 key() { return table.field(RegistrationRecord::Key).displayText().toLongLong(); }
    void moveTo(qint64 key)
    {
        QVERIFY(table.locate(QStringLiteral("Код"), QString::number(key)));
    }

    Connection connection;
    Table table;
};

// The position of a key (-1: no such record), and the count, as a desk opening now finds them.
std::pair<int, int> positionNow(const QString& address, qint64 key)
{
    Desk fresh(address, false, 1000);
    const int count = fresh.table.recordCount();
    if (!fresh.table.locate(QStringLiteral("Код"), QString::number(key)))
        return {-1, count};
    return {fresh.table.recNo(), count};
}

} // namespace

void ServerWindowTest::initTestCase()
{
    if (!TestServer::shared().isRunning())
        QSKIP(qPrintable(TestServer::shared().problem()));
}

void ServerWindowTest::sameAsWholeRead_data()
{
    QTest::addColumn<int>("part");
    QTest::addColumn<QString>("operations");
    const QString walk = repeatedOperation(QStringLiteral("next"), RowCount + 3);
    const QString back = repeatedOperation(QStringLiteral("prior"), RowCount + 3);
    const OperationCase cases[] = {
        {"walk past the end", walk},
        {"walk back from the last", QStringLiteral("last ") + back},
        {"walk, then back", QStringLiteral("next next next prior prior prior prior first next")},
        {"last", QStringLiteral("next last prior next next count")},
        {"record count", QStringLiteral("count next next")},
        {"insert and post", QStringLiteral("next insert assign post prior next next count first last")},
        {"insert and post at the end", QStringLiteral("last insert assign post next prior count")},
        {"insert dropped by a move", QStringLiteral("next next insert next next")},
        {"edit and post", QStringLiteral("next next edit assign post next prior")},
        {"edit posted by a move", QStringLiteral("next edit assign next next")},
        {"delete", QStringLiteral("next next delete next prior count")},
        {"delete the first", QStringLiteral("delete next prior prior")},
        {"delete the last", QStringLiteral("last delete prior next next count")},
        {"refresh", QStringLiteral("next next refresh next last refresh")},
        {"locate", QStringLiteral("locate next next prior prior prior")},
        {"locate the key", QStringLiteral("locate-key next prior prior count last")},
    };
    for (const int part : {1, 2, 3, 7, RowCount, RowCount + 1}) {
        for (const auto& c : cases)
            QTest::addRow("%s, part %d", c.name, part) << part << c.operations;
    }
}

void ServerWindowTest::sameAsWholeRead()
{
    QFETCH(int, part);
    QFETCH(QString, operations);
    Twins twins(numberedRows());
    Table& file = *twins.onFile;
    Table& server = *twins.onServer;
    twins.open(part);
    performOnTwins(file, server, operations);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(server.recordCount(), file.recordCount());
    QCOMPARE(storedSurnames(twins.server), storedSurnames(twins.file));
    // Walked from the first record to the last the window shows every record in order.
    QStringList walked;
    server.first();
    while (!server.eof()) {
        walked << server.field(RegistrationRecord::Surname).displayText();
        server.next();
    }
    QCOMPARE(walked.join(QLatin1Char(',')), storedSurnames(twins.server));
}

// Another desk's change shows on Refresh, which reads the rows around the current record only;
// the current record keeps its place, or the next one takes it when it was deleted.
void ServerWindowTest::otherDesksChangesOnRefresh()
{
    Twins twins(numberedRows());
    Table& t = *twins.onServer;
    t.setWindowPart(3);
    t.open();
    for (int i = 0; i < 20; ++i)
        t.next();
    QCOMPARE(t.field(RegistrationRecord::Surname).displayText(), QStringLiteral("Ф20"));
    TestDatabase::execute(twins.server, QStringLiteral("UPDATE \"база\" SET \"Имя\" = 'Чужое' WHERE \"Фамилия\" = 'Ф20'"));
    TestDatabase::execute(twins.server, QStringLiteral("DELETE FROM \"база\" WHERE \"Фамилия\" IN ('Ф02', 'Ф21')"));
    t.refresh();
    QCOMPARE(t.field(RegistrationRecord::FirstName).displayText(), QStringLiteral("Чужое"));
    QCOMPARE(t.recNo(), 19);
    QCOMPARE(t.recordCount(), RowCount - 2);
    t.next();
    QCOMPARE(t.field(RegistrationRecord::Surname).displayText(), QStringLiteral("Ф22"));
    TestDatabase::execute(twins.server, QStringLiteral("DELETE FROM \"база\" WHERE \"Фамилия\" = 'Ф22'"));
    t.refresh();
    QCOMPARE(t.field(RegistrationRecord::Surname).displayText(), QStringLiteral("Ф23"));
    QCOMPARE(t.recNo(), 20);
    QVERIFY(!t.bof() && !t.eof());
}

void ServerWindowTest::searchSameAsFile_data()
{
    QTest::addColumn<bool>("ordered"); // the database has the collation and the indexes
    QTest::newRow("collation and indexes") << true;
    QTest::newRow("neither") << false;
}

// Every key a search strip might send, on a few thousand realistic rows: the record found on the
// server is the one found on the file.
void ServerWindowTest::searchSameAsFile()
{
    QFETCH(bool, ordered);
    const QList<TestDatabase::Row> rows = registerRows(3000);
    Twins twins(rows);
    if (ordered) {
        indexSurnames(twins.server);
    }
    Table& file = *twins.onFile;
    Table& server = *twins.onServer;
    twins.open(16);

    QStringList surnameKeys = {QStringLiteral("и"), QStringLiteral("ИВ"), QStringLiteral("иванов"), QStringLiteral("Иванова"),
                               QStringLiteral("е"), QStringLiteral("ё"), QStringLiteral("Ё"), QStringLiteral("ел"),
                               QStringLiteral("ёл"), QStringLiteral("семе"), QStringLiteral("семё"), QStringLiteral("СЕМЁНОВА"),
                               QStringLiteral("алеш"), QStringLiteral("петров-"), QStringLiteral("петров "), QStringLiteral("ли "),
                               QStringLiteral("o'"), QStringLiteral("ö"), QStringLiteral("o"), QStringLiteral(" "),
                               QStringLiteral("щ"), QStringLiteral("ш"), QStringLiteral("я"), QStringLiteral("ж"),
                               QStringLiteral("ёж"), QStringLiteral("еж"), QStringLiteral("кузн"), QStringLiteral("цой"),
                               QStringLiteral("z"), QStringLiteral("%"), QStringLiteral("_"), QStringLiteral("ивановаа")};
    struct Key
    {
        QString field;
        QString text;
    };
    std::vector<Key> keys;
    for (const QString& k : surnameKeys)
        keys.push_back({QStringLiteral("Фамилия"), k});
    for (const QString& k : {QStringLiteral("а"), QStringLiteral("пётр"), QStringLiteral("петр"), QStringLiteral("ольга"),
                             QStringLiteral("Ю"), QStringLiteral("x")})
        keys.push_back({QStringLiteral("Имя"), k});
    for (const QString& k : {QStringLiteral("0"), QStringLiteral("7"), QStringLiteral(" 42"), QStringLiteral("499"),
                             QStringLiteral("500"), QStringLiteral("-1"), QStringLiteral("abc")})
        keys.push_back({QStringLiteral("Номер документа"), k});
    for (const QString& k : {QStringLiteral("1"), QStringLiteral("1500"), QStringLiteral("3000"), QStringLiteral("3001")})
        keys.push_back({QStringLiteral("Код"), k});
    // Dates as the search box gives them, some held at midnight, some at half past twelve.
    for (int i = 0; i < 12; ++i) {
        const QVariant stored = rows[i * 97].value(QStringLiteral("Дата рождения"));
        if (!stored.isNull())
            keys.push_back({QStringLiteral("Дата рождения"),
                            QDate::fromString(stored.toString().left(10), QStringLiteral("yyyy-MM-dd"))
                                .toString(QStringLiteral("dd.MM.yyyy"))});
    }
    keys.push_back({QStringLiteral("Дата рождения"), QStringLiteral("02.01.1950")});
    keys.push_back({QStringLiteral("Дата рождения"), QStringLiteral("31.02.1980")});

    for (const Key& key : keys) {
        // Moved elsewhere first, so that a search that finds nothing leaves both where they were.
        file.last();
        server.last();
        const bool foundOnFile = file.locate(key.field, key.text);
        const bool foundOnServer = server.locate(key.field, key.text);
        const QString what = key.field + QStringLiteral(" '") + key.text + QLatin1Char('\'');
        QVERIFY2(foundOnServer == foundOnFile, qPrintable(what));
        QVERIFY2(lookOf(server) == lookOf(file), qPrintable(what + QStringLiteral(": ") + lookOf(server) +
                                                         QStringLiteral(" on the server, ") + lookOf(file) +
                                                         QStringLiteral(" on the file")));
    }
}

void ServerWindowTest::searchSendsOnlyCandidates_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("found"); // "" when nothing matches
    QTest::newRow("ё where the rows have е, one match among them") << QStringLiteral("пётров") << QStringLiteral("Пётрова");
    QTest::newRow("ё where the rows have е, no match") << QStringLiteral("пётровск") << QString();
    QTest::newRow("е, the first row matches") << QStringLiteral("ПЕТРОВ") << QStringLiteral("Петров");
}

// Texts that differ from the key at the second level only ("Петрова" for "пётров") lie within
// the key's range of the collation: the server leaves them out instead of sending them all to be
// turned down here, and the answer is still the file's.
void ServerWindowTest::searchSendsOnlyCandidates()
{
    QFETCH(QString, key);
    QFETCH(QString, found);
    QStringList surnames = {QStringLiteral("Петров")};
    for (int i = 0; i < 1500; ++i)
        surnames << (i % 2 ? QStringLiteral("ПЕТРОВА") : QStringLiteral("Петровский"));
    surnames << QStringLiteral("Пётрова");
    Twins twins(surnameRows(surnames));
    indexSurnames(twins.server);
    Table& file = *twins.onFile;
    Table& server = *twins.onServer;
    twins.open(16);
    file.setRowSearch(std::make_shared<RecordSearch>());
    server.setRowSearch(std::make_shared<RecordSearch>());

    const qint64 before = PostgresKeyedRows::rowsReceived();
    const bool onServer = server.locate(QStringLiteral("Фамилия"), key);
    const qint64 received = PostgresKeyedRows::rowsReceived() - before;
    QCOMPARE(onServer, file.locate(QStringLiteral("Фамилия"), key));
    QCOMPARE(onServer, !found.isEmpty());
    QCOMPARE(lookOf(server), lookOf(file));
    if (onServer)
        QCOMPARE(server.field(RegistrationRecord::Surname).displayText(), found);
    // The candidates, at most one part of them, and the window around the record found.
    QVERIFY2(received <= 32 + 2 * 16 + 2, qPrintable(QString::number(received) + QStringLiteral(" rows received")));
}

void ServerWindowTest::firstAndLastAfterOtherDesksWrites_data()
{
    QTest::addColumn<QString>("otherDesk"); // SQL another program runs after the desk counted
    QTest::newRow("one record added") << "INSERT INTO \"база\" (\"Фамилия\") VALUES ('Новая')";
    QTest::newRow("three records added") << "INSERT INTO \"база\" (\"Фамилия\") VALUES ('Н1'), ('Н2'), ('Н3')";
    QTest::newRow("the first deleted") << "DELETE FROM \"база\" WHERE \"Фамилия\" = 'Ф00'";
    QTest::newRow("two in the middle deleted") << "DELETE FROM \"база\" WHERE \"Фамилия\" IN ('Ф10', 'Ф11')";
}

// Without following the other desks the desk's count is the one it made; First and Last still
// go to the table's first and last records, however far the desk walked from one to the other.
void ServerWindowTest::firstAndLastAfterOtherDesksWrites()
{
    QFETCH(QString, otherDesk);
    Twins twins(numberedRows());
    Table& t = *twins.onServer;
    t.setWindowPart(2);
    t.open();
    QCOMPARE(t.recordCount(), RowCount);
    TestDatabase::execute(twins.server, otherDesk);
    const QStringList stored = storedSurnames(twins.server).split(QLatin1Char(','));
    for (int back = 0; back < RowCount + 3; ++back) {
        t.last();
        QCOMPARE(t.field(RegistrationRecord::Surname).displayText(), stored.last());
        QVERIFY(t.eof());
        for (int i = 0; i < back; ++i)
            t.prior();
        t.first();
        QVERIFY2(t.field(RegistrationRecord::Surname).displayText() == stored.first(),
                 qPrintable(QStringLiteral("First after Last and %1 times Prior: %2")
                                .arg(back)
                                .arg(t.field(RegistrationRecord::Surname).displayText())));
        QVERIFY(t.bof());
        t.prior();
        QVERIFY(t.bof());
        QCOMPARE(t.field(RegistrationRecord::Surname).displayText(), stored.first());
    }
}

void ServerWindowTest::announcementTexts_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("kind"); // -1: not an announcement
    QTest::addColumn<qint64>("key");
    QTest::newRow("insert") << QByteArray("insert 17") << int(AnnouncedChange::Kind::Insert) << qint64(17);
    QTest::newRow("update") << QByteArray("update 9000000000") << int(AnnouncedChange::Kind::Update) << qint64(9000000000);
    QTest::newRow("delete") << QByteArray("delete 1") << int(AnnouncedChange::Kind::Delete) << qint64(1);
    QTest::newRow("empty") << QByteArray() << -1 << qint64(0);
    QTest::newRow("no key") << QByteArray("update") << -1 << qint64(0);
    QTest::newRow("key not a number") << QByteArray("update 1;DROP") << -1 << qint64(0);
    QTest::newRow("another word") << QByteArray("truncate 1") << -1 << qint64(0);
    QTest::newRow("more words") << QByteArray("update 1 2") << -1 << qint64(0);
    QTest::newRow("capitals") << QByteArray("UPDATE 1") << -1 << qint64(0);
    for (const auto kind : {AnnouncedChange::Kind::Insert, AnnouncedChange::Kind::Update, AnnouncedChange::Kind::Delete})
        QTest::addRow("as written, %d", int(kind)) << PostgresNotifications::payload(kind, 42) << int(kind) << qint64(42);
}

// An announcement is read strictly; anything else is not one.
void ServerWindowTest::announcementTexts()
{
    QFETCH(QByteArray, text);
    QFETCH(int, kind);
    QFETCH(qint64, key);
    const auto change = PostgresNotifications::parse(text);
    QCOMPARE(change.has_value(), kind >= 0);
    if (change) {
        QCOMPARE(int(change->kind), kind);
        QCOMPARE(change->key, key);
    }
}

void ServerWindowTest::followsOtherDesks_data()
{
    QTest::addColumn<int>("at");        // the key the following desk stands on
    QTest::addColumn<QString>("other"); // what the other desk does
    QTest::addColumn<QString>("walk");  // the surnames shown after Prior, Next, Next
    QTest::newRow("the current record changed") << 6 << "edit 6" << "Ф04 Чужая Ф06";
    QTest::newRow("the next record changed") << 6 << "edit 7" << "Ф04 Ф05 Чужая";
    QTest::newRow("the current record deleted") << 6 << "delete 6" << "Ф04 Ф06 Ф07";
    QTest::newRow("a record before deleted") << 6 << "delete 2" << "Ф04 Ф05 Ф06";
    QTest::newRow("the record before deleted") << 6 << "delete 5" << "Ф03 Ф05 Ф06";
    QTest::newRow("a record far away deleted") << 6 << "delete 30" << "Ф04 Ф05 Ф06";
    QTest::newRow("a record added at the end") << 40 << "insert" << "Ф38 Ф39 Чужая";
    QTest::newRow("announced, not done") << 6 << "announce delete 6" << "Ф04 Ф05 Ф06";
    QTest::newRow("announced, no such record") << 6 << "announce update 1000" << "Ф04 Ф05 Ф06";
}

// A desk that follows the other desks shows, while it browses, what another desk saved or
// deleted within two seconds, on the record it stands on; its count and position stay right.
void ServerWindowTest::followsOtherDesks()
{
    QFETCH(int, at);
    QFETCH(QString, other);
    QFETCH(QString, walk);
    Twins twins(numberedRows());
    Desk desk(twins.server, true);
    Desk writer(twins.server, false);
    QVERIFY(desk.table.followsOtherDesks());
    desk.moveTo(at);
    if (at == RowCount) {
        desk.table.next();
        QVERIFY(desk.table.eof());
    } else {
        desk.table.prior(); // the window holds the records around
        desk.table.next();
    }
    QCOMPARE(desk.table.recNo(), at - 1);
    QCOMPARE(desk.table.recordCount(), RowCount);
    const QString before = desk.surname();

    const QStringList words = other.split(QLatin1Char(' '));
    if (words[0] == QLatin1String("edit")) {
        writer.moveTo(words[1].toLongLong());
        writer.table.edit();
        writer.table.field(RegistrationRecord::Surname).assignText(QStringLiteral("Чужая"));
        writer.table.post();
    } else if (words[0] == QLatin1String("delete")) {
        writer.moveTo(words[1].toLongLong());
        writer.table.deleteRecord();
    } else if (words[0] == QLatin1String("insert")) {
        writer.table.insert();
        writer.table.field(RegistrationRecord::Surname).assignText(QStringLiteral("Чужая"));
        writer.table.post();
    } else {
        // What anyone who may connect can send: only a hint of what to read again.
        const QVariant schema = TestDatabase::value(twins.server, QStringLiteral("SELECT current_schema()"));
        const QString qualified = QStringLiteral("\"%1\".\"база\"").arg(schema.toString());
        TestDatabase::execute(twins.server,
                              QStringLiteral("SELECT pg_notify('%1', '%2')")
                                  .arg(QString::fromLatin1(PostgresNotifications::channel(qualified)),
                                       words.mid(1).join(QLatin1Char(' '))));
    }

    const bool changesCurrent = other == QLatin1String("edit 6");
    const QString expected = changesCurrent ? QStringLiteral("Чужая") : before;
    if (changesCurrent)
        QTRY_COMPARE_WITH_TIMEOUT(desk.surname(), expected, 2000);
    else
        QTest::qWait(600); // four checks at least
    QCOMPARE(desk.surname(), expected);
    QCOMPARE(desk.key(), qint64(at));
    QVERIFY(!desk.table.bof());
    QCOMPARE(desk.table.eof(), false);
    const auto [position, count] = positionNow(twins.server, at);
    if (position >= 0)
        QCOMPARE(desk.table.recNo(), position);
    QCOMPARE(desk.table.recordCount(), count);

    QStringList walked;
    for (const auto move : {&Table::prior, &Table::next, &Table::next}) {
        (desk.table.*move)();
        walked << desk.surname();
    }
    QCOMPARE(walked.join(QLatin1Char(' ')), walk);
}

// While the desk edits, nothing changes under it: its post meets the other desk's change as the
// conflict it is; once it browses again it shows the other desk's values.
void ServerWindowTest::editIsNotDisturbed()
{
    Twins twins(numberedRows());
    Desk desk(twins.server, true);
    Desk writer(twins.server, false);
    desk.moveTo(6);
    desk.table.edit();
    desk.table.field(RegistrationRecord::Surname).assignText(QStringLiteral("Моя"));
    writer.moveTo(6);
    writer.table.edit();
    writer.table.field(RegistrationRecord::FirstName).assignText(QStringLiteral("Чужое"));
    writer.table.post();
    QTest::qWait(700);
    QVERIFY(!desk.table.applyOtherDesksChanges());
    QCOMPARE(desk.table.state(), TableState::Edit);
    QCOMPARE(desk.surname(), QStringLiteral("Моя"));
    QCOMPARE(desk.table.field(RegistrationRecord::FirstName).displayText(), QString());
    const QString message = messageOf([&] { desk.table.post(); });
    QVERIFY2(message.contains(QLatin1String("changed by another program")), qPrintable(message));
    QCOMPARE(desk.table.state(), TableState::Edit);
    desk.table.cancel();
    QTRY_COMPARE_WITH_TIMEOUT(desk.table.field(RegistrationRecord::FirstName).displayText(), QStringLiteral("Чужое"), 2000);
    QCOMPARE(desk.surname(), QStringLiteral("Ф05"));
    desk.table.edit();
    desk.table.field(RegistrationRecord::Surname).assignText(QStringLiteral("Моя"));
    desk.table.post();
    QCOMPARE(TestDatabase::value(twins.server, QStringLiteral("SELECT \"Фамилия\" || \"Имя\" FROM \"база\" WHERE \"Код\" = 6")),
             QVariant(QStringLiteral("МояЧужое")));
}

// Without "Live Changes" (and on a file always) the desk shows what it read.
void ServerWindowTest::followingIsOptIn()
{
    Twins twins(numberedRows());
    Desk desk(twins.server, false);
    Desk writer(twins.server, false);
    QVERIFY(!desk.table.followsOtherDesks());
    writer.table.edit();
    writer.table.field(RegistrationRecord::Surname).assignText(QStringLiteral("Чужая"));
    writer.table.post();
    QTest::qWait(600);
    QVERIFY(!desk.table.applyOtherDesksChanges());
    QCOMPARE(desk.surname(), QStringLiteral("Ф00"));

    Connection file(connectionStringFor(twins.file) + QStringLiteral(";Live Changes=True"));
    Table onFile(file);
    onFile.open();
    QVERIFY(!onFile.followsOtherDesks());
}

// Announcements made while the desk's connection was gone are missed: once it connects again it
// reads the records it holds again.
void ServerWindowTest::followsAgainAfterALostConnection()
{
    Twins twins(numberedRows());
    Desk desk(twins.server, true);
    Desk writer(twins.server, false);
    desk.moveTo(6);
    QVERIFY(TestServer::shared().psql(QStringLiteral(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = 'registr'")));
    QTRY_COMPARE(TestDatabase::value(twins.server, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE "
                                                                  "application_name = 'registr' AND pid <> pg_backend_pid()"))
                     .toInt(),
                 0);
    writer.moveTo(6);
    writer.table.edit();
    writer.table.field(RegistrationRecord::Surname).assignText(QStringLiteral("Чужая"));
    writer.table.post(); // connects again; its announcement reaches no one
    QTest::qWait(300);
    QCOMPARE(desk.surname(), QStringLiteral("Ф05"));
    desk.table.recordCount(); // the desk's next statement connects again
    QTRY_COMPARE_WITH_TIMEOUT(desk.surname(), QStringLiteral("Чужая"), 2000);
    QCOMPARE(desk.key(), qint64(6));
}

// A feed made while the server cannot be reached tells, once it listens, that writes may have
// gone unannounced meanwhile.
void ServerWindowTest::feedThatCouldNotListenReportsMissed()
{
    struct NoRows : RowReceiver
    {
        void row(const CellView*, int) override {}
    };
    Twins twins(numberedRows());
    PostgresEngine engine(twins.server, 5000);
    const std::unique_ptr<KeyedRows> rows =
        engine.keyedRows(RegistrationRecord::TableName, QStringLiteral("Код"), {}); // connects
    QVERIFY(TestServer::shared().stop());
    const auto restart = qScopeGuard([] { TestServer::shared().start(); });
    const std::unique_ptr<ChangeFeed> feed = rows->changeFeed(); // its LISTEN finds no server
    QVERIFY(TestServer::shared().start());
    Desk writer(twins.server, false);
    writer.moveTo(6);
    writer.table.edit();
    writer.table.field(RegistrationRecord::Surname).assignText(QStringLiteral("Чужая"));
    writer.table.post(); // announced to no one
    NoRows none;
    engine.select(QStringLiteral("SELECT 1"), {}, none); // the engine connects again
    QVERIFY(feed->take().missed);
    QVERIFY(!feed->take().missed);
}

QTEST_GUILESS_MAIN(ServerWindowTest)
#include "tst_ServerWindow.moc"
