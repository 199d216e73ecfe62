// A 200 MB photo file: the photo load sequence stores it byte for byte (or refuses it with a
// clear message), and the program's memory grows by a few copies of it at most: the file is read
// once into one buffer, and nothing copies that buffer again and again.

#include "tests/reliability/CrashRecord.h"
#include "tests/reliability/ReliabilitySupport.h"
#include "tests/support/TestDatabase.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Reliability;

class LargePhotoTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void photoOf200Megabytes();
};

void LargePhotoTest::initTestCase()
{
    useTestRegionalSettings();
    QVERIFY2(QFile::exists(peerProgram()), qPrintable(peerProgram()));
}

void LargePhotoTest::photoOf200Megabytes()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("Access.mdb"));
    TestDatabase::createFile(file, TestDatabase::numberedRows(3));
    const QString photoPath = dir.filePath(QStringLiteral("большое фото.bmp"));
    const qsizetype size = 200 * 1024 * 1024;
    QByteArray hash;
    {
        const QByteArray bytes = CrashRecord::photo(int(size), 99);
        writeFile(photoPath, bytes);
        hash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    }

    Peer program;
    QVERIFY(program.start(dir.path()));
    QCOMPARE(program.command(QStringLiteral("open")), QStringLiteral("ok"));
    QCOMPARE(program.command(QStringLiteral("goto 2")), QStringLiteral("ok"));
    const Reply before = Reply::parse(program.command(QStringLiteral("maxrss")));
    QVERIFY(before.ok);
    QCOMPARE(program.command(QStringLiteral("edit")), QStringLiteral("ok"));
    const Reply loaded = Reply::parse(program.command(QStringLiteral("loadphoto ") + photoPath, 120000));
    const Reply posted = loaded.ok ? Reply::parse(program.command(QStringLiteral("post"), 120000)) : loaded;
    const Reply afterPost = Reply::parse(program.command(QStringLiteral("maxrss")));
    QVERIFY(afterPost.ok);
    const qint64 postGrowthMiB = (afterPost.text.toLongLong() - before.text.toLongLong()) / 1024;
    qInfo("200 MiB photo: load %s, post %s; peak memory grew by %lld MiB",
          loaded.ok ? "ok" : qPrintable(loaded.text), posted.ok ? "ok" : qPrintable(posted.text),
          postGrowthMiB);
    // Loading and posting: the file's one buffer, and the copy SQLite takes of what it binds.
    QVERIFY2(postGrowthMiB < 2 * 200 + 50,
             qPrintable(QStringLiteral("peak memory grew by %1 MiB").arg(postGrowthMiB)));

    if (!posted.ok) {
        // Refused: with a message, the record still being edited, the file's photo untouched.
        QVERIFY(!posted.text.isEmpty());
        QCOMPARE(program.command(QStringLiteral("state")).section(QLatin1Char(' '), 1, 1),
                 QStringLiteral("2"));
        QVERIFY(TestDatabase::value(file, QStringLiteral("SELECT \"Фото\" IS NULL FROM \"база\" WHERE \"Код\" = 2"))
                    .toBool());
    } else {
        const QByteArray stored =
            TestDatabase::value(file, QStringLiteral("SELECT \"Фото\" FROM \"база\" WHERE \"Код\" = 2")).toByteArray();
        QCOMPARE(stored.size(), size);
        QVERIFY(QCryptographicHash::hash(stored, QCryptographicHash::Sha256) == hash);
        // The other columns of the record are untouched.
        QCOMPARE(
            TestDatabase::value(file, QStringLiteral("SELECT \"Фамилия\" FROM \"база\" WHERE \"Код\" = 2")).toString(),
            QStringLiteral("Фамилия2"));
        // The photo box reads it back, again after moving away and back: still a few copies at most.
        for (int visit = 0; visit < 3; ++visit) {
            QCOMPARE(program.command(QStringLiteral("photosize"), 120000), QStringLiteral("ok %1").arg(size));
            QCOMPARE(program.command(QStringLiteral("next")), QStringLiteral("ok"));
            QCOMPARE(program.command(QStringLiteral("photosize")), QStringLiteral("ok 0"));
            QCOMPARE(program.command(QStringLiteral("goto 2"), 120000), QStringLiteral("ok"));
        }
        QCOMPARE(program.command(QStringLiteral("get 1")), QStringLiteral("ok Фамилия2"));
    }
    // Reading it back as well: a few copies in all, never one per layer or per visit.
    const Reply after = Reply::parse(program.command(QStringLiteral("maxrss")));
    QVERIFY(after.ok);
    const qint64 growthMiB = (after.text.toLongLong() - before.text.toLongLong()) / 1024;
    qInfo("after reading it back three times: peak memory grew by %lld MiB", growthMiB);
    QVERIFY2(growthMiB < 3 * 200 + 50,
             qPrintable(QStringLiteral("peak memory grew by %1 MiB").arg(growthMiB)));
    QCOMPARE(TestDatabase::integrityCheck(file), QStringLiteral("ok"));
}

QTEST_GUILESS_MAIN(LargePhotoTest)
#include "LargePhotoTest.moc"
