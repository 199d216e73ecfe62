// The day's copy made once the window is up: only for a database that keeps the journal and is
// open for writing; beside the file; a copy that fails says so once, and the window goes on.
#include "app/DailyBackupOnStart.h"
#include "dates/RegionalSettings.h"
#include "engines/SqliteOnlineCopy.h"
#include "store/Connection.h"
#include "store/Table.h"
#include "tests/support/Failures.h"
#include "tests/support/KeyTyping.h"
#include "tests/support/TestClock.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/TestSupport.h"
#include "tools/Schema.h"
#include "window/DBEdit.h"
#include "window/DBNavigator.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

QString connectionFor(const QString& file, const QString& extra = {})
{
    return Connection::connectionStringFor(file) + extra;
}

// Access.mdb in dir with the change journal and one record, "Иванов"; with padBlobs random blobs
// of blobBytes each in a table of their own beside it, for a file that takes a while to copy.
QString journalDatabase(const QString& dir, int padBlobs = 0, int blobBytes = 0)
{
    QStringList sql{QString::fromUtf8(Schema::CreateTable), QString::fromUtf8(Schema::CreateJournal)};
    if (padBlobs > 0) {
        sql << QStringLiteral("CREATE TABLE pad (x)")
            << QStringLiteral("INSERT INTO pad SELECT randomblob(%1) FROM (WITH RECURSIVE n(i) AS "
                              "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) SELECT i FROM n)")
                   .arg(blobBytes)
                   .arg(padBlobs);
    }
    const QString file = TestDatabase::createWithSql(dir, sql);
    TestDatabase::insert(file, {{QStringLiteral("Фамилия"), QStringLiteral("Иванов")}});
    return file;
}

} // namespace

class DailyBackupTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void copyBesideTheFile();
    void noCopy_data();
    void noCopy();
    void failureToldOnceAndTheWorkGoesOn();
    void twoDesksStartTogether();
    void laterCopiesToldOnce();
    void busyFileThroughTheProgram();
    void ownPostsGoIntoTheCopy();
    void closedMidwayLeavesNothing();
};

void DailyBackupTest::initTestCase()
{
    RegionalSettings::setCurrent(RegionalSettings::fromLocale(QLocale(QLocale::Russian, QLocale::Russia)));
}

void DailyBackupTest::copyBesideTheFile()
{
    TestClock clock(QDateTime(QDate(2026, 12, 21), QTime(9, 0)));
    QTemporaryDir dir;
    const QString file = journalDatabase(dir.path());
    MainWindowFixture window(dir.path());
    QVERIFY(window.open(MainWindowFixture::Show::Shown, connectionFor(file)));
    TForm1& form = *window.form;
    TestOperator& user = window.user;
    std::unique_ptr<DailyBackup> backup = startDailyBackup(form);
    QVERIFY(backup);
    backup->wait();
    const QString copy = dir.filePath(QStringLiteral("Access.mdb.backups/Access-2026-12-21.mdb"));
    QVERIFY(QFile::exists(copy));
    QCOMPARE(TestDatabase::value(copy, QStringLiteral("SELECT \"Фамилия\" FROM \"база\"")).toString(),
             QStringLiteral("Иванов"));
    QTest::qWait(20);
    QVERIFY(user.texts().isEmpty());
}

void DailyBackupTest::noCopy_data()
{
    QTest::addColumn<bool>("journal");
    QTest::addColumn<QString>("mode");
    QTest::newRow("no journal") << false << "";
    QTest::newRow("opened for reading") << true << ";Mode=Read";
}

void DailyBackupTest::noCopy()
{
    QFETCH(bool, journal);
    QFETCH(QString, mode);
    QTemporaryDir dir;
    QStringList sql{QString::fromUtf8(Schema::CreateTable)};
    if (journal)
        sql << QString::fromUtf8(Schema::CreateJournal);
    const QString file = TestDatabase::createWithSql(dir.path(), sql);
    MainWindowFixture window(dir.path());
    QVERIFY(window.open(MainWindowFixture::Show::Shown, connectionFor(file, mode)));
    TForm1& form = *window.form;
    QVERIFY(!startDailyBackup(form));
    QVERIFY(!QFile::exists(SqliteOnlineCopy::folderFor(file)));
}

void DailyBackupTest::failureToldOnceAndTheWorkGoesOn()
{
    QTemporaryDir dir;
    const QString file = journalDatabase(dir.path());
    // The folder cannot be made: its name is taken.
    QFile taken(SqliteOnlineCopy::folderFor(file));
    QVERIFY(taken.open(QIODevice::WriteOnly));
    taken.close();

    MainWindowFixture window(dir.path());
    QVERIFY(window.open(MainWindowFixture::Show::Active, connectionFor(file)));
    TForm1& form = *window.form;
    TestOperator& user = window.user;
    std::unique_ptr<DailyBackup> backup = startDailyBackup(form);
    QVERIFY(backup);
    backup->wait();
    QTRY_COMPARE(user.texts().size(), 1);
    QVERIFY2(
        user.texts().first().startsWith(QStringLiteral("Today's copy of the database could not be made (")),
        qPrintable(user.texts().first()));

    // The window works as before.
    form.DBEdit1->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(form.DBEdit1->hasFocus());
    form.DBEdit1->selectAll();
    KeyTyping::typeText(form.DBEdit1, QStringLiteral("Петров"));
    QTest::mouseClick(form.DBNavigator1->button(DBNavigator::Post), Qt::LeftButton);
    QCOMPARE(form.ADOTable1->state(), TableState::Browse);
    QCOMPARE(TestDatabase::value(file, QStringLiteral("SELECT \"Фамилия\" FROM \"база\"")).toString(),
             QStringLiteral("Петров"));
    QTest::qWait(50);
    QCOMPARE(user.texts().size(), 1);
}

// Two desks started on one file at the same moment: one complete copy of the day, nothing left
// half-written, and neither desk tells of a failure.
void DailyBackupTest::twoDesksStartTogether()
{
    QTemporaryDir dir;
    // About 100 MB beside the records, so that the two copies run at the same time.
    const QString file = journalDatabase(dir.path(), 1000, 100000);
    QProcess desks[2];
    for (QProcess& desk : desks) {
        desk.setWorkingDirectory(dir.path());
        desk.start(qEnvironmentVariable("REGISTR_ENDING_HARNESS"), {QStringLiteral("report-copy")});
    }
    for (QProcess& desk : desks) {
        QVERIFY(desk.waitForFinished(90000));
        const QString errors = QString::fromUtf8(desk.readAllStandardError());
        QCOMPARE(desk.exitCode(), 0);
        QVERIFY2(errors.contains(QStringLiteral("copy there")) && !errors.contains(QStringLiteral("box:")),
                 qPrintable(errors));
    }
    const QStringList left = QDir(SqliteOnlineCopy::folderFor(file)).entryList(QDir::Files);
    QCOMPARE(left.size(), 1);
    const QString copy = SqliteOnlineCopy::folderFor(file) + QLatin1Char('/') + left.first();
    QCOMPARE(TestDatabase::value(copy, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    QCOMPARE(TestDatabase::value(copy, QStringLiteral("SELECT \"Фамилия\" FROM \"база\"")).toString(),
             QStringLiteral("Иванов"));
}

// Copies dated after today (a clock once set wrong) are kept beside today's and told in one box.
void DailyBackupTest::laterCopiesToldOnce()
{
    TestClock clock(QDateTime(QDate(2026, 12, 21), QTime(9, 0)));
    QTemporaryDir dir;
    const QString file = TestDatabase::createWithSql(
        dir.path(), {QString::fromUtf8(Schema::CreateTable), QString::fromUtf8(Schema::CreateJournal)});
    const QString folder = SqliteOnlineCopy::folderFor(file);
    QVERIFY(QDir().mkpath(folder));
    for (const char* name : {"Access-2062-01-01.mdb", "Access-2062-01-02.mdb"}) {
        QFile later(folder + QLatin1Char('/') + QLatin1String(name));
        QVERIFY(later.open(QIODevice::WriteOnly));
    }
    MainWindowFixture window(dir.path());
    QVERIFY(window.open(MainWindowFixture::Show::Shown, connectionFor(file)));
    TForm1& form = *window.form;
    TestOperator& user = window.user;
    std::unique_ptr<DailyBackup> backup = startDailyBackup(form);
    QVERIFY(backup);
    backup->wait();
    QTRY_COMPARE(user.texts().size(), 1);
    QCOMPARE(user.texts().first(),
             QStringLiteral("The folder '%1' holds copies of the database dated after today (Access-2062-01-01.mdb, "
                            "Access-2062-01-02.mdb): the computer's clock may once have been set wrong. They are "
                            "kept and not counted among the 14 daily copies kept; remove them when they are not "
                            "needed.")
                 .arg(folder));
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 3);
    QTest::qWait(50);
    QCOMPARE(user.texts().size(), 1);
}

// The program started on a file another desk posts into every 0.2 s: the day's copy is made
// (copied a few pages at a time, a pass of this file outlasts the pause between two posts), no
// failure is told, and none of the other desk's posts fails meanwhile.
// Once a post has made the copy start again, the copy reads the file in one pass and a post waits
// for that pass; about 100 MB keeps it well inside a post's 5 s wait on a loaded machine, while a
// copy that keeps the file locked from pass to pass still makes a post fail.
void DailyBackupTest::busyFileThroughTheProgram()
{
    QTemporaryDir dir;
    const QString file = journalDatabase(dir.path(), 100, 1000000);
    QProcess poster;
    poster.setWorkingDirectory(dir.path());
    poster.start(qEnvironmentVariable("REGISTR_PEER"), QStringList());
    QVERIFY(poster.waitForStarted());
    poster.write("postloop 1000 200\n");
    QVERIFY(poster.waitForReadyRead(10000));

    QProcess desk;
    desk.setWorkingDirectory(dir.path());
    desk.start(qEnvironmentVariable("REGISTR_ENDING_HARNESS"), {QStringLiteral("report-copy")});
    QVERIFY(desk.waitForFinished(120000));
    poster.kill();
    poster.waitForFinished();
    const QString errors = QString::fromUtf8(desk.readAllStandardError());
    QCOMPARE(desk.exitCode(), 0);
    // The other desk's records carry photos of its own making, which the card may refuse to show.
    QVERIFY2(errors.contains(QStringLiteral("copy there")) && !errors.contains(QStringLiteral("Today's copy")),
             qPrintable(errors));
    const QString posts = QString::fromUtf8(poster.readAllStandardOutput());
    QVERIFY2(!posts.contains(QStringLiteral("err")), qPrintable(posts));
    QVERIFY(posts.count(QStringLiteral("posted")) > 1);
    const QStringList left = QDir(SqliteOnlineCopy::folderFor(file)).entryList(QDir::Files);
    QCOMPARE(left.size(), 1);
    QCOMPARE(TestDatabase::value(SqliteOnlineCopy::folderFor(file) + QLatin1Char('/') + left.first(),
                                 QStringLiteral("PRAGMA integrity_check"))
                 .toString(),
             QStringLiteral("ok"));
}

// The operator posts while the day's copy is being made: no post waits for the copy (with no
// wait allowed at all, a post that met the copy's lock would fail), the copy does not start again
// because of them, and it holds every one of them.
void DailyBackupTest::ownPostsGoIntoTheCopy()
{
    TestClock clock(QDateTime(QDate(2026, 12, 21), QTime(9, 0)));
    QTemporaryDir dir;
    const QString file = journalDatabase(dir.path(), 640, 100000); // a copy of many steps
    MainWindowFixture window(dir.path());
    QVERIFY(window.open(MainWindowFixture::Show::Shown, connectionFor(file)));
    TForm1& form = *window.form;
    form.ADOConnection1->setBusyTimeoutMs(0);
    std::unique_ptr<DailyBackup> backup = startDailyBackup(form);
    QVERIFY(backup);
    const QDir folder(SqliteOnlineCopy::folderFor(file));
    Table& table = *form.ADOTable1;
    for (const QString& surname : {QStringLiteral("Петров"), QStringLiteral("Сидоров"), QStringLiteral("Орлов")}) {
        QTest::qWait(10);
        QVERIFY2(!folder.entryList({QStringLiteral("*.partial")}).isEmpty(), "the copy ended before the post");
        table.edit();
        table.field(RegistrationRecord::Surname).assignText(surname);
        QCOMPARE(messageOf([&] { table.post(); }), QString());
    }
    backup->wait();
    QVERIFY(!backup->startedAgain());
    const QString copy = folder.absoluteFilePath(QStringLiteral("Access-2026-12-21.mdb"));
    QCOMPARE(TestDatabase::value(copy, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    QCOMPARE(TestDatabase::value(copy, QStringLiteral("SELECT \"Фамилия\" FROM \"база\"")).toString(),
             QStringLiteral("Орлов"));
    QCOMPARE(TestDatabase::value(copy, QStringLiteral("SELECT count(*) FROM \"журнал\"")),
             TestDatabase::value(file, QStringLiteral("SELECT count(*) FROM \"журнал\"")));
    QTest::qWait(20);
    QVERIFY(window.user.texts().isEmpty());
}

// The program ends while the day's copy is being made: nothing of it is left, and the next start
// makes it.
void DailyBackupTest::closedMidwayLeavesNothing()
{
    TestClock clock(QDateTime(QDate(2026, 12, 21), QTime(9, 0)));
    QTemporaryDir dir;
    const QString file = journalDatabase(dir.path(), 640, 100000);
    const QDir folder(SqliteOnlineCopy::folderFor(file));
    {
        MainWindowFixture window(dir.path());
        QVERIFY(window.open(MainWindowFixture::Show::Shown, connectionFor(file)));
        std::unique_ptr<DailyBackup> backup = startDailyBackup(*window.form);
        QVERIFY(backup);
        QTest::qWait(10);
        QCOMPARE(folder.entryList({QStringLiteral("*.partial")}).size(), 1);
        backup.reset();
        QVERIFY(folder.entryList(QDir::Files).isEmpty());
    }
    MainWindowFixture window(dir.path());
    QVERIFY(window.open(MainWindowFixture::Show::Shown, connectionFor(file)));
    std::unique_ptr<DailyBackup> backup = startDailyBackup(*window.form);
    QVERIFY(backup);
    backup->wait();
    QCOMPARE(folder.entryList(QDir::Files), QStringList{QStringLiteral("Access-2026-12-21.mdb")});
}

QTEST_MAIN(DailyBackupTest)
#include "tst_DailyBackup.moc"
