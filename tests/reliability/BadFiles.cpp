#include "tests/reliability/BadFiles.h"

#include "tests/reliability/ReliabilitySupport.h"
#include "tests/support/TestDatabase.h"
#include "tools/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace Reliability {

namespace {

// Works on the schema as text, so it relies on each column standing on a line of its own with its
// name in double quotes.
QString tableWithout(const QString& column)
{
    QString sql = QString::fromUtf8(Schema::CreateTable);
    const QStringList lines = sql.split(QLatin1Char('\n'));
    QStringList kept;
    for (const QString& line : lines) {
        // The quotes are part of the search, so a column whose name merely contains this one is
        // kept.
        if (!line.contains(QLatin1Char('"') + column + QLatin1Char('"')))
            kept << line;
    }
    sql = kept.join(QLatin1Char('\n'));
    // Dropping the last column leaves a comma before the closing parenthesis, which SQL rejects.
    // This repairs it only when the column now last is a VARCHAR(20).
    sql.replace(QStringLiteral("VARCHAR(20),\n)"), QStringLiteral("VARCHAR(20)\n)"));
    return sql;
}

// Rewrites the column's whole line, so a constraint that stood there, such as PRIMARY KEY, is gone
// unless kind repeats it. The comma is kept only if the line had one, which lets the last column
// be changed too.
QString tableWithKind(const QString& column, const QString& kind)
{
    QString sql;
    for (const QString& line : QString::fromUtf8(Schema::CreateTable).split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1Char('"') + column + QLatin1Char('"')))
            sql += QStringLiteral("  \"%1\" %2%3\n")
                       .arg(column, kind, line.endsWith(QLatin1Char(',')) ? QStringLiteral(",") : QString());
        else
            sql += line + QLatin1Char('\n');
    }
    return sql;
}

// Forty rows with 3000-byte photos give at least 120,000 bytes of content, so the file has many
// pages beyond the first to cut off or damage. The scratch file is removed before and after, and
// only its bytes are returned.
QByteArray validDatabaseBytes(const QString& scratch)
{
    QFile::remove(scratch);
    TestDatabase::createFile(scratch, TestDatabase::numberedRows(0));
    QString sql;
    for (int n = 0; n < 40; ++n)
        sql +=
            QStringLiteral("INSERT INTO \"база\" (\"Фамилия\", \"Фото\") VALUES ('Ф%1', randomblob(3000));")
                .arg(n);
    TestDatabase::runScript(scratch, sql);
    QFile file(scratch);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    file.close();
    QFile::remove(scratch);
    return bytes;
}

} // namespace

void makeBadFile(BadFile kind, const QString& path, const QString& scratch)
{
    switch (kind) {
    case BadFile::RandomBytes:
        writeFile(path, randomBytes(8192, 7));
        break;
    case BadFile::OtherProgramsDatabase: {
        // The first bytes of another program's database file, then noise.
        QByteArray bytes("\x00\x01\x00\x00Standard Jet DB\x00", 20);
        // The length 20 is passed explicitly because the text starts with a zero byte: 4 bytes, 15
        // letters and spaces, 1 closing zero. Noise fills the other 4076 bytes.
        bytes += randomBytes(4096 - bytes.size(), 11);
        writeFile(path, bytes);
        break;
    }
    case BadFile::Empty:
        writeFile(path, {});
        break;
    case BadFile::Truncated: {
        const QByteArray bytes = validDatabaseBytes(scratch);
        // Keeps the first two fifths, so the header and schema survive while the pages they refer
        // to are missing.
        writeFile(path, bytes.left(bytes.size() * 2 / 5));
        break;
    }
    case BadFile::CorruptedPages: {
        QByteArray bytes = validDatabaseBytes(scratch);
        // Page size 4096: every page after the schema page gets noise in its b-tree header.
        const QByteArray noise = randomBytes(bytes.size(), 13);
        // The first page stays whole, so SQLite still recognises the file and meets the damage
        // only further in. Bytes 4096 to 4159 are overwritten, then 8192 to 8255, and so on; the
        // file's size does not change.
        for (qsizetype page = 4096; page < bytes.size(); page += 4096)
            bytes.replace(page, 64, noise.mid(page, 64));
        writeFile(path, bytes);
        break;
    }
    case BadFile::CorruptedHeader: {
        QByteArray bytes = validDatabaseBytes(scratch);
        // SQLite reads these two bytes with the high one first: 0x1234 is 4660.
        bytes[16] = char(0x12); // the page size: not a power of two
        bytes[17] = char(0x34);
        writeFile(path, bytes);
        break;
    }
    case BadFile::NoTable:
        TestDatabase::runScript(path,
                QStringLiteral("CREATE TABLE \"другая\" (\"Код\" INTEGER PRIMARY KEY, \"Фамилия\" TEXT);"));
        break;
    case BadFile::ColumnMissing:
        TestDatabase::runScript(path, tableWithout(QStringLiteral("Фото")));
        break;
    case BadFile::DateColumnOfWrongKind:
        TestDatabase::runScript(path, tableWithKind(QStringLiteral("Дата рождения"), QStringLiteral("INTEGER")));
        break;
    case BadFile::PhotoColumnOfWrongKind:
        TestDatabase::runScript(path, tableWithKind(QStringLiteral("Фото"), QStringLiteral("INTEGER")));
        break;
    case BadFile::Folder:
        QDir().mkpath(path);
        break;
    case BadFile::Pipe:
        ::mkfifo(QFile::encodeName(path).constData(), 0600);
        break;
    case BadFile::KeyNotUnique: {
        // The plain INTEGER line carries no key constraint, so the database accepts the value 1
        // twice.
        QString sql = tableWithKind(QStringLiteral("Код"), QStringLiteral("INTEGER"));
        TestDatabase::runScript(path, sql + QStringLiteral(";INSERT INTO \"база\" (\"Код\", \"Фамилия\") VALUES (1, 'Первая'), "
                                           "(1, 'Вторая'), (2, 'Третья');"));
        break;
    }
    case BadFile::KeyCounter:
        // SQLite fills in a key by itself only when its type is exactly INTEGER; with COUNTER a
        // row inserted without a key would get NULL.
        TestDatabase::runScript(path, tableWithKind(QStringLiteral("Код"), QStringLiteral("COUNTER PRIMARY KEY")) +
                          QStringLiteral(";INSERT INTO \"база\" (\"Код\", \"Фамилия\") VALUES (1, 'Первая');"));
        break;
    case BadFile::KeyWithoutRowid: {
        QString sql = tableWithKind(QStringLiteral("Код"), QStringLiteral("INTEGER PRIMARY KEY"));
        // The clause must come after the closing parenthesis and before the semicolon added below.
        // Without a rowid even INTEGER PRIMARY KEY is not filled in, so the row names its key.
        sql = sql.trimmed() + QStringLiteral(" WITHOUT ROWID");
        TestDatabase::runScript(path, sql + QStringLiteral(";INSERT INTO \"база\" (\"Код\", \"Фамилия\") VALUES (1, 'Первая');"));
        break;
    }
    case BadFile::View: {
        QString sql = QString::fromUtf8(Schema::CreateTable);
        // The real table gives up its name so that the view can take it and show the same row.
        sql.replace(QStringLiteral("CREATE TABLE \"база\""), QStringLiteral("CREATE TABLE \"записи\""));
        TestDatabase::runScript(path, sql + QStringLiteral(";INSERT INTO \"записи\" (\"Фамилия\") VALUES ('Первая');"
                                           "CREATE VIEW \"база\" AS SELECT * FROM \"записи\";"));
        break;
    }
    }
}

QStringList folderSnapshot(const QString& folder)
{
    QStringList entries;
    const auto infos =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& info : infos) {
        struct stat status{};
        ::lstat(QFile::encodeName(info.filePath()).constData(), &status);
        // The count includes "." and "..", so an empty folder is recorded with 2. Files deeper
        // down are not hashed.
        if (info.isDir())
            entries << info.fileName() + QStringLiteral("/ ") + QString::number(QDir(info.filePath()).count());
        else if (!S_ISREG(status.st_mode)) // reading a pipe would wait for a writer
            entries << info.fileName() + QStringLiteral(" type %1").arg(status.st_mode & S_IFMT);
        else
            entries << info.fileName() + QStringLiteral(" ") + QString::fromLatin1(fileHash(info.filePath()));
    }
    return entries;
}

const QList<BadFileCase>& badFileCases()
{
    const QString notAKey = QStringLiteral("~ADOTable1: Field 'Код' is not a key that the database assigns");
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The empty file expects the same text as the missing table because SQLite opens a
    // zero-length file as a database without tables.
    static const QList<BadFileCase> cases{
        {"random bytes", BadFile::RandomBytes, QStringLiteral("~not a database"), "random bytes"},
        {"another program's database file", BadFile::OtherProgramsDatabase, QStringLiteral("~not a database"),
         "another program's database file"},
        {"empty file", BadFile::Empty, QStringLiteral("~база"), "empty file"},
        {"truncated", BadFile::Truncated, QStringLiteral("~malformed"), "truncated"},
        {"corrupted pages", BadFile::CorruptedPages, QStringLiteral("~malformed"), "corrupted pages"},
        {"corrupted header", BadFile::CorruptedHeader, QStringLiteral("~not a database"), nullptr},
        {"no table", BadFile::NoTable, QStringLiteral("~база"), "no table"},
        {"column missing", BadFile::ColumnMissing, QStringLiteral("ADOTable1: Field 'Фото' not found"),
         "column missing"},
        {"date column of wrong kind", BadFile::DateColumnOfWrongKind,
         QStringLiteral("ADOTable1: Type mismatch for field 'Дата рождения', expecting: DateTime actual: Integer"),
         "column of wrong kind"},
        {"photo column of wrong kind", BadFile::PhotoColumnOfWrongKind,
         QStringLiteral("ADOTable1: Type mismatch for field 'Фото', expecting: Blob actual: Integer"), nullptr},
        {"folder", BadFile::Folder, QStringLiteral("~folder"), "folder"},
        {"named pipe", BadFile::Pipe, QStringLiteral("~is a named pipe, not a database file"), "named pipe"},
        {"key not unique", BadFile::KeyNotUnique, notAKey, "key not unique"},
        {"key the database does not fill in", BadFile::KeyCounter, notAKey, nullptr},
        {"key of a table without rowid", BadFile::KeyWithoutRowid, notAKey, nullptr},
        {"view", BadFile::View, QStringLiteral("~is a view, not a table"), "view"},
    };
    return cases;
}

bool matchesBadFileMessage(const QString& shown, const QString& message, bool sentence)
{
    // For a partial message the sentence flag plays no role: "~malformed" accepts any text
    // containing "malformed", with or without a full stop.
    if (message.startsWith(QLatin1Char('~')))
        return shown.contains(message.mid(1), Qt::CaseInsensitive);
    // A full message must match exactly, including case; with sentence set, "Field 'Фото' not
    // found" has to be shown with a full stop after "found".
    return shown == (sentence ? message + QLatin1Char('.') : message);
}

} // namespace Reliability
