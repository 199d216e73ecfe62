// Access.mdb that is not what the program expects: another format, empty, damaged, the wrong
// table, a read-only file, a folder. Opening gives a clear message, never crashes, and leaves the
// file's bytes (and the folder) exactly as they were.

#include "tests/reliability/BadFiles.h"
#include "failure/Error.h"
#include "store/Connection.h"
#include "store/Table.h"
#include "tests/reliability/PrivateMountMain.h"
#include "tests/reliability/ReliabilitySupport.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/fsuid.h>
#include <sys/stat.h>

using namespace Reliability;
using namespace RegistrationRecord;

class BadFilesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void openingABadFile_data();
    void openingABadFile();
    void missingFileIsNeverCreated();
    void readOnlyFile();
    void unreadableFile();
    void unfinishedChangeInAReadOnlyFolder();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;
};

void BadFilesTest::initTestCase()
{
    useTestRegionalSettings();
}

void BadFilesTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("work"))));
    QVERIFY(QDir::setCurrent(m_dir->filePath(QStringLiteral("work"))));
    m_file = m_dir->filePath(QStringLiteral("work/Access.mdb"));
}

void BadFilesTest::cleanup()
{
    QDir::setCurrent(QDir::rootPath());
    m_dir.reset();
}

void BadFilesTest::openingABadFile_data()
{
    QTest::addColumn<BadFile>("kind");
    QTest::addColumn<QString>("message"); // see BadFileCase
    for (const BadFileCase& c : badFileCases())
        QTest::newRow(c.name) << c.kind << c.message;
}

void BadFilesTest::openingABadFile()
{
    QFETCH(BadFile, kind);
    QFETCH(QString, message);
    makeBadFile(kind, m_file, m_dir->filePath(QStringLiteral("scratch.mdb")));
    const QStringList before = folderSnapshot(m_dir->filePath(QStringLiteral("work")));

    Connection connection;
    Table table(connection);
    for (int attempt = 0; attempt < 2; ++attempt) {
        QString shown;
        try {
            table.open();
        } catch (const Error& error) {
            shown = error.message();
        }
        qInfo("%s", qPrintable(shown));
        QVERIFY2(!shown.isEmpty(), "the table opened a bad file without a word");
        QVERIFY2(matchesBadFileMessage(shown, message, false), qPrintable(shown));
        QVERIFY(!table.isActive());
        QCOMPARE(table.state(), TableState::Inactive);
        QVERIFY(table.isEmpty());
        QCOMPARE(table.field(Surname).displayText(), QString());
    }
    // The closed table refuses the operator's actions with its own message.
    try {
        table.insert();
        QFAIL("insert on a closed table");
    } catch (const Error& error) {
        QCOMPARE(error.message(),
                 QStringLiteral("ADOTable1: Cannot perform this operation on a closed dataset"));
    }
    try {
        table.post();
        QFAIL("post on a closed table");
    } catch (const Error& error) {
        QCOMPARE(error.message(), QStringLiteral("ADOTable1: Dataset not in edit or insert mode"));
    }
    table.close();
    connection.close();
    QCOMPARE(folderSnapshot(m_dir->filePath(QStringLiteral("work"))), before);
}

void BadFilesTest::missingFileIsNeverCreated()
{
    Connection connection;
    Table table(connection);
    QString shown;
    try {
        table.open();
    } catch (const Error& error) {
        shown = error.message();
    }
    QVERIFY(!shown.isEmpty());
    QVERIFY(!table.isActive());
    QVERIFY(!QFileInfo::exists(m_file));
    QCOMPARE(QDir(m_dir->filePath(QStringLiteral("work"))).count(), 2u); // "." and ".."
}

void BadFilesTest::readOnlyFile()
{
    TestDatabase::createFile(m_file, TestDatabase::numberedRows(3));
    // As root the permission bits do not stop writes: a read-only bind mount of the file does.
    MountGuard mounts;
    if (isRoot()) {
        if (!mountNamespaceReady())
            QSKIP("no private mount namespace for a read-only mount");
        QVERIFY2(mounts.bind(m_file, m_file, true), qPrintable(mounts.lastError()));
    } else {
        QVERIFY(QFile::setPermissions(m_file, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    }
    const QByteArray hash = fileHash(m_file);
    {
        Connection connection;
        Table table(connection);
        table.open(); // reading a read-only file works
        QCOMPARE(table.recordCount(), 3);
        QCOMPARE(table.field(Surname).displayText(), QStringLiteral("Фамилия1"));
        QString shown;
        try {
            table.edit();
            table.field(Surname).assignText(QStringLiteral("Новая"));
            table.post();
        } catch (const Error& error) {
            shown = error.message();
        }
        qInfo("%s", qPrintable(shown));
        QVERIFY2(!shown.isEmpty(), "a post into a read-only file reported success");
        if (table.state() == TableState::Edit) // refused at post: the typed value stays
            QCOMPARE(table.field(Surname).displayText(), QStringLiteral("Новая"));
        else
            QCOMPARE(shown, QStringLiteral("ADOTable1: Cannot modify a read-only dataset"));
    }
    QCOMPARE(fileHash(m_file), hash);
    QCOMPARE(
        TestDatabase::value(m_file, QStringLiteral("SELECT \"Фамилия\" FROM \"база\" WHERE \"Код\" = 1")).toString(),
        QStringLiteral("Фамилия1"));
}

// A file this user may not read: the system's reason, not SQLite's "unable to open database file".
void BadFilesTest::unreadableFile()
{
    TestDatabase::createFile(m_file, TestDatabase::numberedRows(3));
    QVERIFY(QFile::setPermissions(m_file, {}));
    // Root reads any file; with another file-system user id it meets the permission bits.
    QVERIFY(QFile::setPermissions(m_dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner | QFileDevice::ExeOther));
    QVERIFY(QFile::setPermissions(m_dir->filePath(QStringLiteral("work")),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                      QFileDevice::ExeOther | QFileDevice::ReadOther));
    const QByteArray hash = fileHash(m_file);
    QString shown;
    {
        Connection connection;
        Table table(connection);
        const uid_t saved = isRoot() ? uid_t(::setfsuid(65534)) : 0;
        try {
            table.open();
        } catch (const Error& error) {
            shown = error.message();
        }
        if (isRoot())
            ::setfsuid(saved);
        QVERIFY(!table.isActive());
    }
    qInfo("%s", qPrintable(shown));
    QCOMPARE(shown, QStringLiteral("Could not open the database file '%1': Permission denied.").arg(m_file));
    QCOMPARE(fileHash(m_file), hash);
}

// Another program stopped in the middle of a change and left its journal; the folder is read-only,
// so the change cannot be undone there: a sentence that says so, and nothing touched.
void BadFilesTest::unfinishedChangeInAReadOnlyFolder()
{
    const QString work = m_dir->filePath(QStringLiteral("work"));
    const QString source = m_dir->filePath(QStringLiteral("source.mdb"));
    TestDatabase::createFile(source, TestDatabase::numberedRows(0));
    TestDatabase::runScript(source, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                                   "INSERT INTO \"база\" (\"Фамилия\", \"Фото\") SELECT 'Ф' || i, "
                                   "randomblob(1000) FROM n"));
    {
        // A small cache makes SQLite write changed pages into the file before the commit, with the
        // journal synced and complete: copied now, the pair is what a program killed there leaves.
        TestDatabase::OtherConnection db(source);
        QCOMPARE(db.openError(), QString());
        QCOMPARE(db.execute(QStringLiteral(
                     "PRAGMA cache_size = 2; BEGIN; UPDATE \"база\" SET \"Фото\" = randomblob(1000);")),
                 QString());
        QVERIFY(QFile::copy(source, m_file));
        QVERIFY(QFile::copy(source + QStringLiteral("-journal"), m_file + QStringLiteral("-journal")));
        db.execute(QStringLiteral("ROLLBACK"));
    }
    MountGuard mounts;
    if (isRoot()) {
        if (!mountNamespaceReady())
            QSKIP("no private mount namespace for a read-only mount");
        QVERIFY2(mounts.bind(work, work, true), qPrintable(mounts.lastError()));
    } else {
        QVERIFY(QFile::setPermissions(work, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    const QStringList before = folderSnapshot(work);
    QString shown;
    {
        Connection connection;
        Table table(connection);
        try {
            table.open();
        } catch (const Error& error) {
            shown = error.message();
        }
        QVERIFY(!table.isActive());
    }
    qInfo("%s", qPrintable(shown));
    QVERIFY2(shown.startsWith(QStringLiteral("The database file '%1' holds a change that another program left "
                                             "unfinished")
                                  .arg(m_file)),
             qPrintable(shown));
    QCOMPARE(folderSnapshot(work), before);
    if (!isRoot())
        QFile::setPermissions(work, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

RELIABILITY_PRIVATE_MOUNT_MAIN(BadFilesTest)
#include "BadFilesTest.moc"
