// One desk on a throw-away PostgreSQL server that misbehaves: stopped processes, a backend killed
// in the middle of a post, a commit that waits for a standby that is not there, a same-named table
// in another schema, hostile addresses, odd values and roles. Every wait ends within its bound
// with the program's own words and the edit kept, and a post sent again is never saved twice.

#include "failure/Error.h"
#include "store/ChangeJournal.h"
#include "store/Connection.h"
#include "engines/Engine.h"
#include "engines/PostgresEngine.h"
#include "store/Table.h"
#include "tests/reliability/ReliabilitySupport.h"
#include "tests/support/Failures.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestServer.h"
#include "tools/Schema.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <atomic>
#include <functional>
#include <thread>

using namespace Reliability;

namespace {

// Short bounds, so that the faults below are met in seconds: a read, a write, a commit, connecting.
// (The write bound is at least the busy timeout, 500 ms here, and 4 s.)
const PostgresEngine::Deadlines TestDeadlines{1500, 4500, 3000, 2};
// What a bound may be overrun by: the machine is shared, and a failure adds a reconnect.
constexpr qint64 SlackMs = 6000;

QString admin()
{
    return TestServer::shared().address();
}

// Waits (up to 20 s) until a session of the program waits on the given event, then ends it from
// the server's side; runs beside the test's thread, which is held by the program's call.
class BackendKiller
{
public:
    explicit BackendKiller(const QString& waitEvent)
        : m_thread([this, waitEvent] {
              QElapsedTimer clock;
              clock.start();
              while (clock.elapsed() < 20000 && !m_stop) {
                  const QVariant ended = TestDatabase::value(
                      admin(), QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE "
                                              "application_name = 'registr' AND wait_event = ?"),
                      {waitEvent});
                  if (ended.toInt() > 0) {
                      m_killed = true;
                      return;
                  }
                  QThread::msleep(50);
              }
          })
    {
    }
    ~BackendKiller()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    bool killed()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_killed;
    }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_killed{false};
    std::thread m_thread;
};

// Holds a row lock from a session of the test's own until destroyed.
class RowLock
{
public:
    explicit RowLock(const QString& address, qint64 key)
        : m_thread([this, address, key] {
              // BEGIN, lock, then sleep in the same statement text while the desk waits.
              try {
                  TestDatabase::execute(address, QStringLiteral("DO $$ BEGIN PERFORM 1 FROM \"база\" WHERE \"Код\" = %1 "
                                                                "FOR UPDATE; PERFORM pg_sleep(8); END $$")
                                                     .arg(key));
              } catch (...) {
              }
          })
    {
        QThread::msleep(300);
    }
    ~RowLock() { m_thread.join(); }

private:
    std::thread m_thread;
};

} // namespace

class ServerFaultsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void waitsAreBounded_data();
    void waitsAreBounded();
    void backendKilledInAPost_data();
    void backendKilledInAPost();
    void slowStatementStoppedByTheServer();
    void tableStaysInItsSchema();
    void hostileAddresses_data();
    void hostileAddresses();
    void finerTimesStayEditable();
    void readOnlyRoles_data();
    void readOnlyRoles();
    void standbyTakesOver_data();
    void standbyTakesOver();
};

void ServerFaultsTest::initTestCase()
{
    qputenv("REGISTR_TEST_ENGINE", "postgresql");
    useTestRegionalSettings();
    QVERIFY2(TestServer::shared().isRunning(), qPrintable(TestServer::shared().problem()));
    PostgresEngine::setDefaultDeadlines(TestDeadlines);
}

void ServerFaultsTest::init()
{
    TestServer& server = TestServer::shared();
    if (!server.isRunning())
        QVERIFY(server.start());
}

// A fault left behind by a failed case does not reach the next one.
void ServerFaultsTest::cleanup()
{
    TestServer& server = TestServer::shared();
    server.resume();
    server.configure(QStringLiteral("synchronous_standby_names"), {});
}

// Each fault meets a desk in the middle of an action; the action ends within its bound with the
// lost connection in the program's words, the typed values kept, and the same action succeeds
// (once) after the server is back.
void ServerFaultsTest::waitsAreBounded_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("boundMs");
    QTest::addColumn<QString>("expected");
    const QString lost = QStringLiteral("was lost; nothing was changed");
    const QString unknown = QStringLiteral("it may or may not have been saved");
    QTest::newRow("every process stopped, a post") << "pause" << "post" << TestDeadlines.writeMs << lost;
    QTest::newRow("every process stopped, an insert") << "pause" << "insert" << TestDeadlines.writeMs << lost;
    QTest::newRow("every process stopped, an unread photo") << "pause" << "photo" << TestDeadlines.readMs << lost;
    QTest::newRow("every process stopped, refresh") << "pause" << "refresh" << TestDeadlines.readMs << lost;
    QTest::newRow("standby gone, a post") << "standby" << "post" << TestDeadlines.commitMs << unknown;
    QTest::newRow("standby gone, an insert") << "standby" << "insert" << TestDeadlines.commitMs << unknown;
}

void ServerFaultsTest::waitsAreBounded()
{
    QFETCH(QString, fault);
    QFETCH(QString, action);
    QFETCH(int, boundMs);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QByteArray photo = TestDatabase::bmp(8, 8);
    const QString address = TestDatabase::createWithSql(
        dir.path(), {QString::fromUtf8(Schema::PostgresCreateTable), QString::fromUtf8(Schema::PostgresCreateJournal)});
    TestDatabase::insert(address, {{QStringLiteral("Фамилия"), QStringLiteral("A")}});
    TestDatabase::insert(address, {{QStringLiteral("Фамилия"), QStringLiteral("B")}, {QStringLiteral("Фото"), photo}});
    Connection connection(Connection::connectionStringFor(address));
    connection.setBusyTimeoutMs(500);
    Table table(connection);
    table.open();
    QVERIFY(table.journal());
    if (action == QLatin1String("post")) {
        table.edit();
        table.field(RegistrationRecord::Surname).assignText(QStringLiteral("X"));
    } else if (action == QLatin1String("insert")) {
        table.insert();
        table.field(RegistrationRecord::Surname).assignText(QStringLiteral("New"));
    }
    TestServer& server = TestServer::shared();
    if (fault == QLatin1String("pause"))
        QVERIFY(server.pause());
    else
        QVERIFY(server.configure(QStringLiteral("synchronous_standby_names"), QStringLiteral("nowhere")));

    const auto act = [&] {
        if (action == QLatin1String("photo")) {
            table.next();
            table.field(RegistrationRecord::Photo).asBytes();
        } else if (action == QLatin1String("refresh")) {
            table.refresh();
        } else {
            table.post();
        }
    };
    QElapsedTimer clock;
    clock.start();
    const QString message = messageOf(act);
    const qint64 waited = clock.elapsed();
    QVERIFY2(message.contains(expected) && !TestServer::soundsLikeLibpq(message), qPrintable(message));
    QVERIFY2(waited < boundMs + SlackMs, qPrintable(QStringLiteral("waited %1 ms, bound %2 ms").arg(waited).arg(boundMs)));
    qInfo("%s: told after %lld ms (bound %d ms)", QTest::currentDataTag(), waited, boundMs);
    if (action == QLatin1String("post") || action == QLatin1String("insert")) {
        QCOMPARE(table.state(), action == QLatin1String("post") ? TableState::Edit : TableState::Insert);
        QCOMPARE(table.field(RegistrationRecord::Surname).displayText(),
                 action == QLatin1String("post") ? QStringLiteral("X") : QStringLiteral("New"));
    }

    if (fault == QLatin1String("pause"))
        QVERIFY(server.resume());
    else
        QVERIFY(server.configure(QStringLiteral("synchronous_standby_names"), {}));
    // The server is back: the same action goes through, and a post lost in its commit is not
    // saved a second time.
    QString again;
    for (int attempt = 0; attempt < 40; ++attempt) {
        again = messageOf(act);
        if (!again.contains(QLatin1String("cannot tell yet")))
            break;
        QThread::msleep(250);
    }
    if (expected.contains(QLatin1String("may or may not")))
        QVERIFY2(again.isEmpty() || again.contains(QLatin1String("was not saved a second time")), qPrintable(again));
    else
        QCOMPARE(again, QString());
    if (action == QLatin1String("post") || action == QLatin1String("insert")) {
        QCOMPARE(table.state(), TableState::Browse);
        const QString surname = action == QLatin1String("post") ? QStringLiteral("X") : QStringLiteral("New");
        QCOMPARE(TestDatabase::value(address, QStringLiteral("SELECT count(*) FROM \"база\" WHERE \"Фамилия\" = ?"),
                                     {surname})
                     .toInt(),
                 1);
        QCOMPARE(TestDatabase::value(address, QStringLiteral("SELECT count(*) FROM \"журнал\"")).toInt(), 1);
        QCOMPARE(table.recordCount(), action == QLatin1String("insert") ? 3 : 2);
        QCOMPARE(table.field(RegistrationRecord::Surname).displayText(), surname);
    }
}

// The server ends the desk's session while a post waits: in its update (a row lock held by another
// session) nothing was written and the post is simply sent again; in its commit (waiting for a
// standby) the change was kept, and sending it again says so instead of saving it twice.
void ServerFaultsTest::backendKilledInAPost_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("insert");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("again");
    QTest::newRow("update waiting for a row lock") << "lock" << false << "nothing was changed" << QString();
    QTest::newRow("commit of a change") << "commit" << false << "may or may not have been saved"
                                        << "was not saved a second time";
    QTest::newRow("commit of an insert") << "commit" << true << "may or may not have been saved"
                                         << "was not saved a second time";
}

void ServerFaultsTest::backendKilledInAPost()
{
    QFETCH(QString, statement);
    QFETCH(bool, insert);
    QFETCH(QString, expected);
    QFETCH(QString, again);
    QTemporaryDir dir;
    const QString address = TestDatabase::createWithSql(
        dir.path(), {QString::fromUtf8(Schema::PostgresCreateTable), QString::fromUtf8(Schema::PostgresCreateJournal)});
    TestDatabase::insert(address, {{QStringLiteral("Фамилия"), QStringLiteral("A")}});
    Connection connection(Connection::connectionStringFor(address));
    Table table(connection);
    table.open();
    if (insert)
        table.insert();
    else
        table.edit();
    table.field(RegistrationRecord::Surname).assignText(QStringLiteral("X"));
    TestServer& server = TestServer::shared();
    QString message;
    {
        std::unique_ptr<RowLock> lock;
        if (statement == QLatin1String("lock"))
            lock = std::make_unique<RowLock>(address, 1);
        else
            QVERIFY(server.configure(QStringLiteral("synchronous_standby_names"), QStringLiteral("nowhere")));
        BackendKiller killer(statement == QLatin1String("lock") ? QStringLiteral("transactionid")
                                                                : QStringLiteral("SyncRep"));
        message = messageOf([&] { table.post(); });
        QVERIFY(killer.killed());
    }
    QVERIFY(server.configure(QStringLiteral("synchronous_standby_names"), {}));
    QVERIFY2(message.contains(expected) && !TestServer::soundsLikeLibpq(message), qPrintable(message));
    QCOMPARE(table.state(), insert ? TableState::Insert : TableState::Edit);
    const QString second = messageOf([&] { table.post(); });
    QVERIFY2(again.isEmpty() ? second.isEmpty() : second.contains(again), qPrintable(second));
    QCOMPARE(table.state(), TableState::Browse);
    QCOMPARE(table.field(RegistrationRecord::Surname).displayText(), QStringLiteral("X"));
    QCOMPARE(TestDatabase::value(address, QStringLiteral("SELECT count(*) FROM \"база\" WHERE \"Фамилия\" = 'X'")).toInt(),
             1);
    QCOMPARE(TestDatabase::value(address, QStringLiteral("SELECT count(*) FROM \"журнал\"")).toInt(), 1);
}

// The role's own schema ("$user", first on the default search path) gets a table of the same name:
// a desk opened before goes on with its table and journal; a desk opened after uses the table of
// the role's schema, names that schema, and never writes the other schema's journal.
// The server stops a statement at its own bound (here a trigger that sleeps; after a hang of the
// server its clock has run on): the post says so in the program's words, nothing was written, the
// edit is kept, and the same post goes through once the server is quick again.
void ServerFaultsTest::slowStatementStoppedByTheServer()
{
    QTemporaryDir dir;
    const QString address = TestDatabase::createWithSql(
        dir.path(), {QString::fromUtf8(Schema::PostgresCreateTable), QString::fromUtf8(Schema::PostgresCreateJournal)});
    TestDatabase::insert(address, {{QStringLiteral("Фамилия"), QStringLiteral("A")}});
    TestDatabase::execute(address, QStringLiteral("CREATE FUNCTION slow() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                                  "PERFORM pg_sleep(3.5); RETURN NEW; END $$"));
    TestDatabase::execute(address, QStringLiteral("CREATE TRIGGER slow BEFORE UPDATE ON \"база\" FOR EACH ROW "
                                                  "EXECUTE FUNCTION slow()"));
    Connection connection(Connection::connectionStringFor(address));
    connection.setBusyTimeoutMs(500); // the server's bound: the write bound less 2 s, 2500 ms
    Table table(connection);
    table.open();
    table.edit();
    table.field(RegistrationRecord::Surname).assignText(QStringLiteral("X"));

    QString message;
    FailureReason reason = FailureReason::Other;
    try {
        table.post();
    } catch (const Error& e) {
        message = e.message();
        reason = e.reason();
    }
    QCOMPARE(message, QStringLiteral("The database server stopped the request, which took longer than 2500 ms; "
                                     "nothing was changed. Try again."));
    QCOMPARE(reason, FailureReason::Locked);
    QCOMPARE(table.state(), TableState::Edit);
    QCOMPARE(table.field(RegistrationRecord::Surname).displayText(), QStringLiteral("X"));
    QCOMPARE(TestDatabase::value(address, QStringLiteral("SELECT \"Фамилия\" FROM \"база\"")).toString(),
             QStringLiteral("A"));

    TestDatabase::execute(address, QStringLiteral("DROP TRIGGER slow ON \"база\""));
    QCOMPARE(messageOf([&] { table.post(); }), QString());
    QCOMPARE(TestDatabase::value(address, QStringLiteral("SELECT \"Фамилия\" FROM \"база\"")).toString(),
             QStringLiteral("X"));
    QCOMPARE(TestDatabase::value(address, QStringLiteral("SELECT count(*) FROM \"журнал\"")).toInt(), 1);
}

void ServerFaultsTest::tableStaysInItsSchema()
{
    const QString address = admin();
    TestDatabase::execute(address, QStringLiteral("DROP SCHEMA IF EXISTS registr CASCADE"));
    TestDatabase::execute(address, QStringLiteral("DROP TABLE IF EXISTS public.\"база\", public.\"журнал\""));
    TestDatabase::execute(address, QString::fromUtf8(Schema::PostgresCreateTable));
    TestDatabase::execute(address, QString::fromUtf8(Schema::PostgresCreateJournal));
    TestDatabase::execute(address, QStringLiteral("INSERT INTO public.\"база\" (\"Фамилия\") VALUES ('Public')"));
    Connection before(Connection::connectionStringFor(address));
    Table desk(before);
    desk.open();
    QVERIFY(desk.journal());

    // Mid-session, a shadow appears in the role's own schema.
    TestDatabase::execute(address, QStringLiteral("CREATE SCHEMA registr"));
    TestDatabase::execute(address, QString::fromUtf8(Schema::PostgresCreateTable).replace(
                                       QStringLiteral("CREATE TABLE \"база\""), QStringLiteral("CREATE TABLE registr.\"база\"")));
    TestDatabase::execute(address, QStringLiteral("INSERT INTO registr.\"база\" (\"Фамилия\") VALUES ('Shadow')"));
    desk.insert();
    desk.field(RegistrationRecord::Surname).assignText(QStringLiteral("Second"));
    desk.post();
    desk.refresh();
    QCOMPARE(desk.recordCount(), 2);
    desk.first();
    QCOMPARE(desk.field(RegistrationRecord::Surname).displayText(), QStringLiteral("Public"));
    QCOMPARE(TestDatabase::value(address, QStringLiteral("SELECT count(*) FROM public.\"база\"")).toInt(), 2);
    QCOMPARE(TestDatabase::value(address, QStringLiteral("SELECT count(*) FROM registr.\"база\"")).toInt(), 1);
    QCOMPARE(TestDatabase::value(address, QStringLiteral("SELECT count(*) FROM public.\"журнал\" j JOIN public.\"база\" b "
                                                         "ON b.\"Код\" = j.\"Код\" AND b.\"Фамилия\" = 'Second'"))
                 .toInt(),
             1);

    // A desk started now opens the role's own table, says which schema it is, and has no journal
    // (the one in "public" belongs to the other table).
    Connection after(Connection::connectionStringFor(address));
    Table second(after);
    second.open();
    QCOMPARE(second.recordCount(), 1);
    QCOMPARE(second.field(RegistrationRecord::Surname).displayText(), QStringLiteral("Shadow"));
    QVERIFY(!second.journal());
    QVERIFY2(after.engine().fileName().contains(QLatin1String("schema \"registr\"")),
             qPrintable(after.engine().fileName()));
    second.edit();
    second.field(RegistrationRecord::Surname).assignText(QStringLiteral("Shadow2"));
    second.post();
    QCOMPARE(TestDatabase::value(address, QStringLiteral("SELECT count(*) FROM public.\"журнал\"")).toInt(), 1);
    TestDatabase::execute(address, QStringLiteral("DROP SCHEMA registr CASCADE"));
    TestDatabase::execute(address, QStringLiteral("DROP TABLE public.\"база\", public.\"журнал\""));
}

// No message ever repeats an address that holds a password, whether it can be read or not.
void ServerFaultsTest::hostileAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected");
    const QString socket = QString::fromLatin1(QUrl::toPercentEncoding(TestServer::shared().socketDir()));
    QTest::newRow("unknown option") << QStringLiteral("postgresql://registr:s3cr3tpw@/registr?host=%1&colour=blue").arg(socket)
                                    << "The database address cannot be read";
    QTest::newRow("broken percent sign") << QStringLiteral("postgresql://registr:s3cr3tpw@/registr?host=%zz") << "cannot be read";
    QTest::newRow("unclosed quote") << QStringLiteral("service=x password='s3cr3tpw") << "cannot be read";
    QTest::newRow("password in a keyword") << QStringLiteral("service=x password=s3cr3tpw") << "must not carry a password";
    QTest::newRow("password in the URI") << QStringLiteral("postgresql://registr:s3cr3tpw@/registr?host=%1").arg(socket)
                                         << "must not carry a password";
}

void ServerFaultsTest::hostileAddresses()
{
    QFETCH(QString, address);
    QFETCH(QString, expected);
    Connection connection(Connection::connectionStringFor(address));
    Table table(connection);
    const QString message = messageOf([&] { table.open(); });
    QVERIFY2(message.contains(expected), qPrintable(message));
    QVERIFY2(!message.contains(QLatin1String("s3cr3tpw")) && !message.contains(QLatin1String("colour")),
             qPrintable(message));
    QCOMPARE(table.state(), TableState::Inactive);
}

// A plain timestamp column holds microseconds written by another program: the record can still be
// changed and deleted, and a real change by another program is still a conflict.
void ServerFaultsTest::finerTimesStayEditable()
{
    QTemporaryDir dir;
    QString create = QString::fromUtf8(Schema::PostgresCreateTable);
    create.replace(QStringLiteral("timestamp(3) without time zone"), QStringLiteral("timestamp"));
    const QString address = TestDatabase::createWithSql(dir.path(), {create});
    for (const char* surname : {"A", "B"})
        TestDatabase::execute(address, QStringLiteral("INSERT INTO \"база\" (\"Фамилия\", \"Дата рождения\", \"Дата выдачи\") "
                                                      "VALUES (?, '1985-03-15 10:11:12.123456', '2020-01-02 03:04:05.000001')"),
                              {QString::fromLatin1(surname)});
    Connection connection(Connection::connectionStringFor(address));
    Table table(connection);
    table.open();
    table.edit();
    table.field(RegistrationRecord::Surname).assignText(QStringLiteral("A2"));
    QCOMPARE(messageOf([&] { table.post(); }), QString());
    table.refresh();
    table.edit();
    table.field(RegistrationRecord::Surname).assignText(QStringLiteral("A3"));
    QCOMPARE(messageOf([&] { table.post(); }), QString());
    QCOMPARE(TestDatabase::value(address, QStringLiteral("SELECT \"Дата рождения\"::text FROM \"база\" WHERE \"Код\" = 1")),
             QVariant(QStringLiteral("1985-03-15 10:11:12.123456")));
    table.next();
    QCOMPARE(messageOf([&] { table.deleteRecord(); }), QString());
    QCOMPARE(TestDatabase::value(address, QStringLiteral("SELECT count(*) FROM \"база\"")).toInt(), 1);
    // Another program changes the time by a second: that is a change.
    TestDatabase::execute(address, QStringLiteral("UPDATE \"база\" SET \"Дата рождения\" = '1985-03-15 10:11:13.123456'"));
    table.first();
    table.edit();
    table.field(RegistrationRecord::Surname).assignText(QStringLiteral("A4"));
    QVERIFY(messageOf([&] { table.post(); }).contains(QLatin1String("changed by another program")));
}

// A role that may only read opens read-only and says why in one sentence; edit is refused at once.
void ServerFaultsTest::readOnlyRoles_data()
{
    QTest::addColumn<QString>("grant");
    QTest::addColumn<QString>("expected");
    QTest::newRow("SELECT only") << "GRANT SELECT ON ALL TABLES IN SCHEMA %1 TO reader" << "may not change the table";
    QTest::newRow("no insert into the journal")
        << "GRANT SELECT, INSERT, UPDATE, DELETE ON %1.\"база\" TO reader; GRANT SELECT ON %1.\"журнал\" TO reader"
        << "may not change the table \"журнал\"";
    QTest::newRow("default_transaction_read_only")
        << "GRANT ALL ON ALL TABLES IN SCHEMA %1 TO reader; ALTER ROLE reader SET default_transaction_read_only = on"
        << "set to only read";
    QTest::newRow("every right") << "GRANT ALL ON ALL TABLES IN SCHEMA %1 TO reader" << QString();
}

void ServerFaultsTest::readOnlyRoles()
{
    QFETCH(QString, grant);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString address = TestDatabase::createWithSql(
        dir.path(), {QString::fromUtf8(Schema::PostgresCreateTable), QString::fromUtf8(Schema::PostgresCreateJournal)});
    TestDatabase::insert(address, {{QStringLiteral("Фамилия"), QStringLiteral("A")}});
    const QString schema = TestDatabase::value(address, QStringLiteral("SELECT current_schema()")).toString();
    TestServer& server = TestServer::shared();
    const QString dropReader = QStringLiteral("DO $$ BEGIN IF EXISTS (SELECT FROM pg_roles WHERE rolname = 'reader') THEN "
                                              "DROP OWNED BY reader; DROP ROLE reader; END IF; END $$");
    QVERIFY(server.psql(dropReader));
    QVERIFY(server.psql(QStringLiteral("CREATE ROLE reader LOGIN; GRANT USAGE ON SCHEMA %1 TO reader").arg(schema)));
    QVERIFY(server.psql(grant.arg(schema)));
    QString readerAddress = address;
    readerAddress.replace(QStringLiteral("user=registr"), QStringLiteral("user=reader"));
    Connection connection(Connection::connectionStringFor(readerAddress));
    Table table(connection);
    table.open();
    QCOMPARE(table.recordCount(), 1);
    const QString reason = connection.engine().readOnlyReason();
    if (expected.isEmpty()) {
        QCOMPARE(reason, QString());
        QVERIFY(table.canModify());
    } else {
        QVERIFY2(reason.contains(expected) && !reason.contains(QLatin1Char('\n')), qPrintable(reason));
        QVERIFY(!table.canModify());
        QVERIFY(messageOf([&] { table.edit(); }).contains(QLatin1String("Cannot modify a read-only dataset")));
    }
    table.close();
    connection.close();
    QVERIFY(server.psql(dropReader));
}

// A primary with a synchronous standby, the desk on an address naming both (libpq tries them in
// turn and takes the one that accepts changes). The primary stops at once and the standby is
// promoted: every post the desk was told of is on the new primary, and the desk's next post reaches
// it with at most one message on the way, the edit kept.
void ServerFaultsTest::standbyTakesOver_data()
{
    QTest::addColumn<bool>("hung");
    QTest::newRow("primary stopped at once") << false;
    QTest::newRow("primary hung") << true;
}

void ServerFaultsTest::standbyTakesOver()
{
    QFETCH(bool, hung);
    TestServer primary;
    QVERIFY2(primary.isRunning(), qPrintable(primary.problem()));
    QVERIFY(primary.psql(QString::fromUtf8(Schema::PostgresCreateTable)));
    QVERIFY(primary.psql(QString::fromUtf8(Schema::PostgresCreateJournal)));
    QVERIFY(primary.psql(QStringLiteral("INSERT INTO \"база\" (\"Фамилия\") VALUES ('A'), ('B')")));
    TestServer standby(TestServer::StandbyOf{primary});
    QVERIFY2(standby.isRunning(), qPrintable(standby.problem()));
    QVERIFY(primary.configure(QStringLiteral("synchronous_standby_names"), QStringLiteral("*")));
    const QString address = TestServer::failoverAddress(primary, standby);
    // Connecting to a hung host waits for its whole bound, here longer than the takeover may take:
    // the desk reaches the new primary in time only if it does not try the hung one first.
    PostgresEngine::Deadlines longConnect = TestDeadlines;
    longConnect.connectSeconds = 30;
    PostgresEngine::setDefaultDeadlines(longConnect);
    const auto shortConnect = qScopeGuard([] { PostgresEngine::setDefaultDeadlines(TestDeadlines); });
    Connection connection(Connection::connectionStringFor(address));
    Table table(connection);
    table.open();
    for (int i = 1; i <= 5; ++i) {
        table.edit();
        table.field(RegistrationRecord::DocumentNumber).assignText(QString::number(i));
        table.post();
    }
    if (hung)
        QVERIFY(primary.pause());
    else
        QVERIFY(primary.stop(QStringLiteral("immediate")));
    // A hung primary is let go on (and stopped) whatever the outcome, after the new one took over.
    const auto letGo = qScopeGuard([&] {
        if (hung) {
            primary.resume();
            primary.stop(QStringLiteral("immediate"));
        }
    });
    QElapsedTimer clock;
    clock.start();
    QVERIFY(standby.promote());

    table.edit();
    table.field(RegistrationRecord::Surname).assignText(QStringLiteral("After"));
    QStringList messages;
    for (int attempt = 0; attempt < 3 && table.state() == TableState::Edit; ++attempt) {
        const QString message = messageOf([&] { table.post(); });
        if (!message.isEmpty())
            messages << message;
    }
    const qint64 reached = clock.elapsed();
    qInfo("the standby took over; the next post reached it after %lld ms with %lld message(s)", reached,
          qlonglong(messages.size()));
    QCOMPARE(table.state(), TableState::Browse);
    QVERIFY2(messages.size() <= 1, qPrintable(messages.join(QLatin1Char('\n'))));
    for (const QString& message : messages)
        QVERIFY2(message.contains(QLatin1String("was lost")) && !TestServer::soundsLikeLibpq(message), qPrintable(message));
    QVERIFY2(reached < 15000, qPrintable(QStringLiteral("%1 ms").arg(reached)));
    const QString standbyAddress = standby.address();
    QCOMPARE(TestDatabase::query(standbyAddress,
                                 QStringLiteral("SELECT \"Фамилия\", \"Номер документа\" FROM \"база\" ORDER BY 1")),
             (QList<QVariantList>{{QStringLiteral("After"), 5LL}, {QStringLiteral("B"), QVariant()}}));
    QCOMPARE(TestDatabase::value(standbyAddress, QStringLiteral("SELECT count(*) FROM \"журнал\"")).toInt(), 6);
}

QTEST_GUILESS_MAIN(ServerFaultsTest)
#include "ServerFaultsTest.moc"
