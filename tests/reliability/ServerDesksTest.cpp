// Several desks on one table of a PostgreSQL server (a throw-away cluster of the test's own):
// each desk a program of its own. Conflicting edits never overwrite one another silently, inserts
// never lose or share a key, a server stopped at once in the middle of posts keeps every post that
// returned, and a desk whose server went away keeps its edit and carries on once it is back.

#include "failure/Error.h"
#include "engines/PostgresEngine.h"
#include "store/Connection.h"
#include "store/Table.h"
#include "tests/reliability/CrashRecord.h"
#include "tests/reliability/ReliabilitySupport.h"
#include "tests/support/Failures.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestServer.h"
#include "tools/Schema.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUrl>
#include <QTest>

#include <functional>
#include <map>
#include <memory>
#include <vector>

using namespace Reliability;

namespace {

constexpr int Desks = 10;

std::vector<std::unique_ptr<Peer>> startDesks(const QString& dir, const QString& address, int count)
{
    std::vector<std::unique_ptr<Peer>> desks;
    for (int i = 0; i < count; ++i) {
        auto desk = std::make_unique<Peer>();
        if (!desk->start(dir, {QStringLiteral("--database"), address}))
            return {};
        if (desk->command(QStringLiteral("open")) != QLatin1String("ok"))
            return {};
        desks.push_back(std::move(desk));
    }
    return desks;
}

} // namespace

class ServerDesksTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void conflictingEditsAreNeverLost_data();
    void conflictingEditsAreNeverLost();
    void insertsFromTenDesks();
    void serverStoppedWhilePosting();
    void serverGoneMidSession();
    void openFailures_data();
    void openFailures();
};

void ServerDesksTest::initTestCase()
{
    qputenv("REGISTR_TEST_ENGINE", "postgresql");
    useTestRegionalSettings();
    QVERIFY2(QFile::exists(peerProgram()), qPrintable(peerProgram()));
    QVERIFY2(TestServer::shared().isRunning(), qPrintable(TestServer::shared().problem()));
    QVERIFY(TestServer::shared().requirePassword(QStringLiteral("secretive"), QStringLiteral("right")));
}

// A test that failed while the server was stopped leaves it running for the next one.
void ServerDesksTest::init()
{
    if (!TestServer::shared().isRunning())
        QVERIFY(TestServer::shared().start());
}

// Ten desks add one to the document number of five records, a hundred times each. A post that
// returned is counted; one refused because another desk changed the record first is not. The
// stored numbers must be exactly the counts: no post overwrote another one silently. Once, every
// process of the server stops for longer than a write waits (a hung host) while the desks post:
// each desk is told its post was lost, sends it again once the server goes on, and still no post
// is lost or saved twice.
void ServerDesksTest::conflictingEditsAreNeverLost_data()
{
    QTest::addColumn<int>("hangMs");
    QTest::newRow("server running") << 0;
    QTest::newRow("server hung while the desks post")
        << PostgresEngine::defaultDeadlines().writeMs + 2000;
}

void ServerDesksTest::conflictingEditsAreNeverLost()
{
    QFETCH(int, hangMs);
    constexpr int Records = 5;
    constexpr int EditsPerDesk = 100;
    QTemporaryDir dir;
    QList<TestDatabase::Row> rows;
    for (int i = 1; i <= Records; ++i)
        rows << TestDatabase::Row{{QStringLiteral("Фамилия"), QStringLiteral("R%1").arg(i)},
                                  {QStringLiteral("Номер документа"), 0}};
    const QString address = TestDatabase::create(dir.path(), rows);
    auto desks = startDesks(dir.path(), address, Desks);
    QCOMPARE(int(desks.size()), Desks);
    for (int i = 0; i < Desks; ++i)
        desks[std::size_t(i)]->send(QStringLiteral("countloop %1 %2 %3").arg(EditsPerDesk).arg(Records).arg(i + 7));
    if (hangMs > 0) {
        TestServer& server = TestServer::shared();
        QThread::msleep(50);
        QVERIFY(server.pause());
        QThread::msleep(ulong(hangMs));
        QVERIFY(server.resume());
    }

    std::map<qint64, qint64> posted;
    int refused = 0;
    int lost = 0;
    for (auto& desk : desks) {
        const Reply reply = Reply::parse(desk->readLine(240000));
        QVERIFY2(reply.ok, qPrintable(reply.text));
        const QStringList parts = reply.text.split(QLatin1Char(' '));
        refused += parts.first().toInt();
        lost += parts.value(1).toInt();
        int postedHere = 0;
        for (qsizetype i = 2; i < parts.size(); ++i) {
            const qint64 count = parts[i].section(QLatin1Char(':'), 1).toLongLong();
            posted[parts[i].section(QLatin1Char(':'), 0, 0).toLongLong()] += count;
            postedHere += int(count);
        }
        QCOMPARE(postedHere + parts.first().toInt(), EditsPerDesk);
    }
    std::map<qint64, qint64> stored;
    for (const QVariantList& row :
         TestDatabase::query(address, QStringLiteral("SELECT \"Код\", \"Номер документа\" FROM \"база\"")))
        stored[row.value(0).toLongLong()] = row.value(1).toLongLong();
    for (const auto& [key, value] : stored)
        QCOMPARE(value, posted[key]);
    qInfo("%d edits by %d desks on %d records: %d posted, %d refused as changed by another desk, %d moves or "
          "posts repeated after a lost connection, 0 lost",
          Desks * EditsPerDesk, Desks, Records, Desks * EditsPerDesk - refused, refused, lost);
    QVERIFY(refused > 0); // the desks did get in one another's way
    if (hangMs > 0)
        QVERIFY(lost > 0); // the server hung while they posted
}

void ServerDesksTest::insertsFromTenDesks()
{
    constexpr int PerDesk = 1000;
    QTemporaryDir dir;
    const QString address = TestDatabase::create(dir.path());
    auto desks = startDesks(dir.path(), address, Desks);
    QCOMPARE(int(desks.size()), Desks);
    for (int i = 0; i < Desks; ++i)
        desks[std::size_t(i)]->send(QStringLiteral("insertloop %1 Desk%2").arg(PerDesk).arg(i));
    for (auto& desk : desks)
        QCOMPARE(desk->readLine(240000), QStringLiteral("ok %1").arg(PerDesk));
    const QVariantList totals =
        TestDatabase::query(address, QStringLiteral("SELECT count(*), count(DISTINCT \"Код\") FROM \"база\""))
            .value(0);
    QCOMPARE(totals, QVariantList({qlonglong(Desks * PerDesk), qlonglong(Desks * PerDesk)}));
    const QList<QVariantList> perDesk = TestDatabase::query(
        address, QStringLiteral("SELECT \"Фамилия\", count(DISTINCT \"Номер документа\"), min(\"Номер документа\"), "
                                "max(\"Номер документа\") FROM \"база\" GROUP BY \"Фамилия\" ORDER BY 1"));
    QCOMPARE(perDesk.size(), Desks);
    for (const QVariantList& row : perDesk)
        QCOMPARE(row.mid(1), QVariantList({qlonglong(PerDesk), 1LL, qlonglong(PerDesk)}));
}

// A desk posts without pause; the server is stopped at once (pg_ctl stop -m immediate) at a random
// moment and started again, twenty times. Every post that returned must be there afterwards, and
// the desk, told in its own words that the connection was lost, carries on with its next action.
void ServerDesksTest::serverStoppedWhilePosting()
{
    QTemporaryDir dir;
    const QString address = TestDatabase::create(dir.path());
    Peer desk;
    QVERIFY(desk.start(dir.path(), {QStringLiteral("--database"), address}));
    QCOMPARE(desk.command(QStringLiteral("open")), QStringLiteral("ok"));
    TestServer& server = TestServer::shared();

    const int stops = rounds(20);
    QRandomGenerator random(20251221);
    std::map<qint64, qint64> lastReported;
    int reportedPosts = 0;
    for (int run = 0; run < stops; ++run) {
        // The operator's next actions after the server is back: drop the edit, look again.
        QCOMPARE(desk.command(QStringLiteral("cancel")), QStringLiteral("ok"));
        QCOMPARE(desk.command(QStringLiteral("refresh")), QStringLiteral("ok"));
        const qint64 firstSequence = qint64(run + 1) * 100000;
        QCOMPARE(desk.command(QStringLiteral("postloop %1").arg(firstSequence)), QStringLiteral("ok ready"));
        qint64 lastSequence = firstSequence - 1;
        QString failure;
        auto take = [&](const QString& line) {
            const QStringList parts = line.split(QLatin1Char(' '));
            if (parts.size() == 3 && parts[0] == QLatin1String("posted")) {
                lastReported[parts[1].toLongLong()] = parts[2].toLongLong();
                lastSequence = parts[2].toLongLong();
                ++reportedPosts;
                return true;
            }
            failure = line;
            return false;
        };
        QElapsedTimer clock;
        clock.start();
        const int lifetimeMs = 30 + int(random.bounded(300));
        while (clock.elapsed() < lifetimeMs) {
            const QString line = desk.readLine(int(qMax<qint64>(1, lifetimeMs - clock.elapsed())));
            if (!line.isEmpty())
                QVERIFY2(take(line), qPrintable(line));
        }
        QVERIFY(server.stop(QStringLiteral("immediate")));
        while (failure.isEmpty()) {
            const QString line = desk.readLine(30000);
            QVERIFY2(!line.isEmpty(), "the desk went quiet");
            take(line);
        }
        QVERIFY2(failure.startsWith(QLatin1String("err The connection to")) && !TestServer::soundsLikeLibpq(failure),
                 qPrintable(failure));
        QVERIFY(server.start());

        std::map<qint64, qint64> stored;
        for (const QVariantList& row : TestDatabase::query(address, QString::fromUtf8(CrashRecord::SelectSql))) {
            QString problem;
            const qint64 sequence = CrashRecord::check(row, &problem);
            QVERIFY2(sequence >= 0, qPrintable(QStringLiteral("after stop %1: torn row: %2").arg(run).arg(problem)));
            QVERIFY2(sequence <= lastSequence + 1, qPrintable(QStringLiteral("record %1 was never posted").arg(sequence)));
            stored[row.value(0).toLongLong()] = sequence;
        }
        for (const auto& [key, sequence] : lastReported) {
            const auto found = stored.find(key);
            QVERIFY2(found != stored.end(),
                     qPrintable(QStringLiteral("after stop %1: reported post of key %2 lost").arg(run).arg(key)));
            QVERIFY2(found->second >= sequence,
                     qPrintable(QStringLiteral("after stop %1: key %2 holds record %3, %4 was posted later")
                                    .arg(run)
                                    .arg(key)
                                    .arg(found->second)
                                    .arg(sequence)));
            lastReported[key] = found->second;
        }
    }
    qInfo("%d immediate stops, %d posts reported before them, %d records they reached, none lost", stops,
          reportedPosts, int(lastReported.size()));
    QVERIFY(reportedPosts > 0);
}

// The server stops while a record is being edited: the post fails with the program's own
// sentence, the edit stays, and the same post goes through once the server is back.
void ServerDesksTest::serverGoneMidSession()
{
    QTemporaryDir dir;
    const QString address = TestDatabase::create(dir.path(), {{{QStringLiteral("Фамилия"), QStringLiteral("A")}},
                                                              {{QStringLiteral("Фамилия"), QStringLiteral("B")}}});
    Connection connection(Connection::connectionStringFor(address));
    Table table(connection);
    table.open();
    table.edit();
    table.field(RegistrationRecord::Surname).assignText(QStringLiteral("X"));
    TestServer& server = TestServer::shared();
    QVERIFY(server.stop());

    QString message = messageOf([&] { table.post(); });
    QVERIFY2(message.contains(QLatin1String("was lost")) && message.contains(QLatin1String("changes are kept")),
             qPrintable(message));
    QVERIFY2(!TestServer::soundsLikeLibpq(message), qPrintable(message));
    QCOMPARE(table.state(), TableState::Edit);
    QCOMPARE(table.field(RegistrationRecord::Surname).displayText(), QStringLiteral("X"));
    message = messageOf([&] { table.next(); }); // still down: the pending post fails the same way
    QVERIFY2(message.contains(QLatin1String("was lost")) && !TestServer::soundsLikeLibpq(message), qPrintable(message));
    QCOMPARE(table.state(), TableState::Edit);

    QVERIFY(server.start());
    table.post();
    QCOMPARE(table.state(), TableState::Browse);
    QCOMPARE(TestDatabase::query(address, QStringLiteral("SELECT \"Фамилия\" FROM \"база\" ORDER BY \"Код\"")),
             QList<QVariantList>({{QStringLiteral("X")}, {QStringLiteral("B")}}));

    // Restarted while the desk was idle: the next action finds a broken connection and simply
    // connects again.
    QVERIFY(server.stop());
    QVERIFY(server.start());
    TestDatabase::execute(address, QStringLiteral("UPDATE \"база\" SET \"Фамилия\" = 'B2' WHERE \"Фамилия\" = 'B'"));
    QCOMPARE(messageOf([&] { table.refresh(); }), QString());
    table.next();
    QCOMPARE(table.field(RegistrationRecord::Surname).displayText(), QStringLiteral("B2"));
}

// Opening fails: the table stays closed and the message is the program's own.
void ServerDesksTest::openFailures_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("passwordFile");
    QTest::addColumn<bool>("readableByOthers");
    QTest::addColumn<QString>("expected");
    TestServer& server = TestServer::shared();
    const QString socket = server.socketDir();
    const QString secretive = QStringLiteral("postgresql:///registr?host=%1&user=secretive").arg(socket);
    QTest::newRow("no server there") << QStringLiteral("postgresql:///registr?host=/nonexistent") << QString() << false
                                     << "Could not connect to the database \"registr\" on the server at /nonexistent "
                                        "(port 5432): the server is not running, cannot be reached, or refused the "
                                        "connection.";
    QTest::newRow("no such database")
        << QStringLiteral("postgresql:///nosuch?host=%1&user=registr").arg(socket) << QString() << false
        << "Could not connect to the database \"nosuch\" on the server at " + socket +
               " (port 5432): the server has no such database.";
    QTest::newRow("no such user") << QStringLiteral("postgresql:///registr?host=%1&user=nosuchuser").arg(socket)
                                  << QString() << false << "the server has no such user.";
    QTest::newRow("no such service") << QStringLiteral("service=nosuchservice") << QString() << false
                                     << "the service named in the database address is not defined";
    QTest::newRow("password in the address")
        << QStringLiteral("postgresql://secretive:right@/registr?host=%1").arg(socket) << QString() << false
        << "The database address must not carry a password; keep it in ~/.pgpass or in the file PGPASSFILE names.";
    QTest::newRow("password in service words")
        << QStringLiteral("service=x password=right") << QString() << false << "must not carry a password";
    QTest::newRow("no password kept") << secretive << QStringLiteral("/nonexistent") << false
                                      << "the server asks for a password and none was found";
    QTest::newRow("password file readable by others")
        << secretive << QStringLiteral("*:*:*:secretive:right") << true
        << "was passed over because other users may read it; make it readable by its owner only (chmod 0600).";
    QTest::newRow("wrong password kept") << secretive << QStringLiteral("*:*:*:secretive:wrong") << false
                                         << "the server refused the user name or the password";
    QTest::newRow("right password kept") << secretive << QStringLiteral("*:*:*:secretive:right") << false << QString();
}

void ServerDesksTest::openFailures()
{
    QFETCH(QString, address);
    QFETCH(QString, passwordFile);
    QFETCH(bool, readableByOthers);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    // The table where a login without a schema of its own finds it.
    TestDatabase::execute(TestServer::shared().address(), QStringLiteral("DROP TABLE IF EXISTS public.\"база\""));
    TestDatabase::execute(TestServer::shared().address(), QString::fromUtf8(Schema::PostgresCreateTable));
    TestDatabase::execute(TestServer::shared().address(), QStringLiteral("GRANT ALL ON \"база\" TO secretive"));
    QString pgpass;
    if (passwordFile.startsWith(QLatin1Char('/'))) {
        pgpass = passwordFile;
    } else if (!passwordFile.isEmpty()) {
        pgpass = dir.filePath(QStringLiteral("pgpass"));
        QFile file(pgpass);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(passwordFile.toUtf8() + '\n');
        file.close();
        QFile::setPermissions(pgpass, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          (readableByOthers ? QFileDevice::ReadGroup | QFileDevice::ReadOther
                                                            : QFileDevice::Permissions()));
    }
    qputenv("PGPASSFILE", pgpass.isEmpty() ? QByteArray("/nonexistent") : QFile::encodeName(pgpass));
    Connection connection(Connection::connectionStringFor(address));
    Table table(connection);
    const QString message = messageOf([&] { table.open(); });
    qunsetenv("PGPASSFILE");
    if (expected.isEmpty()) {
        QCOMPARE(message, QString());
        QCOMPARE(table.state(), TableState::Browse);
        return;
    }
    QVERIFY2(message.contains(expected), qPrintable(message));
    QVERIFY2(!message.contains(QLatin1String("right")) && !TestServer::soundsLikeLibpq(message), qPrintable(message));
    QCOMPARE(table.state(), TableState::Inactive);
    QVERIFY(!connection.isConnected());
}

QTEST_GUILESS_MAIN(ServerDesksTest)
#include "ServerDesksTest.moc"
