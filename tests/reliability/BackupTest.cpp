// Copies of the database made while another program posts into it: each is a sound SQLite file
// holding one consistent state (no torn row, every record as its newest journal entry left it).
// The daily copies keep the 14 newest; a copy that cannot be written leaves no file of the final
// name behind.

#include "failure/Error.h"
#include "engines/SqliteEngine.h"
#include "engines/SqliteOnlineCopy.h"
#include "tests/reliability/CrashRecord.h"
#include "tests/reliability/PrivateMountMain.h"
#include "tests/reliability/ReliabilitySupport.h"
#include "tests/support/TestDatabase.h"
#include "tools/Schema.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <memory>

using namespace Reliability;

namespace {

// The records are put in before the journal table is created, so they start without journal
// entries; inconsistency() counts on that for records nobody has posted to.
void makeJournalDatabase(const QString& file, int records)
{
    TestDatabase::createFile(file, TestDatabase::numberedRows(records));
    TestDatabase::runScript(file, QString::fromUtf8(Schema::CreateJournal));
}

// Why the copy is not one consistent state of the posting program's work; "" when it is.
QString inconsistency(const QString& copy)
{
    // Checked first, since the queries below mean little on a damaged file.
    const QString integrity = TestDatabase::integrityCheck(copy);
    if (integrity != QLatin1String("ok"))
        return QStringLiteral("integrity check: ") + integrity;
    // For each key, the surname its newest entry says it was given. Entries come in ascending
    // order of their number, so a later one overwrites an earlier: entries making A and then B for
    // key 3 leave B.
    std::map<qint64, QString> newestSurname;
    for (const QVariantList& entry : TestDatabase::query(
             copy, QStringLiteral("SELECT \"Код\", \"Изменения\" FROM \"журнал\" ORDER BY \"Номер\""))) {
        // An entry holds a JSON array of changed fields. One that does not name the surname leaves
        // the value of the earlier entry standing.
        for (const QJsonValue& v : QJsonDocument::fromJson(entry.value(1).toString().toUtf8()).array()) {
            if (v.toObject().value(QStringLiteral("поле")).toString() == QStringLiteral("Фамилия"))
                newestSurname[entry.value(0).toLongLong()] =
                    v.toObject().value(QStringLiteral("стало")).toString();
        }
    }
    for (const QVariantList& row : TestDatabase::query(copy, QString::fromUtf8(CrashRecord::SelectSql))) {
        const qint64 key = row.value(0).toLongLong();
        const QString surname = row.value(1).toString();
        // An untouched record must still hold the surname it was made with, such as "Фамилия4" for
        // key 4. Another surname here means the row's change was copied without its journal entry.
        if (!newestSurname.count(key)) {
            // Only a record of the file as it was made has no entry.
            if (surname != QStringLiteral("Фамилия%1").arg(key))
                return QStringLiteral("key %1 holds %2 and has no entry").arg(key).arg(surname);
            continue;
        }
        QString problem;
        // A negative result means the fields of the row do not belong to one and the same post.
        if (CrashRecord::check(row, &problem) < 0)
            return QStringLiteral("torn row: ") + problem;
        // A row can be whole in itself and still be older or newer than the journal beside it;
        // this catches a copy that mixes two moments.
        if (newestSurname[key] != surname)
            return QStringLiteral("key %1 holds %2, its newest entry made %3")
                .arg(key)
                .arg(surname, newestSurname[key]);
    }
    return {};
}

// A file of many copy steps: the records, the journal and about 20 MB beside them.
QString largeJournalDatabase(const QString& dir)
{
    const QString file = dir + QStringLiteral("/Access.mdb");
    makeJournalDatabase(file, 5);
    // The recursive query counts from 1 to 200 and each row takes 100,000 random bytes, 20,000,000
    // in all. The size keeps a stepped copy unfinished after its first few steps, which the
    // stepped tests need.
    TestDatabase::runScript(file, QStringLiteral("CREATE TABLE pad (x); INSERT INTO pad SELECT randomblob(100000) "
                                                 "FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                                 "FROM n WHERE i < 200) SELECT i FROM n);"));
    return file;
}

// Hidden files are listed too, so an unfinished copy whose name starts with a dot would also be
// found.
QStringList partialFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.partial")}, QDir::Files | QDir::Hidden);
}

} // namespace

// Qt Test runs the private slots in the order declared, initTestCase() first. A slot ending in
// _data fills the table of rows for the test of the same name, which then runs once for each row.
class BackupTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void copiesWhileAnotherProgramPosts();
    void keepsTheFourteenNewest();
    void unwritableFolder_data();
    void unwritableFolder();
    void hostileFolder_data();
    void hostileFolder();
    void twoDesksAtOnce();
    void busyFileGetsItsCopy_data();
    void busyFileGetsItsCopy();
    void steppedCopyStartsAgainAfterAnotherWrite();
    void steppedCopyOfAClosedFile();
};

void BackupTest::initTestCase()
{
    useTestRegionalSettings();
    // A failure in initTestCase() stops the whole run, so a peer program that was not built is
    // reported once, by its path, and not as a failure of each test that starts it.
    QVERIFY2(QFile::exists(peerProgram()), qPrintable(peerProgram()));
}

// Makes six copies while a peer process posts without pause for them, and checks each copy as soon
// as it is made. The poster is not stopped for the check, so the next copy again meets a file in
// use.
void BackupTest::copiesWhileAnotherProgramPosts()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Access.mdb"));
    makeJournalDatabase(file, 5);
    Peer poster;
    QVERIFY(poster.start(dir.path()));
    // The reply comes before the first post; after it the peer sends a line for each post, which
    // the loop below reads.
    QCOMPARE(poster.command(QStringLiteral("postloop 1000")), QStringLiteral("ok ready"));
    int posted = 0;
    for (int i = 0; i < 6; ++i) {
        // Let some posts happen between the copies.
        for (int lines = 0; lines < 3; ++lines)
            posted += poster.readLine(5000).startsWith(QLatin1String("posted")) ? 1 : 0;
        const QString copy = dir.filePath(QStringLiteral("copy%1.mdb").arg(i));
        QElapsedTimer t;
        t.start();
        // Copies 0, 2 and 4 are made by a call in this process, copies 1, 3 and 5 by the command
        // line tool, so both ways are tried against the same poster.
        if (i % 2 == 0) {
            SqliteOnlineCopy::copy(file, copy);
        } else {
            QProcess tool;
            tool.start(qEnvironmentVariable("REGISTR_MKDB"), {QStringLiteral("--backup"), file, copy});
            QVERIFY(tool.waitForFinished(60000));
            QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());
        }
        qInfo("copy %d: %lld ms, posted %d", i, t.elapsed(), posted);
        // The unfinished file must be gone once the copy is reported done.
        QVERIFY(!QFile::exists(copy + QStringLiteral(".partial")));
        const QString problem = inconsistency(copy);
        QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("copy %1: %2").arg(i).arg(problem)));
    }
    poster.kill();
    // Without a single post the copies would have been taken from a file at rest, and the checks
    // above would prove nothing.
    QVERIFY(posted > 0);
    // The tool never overwrites.
    QProcess tool;
    // copy0.mdb exists from the first round, so the tool has to refuse with exit code 1.
    tool.start(qEnvironmentVariable("REGISTR_MKDB"),
               {QStringLiteral("--backup"), file, dir.filePath(QStringLiteral("copy0.mdb"))});
    QVERIFY(tool.waitForFinished(60000));
    QCOMPARE(tool.exitCode(), 1);
}

// Makes copies for fifteen days in a row, one more than are kept, so that exactly the first day's
// copy has to go.
void BackupTest::keepsTheFourteenNewest()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Access.mdb"));
    makeJournalDatabase(file, 3);
    const QString folder = SqliteOnlineCopy::folderFor(file);
    QCOMPARE(folder, file + QStringLiteral(".backups"));
    QVERIFY(QDir().mkpath(folder));
    // Stands for a file that is not a copy; it must neither be removed nor counted among the
    // fourteen.
    writeFile(folder + QStringLiteral("/notes.txt"), "kept");
    const QDate first(2026, 12, 1);
    for (int day = 0; day < 15; ++day) {
        // The day is passed in, so the test can go through two weeks without touching the clock.
        const QString made = SqliteOnlineCopy::makeDaily(file, first.addDays(day)).made;
        QCOMPARE(made,
                 folder + QStringLiteral("/Access-%1.mdb").arg(first.addDays(day).toString(Qt::ISODate)));
        // The same day again makes nothing.
        QCOMPARE(SqliteOnlineCopy::makeDaily(file, first.addDays(day)).made, QString());
    }
    QStringList copies = QDir(folder).entryList(QDir::Files, QDir::Name);
    QCOMPARE(copies.size(), 15); // 14 copies and the file that is not one
    QVERIFY(copies.contains(QStringLiteral("notes.txt")));
    QVERIFY(!copies.contains(QStringLiteral("Access-2026-12-01.mdb")));
    QVERIFY(copies.contains(QStringLiteral("Access-2026-12-02.mdb")));
    QVERIFY(copies.contains(QStringLiteral("Access-2026-12-15.mdb")));
    // Opens the newest copy to see that it holds the three records, and is not just a file with
    // the right name.
    QCOMPARE(TestDatabase::value(folder + QStringLiteral("/Access-2026-12-15.mdb"),
                        QStringLiteral("SELECT count(*) FROM \"база\"")),
             QVariant(3LL));
}

void BackupTest::unwritableFolder_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("the folder's name taken by a file") << "file";
    QTest::newRow("a full disk") << "full";
}

// Makes a daily copy that has to fail and checks three things: an error is told, the database file
// is unchanged byte for byte, and no file has the day's name.
void BackupTest::unwritableFolder()
{
    QFETCH(QString, fault);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Access.mdb"));
    makeJournalDatabase(file, 200);
    // 200 photos of 20,000 bytes make about 4 MB, far more than the 256 KB disk mounted below can
    // take, so the copy runs out of room partway.
    TestDatabase::runScript(file, QStringLiteral("UPDATE \"база\" SET \"Фото\" = zeroblob(20000)"));
    const QString folder = SqliteOnlineCopy::folderFor(file);
    // Stays empty in the "file" case, which needs no mount and so runs without root too.
    std::unique_ptr<MountGuard> mounts;
    if (fault == QLatin1String("file")) {
        // A plain file where the folder should be: the folder cannot be created, nor anything
        // written beneath it.
        writeFile(folder, "not a folder");
    } else {
        if (!isRoot() || !mountNamespaceReady())
            QSKIP("a small disk needs root and a private mount namespace");
        mounts = std::make_unique<MountGuard>();
        // The folder has to exist before the mount, as it is the mount point.
        QVERIFY(QDir().mkpath(folder));
        QVERIFY2(mounts->mountTmpfs(folder, QStringLiteral("256k")), qPrintable(mounts->lastError()));
    }
    const QByteArray before = fileHash(file);
    QString message;
    try {
        SqliteOnlineCopy::makeDaily(file, QDate(2026, 12, 21));
    } catch (const Error& e) {
        message = e.message();
    }
    // The message is filled in the catch block alone, so an empty one means that makeDaily()
    // reported success.
    QVERIFY(!message.isEmpty());
    QCOMPARE(fileHash(file), before);
    if (fault == QLatin1String("full")) {
        // Looked at while the small disk is still held by the guard, since the unfinished file
        // would be on that disk.
        QVERIFY2(QDir(folder).entryList(QDir::Files).isEmpty(),
                 qPrintable(QDir(folder).entryList(QDir::Files).join(' ')));
        mounts.reset();
    }
    QVERIFY(!QFile::exists(folder + QStringLiteral("/Access-2026-12-21.mdb")));
}

namespace {

// The names for a run of days: the pattern "Access-%1.mdb" from 2026-12-01 over 14 days gives
// Access-2026-12-01.mdb to Access-2026-12-14.mdb.
QStringList datedCopies(const QString& pattern, const QDate& first, int days)
{
    QStringList names;
    for (int day = 0; day < days; ++day)
        names << pattern.arg(first.addDays(day).toString(Qt::ISODate));
    return names;
}

} // namespace

// Each row describes a folder as found on 2026-12-21 and what a daily copy made that day may
// remove from it.
void BackupTest::hostileFolder_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<bool>("linkedFolder");     // the folder a symbolic link to another one
    QTest::addColumn<QStringList>("placed");    // files in the folder before the copy
    QTest::addColumn<QString>("busy");          // one of them held by a copy that is still running
    QTest::addColumn<QStringList>("removed");   // those the copy removes; the others stay
    QTest::addColumn<QStringList>("later");     // told as dated after today

    // These end like an unfinished copy but lack the rest of the program's own naming, so the
    // ending alone must not be enough to remove a file.
    const QStringList othersPartial{QStringLiteral("мои заметки.partial"), QStringLiteral("notes.partial"),
                                    QStringLiteral("rsync-tmp.partial")};
    QTest::newRow("partial files of other programs") << "Access.mdb" << false << othersPartial << "" << QStringList()
                                                     << QStringList();
    QTest::newRow("a symlinked folder") << "Access.mdb" << true << othersPartial << "" << QStringList()
                                        << QStringList();
    // Here the database's own suffix is "partial", so a finished daily copy ends in .partial as
    // well and must not be taken for an unfinished one.
    QTest::newRow("a database named reg.partial")
        << "reg.partial" << false << QStringList{QStringLiteral("reg-2026-12-20.partial")} << "" << QStringList()
        << QStringList();
    const QStringList fourteen = datedCopies(QStringLiteral("Access-%1.mdb"), QDate(2026, 12, 1), 14);
    // With today's copy there are fifteen real dates, so the oldest, 2026-12-01, goes. The two
    // impossible dates must stay and not be counted: seventeen counted names would cost three
    // files instead of one.
    QTest::newRow("names that are no dates")
        << "Access.mdb" << false
        << (fourteen + QStringList{QStringLiteral("Access-0000-00-00.mdb"), QStringLiteral("Access-2026-13-45.mdb")})
        << "" << QStringList{QStringLiteral("Access-2026-12-01.mdb")} << QStringList();
    const QStringList future = datedCopies(QStringLiteral("Access-%1.mdb"), QDate(2062, 1, 1), 14);
    // Today's copy is the fifteenth and has the oldest date, so removing simply by date would drop
    // the copy just made. Nothing is removed, and the fourteen later ones are reported.
    QTest::newRow("copies dated after today") << "Access.mdb" << false << future << "" << QStringList() << future;
    const QString ownPartial = QStringLiteral("Access-2026-12-20.mdb.registr-Ab12Cd.partial");
    // The name is that of a daily copy followed by ".registr-", six characters and ".partial".
    // Nobody holds a lock on it, so it counts as abandoned and is removed.
    QTest::newRow("an unfinished copy of this program, abandoned")
        << "Access.mdb" << false << QStringList{ownPartial} << "" << QStringList{ownPartial} << QStringList();
    const QString running = QStringLiteral("Access-2026-12-21.mdb.registr-Xy34Zw.partial");
    // The same kind of name as in the row before, but locked during the copy; the lock is the
    // difference that keeps it.
    QTest::newRow("another desk's copy still running")
        << "Access.mdb" << false << QStringList{running} << running << QStringList() << QStringList();
}

// Only the program's own daily copies and its own unfinished copies that nobody writes any more
// are ever removed; the copy just made is always kept.
void BackupTest::hostileFolder()
{
    QFETCH(QString, database);
    QFETCH(bool, linkedFolder);
    QFETCH(QStringList, placed);
    QFETCH(QString, busy);
    QFETCH(QStringList, removed);
    QFETCH(QStringList, later);
    QTemporaryDir dir;
    const QString file = dir.filePath(database);
    makeJournalDatabase(file, 3);
    const QString folder = SqliteOnlineCopy::folderFor(file);
    if (linkedFolder) {
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("elsewhere"))));
        // The copy folder becomes a link to the folder "elsewhere"; the files placed below and the
        // listing at the end go through the link.
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("elsewhere")), folder));
    } else {
        QVERIFY(QDir().mkpath(folder));
    }
    for (const QString& name : placed)
        writeFile(folder + QLatin1Char('/') + name, "another program's");
    int held = -1;
    if (!busy.isEmpty()) {
        // An flock lock belongs to the open file and not to the process, so it works against
        // makeDaily() in this same process as another desk's lock would. A lock taken with fcntl
        // would not conflict here.
        held = ::open(QFile::encodeName(folder + QLatin1Char('/') + busy).constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(held >= 0 && ::flock(held, LOCK_EX) == 0);
    }

    const SqliteOnlineCopy::DailyCopy copy = SqliteOnlineCopy::makeDaily(file, QDate(2026, 12, 21));
    // Released before the checks, because a failing check returns from the test at once and would
    // leave the file open.
    if (held >= 0)
        ::close(held);

    const QString today = SqliteOnlineCopy::dailyName(file, QDate(2026, 12, 21));
    QCOMPARE(copy.made, QDir(folder).absoluteFilePath(today));
    QCOMPARE(TestDatabase::integrityCheck(copy.made), QStringLiteral("ok"));
    // Compared as a list, so the order counts too: the later copies are expected by ascending
    // date.
    QCOMPARE(copy.laterCopies, later);
    const QStringList left = QDir(folder).entryList(QDir::Files, QDir::Name);
    // True when exactly one of the two holds: the file is still there, or it is listed as removed.
    // A file wrongly kept fails just as one wrongly removed does.
    for (const QString& name : placed)
        QVERIFY2(left.contains(name) != removed.contains(name), qPrintable(name));
    // Nothing else is left or missing: the placed files that stay and today's copy.
    QCOMPARE(left.size(), placed.size() - removed.size() + 1);
    QVERIFY(left.contains(today));
}

// Two desks starting on the same day each write a file of their own; the first complete copy
// gets the day's name and the other is dropped, no failure told.
void BackupTest::twoDesksAtOnce()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Access.mdb"));
    makeJournalDatabase(file, 50);
    // 400 rows of 100,000 bytes, about 40 MB, make a copy last long enough for the two desks to
    // overlap.
    TestDatabase::runScript(file, QStringLiteral("CREATE TABLE pad (x); INSERT INTO pad SELECT zeroblob(100000) FROM "
                                 "(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                                 "SELECT i FROM n)"));
    for (int round = 0; round < 5; ++round) {
        const QDate day = QDate(2026, 12, 1).addDays(round);
        // A starting gate: each thread adds one and spins until both have arrived, so the two
        // calls begin as nearly together as possible.
        std::atomic<int> ready{0};
        QString made[2];
        QString failure[2];
        std::thread desks[2];
        for (int d = 0; d < 2; ++d) {
            // The index is captured by value, since the loop changes d while the thread runs. The
            // rest is captured by reference, which holds because both threads are joined within
            // the same round.
            desks[d] = std::thread([&, d] {
                ++ready;
                while (ready.load() < 2)
                    std::this_thread::yield();
                try {
                    made[d] = SqliteOnlineCopy::makeDaily(file, day).made;
                } catch (const Error& e) {
                    // Kept for the main thread: a QVERIFY here would return from the lambda and
                    // not from the test. Each thread writes to its own slot, so no lock is needed.
                    failure[d] = e.message();
                }
            });
        }
        for (std::thread& t : desks)
            t.join();
        QVERIFY2(failure[0].isEmpty() && failure[1].isEmpty(), qPrintable(failure[0] + failure[1]));
        // Exactly one desk reports a copy. Two names would mean that both claim the day, none that
        // the day has no copy.
        QVERIFY(made[0].isEmpty() != made[1].isEmpty());
        const QString copy = made[0].isEmpty() ? made[1] : made[0];
        QCOMPARE(TestDatabase::integrityCheck(copy), QStringLiteral("ok"));
        QCOMPARE(TestDatabase::value(copy, QStringLiteral("SELECT count(*) FROM \"база\"")), QVariant(50LL));
        // Each round uses a new day and may add one file, so round 0 leaves 1 and round 4 leaves
        // 5. A leftover of the desk that lost would raise the count.
        QCOMPARE(QDir(SqliteOnlineCopy::folderFor(file)).entryList(QDir::Files).size(), round + 1);
    }
}

// The shorter pause gives a copy less time between two writes, the harder case for one that must
// not start again for ever.
void BackupTest::busyFileGetsItsCopy_data()
{
    QTest::addColumn<int>("pauseMs");
    QTest::newRow("a post every second") << 1000;
    QTest::newRow("a post every 0.2 s") << 200;
}

// Another desk posting all the while: the copy still ends, holds one consistent state, and none
// of the desk's posts fails for waiting on it.
void BackupTest::busyFileGetsItsCopy()
{
    QFETCH(int, pauseMs);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Access.mdb"));
    makeJournalDatabase(file, 20);
    // About 400 MB: copied a few pages at a time, a pass takes longer than the pause between posts.
    const int megabytes = qEnvironmentVariableIntValue("REGISTR_BUSY_COPY_MB") > 0
                              ? qEnvironmentVariableIntValue("REGISTR_BUSY_COPY_MB")
                              : 400;
    // Each row takes 1,000,000 bytes, so the number of rows is the size in megabytes.
    TestDatabase::runScript(file, QStringLiteral("CREATE TABLE pad (x); INSERT INTO pad SELECT randomblob(1000000) FROM "
                                 "(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                 "SELECT i FROM n)")
                      .arg(megabytes));
    Peer poster;
    QVERIFY(poster.start(dir.path()));
    QCOMPARE(poster.command(QStringLiteral("postloop 1000 %1").arg(pauseMs)), QStringLiteral("ok ready"));
    // Waits for a first post, so the poster is known to be at work before the copy starts.
    QVERIFY(poster.readLine(10000).startsWith(QLatin1String("posted")));

    const QString copy = dir.filePath(QStringLiteral("copy.mdb"));
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    QString failure;
    // The copy runs on its own thread so that this one can go on reading the poster's lines and
    // watch the time.
    std::thread copier([&] {
        try {
            SqliteOnlineCopy::copy(file, copy, &cancel);
        } catch (const Error& e) {
            failure = e.message();
        }
        // Set after success and failure alike, or the loop below would run its full two minutes
        // after an error.
        done = true;
    });
    // A copy that starts again for ever is stopped after two minutes.
    QElapsedTimer waited;
    waited.start();
    int posted = 0;
    QStringList failedPosts;
    while (!done.load() && waited.elapsed() < 120000) {
        // Waits at most 50 ms for a line, so the end of the copy is noticed soon even between
        // posts. A line that is neither empty nor a "posted" one is kept as a failed post.
        const QString line = poster.readLine(50);
        if (line.startsWith(QLatin1String("posted")))
            ++posted;
        else if (!line.isEmpty())
            failedPosts << line;
    }
    // Asks a copy that is still running after two minutes to stop, so that the join can return;
    // after a finished copy it has no effect.
    cancel = true;
    copier.join();
    // One more post has to come after the copy, to show that the poster was not left stuck. The
    // wait grows with the pause: 8000 ms for a pause of 1000, 6400 ms for 200.
    const QString line = poster.readLine(2 * pauseMs + 6000);
    // Copier and poster are both stopped before the first check that could return from the test.
    poster.kill();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY2(failedPosts.isEmpty(), qPrintable(failedPosts.join('\n')));
    QVERIFY2(line.startsWith(QLatin1String("posted")), qPrintable(line));
    qInfo("copy of %d MB while posting every %d ms: %lld ms, %d posts meanwhile", megabytes, pauseMs,
          waited.elapsed(), posted);
    const QString problem = inconsistency(copy);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

// A stepped copy is one consistent state only as long as no other connection writes: another
// program's write in the middle is reported, so that the copy is made the busy file's way.
void BackupTest::steppedCopyStartsAgainAfterAnotherWrite()
{
    QTemporaryDir dir;
    const QString file = largeJournalDatabase(dir.path());
    SqliteEngine engine(file, 5000);
    auto copy = engine.steppedCopyTo(dir.filePath(QStringLiteral("copy.mdb")));
    // Three steps are too few for the file of about 20 MB, so the write that follows falls in the
    // middle of the copy.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(copy->step(), SqliteOnlineCopy::SteppedCopy::Step::More);
    TestDatabase::runScript(file, QStringLiteral("UPDATE \"база\" SET \"Имя\" = 'другой' WHERE \"Код\" = 1;"));
    QCOMPARE(copy->step(), SqliteOnlineCopy::SteppedCopy::Step::StartedAgain);
    // Dropping the object before it has finished must remove its unfinished file, and the final
    // name must never have appeared.
    copy.reset();
    QVERIFY(partialFiles(dir.path()).isEmpty());
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("copy.mdb"))));
}

// The file closed under an unfinished stepped copy (the connection let go of): the next step fails
// in words, and the dropped copy leaves nothing.
void BackupTest::steppedCopyOfAClosedFile()
{
    QTemporaryDir dir;
    const QString file = largeJournalDatabase(dir.path());
    // Held by pointer so that the engine can be destroyed while the copy made from it still
    // exists.
    auto engine = std::make_unique<SqliteEngine>(file, 5000);
    auto copy = engine->steppedCopyTo(dir.filePath(QStringLiteral("copy.mdb")));
    QCOMPARE(copy->step(), SqliteOnlineCopy::SteppedCopy::Step::More);
    // Shows that there is an unfinished file at this point; without it, the empty list at the end
    // would prove nothing.
    QCOMPARE(partialFiles(dir.path()).size(), 1);
    // Closes the database under the copy. The copy object outlives its engine, so its next step
    // has to notice this and throw instead of using a connection that is gone.
    engine.reset();
    QString message;
    try {
        copy->step();
    } catch (const Error& e) {
        message = e.message();
    }
    QCOMPARE(message, QStringLiteral("the database file was closed"));
    copy.reset();
    QVERIFY(partialFiles(dir.path()).isEmpty());
    // The database itself must come through the broken-off copy undamaged.
    QCOMPARE(TestDatabase::integrityCheck(file), QStringLiteral("ok"));
}

// Stands where a Qt test usually has QTEST_MAIN. The moc file is included after it because the
// class with Q_OBJECT is declared in this source file and not in a header.
RELIABILITY_PRIVATE_MOUNT_MAIN(BackupTest)
#include "BackupTest.moc"
