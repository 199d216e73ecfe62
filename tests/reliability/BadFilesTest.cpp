// Access.mdb that is not what the program expects: another format, empty, damaged, the wrong
// table, a read-only file, a folder. Opening gives a clear message, never crashes, and leaves the
// file's bytes (and the folder) exactly as they were.

#include "store/Connection.h"
#include "store/Error.h"
#include "store/Table.h"
#include "tests/reliability/PrivateMountMain.h"
#include "tests/reliability/ReliabilitySupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Reliability;
using namespace RegistrationRecord;

namespace {

enum class BadFile
{
    RandomBytes,
    JetHeader,
    Empty,
    Truncated,
    CorruptedPages,
    CorruptedHeader,
    NoTable,
    ColumnMissing,
    DateColumnOfWrongKind,
    PhotoColumnOfWrongKind,
    Folder,
};

QString tableWithout(const QString& column)
{
    QString sql = QString::fromUtf8(TableSql);
    const QStringList lines = sql.split(QLatin1Char('\n'));
    QStringList kept;
    for (const QString& line : lines) {
        if (!line.contains(QLatin1Char('"') + column + QLatin1Char('"')))
            kept << line;
    }
    sql = kept.join(QLatin1Char('\n'));
    sql.replace(QStringLiteral("VARCHAR(20),\n)"), QStringLiteral("VARCHAR(20)\n)"));
    return sql;
}

QString tableWithKind(const QString& column, const QString& kind)
{
    QString sql;
    for (const QString& line : QString::fromUtf8(TableSql).split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1Char('"') + column + QLatin1Char('"')))
            sql += QStringLiteral("  \"%1\" %2%3\n")
                       .arg(column, kind, line.endsWith(QLatin1Char(',')) ? QStringLiteral(",") : QString());
        else
            sql += line + QLatin1Char('\n');
    }
    return sql;
}

QByteArray validDatabaseBytes(const QString& scratch)
{
    QFile::remove(scratch);
    makeDatabase(scratch, 0);
    QString sql;
    for (int n = 0; n < 40; ++n)
        sql +=
            QStringLiteral("INSERT INTO \"база\" (\"Фамилия\", \"Фото\") VALUES ('Ф%1', randomblob(3000));")
                .arg(n);
    execSql(scratch, sql);
    QFile file(scratch);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    file.close();
    QFile::remove(scratch);
    return bytes;
}

void make(BadFile kind, const QString& path, const QString& scratch)
{
    switch (kind) {
    case BadFile::RandomBytes:
        writeFile(path, randomBytes(8192, 7));
        break;
    case BadFile::JetHeader: {
        // The first bytes of an Access (Jet 4) database, then noise.
        QByteArray bytes("\x00\x01\x00\x00Standard Jet DB\x00", 20);
        bytes += randomBytes(4096 - bytes.size(), 11);
        writeFile(path, bytes);
        break;
    }
    case BadFile::Empty:
        writeFile(path, {});
        break;
    case BadFile::Truncated: {
        const QByteArray bytes = validDatabaseBytes(scratch);
        writeFile(path, bytes.left(bytes.size() * 2 / 5));
        break;
    }
    case BadFile::CorruptedPages: {
        QByteArray bytes = validDatabaseBytes(scratch);
        // Page size 4096: every page after the schema page gets noise in its b-tree header.
        const QByteArray noise = randomBytes(bytes.size(), 13);
        for (qsizetype page = 4096; page < bytes.size(); page += 4096)
            bytes.replace(page, 64, noise.mid(page, 64));
        writeFile(path, bytes);
        break;
    }
    case BadFile::CorruptedHeader: {
        QByteArray bytes = validDatabaseBytes(scratch);
        bytes[16] = char(0x12); // the page size: not a power of two
        bytes[17] = char(0x34);
        writeFile(path, bytes);
        break;
    }
    case BadFile::NoTable:
        execSql(path,
                QStringLiteral("CREATE TABLE \"другая\" (\"Код\" INTEGER PRIMARY KEY, \"Фамилия\" TEXT);"));
        break;
    case BadFile::ColumnMissing:
        execSql(path, tableWithout(QStringLiteral("Фото")));
        break;
    case BadFile::DateColumnOfWrongKind:
        execSql(path, tableWithKind(QStringLiteral("Дата рождения"), QStringLiteral("INTEGER")));
        break;
    case BadFile::PhotoColumnOfWrongKind:
        execSql(path, tableWithKind(QStringLiteral("Фото"), QStringLiteral("INTEGER")));
        break;
    case BadFile::Folder:
        QDir().mkpath(path);
        break;
    }
}

// What a folder holds, with each file's hash: nothing may appear, vanish or change.
QStringList snapshot(const QString& folder)
{
    QStringList entries;
    const auto infos =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& info : infos)
        entries << info.fileName() +
                       (info.isDir() ? QStringLiteral("/ ") + QString::number(QDir(info.filePath()).count())
                                     : QStringLiteral(" ") + QString::fromLatin1(fileHash(info.filePath())));
    return entries;
}

} // namespace

Q_DECLARE_METATYPE(BadFile)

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
    QTest::addColumn<QString>("message"); // the whole message, or a part of it after "~"

    QTest::newRow("random bytes") << BadFile::RandomBytes << QStringLiteral("~not a database");
    QTest::newRow("an Access database") << BadFile::JetHeader << QStringLiteral("~not a database");
    QTest::newRow("empty file") << BadFile::Empty << QStringLiteral("~база");
    QTest::newRow("truncated") << BadFile::Truncated << QStringLiteral("~malformed");
    QTest::newRow("corrupted pages") << BadFile::CorruptedPages << QStringLiteral("~malformed");
    QTest::newRow("corrupted header") << BadFile::CorruptedHeader << QStringLiteral("~not a database");
    QTest::newRow("no table") << BadFile::NoTable << QStringLiteral("~база");
    QTest::newRow("column missing") << BadFile::ColumnMissing
                                    << QStringLiteral("ADOTable1: Field 'Фото' not found");
    QTest::newRow("date column of wrong kind")
        << BadFile::DateColumnOfWrongKind
        << QStringLiteral(
               "ADOTable1: Type mismatch for field 'Дата рождения', expecting: DateTime actual: Integer");
    QTest::newRow("photo column of wrong kind")
        << BadFile::PhotoColumnOfWrongKind
        << QStringLiteral("ADOTable1: Type mismatch for field 'Фото', expecting: Blob actual: Integer");
    QTest::newRow("folder") << BadFile::Folder << QStringLiteral("~");
}

void BadFilesTest::openingABadFile()
{
    QFETCH(BadFile, kind);
    QFETCH(QString, message);
    make(kind, m_file, m_dir->filePath(QStringLiteral("scratch.mdb")));
    const QStringList before = snapshot(m_dir->filePath(QStringLiteral("work")));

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
        if (message.startsWith(QLatin1Char('~')))
            QVERIFY2(shown.contains(message.mid(1), Qt::CaseInsensitive), qPrintable(shown));
        else
            QCOMPARE(shown, message);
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
    QCOMPARE(snapshot(m_dir->filePath(QStringLiteral("work"))), before);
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
    makeDatabase(m_file, 3);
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
        queryValue(m_file, QStringLiteral("SELECT \"Фамилия\" FROM \"база\" WHERE \"Код\" = 1")).toString(),
        QStringLiteral("Фамилия1"));
}

RELIABILITY_PRIVATE_MOUNT_MAIN(BadFilesTest)
#include "BadFilesTest.moc"
