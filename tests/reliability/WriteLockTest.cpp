// Another program holds SQLite's write lock on Access.mdb. A post waits for it up to the
// connection's busy timeout; when the lock outlasts that, the post fails with a clear message,
// the typed values stay, and a later post succeeds.

#include "failure/Error.h"
#include "store/Connection.h"
#include "store/Table.h"
#include "tests/reliability/ReliabilitySupport.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

using namespace Reliability;
using namespace RegistrationRecord;

// Each row works on a fresh three-row file from init(). A test opens its own Connection and Table,
// has a Peer take the lock and only then writes. The Peer answers "ok locked" when the lock is
// held and "ok unlocked" when it is over, so the tests follow these lines instead of sleeping.
class WriteLockTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void postWhileAnotherProgramWrites_data();
    void postWhileAnotherProgramWrites();
    void deleteWaitsForTheLock();

private:
    QTemporaryDir m_dir;
    QString m_file;
};

void WriteLockTest::initTestCase()
{
    useTestRegionalSettings();
    QVERIFY(m_dir.isValid());
    // The tests give Connection no path, so the working directory is what leads it to the
    // Access.mdb made here.
    QVERIFY(QDir::setCurrent(m_dir.path()));
    m_file = m_dir.filePath(QStringLiteral("Access.mdb"));
}

void WriteLockTest::init()
{
    // Before the first row there is nothing to remove, so the result is ignored.
    QFile::remove(m_file);
    TestDatabase::createFile(m_file, TestDatabase::numberedRows(3));
}

void WriteLockTest::cleanup()
{
    // Connection and Table are locals of the test functions, so they are already gone when the
    // file is removed.
    QFile::remove(m_file);
}

void WriteLockTest::postWhileAnotherProgramWrites_data()
{
    QTest::addColumn<int>("lockMs");
    QTest::addColumn<bool>("insert");
    QTest::addColumn<bool>("postSucceeds");
    // The default busy timeout of 5000 ms outlasts a 2 s lock and gives up on a 10 s one.
    QTest::newRow("edit, lock held 2 s") << 2000 << false << true;
    // The post gives up after about 5 s, with some 5 s of the lock left.
    QTest::newRow("edit, lock held 10 s") << 10000 << false << false;
    QTest::newRow("insert, lock held 10 s") << 10000 << true << false;
}

void WriteLockTest::postWhileAnotherProgramWrites()
{
    QFETCH(int, lockMs);
    QFETCH(bool, insert);
    QFETCH(bool, postSucceeds);

    Connection connection;
    // The rows rest on this default, 2000 < 5000 < 10000; with another value their expected
    // results could be wrong.
    QCOMPARE(connection.busyTimeoutMs(), 5000);
    Table table(connection);
    table.open();
    gotoKey(table, 2);
    if (insert)
        table.insert();
    else
        table.edit();
    table.field(Surname).assignText(QStringLiteral("Ждущая"));
    table.field(DocumentNumber).assignText(QStringLiteral("777"));

    // The peer starts after the table is open and the values are typed, so the lock's time is
    // spent on the post alone.
    Peer locker;
    QVERIFY(locker.start(m_dir.path()));
    QCOMPARE(locker.command(QStringLiteral("lock %1").arg(lockMs)), QStringLiteral("ok locked"));

    QElapsedTimer clock;
    clock.start();
    QString message;
    // An empty message stands for a successful post in the checks below.
    try {
        table.post();
    } catch (const Error& error) {
        message = error.message();
    }
    qInfo("lock of %d ms: post returned after %lld ms: %s", lockMs, clock.elapsed(),
          message.isEmpty() ? "posted" : qPrintable(message));

    // The typed surname is counted in the file itself, not through the table that posted it.
    const QString count = QStringLiteral("SELECT count(*) FROM \"база\" WHERE \"Фамилия\" = 'Ждущая'");
    if (postSucceeds) {
        QVERIFY2(message.isEmpty(), qPrintable(message));
        QCOMPARE(table.state(), TableState::Browse);
        QCOMPARE(locker.readLine(), QStringLiteral("ok unlocked"));
        QCOMPARE(TestDatabase::value(m_file, count).toInt(), 1);
        return;
    }

    // The message tells the operator the file is busy; the record is still being edited.
    QVERIFY(!message.isEmpty());
    // SQLite's own text for a busy file is "database is locked"; either word will do.
    QVERIFY2(message.contains(QStringLiteral("locked"), Qt::CaseInsensitive) ||
                 message.contains(QStringLiteral("busy"), Qt::CaseInsensitive),
             qPrintable(message));
    QCOMPARE(table.state(), insert ? TableState::Insert : TableState::Edit);
    QCOMPARE(table.field(Surname).displayText(), QStringLiteral("Ждущая"));
    QCOMPARE(table.field(DocumentNumber).displayText(), QStringLiteral("777"));
    // The lock must be over before the file is read and the post repeated. The wait allows the
    // whole lock and 10 s more, 20 s for these rows.
    QCOMPARE(locker.readLine(lockMs + 10000), QStringLiteral("ok unlocked"));
    QCOMPARE(TestDatabase::value(m_file, count).toInt(), 0);

    // Nothing is typed again: the values kept through the failure are what gets written.
    table.post();
    QCOMPARE(table.state(), TableState::Browse);
    QCOMPARE(TestDatabase::value(m_file, count).toInt(), 1);
    QCOMPARE(TestDatabase::integrityCheck(m_file), QStringLiteral("ok"));
}

void WriteLockTest::deleteWaitsForTheLock()
{
    Connection connection;
    Table table(connection);
    table.open();
    gotoKey(table, 2);
    Peer locker;
    QVERIFY(locker.start(m_dir.path()));
    // 2 s is well inside the default busy timeout, so the delete has to succeed without an
    // exception.
    QCOMPARE(locker.command(QStringLiteral("lock 2000")), QStringLiteral("ok locked"));
    table.deleteRecord(); // waits for the lock, then deletes
    QCOMPARE(locker.readLine(), QStringLiteral("ok unlocked"));
    QCOMPARE(TestDatabase::value(m_file, QStringLiteral("SELECT count(*) FROM \"база\" WHERE \"Код\" = 2")).toInt(),
             0);
    // The open table must agree with the file: three rows less the deleted one.
    QCOMPARE(table.recordCount(), 2);
}

// No window is shown, so the main function without a GUI is enough.
QTEST_GUILESS_MAIN(WriteLockTest)
#include "WriteLockTest.moc"
