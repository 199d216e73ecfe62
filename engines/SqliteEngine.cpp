#include "engines/SqliteEngine.h"

#include "engines/SqliteParts.h"
#include "failure/Error.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <algorithm>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

// Opening the file, its failures in the program's words, and what the file holds.

namespace {

const QString CannotOpenMessage = QStringLiteral("Could not open the database file '%1': %2.");

// What a path that is not a regular file names, for the message.
QString fileTypeName(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    return QStringLiteral("not a regular file");
}

} // namespace

SqliteEngine::SqliteEngine(const QString& fileName, int busyTimeoutMs, bool readOnly)
    : m_fileName(QFileInfo(fileName).absoluteFilePath()), m_busyTimeoutMs(busyTimeoutMs)
{
    const QByteArray path = m_fileName.toUtf8();
    struct stat info{};
    if (::stat(path.constData(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            throw Error(QStringLiteral("Could not find file '%1'.").arg(m_fileName), ErrorKind::Engine);
        throw Error(CannotOpenMessage.arg(m_fileName, qt_error_string(errno)), ErrorKind::Engine);
    }
    if (S_ISDIR(info.st_mode))
        throw Error(QStringLiteral("'%1' is a folder, not a database file.").arg(m_fileName),
                    ErrorKind::Engine);
    // SQLite would open a pipe or a device and then fail with a disk I/O error (or wait on it).
    if (!S_ISREG(info.st_mode))
        throw Error(QStringLiteral("'%1' is %2, not a database file.").arg(m_fileName, fileTypeName(info.st_mode)),
                    ErrorKind::Engine);

    const int mode = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    const int rc = sqlite3_open_v2(path.constData(), &m_db, mode | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const int systemError = m_db ? sqlite3_system_errno(m_db) : 0;
        const QString reason = systemError != 0 ? qt_error_string(systemError)
                               : m_db           ? QString::fromUtf8(sqlite3_errmsg(m_db))
                                                : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw Error(CannotOpenMessage.arg(m_fileName, reason), ErrorKind::Engine);
    }
    sqlite3_extended_result_codes(m_db, 0);
    sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
    // The SHA-256 of a value's bytes (text or blob alike), for the digest conditions; NULL stays
    // NULL. Known to this connection only: nothing of it is stored in the file.
    sqlite3_create_function(
        m_db, "registr_sha256", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, nullptr,
        [](sqlite3_context* context, int, sqlite3_value** arguments) {
            if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
                sqlite3_result_null(context);
                return;
            }
            const void* bytes = sqlite3_value_blob(arguments[0]);
            const int size = sqlite3_value_bytes(arguments[0]);
            const QByteArray digest = QCryptographicHash::hash(
                QByteArrayView(static_cast<const char*>(bytes), bytes ? size : 0), QCryptographicHash::Sha256);
            sqlite3_result_blob(context, digest.constData(), int(digest.size()), SQLITE_TRANSIENT);
        },
        nullptr, nullptr);
    // A double-quoted name that does not exist must be an error, never the text of that name: a
    // column renamed or dropped by another program would otherwise read as its own name.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);

    // SQLite reads the file lazily; read the schema now so that a file that is not a database
    // fails here, when it is connected. Reading changes nothing in the file.
    sqlite3_stmt* probe = nullptr;
    int probeRc = sqlite3_prepare_v2(m_db, "SELECT count(*) FROM sqlite_master", -1, &probe, nullptr);
    if (probeRc == SQLITE_OK)
        probeRc = sqlite3_step(probe);
    sqlite3_finalize(probe);
    if (probeRc != SQLITE_ROW) {
        QString reason = QString::fromUtf8(sqlite3_errmsg(m_db));
        const int extended = sqlite3_extended_errcode(m_db);
        const int systemError = sqlite3_system_errno(m_db);
        sqlite3_close(m_db);
        m_db = nullptr;
        if (probeRc == SQLITE_NOTADB)
            throw Error(QStringLiteral("The file '%1' is not a database this program can read (%2).")
                            .arg(m_fileName, reason),
                        ErrorKind::Engine);
        // A journal left by a program that stopped in the middle of a change must be rolled back
        // before the file can be read, and that needs to write the file and its folder.
        const bool journalLeft = QFileInfo::exists(m_fileName + QStringLiteral("-journal"));
        if (extended == SQLITE_READONLY_ROLLBACK ||
            (journalLeft && (probeRc == SQLITE_READONLY || probeRc == SQLITE_CANTOPEN || probeRc == SQLITE_IOERR)))
            throw Error(QStringLiteral("The database file '%1' holds a change that another program left "
                                       "unfinished, and it cannot be undone because the file or its folder "
                                       "is read-only. Open the file once where it can be written.")
                            .arg(m_fileName),
                        ErrorKind::Engine, FailureReason::ReadOnly);
        const bool locked = probeRc == SQLITE_BUSY || probeRc == SQLITE_LOCKED;
        if (locked)
            reason = QStringLiteral("it is locked by another program");
        else if (systemError != 0)
            reason = qt_error_string(systemError);
        throw Error(CannotOpenMessage.arg(m_fileName, reason), ErrorKind::Engine,
                    locked ? FailureReason::Locked : FailureReason::Other);
    }
    m_device = info.st_dev;
    m_inode = info.st_ino;
    m_copySource = std::make_shared<SqliteOnlineCopy::Source>(SqliteOnlineCopy::Source{m_db, m_busyTimeoutMs});
}

SqliteEngine::~SqliteEngine()
{
    for (sqlite3_stmt* statement : std::as_const(m_kept))
        sqlite3_finalize(statement);
    m_copySource->db = nullptr;
    // A stepped copy still held keeps the connection until it is dropped.
    sqlite3_close_v2(m_db);
}

std::unique_ptr<SqliteOnlineCopy::SteppedCopy> SqliteEngine::steppedCopyTo(const QString& destination) const
{
    return std::make_unique<SqliteOnlineCopy::SteppedCopy>(m_copySource, destination);
}

bool SqliteEngine::isReadOnly() const
{
    return sqlite3_db_readonly(m_db, "main") == 1;
}

void SqliteEngine::setBusyTimeoutMs(int ms)
{
    m_busyTimeoutMs = ms;
    m_copySource->busyTimeoutMs = ms;
    sqlite3_busy_timeout(m_db, ms);
}

void SqliteEngine::requireSameFile() const
{
    // SQLite asks its open file whether the path still names it; the device and inode seen when
    // the file was opened must match as well.
    int moved = 0;
    sqlite3_file_control(m_db, "main", SQLITE_FCNTL_HAS_MOVED, &moved);
    struct stat info{};
    const QByteArray path = m_fileName.toUtf8();
    if (moved != 0 || ::stat(path.constData(), &info) != 0 || info.st_dev != m_device || info.st_ino != m_inode)
        throw Error(movedMessage(), ErrorKind::Engine, FailureReason::Moved);
}

QString SqliteEngine::movedMessage() const
{
    return QStringLiteral("The database file '%1' was moved, replaced or deleted after the program opened it; "
                          "nothing was written. Close the program and start it again to work on the file "
                          "that is there now.")
        .arg(m_fileName);
}

void SqliteEngine::fail(int code) const
{
    const int extended = sqlite3_extended_errcode(m_db);
    if (extended == SQLITE_READONLY_DBMOVED)
        throw Error(movedMessage(), ErrorKind::Engine, FailureReason::Moved);
    if (code == SQLITE_TOOBIG)
        throw Error(
            QStringLiteral("A value is larger than the database accepts (at most %1 bytes); nothing was "
                           "written.")
                .arg(sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, -1)),
            ErrorKind::Engine, FailureReason::Constraint);
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        throw Error(
            QStringLiteral("The database is locked by another program that is writing to it (waited %1 "
                           "ms); nothing was changed. Try again.")
                .arg(m_busyTimeoutMs),
            ErrorKind::Engine, FailureReason::Locked);
    const QString reason = QString::fromUtf8(sqlite3_errmsg(m_db));
    // The file may be writable and its folder not: SQLite then cannot make its journal beside it.
    if (extended == SQLITE_READONLY_DIRECTORY)
        throw Error(QStringLiteral("Could not write to the database file '%1': its folder '%2' cannot be written, "
                                   "and a change needs a journal file there beside the database. Nothing was "
                                   "written.")
                        .arg(m_fileName, QFileInfo(m_fileName).absolutePath()),
                    ErrorKind::Engine, FailureReason::ReadOnly);
    // With the file already open, "unable to open database file" means SQLite could not create
    // its journal beside the file: the folder does not take new files (read-only, or full).
    if (code == SQLITE_CANTOPEN)
        throw Error(QStringLiteral("Could not write to the database file '%1': its folder is read-only or "
                                   "cannot take new files (%2). Nothing was written.")
                        .arg(m_fileName, reason),
                    ErrorKind::Engine, FailureReason::ReadOnly);
    if (code == SQLITE_READONLY)
        throw Error(QStringLiteral("Could not write to the database file '%1': it is read-only (%2). Nothing "
                                   "was written.")
                        .arg(m_fileName, reason),
                    ErrorKind::Engine, FailureReason::ReadOnly);
    QString message = reason;
    if (!message.isEmpty())
        message[0] = message[0].toUpper();
    // SQLite gives no code of its own for a name it does not know: its message is the only sign,
    // and this is the one place in the program that reads a failure's text.
    if (code == SQLITE_ERROR &&
        (reason.startsWith(QLatin1String("no such column")) || reason.startsWith(QLatin1String("no such table"))))
        throw Error(message, ErrorKind::Schema, FailureReason::SchemaChanged);
    throw Error(message, ErrorKind::Engine,
                code == SQLITE_CONSTRAINT ? FailureReason::Constraint : FailureReason::Other);
}

void SqliteEngine::execute(const char* sql)
{
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
}

bool SqliteEngine::hasTable(const QString& table)
{
    // Compared in the program: SQLite's lower() folds ASCII letters only.
    Statement all(*this, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
    while (all.step()) {
        const QString found =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(all.handle(), 0)));
        if (found.compare(table, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

std::optional<Engine::Named> SqliteEngine::findNamed(const QString& name)
{
    // SQLite itself folds only ASCII letters: "ЖУРНАЛ" is not "журнал" to its statements, so the
    // stored spelling is what they must name.
    Statement all(*this, QStringLiteral("SELECT name, type FROM sqlite_master WHERE type IN ('table', 'view')"));
    while (all.step()) {
        const QString found =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(all.handle(), 0)));
        if (found.compare(name, Qt::CaseInsensitive) == 0)
            return Named{found, std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(all.handle(), 1)),
                                            "table") == 0};
    }
    return std::nullopt;
}

std::vector<ColumnInfo> SqliteEngine::columns(const QString& table)
{
    std::vector<ColumnInfo> result;
    {
        Statement info(*this, QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table)));
        while (info.step()) {
            ColumnInfo column;
            column.name =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info.handle(), 1)));
            column.declaredType =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info.handle(), 2)));
            column.primaryKey = sqlite3_column_int(info.handle(), 5) != 0;
            result.push_back(column);
        }
    }
    if (result.empty())
        throw Error(QStringLiteral("The database '%1' has no table '%2'.").arg(m_fileName, table),
                    ErrorKind::Engine);

    // AUTOINCREMENT is only allowed on the single INTEGER PRIMARY KEY, so the table's text tells it.
    Statement definition(*this, QStringLiteral("SELECT type, sql FROM sqlite_master WHERE name = ? COLLATE NOCASE "
                                               "AND type IN ('table', 'view')"));
    definition.bind(CellValue::fromText(table)); // SQLite keeps its own copy of the name
    if (!definition.step())
        return result;
    const QString type =
        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(definition.handle(), 0)));
    if (type == QLatin1String("view"))
        throw Error(QStringLiteral("'%1' in the database '%2' is a view, not a table; the program keeps its records "
                                   "only in a table.")
                        .arg(table, m_fileName),
                    ErrorKind::Engine);
    const QString sql =
        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(definition.handle(), 1)));
    const auto keys = std::count_if(result.begin(), result.end(), [](const ColumnInfo& c) { return c.primaryKey; });
    // SQLite fills in and keeps unique only the rowid, which a lone INTEGER PRIMARY KEY names; any
    // other primary key (another type, DESC, several columns, a table WITHOUT ROWID) has an index
    // of its own, listed with the origin "pk".
    bool keyHasIndex = false;
    {
        Statement indexes(*this, QStringLiteral("PRAGMA index_list(%1)").arg(quoted(table)));
        while (indexes.step()) {
            const char* origin = reinterpret_cast<const char*>(sqlite3_column_text(indexes.handle(), 3));
            if (origin && std::strcmp(origin, "pk") == 0)
                keyHasIndex = true;
        }
    }
    for (ColumnInfo& column : result) {
        const bool integerKey =
            column.primaryKey && column.declaredType.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
        column.generatedKey = integerKey && keys == 1 && !keyHasIndex;
        if (integerKey && sql.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive))
            column.autoIncrement = true;
    }
    return result;
}
