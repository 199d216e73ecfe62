// The disk refuses a post: the folder turns read-only, or the disk is full. The post fails with a
// clear message, the typed values stay for a later post, and the file passes the integrity check.
// The faults are real mounts, so these run as root only (file permissions do not stop root); the
// test process has a mount namespace of its own, so no mount outlives it.

#include "failure/Error.h"
#include "store/Connection.h"
#include "store/Table.h"
#include "tests/reliability/CrashRecord.h"
#include "tests/reliability/PrivateMountMain.h"
#include "tests/reliability/ReliabilitySupport.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Reliability;
using namespace RegistrationRecord;

class DiskFaultsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fullDisk_data();
    void fullDisk();
    void deleteOnAFullDisk();
    void readOnlyFolder_data();
    void readOnlyFolder();
    void folderTheUserCannotWrite();

private:
    static void typeRecord(Table& table);
    static void verifyTypedRecord(Table& table, TableState state);
    qint64 photoRows(const QString& file) const;
    QString databaseOnASmallDisk();
    static void fillDisk(const QString& folder);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MountGuard> m_mounts;
};

namespace {
const QByteArray& photo()
{
    static const QByteArray bytes = CrashRecord::photo(300 * 1024, 5);
    return bytes;
}
} // namespace

void DiskFaultsTest::initTestCase()
{
    useTestRegionalSettings();
    if (!isRoot())
        QSKIP("mounting needs root");
    if (!mountNamespaceReady())
        QSKIP("no private mount namespace");
}

void DiskFaultsTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_mounts = std::make_unique<MountGuard>();
}

void DiskFaultsTest::cleanup()
{
    QDir::setCurrent(QDir::rootPath());
    m_mounts.reset(); // unmounts, also after a failed check
    m_dir.reset();
}

void DiskFaultsTest::typeRecord(Table& table)
{
    table.field(Surname).assignText(QStringLiteral("Полный"));
    table.field(DocumentNumber).assignText(QStringLiteral("4242"));
    table.field(Photo).assignBytes(photo());
}

void DiskFaultsTest::verifyTypedRecord(Table& table, TableState state)
{
    QCOMPARE(table.state(), state);
    QCOMPARE(table.field(Surname).displayText(), QStringLiteral("Полный"));
    QCOMPARE(table.field(DocumentNumber).displayText(), QStringLiteral("4242"));
    QCOMPARE(table.field(Photo).asBytes().size(), photo().size());
}

qint64 DiskFaultsTest::photoRows(const QString& file) const
{
    return TestDatabase::value(file,
                      QStringLiteral("SELECT count(*) FROM \"база\" WHERE \"Фамилия\" = 'Полный' AND "
                                     "\"Фото\" = ?"),
                      {photo()})
        .toLongLong();
}

// A 1 MB disk of its own, made the current folder, with a database of 20 records on it.
QString DiskFaultsTest::databaseOnASmallDisk()
{
    const QString disk = m_dir->filePath(QStringLiteral("disk"));
    if (!QDir().mkpath(disk) || !m_mounts->mountTmpfs(disk, QStringLiteral("1m")) || !QDir::setCurrent(disk))
        return {};
    const QString file = disk + QStringLiteral("/Access.mdb");
    TestDatabase::createFile(file, TestDatabase::numberedRows(20));
    return file;
}

void DiskFaultsTest::fillDisk(const QString& folder)
{
    QFile filler(folder + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly))
        return;
    const QByteArray chunk(4096, 'x');
    while (filler.write(chunk) == chunk.size() && filler.flush()) {
    }
}

void DiskFaultsTest::fullDisk_data()
{
    QTest::addColumn<bool>("insert");
    QTest::newRow("new record") << true;
    QTest::newRow("changed record") << false;
}

void DiskFaultsTest::fullDisk()
{
    QFETCH(bool, insert);
    const QString file = databaseOnASmallDisk();
    QVERIFY2(!file.isEmpty(), qPrintable(m_mounts->lastError()));
    const QString disk = QFileInfo(file).path();

    Connection connection;
    Table table(connection);
    table.open();
    gotoKey(table, 7);
    fillDisk(disk);

    if (insert)
        table.insert();
    else
        table.edit();
    typeRecord(table);
    QString shown;
    try {
        table.post();
    } catch (const Error& error) {
        shown = error.message();
    }
    qInfo("full disk: %s", qPrintable(shown));
    QVERIFY2(!shown.isEmpty(), "a post onto a full disk reported success");
    QVERIFY2(shown.contains(QStringLiteral("full"), Qt::CaseInsensitive), qPrintable(shown));
    verifyTypedRecord(table, insert ? TableState::Insert : TableState::Edit);
    QCOMPARE(TestDatabase::integrityCheck(file), QStringLiteral("ok"));
    QCOMPARE(photoRows(file), 0);

    // With room again the same values go in.
    QVERIFY(QFile::remove(disk + QStringLiteral("/filler")));
    table.post();
    QCOMPARE(table.state(), TableState::Browse);
    QCOMPARE(photoRows(file), 1);
    QCOMPARE(TestDatabase::integrityCheck(file), QStringLiteral("ok"));
    QCOMPARE(TestDatabase::value(file, QStringLiteral("SELECT count(*) FROM \"база\"")).toInt(), insert ? 21 : 20);
}

void DiskFaultsTest::readOnlyFolder_data()
{
    QTest::addColumn<bool>("whileOpen");
    QTest::newRow("turned read-only while the table is open") << true;
    QTest::newRow("read-only before the table opens") << false;
}

void DiskFaultsTest::readOnlyFolder()
{
    QFETCH(bool, whileOpen);
    // The data lives in "data"; the program works in "mnt", a bind mount of it. A second,
    // read-only bind mount stacked on "mnt" turns the folder read-only under the running program.
    const QString data = m_dir->filePath(QStringLiteral("data"));
    const QString folder = m_dir->filePath(QStringLiteral("mnt"));
    QVERIFY(QDir().mkpath(data));
    QVERIFY(QDir().mkpath(folder));
    TestDatabase::createFile(data + QStringLiteral("/Access.mdb"), TestDatabase::numberedRows(5));
    const QString file = data + QStringLiteral("/Access.mdb");

    QVERIFY2(m_mounts->bind(data, folder, !whileOpen), qPrintable(m_mounts->lastError()));
    QVERIFY(QDir::setCurrent(folder));
    Connection connection;
    Table table(connection);
    table.open();
    gotoKey(table, 3);
    if (whileOpen)
        QVERIFY2(m_mounts->bind(data, folder, true), qPrintable(m_mounts->lastError()));
    const QByteArray hash = fileHash(file);

    QString shown;
    try {
        table.edit();
        typeRecord(table);
        table.post();
    } catch (const Error& error) {
        shown = error.message();
    }
    qInfo("read-only folder: %s", qPrintable(shown));
    QVERIFY2(!shown.isEmpty(), "a post into a read-only folder reported success");
    if (table.state() == TableState::Edit) {
        // Refused at post: the message says why, the typed values wait for a later post.
        QVERIFY2(shown.contains(QStringLiteral("read-only")), qPrintable(shown));
        verifyTypedRecord(table, TableState::Edit);
    } else
        QCOMPARE(shown, QStringLiteral("ADOTable1: Cannot modify a read-only dataset"));
    QCOMPARE(fileHash(file), hash);
    QCOMPARE(TestDatabase::integrityCheck(file), QStringLiteral("ok"));
    QCOMPARE(photoRows(file), 0);

    if (whileOpen) {
        // The folder writable again: the kept values post.
        m_mounts->unmountLast();
        QVERIFY(QDir::setCurrent(folder));
        table.post();
        QCOMPARE(photoRows(file), 1);
        QCOMPARE(TestDatabase::integrityCheck(file), QStringLiteral("ok"));
    }
}

// The file may be written, its folder not (0666 in 0555, as another user): SQLite cannot make its
// journal there, and the message says it is the folder. Run as "nobody", whom permissions stop.
void DiskFaultsTest::folderTheUserCannotWrite()
{
    const QString folder = m_dir->filePath(QStringLiteral("desk"));
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/Access.mdb");
    TestDatabase::createFile(file, TestDatabase::numberedRows(3));
    const auto all = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const auto enter = QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    const auto write = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    QVERIFY(QFile::setPermissions(m_dir->path(), all | enter | QFileDevice::WriteOwner));
    QVERIFY(QFile::setPermissions(file, all | write));
    QVERIFY(QFile::setPermissions(folder, all | enter));
    const QByteArray hash = fileHash(file);

    QProcess desk;
    desk.setWorkingDirectory(folder);
    desk.start(QStringLiteral("runuser"), {QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"),
                                           peerProgram()});
    QVERIFY(desk.waitForStarted());
    desk.write("open\nedit\nset 1 Петров\npost\nquit\n");
    desk.closeWriteChannel();
    QVERIFY(desk.waitForFinished(30000));
    const QStringList replies = QString::fromUtf8(desk.readAllStandardOutput()).split(QLatin1Char('\n'));
    QCOMPARE(replies.value(3),
             QStringLiteral("err Could not write to the database file '%1': its folder '%2' cannot be written, and "
                            "a change needs a journal file there beside the database. Nothing was written.")
                 .arg(file, folder));
    QCOMPARE(fileHash(file), hash);
    QVERIFY(QFile::setPermissions(folder, all | enter | QFileDevice::WriteOwner));
}

void DiskFaultsTest::deleteOnAFullDisk()
{
    const QString file = databaseOnASmallDisk();
    QVERIFY2(!file.isEmpty(), qPrintable(m_mounts->lastError()));
    const QString disk = QFileInfo(file).path();
    Connection connection;
    Table table(connection);
    table.open();
    gotoKey(table, 7);
    fillDisk(disk);

    const QString rowSeven = QStringLiteral("SELECT count(*) FROM \"база\" WHERE \"Код\" = 7");
    QString shown;
    try {
        table.deleteRecord();
    } catch (const Error& error) {
        shown = error.message();
    }
    qInfo("delete on a full disk: %s", qPrintable(shown));
    if (shown.isEmpty()) {
        // SQLite found room for its journal after all: then the record is gone everywhere.
        QCOMPARE(TestDatabase::value(file, rowSeven).toInt(), 0);
        QCOMPARE(table.recordCount(), 19);
    } else {
        // Refused: the record stays, in the table and in the file.
        QVERIFY2(shown.contains(QStringLiteral("full"), Qt::CaseInsensitive), qPrintable(shown));
        QCOMPARE(table.recordCount(), 20);
        QCOMPARE(table.field(RegistrationRecord::Key).asInteger(), 7);
        QCOMPARE(TestDatabase::value(file, rowSeven).toInt(), 1);
        QVERIFY(QFile::remove(disk + QStringLiteral("/filler")));
        table.deleteRecord();
        QCOMPARE(TestDatabase::value(file, rowSeven).toInt(), 0);
    }
    QCOMPARE(TestDatabase::integrityCheck(file), QStringLiteral("ok"));
}

RELIABILITY_PRIVATE_MOUNT_MAIN(DiskFaultsTest)
#include "DiskFaultsTest.moc"
