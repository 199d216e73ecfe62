// A program posting records is killed with SIGKILL at random moments. After every kill the file
// must pass SQLite's integrity check, hold every post that returned before the kill, and hold no
// torn row (every column of a row made from the same record number).

#include "tests/reliability/CrashRecord.h"
#include "tests/reliability/ReliabilitySupport.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <map>

using namespace Reliability;

class CrashTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void killedWhilePosting();
};

void CrashTest::initTestCase()
{
    useTestRegionalSettings();
    QVERIFY2(QFile::exists(peerProgram()), qPrintable(peerProgram()));
}

void CrashTest::killedWhilePosting()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("Access.mdb"));
    TestDatabase::createFile(file, TestDatabase::numberedRows(0));

    const int kills = rounds(15);
    QRandomGenerator random(20240611);
    std::map<qint64, qint64> lastReported; // key -> the last record number reported posted there
    int reportedPosts = 0;
    int killsDuringPost = 0;

    for (int run = 0; run < kills; ++run) {
        // Let it post for a random while.
        const qint64 firstSequence = qint64(run + 1) * 100000;
        const int lifetimeMs = 20 + int(random.bounded(400));
        qint64 lastSequence = firstSequence - 1;
        const QString failure = postUntilKilled(dir.path(), firstSequence, lifetimeMs, [&](qint64 key, qint64 sequence) {
            lastReported[key] = sequence;
            lastSequence = sequence;
            ++reportedPosts;
        });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // The child was at least one post further along than it said: was it in the middle of it?
        const bool journalLeft =
            QFile::exists(file + QStringLiteral("-journal")) || QFile::exists(file + QStringLiteral("-wal"));
        if (journalLeft)
            ++killsDuringPost;

        const QString integrity = TestDatabase::integrityCheck(file);
        QVERIFY2(integrity == QLatin1String("ok"),
                 qPrintable(QStringLiteral("after kill %1: %2").arg(run).arg(integrity)));

        std::map<qint64, qint64> inFile;
        for (const QVariantList& row : TestDatabase::query(file, QString::fromUtf8(CrashRecord::SelectSql))) {
            QString problem;
            const qint64 sequence = CrashRecord::check(row, &problem);
            QVERIFY2(sequence >= 0,
                     qPrintable(QStringLiteral("after kill %1: torn row: %2").arg(run).arg(problem)));
            // A post that did not return may have happened, but never one that was not started.
            QVERIFY2(sequence <= lastSequence + 1,
                     qPrintable(QStringLiteral("record %1 was never posted").arg(sequence)));
            inFile[row.value(0).toLongLong()] = sequence;
        }
        for (const auto& [key, sequence] : lastReported) {
            const auto found = inFile.find(key);
            QVERIFY2(
                found != inFile.end(),
                qPrintable(QStringLiteral("after kill %1: reported post of key %2 lost").arg(run).arg(key)));
            QVERIFY2(found->second >= sequence,
                     qPrintable(QStringLiteral("after kill %1: key %2 holds record %3, %4 was posted later")
                                    .arg(run)
                                    .arg(key)
                                    .arg(found->second)
                                    .arg(sequence)));
            lastReported[key] = found->second;
        }
    }
    qInfo("%d kills, %d posts reported before them, %d records they reached, a hot journal left by %d kills",
          kills, reportedPosts, int(lastReported.size()), killsDuringPost);
    QVERIFY(reportedPosts > 0);
}

QTEST_GUILESS_MAIN(CrashTest)
#include "CrashTest.moc"
