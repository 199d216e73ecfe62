// Copies of the database made while another program posts into it: each is a sound SQLite file
// holding one consistent state (no torn row, every record as its newest journal entry left it).
// The daily copies keep the 14 newest; a copy that cannot be written leaves no file of the final
// name behind.

#include "failure/Error.h"
#include "engines/SqliteOnlineCopy.h"
#include "tests/reliability/CrashRecord.h"
#include "tests/reliability/PrivateMountMain.h"
#include "tests/reliability/ReliabilitySupport.h"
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

#include <map>
#include <memory>

using namespace Reliability;

namespace {

void makeJournalDatabase(const QString& file, int records)
{
    makeDatabase(file, records);
    execSql(file, QString::fromUtf8(Schema::CreateJournal));
}

// Why the copy is not one consistent state of the posting program's work; "" when it is.
QString inconsistency(const QString& copy)
{
    const QString integrity = integrityCheck(copy);
    if (integrity != QLatin1String("ok"))
        return QStringLiteral("integrity check: ") + integrity;
    std::map<qint64, QString> newestSurname;
    for (const QVariantList& entry : queryRows(
             copy, QStringLiteral("SELECT \"Код\", \"Изменения\" FROM \"журнал\" ORDER BY \"Номер\""))) {
        for (const QJsonValue& v : QJsonDocument::fromJson(entry.value(1).toString().toUtf8()).array()) {
            if (v.toObject().value(QStringLiteral("поле")).toString() == QStringLiteral("Фамилия"))
                newestSurname[entry.value(0).toLongLong()] =
                    v.toObject().value(QStringLiteral("стало")).toString();
        }
    }
    for (const QVariantList& row : queryRows(copy, QString::fromUtf8(CrashRecord::SelectSql))) {
        const qint64 key = row.value(0).toLongLong();
        const QString surname = row.value(1).toString();
        if (!newestSurname.count(key)) {
            // Only a record of the file as it was made has no entry.
            if (surname != QStringLiteral("Фамилия%1").arg(key))
                return QStringLiteral("key %1 holds %2 and has no entry").arg(key).arg(surname);
            continue;
        }
        QString problem;
        if (CrashRecord::check(row, &problem) < 0)
            return QStringLiteral("torn row: ") + problem;
        if (newestSurname[key] != surname)
            return QStringLiteral("key %1 holds %2, its newest entry made %3")
                .arg(key)
                .arg(surname, newestSurname[key]);
    }
    return {};
}

} // namespace

class BackupTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void copiesWhileAnotherProgramPosts();
    void keepsTheFourteenNewest();
    void unwritableFolder_data();
    void unwritableFolder();
};

void BackupTest::initTestCase()
{
    useTestRegionalSettings();
    QVERIFY2(QFile::exists(peerProgram()), qPrintable(peerProgram()));
}

void BackupTest::copiesWhileAnotherProgramPosts()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Access.mdb"));
    makeJournalDatabase(file, 5);
    Peer poster;
    QVERIFY(poster.start(dir.path()));
    QCOMPARE(poster.command(QStringLiteral("postloop 1000")), QStringLiteral("ok ready"));
    int posted = 0;
    for (int i = 0; i < 6; ++i) {
        // Let some posts happen between the copies.
        for (int lines = 0; lines < 3; ++lines)
            posted += poster.readLine(5000).startsWith(QLatin1String("posted")) ? 1 : 0;
        const QString copy = dir.filePath(QStringLiteral("copy%1.mdb").arg(i));
        QElapsedTimer t;
        t.start();
        if (i % 2 == 0) {
            DatabaseBackup::copy(file, copy);
        } else {
            QProcess tool;
            tool.start(qEnvironmentVariable("REGISTR_MKDB"), {QStringLiteral("--backup"), file, copy});
            QVERIFY(tool.waitForFinished(60000));
            QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());
        }
        qInfo("copy %d: %lld ms, posted %d", i, t.elapsed(), posted);
        QVERIFY(!QFile::exists(copy + QStringLiteral(".partial")));
        const QString problem = inconsistency(copy);
        QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("copy %1: %2").arg(i).arg(problem)));
    }
    poster.kill();
    QVERIFY(posted > 0);
    // The tool never overwrites.
    QProcess tool;
    tool.start(qEnvironmentVariable("REGISTR_MKDB"),
               {QStringLiteral("--backup"), file, dir.filePath(QStringLiteral("copy0.mdb"))});
    QVERIFY(tool.waitForFinished(60000));
    QCOMPARE(tool.exitCode(), 1);
}

void BackupTest::keepsTheFourteenNewest()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Access.mdb"));
    makeJournalDatabase(file, 3);
    const QString folder = DatabaseBackup::folderFor(file);
    QCOMPARE(folder, file + QStringLiteral(".backups"));
    QVERIFY(QDir().mkpath(folder));
    writeFile(folder + QStringLiteral("/notes.txt"), "kept");
    const QDate first(2026, 12, 1);
    for (int day = 0; day < 15; ++day) {
        const QString made = DatabaseBackup::makeDaily(file, first.addDays(day));
        QCOMPARE(made,
                 folder + QStringLiteral("/Access-%1.mdb").arg(first.addDays(day).toString(Qt::ISODate)));
        // The same day again makes nothing.
        QCOMPARE(DatabaseBackup::makeDaily(file, first.addDays(day)), QString());
    }
    QStringList copies = QDir(folder).entryList(QDir::Files, QDir::Name);
    QCOMPARE(copies.size(), 15); // 14 copies and the file that is not one
    QVERIFY(copies.contains(QStringLiteral("notes.txt")));
    QVERIFY(!copies.contains(QStringLiteral("Access-2026-12-01.mdb")));
    QVERIFY(copies.contains(QStringLiteral("Access-2026-12-02.mdb")));
    QVERIFY(copies.contains(QStringLiteral("Access-2026-12-15.mdb")));
    QCOMPARE(queryValue(folder + QStringLiteral("/Access-2026-12-15.mdb"),
                        QStringLiteral("SELECT count(*) FROM \"база\"")),
             QVariant(3LL));
}

void BackupTest::unwritableFolder_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("the folder's name taken by a file") << "file";
    QTest::newRow("a full disk") << "full";
}

void BackupTest::unwritableFolder()
{
    QFETCH(QString, fault);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Access.mdb"));
    makeJournalDatabase(file, 200);
    execSql(file, QStringLiteral("UPDATE \"база\" SET \"Фото\" = zeroblob(20000)"));
    const QString folder = DatabaseBackup::folderFor(file);
    std::unique_ptr<MountGuard> mounts;
    if (fault == QLatin1String("file")) {
        writeFile(folder, "not a folder");
    } else {
        if (!isRoot() || !mountNamespaceReady())
            QSKIP("a small disk needs root and a private mount namespace");
        mounts = std::make_unique<MountGuard>();
        QVERIFY(QDir().mkpath(folder));
        QVERIFY2(mounts->mountTmpfs(folder, QStringLiteral("256k")), qPrintable(mounts->lastError()));
    }
    const QByteArray before = fileHash(file);
    QString message;
    try {
        DatabaseBackup::makeDaily(file, QDate(2026, 12, 21));
    } catch (const Error& e) {
        message = e.message();
    }
    QVERIFY(!message.isEmpty());
    QCOMPARE(fileHash(file), before);
    if (fault == QLatin1String("full")) {
        QVERIFY2(QDir(folder).entryList(QDir::Files).isEmpty(),
                 qPrintable(QDir(folder).entryList(QDir::Files).join(' ')));
        mounts.reset();
    }
    QVERIFY(!QFile::exists(folder + QStringLiteral("/Access-2026-12-21.mdb")));
}

RELIABILITY_PRIVATE_MOUNT_MAIN(BackupTest)
#include "BackupTest.moc"
