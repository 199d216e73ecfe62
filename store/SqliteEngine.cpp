/*
 * Runs reads and single-row changes on one SQLite connection and turns SQLite's error codes into
 * Error exceptions. Each data method builds its SQL from quoted names, prepares it as a Statement,
 * binds the values in the order of their question marks and steps through the result. Rows go to
 * the caller's RowReceiver one at a time, as views. Inserts, updates and deletes run inside a
 * Transaction and last only if commit() is reached. Codes checked after opening go to fail(),
 * which throws, so cleaning up is left to the destructors of Statement and Transaction.
 */
#include "store/SqliteEngine.h"

#include "dates/Error.h"

#include <QFileInfo>
#include <QStringList>

#include <sqlite3.h>

namespace {

// A lengthOnly column is read as its length, so a large value itself is not handed over. The parts
// keep the order of the columns, which is how a receiver matches cells to them.
QString selectList(const std::vector<ReadColumn>& columns)
{
    QStringList parts;
    for (const ReadColumn& c : columns) {
        const QString name = SqliteEngine::quoted(c.name);
        parts << (c.lengthOnly ? QStringLiteral("length(%1)").arg(name) : name);
    }
    return parts.join(QStringLiteral(", "));
}

// IS is used instead of = because in SQL NULL = NULL is not true: a condition whose value is null
// still finds the rows holding NULL. No conditions give no WHERE at all, so the statement then
// covers the whole table.
QString whereClause(const std::vector<Condition>& where)
{
    if (where.empty())
        return {};
    QStringList parts;
    for (const Condition& c : where) {
        const QString name = SqliteEngine::quoted(c.column);
        parts << (c.lengthOnly ? QStringLiteral("length(%1) IS ?").arg(name)
                               : QStringLiteral("%1 IS ?").arg(name));
    }
    return QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
}

} // namespace

// Owns one prepared statement from construction to finalizing. It uses the engine's connection, so
// it must be gone before the engine closes it.
class SqliteEngine::Statement
{
public:
    Statement(const SqliteEngine& engine, const QString& sql) : m_engine(engine)
    {
        const QByteArray text = sql.toUtf8();
        // The length is given in UTF-8 bytes, not in QString characters. On failure SQLite sets
        // m_stmt to null, so nothing is left to finalize although the destructor does not run
        // after a throwing constructor.
        const int rc = sqlite3_prepare_v2(engine.m_db, text.constData(), int(text.size()), &m_stmt, nullptr);
        if (rc != SQLITE_OK)
            engine.fail(rc);
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    // A copy would finalize the same statement a second time.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // SQLite keeps its own copy of text and blobs.
    void bind(const CellValue& value)
    {
        // SQLite numbers parameters from 1, so the counter is raised before use. Calls must
        // therefore follow the question marks from left to right: for "SET a = ?, b = ? WHERE c IS
        // ?" the two assignments take 1 and 2, the condition 3.
        const int index = ++m_bound;
        int rc = SQLITE_OK;
        switch (value.type) {
        case CellType::Null:
            rc = sqlite3_bind_null(m_stmt, index);
            break;
        case CellType::Integer:
            rc = sqlite3_bind_int64(m_stmt, index, value.integer);
            break;
        case CellType::Float:
            rc = sqlite3_bind_double(m_stmt, index, value.real);
            break;
        case CellType::Text:
            rc = sqlite3_bind_text(m_stmt, index, value.bytes.constData(), int(value.bytes.size()),
                                   SQLITE_TRANSIENT);
            break;
        case CellType::Blob:
            rc = sqlite3_bind_blob(m_stmt, index, value.bytes.constData(), int(value.bytes.size()),
                                   SQLITE_TRANSIENT);
            break;
        }
        if (rc != SQLITE_OK)
            m_engine.fail(rc);
    }
    void bind(const std::vector<Condition>& where)
    {
        for (const Condition& c : where)
            bind(c.value);
    }

    // True while a row is there.
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        // fail() throws on every path, which is why no return follows.
        m_engine.fail(rc);
    }

    // Hands every remaining row to the receiver. Text and blob cells point into SQLite's memory,
    // which is valid only until the next step, so a receiver must copy what it wants to keep.
    void readInto(RowReceiver& receiver, std::vector<CellView>& cells)
    {
        const int count = sqlite3_column_count(m_stmt);
        cells.resize(count);
        while (step()) {
            for (int i = 0; i < count; ++i) {
                // The cells are reused from row to row and only the members of the current type
                // are set. A NULL cell can still carry the number or pointer of an earlier row, so
                // the type must be looked at first.
                CellView& cell = cells[i];
                const int type = sqlite3_column_type(m_stmt, i);
                // The cast relies on CellType using SQLite's own numbers for integer, float, text
                // and blob; only NULL is mapped by name.
                cell.type = type == SQLITE_NULL ? CellType::Null : CellType(type);
                switch (cell.type) {
                case CellType::Integer:
                    cell.integer = sqlite3_column_int64(m_stmt, i);
                    break;
                case CellType::Float:
                    cell.real = sqlite3_column_double(m_stmt, i);
                    break;
                case CellType::Text:
                    cell.data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i));
                    // The size is asked for after the text, because fetching the text may convert
                    // the value and so change its byte count.
                    cell.size = sqlite3_column_bytes(m_stmt, i);
                    break;
                case CellType::Blob:
                    cell.data = static_cast<const char*>(sqlite3_column_blob(m_stmt, i));
                    cell.size = sqlite3_column_bytes(m_stmt, i);
                    break;
                case CellType::Null:
                    break;
                }
            }
            receiver.row(cells.data(), count);
        }
    }

    sqlite3_stmt* handle() const { return m_stmt; }

private:
    const SqliteEngine& m_engine;
    sqlite3_stmt* m_stmt = nullptr;
    int m_bound = 0;
};

// BEGIN IMMEDIATE takes the write lock at once (waiting up to the busy timeout); the change is
// undone unless commit() is reached.
class SqliteEngine::Transaction
{
public:
    // If BEGIN fails the constructor throws and the destructor does not run, so no ROLLBACK is
    // sent for a transaction that never began. SQLite does not nest BEGIN, so a method that opens
    // a Transaction must not be called while another is open.
    explicit Transaction(SqliteEngine& engine) : m_engine(engine) { m_engine.execute("BEGIN IMMEDIATE"); }
    ~Transaction()
    {
        // The result is ignored: a destructor should not throw, and after some errors SQLite has
        // already rolled back by itself.
        if (!m_done)
            sqlite3_exec(m_engine.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit()
    {
        m_engine.execute("COMMIT");
        // Set only after COMMIT succeeded; a failed COMMIT throws first and the destructor then
        // rolls back.
        m_done = true;
    }

private:
    SqliteEngine& m_engine;
    bool m_done = false;
};

// Checks the path, opens the connection and proves with one read that the file is a database. A
// throwing constructor gets no destructor call, so each failure after opening closes the
// connection here.
SqliteEngine::SqliteEngine(const QString& fileName, int busyTimeoutMs, bool readOnly)
    : m_fileName(QFileInfo(fileName).absoluteFilePath()), m_busyTimeoutMs(busyTimeoutMs)
{
    const QFileInfo info(m_fileName);
    if (!info.exists())
        throw Error(QStringLiteral("Could not find file '%1'.").arg(m_fileName), ErrorKind::Engine);
    if (info.isDir())
        throw Error(QStringLiteral("'%1' is a folder, not a database file.").arg(m_fileName),
                    ErrorKind::Engine);

    const QByteArray path = m_fileName.toUtf8();
    const int mode = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    // NOMUTEX leaves out SQLite's lock on the connection, so two threads must not use one engine
    // at the same time.
    const int rc = sqlite3_open_v2(path.constData(), &m_db, mode | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually gives a connection even when opening fails, and it holds the message; the
        // text is copied before closing frees it. Without a connection, only the code can be
        // explained.
        const QString reason =
            m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw Error(QStringLiteral("Could not open the database file '%1': %2.").arg(m_fileName, reason),
                    ErrorKind::Engine);
    }
    // With extended codes off, results arrive as the primary codes, which the comparisons here and
    // in fail() depend on.
    sqlite3_extended_result_codes(m_db, 0);
    sqlite3_busy_timeout(m_db, m_busyTimeoutMs);

    // SQLite reads the file lazily; read the schema now so that a file that is not a database
    // fails here, when it is connected. Reading changes nothing in the file.
    sqlite3_stmt* probe = nullptr;
    int probeRc = sqlite3_prepare_v2(m_db, "SELECT count(*) FROM sqlite_master", -1, &probe, nullptr);
    if (probeRc == SQLITE_OK)
        probeRc = sqlite3_step(probe);
    sqlite3_finalize(probe);
    // A count gives one row even for an empty schema, so anything but SQLITE_ROW is a failure.
    if (probeRc != SQLITE_ROW) {
        QString reason = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_close(m_db);
        m_db = nullptr;
        if (probeRc == SQLITE_NOTADB)
            throw Error(QStringLiteral("The file '%1' is not a database this program can read (%2).")
                            .arg(m_fileName, reason),
                        ErrorKind::Engine);
        if (probeRc == SQLITE_BUSY || probeRc == SQLITE_LOCKED)
            reason = QStringLiteral("it is locked by another program");
        throw Error(QStringLiteral("Could not open the database file '%1': %2.").arg(m_fileName, reason),
                    ErrorKind::Engine);
    }
}

SqliteEngine::~SqliteEngine()
{
    sqlite3_close(m_db);
}

bool SqliteEngine::isReadOnly() const
{
    // Asks SQLite rather than remembering the constructor's argument, since a file requested for
    // writing may be opened read-only when the system protects it.
    return sqlite3_db_readonly(m_db, "main") == 1;
}

void SqliteEngine::setBusyTimeoutMs(int ms)
{
    // Kept as well as passed on, because fail() names the waiting time in its message.
    m_busyTimeoutMs = ms;
    sqlite3_busy_timeout(m_db, ms);
}

// Makes a name usable as an SQL identifier whatever it contains: a"b becomes "a""b". Names cannot
// be bound as parameters, so they all go through here.
QString SqliteEngine::quoted(const QString& identifier)
{
    QString result = identifier;
    result.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + result + QLatin1Char('"');
}

void SqliteEngine::fail(int code) const
{
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        throw Error(
            QStringLiteral("The database is locked by another program that is writing to it (waited %1 "
                           "ms); nothing was changed. Try again.")
                .arg(m_busyTimeoutMs),
            ErrorKind::Engine);
    const QString reason = QString::fromUtf8(sqlite3_errmsg(m_db));
    // With the file already open, "unable to open database file" means SQLite could not create
    // its journal beside the file: the folder does not take new files (read-only, or full).
    if (code == SQLITE_CANTOPEN)
        throw Error(QStringLiteral("Could not write to the database file '%1': its folder is read-only or "
                                   "cannot take new files (%2). Nothing was written.")
                        .arg(m_fileName, reason),
                    ErrorKind::Engine);
    if (code == SQLITE_READONLY)
        throw Error(QStringLiteral("Could not write to the database file '%1': it is read-only (%2). Nothing "
                                   "was written.")
                        .arg(m_fileName, reason),
                    ErrorKind::Engine);
    QString message = reason;
    if (!message.isEmpty())
        message[0] = message[0].toUpper();
    throw Error(message, ErrorKind::Engine);
}

void SqliteEngine::execute(const char* sql)
{
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
}

std::vector<ColumnInfo> SqliteEngine::columns(const QString& table)
{
    std::vector<ColumnInfo> result;
    {
        // An unknown table gives no rows rather than an error, hence the check for an empty result
        // below.
        Statement info(*this, QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table)));
        while (info.step()) {
            ColumnInfo column;
            column.name =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info.handle(), 1)));
            column.declaredType =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info.handle(), 2)));
            // Column 5 is 0 outside the primary key and otherwise the column's position in it,
            // counted from 1, so a second key column gives 2.
            column.primaryKey = sqlite3_column_int(info.handle(), 5) != 0;
            result.push_back(column);
        }
    }
    if (result.empty())
        throw Error(QStringLiteral("The database '%1' has no table '%2'.").arg(m_fileName, table),
                    ErrorKind::Engine);

    // AUTOINCREMENT is only allowed on the single INTEGER PRIMARY KEY, so the table's text tells it.
    Statement definition(*this,
                         QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?"));
    definition.bind(CellValue::fromText(table)); // SQLite keeps its own copy of the name
    if (definition.step()) {
        const QString sql =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(definition.handle(), 0)));
        if (sql.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive)) {
            for (ColumnInfo& column : result) {
                if (column.primaryKey &&
                    column.declaredType.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
                    column.autoIncrement = true;
            }
        }
    }
    return result;
}

void SqliteEngine::readRows(const QString& table, const std::vector<ReadColumn>& columns,
                            RowReceiver& receiver)
{
    readRowsWhere(table, columns, {}, receiver);
}

void SqliteEngine::readRowsWhere(const QString& table, const std::vector<ReadColumn>& columns,
                                 const std::vector<Condition>& where, RowReceiver& receiver)
{
    // The three texts are filled in by one arg() call, which does not look for markers in inserted
    // text; with chained calls a name containing %1 would be altered.
    Statement select(
        *this,
        QStringLiteral("SELECT %1 FROM %2%3").arg(selectList(columns), quoted(table), whereClause(where)));
    select.bind(where);
    std::vector<CellView> cells;
    select.readInto(receiver, cells);
}

// No matching row gives nullopt, while a stored NULL or an empty blob gives an empty array. When
// several rows match, one of them is read.
std::optional<QByteArray> SqliteEngine::readValue(const QString& table, const QString& column,
                                                  const std::vector<Condition>& where)
{
    Statement select(
        *this,
        QStringLiteral("SELECT %1 FROM %2%3 LIMIT 1").arg(quoted(column), quoted(table), whereClause(where)));
    select.bind(where);
    if (!select.step())
        return std::nullopt;
    const void* data = sqlite3_column_blob(select.handle(), 0);
    const int size = sqlite3_column_bytes(select.handle(), 0);
    return data ? QByteArray(static_cast<const char*>(data), size) : QByteArray();
}

void SqliteEngine::insertRow(const QString& table, const std::vector<Assignment>& values,
                             const std::vector<ReadColumn>& readBack, RowReceiver& receiver)
{
    QString sql;
    if (values.empty()) {
        // SQL does not accept an empty column list, so a row without values needs this form.
        sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(table));
    } else {
        QStringList names;
        QStringList marks;
        for (const Assignment& a : values) {
            names << quoted(a.column);
            marks << QStringLiteral("?");
        }
        sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(quoted(table), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    }
    Transaction transaction(*this);
    {
        Statement insert(*this, sql);
        for (const Assignment& a : values)
            insert.bind(a.value);
        insert.step();
    }
    // Taken right after the insert, since a later insert on this connection would replace it. The
    // row is then read back with what SQLite filled in, such as defaults and a generated key.
    const qint64 rowid = sqlite3_last_insert_rowid(m_db);
    Statement select(
        *this, QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(selectList(readBack), quoted(table)));
    select.bind(CellValue::fromInteger(rowid));
    std::vector<CellView> cells;
    select.readInto(receiver, cells);
    // The receiver has the row before the commit, so an Error thrown here can still follow a
    // delivered row.
    transaction.commit();
}

// Returns the number of rows matched and keeps the change only when it is exactly 1. At least one
// value is needed, as SQL has no empty SET.
int SqliteEngine::updateRow(const QString& table, const std::vector<Assignment>& values,
                            const std::vector<Condition>& where, const std::vector<Condition>& readBackKey,
                            const std::vector<ReadColumn>& readBack, RowReceiver& receiver)
{
    QStringList sets;
    for (const Assignment& a : values)
        sets << QStringLiteral("%1 = ?").arg(quoted(a.column));
    Transaction transaction(*this);
    int changed = 0;
    {
        Statement update(*this, QStringLiteral("UPDATE %1 SET %2%3")
                                    .arg(quoted(table), sets.join(QStringLiteral(", ")), whereClause(where)));
        for (const Assignment& a : values)
            update.bind(a.value);
        update.bind(where);
        update.step();
        changed = sqlite3_changes(m_db);
    }
    // SQLite counts matched rows even when their values stay the same, so 0 means that the row was
    // not found, and 3 that the conditions were too wide.
    if (changed != 1)
        return changed; // the transaction undoes whatever happened
    // A separate key is used because the update may have changed columns named in the conditions:
    // after setting a to 2 where a was 1, the old conditions find nothing. The key must describe
    // the row as it is now.
    readRowsWhere(table, readBack, readBackKey, receiver);
    transaction.commit();
    return changed;
}

int SqliteEngine::deleteRow(const QString& table, const std::vector<Condition>& where)
{
    Transaction transaction(*this);
    int changed = 0;
    {
        Statement remove(*this, QStringLiteral("DELETE FROM %1%2").arg(quoted(table), whereClause(where)));
        remove.bind(where);
        remove.step();
        changed = sqlite3_changes(m_db);
    }
    // As with updates, any other count leaves the transaction to roll back, so conditions that
    // match several rows delete none.
    if (changed == 1)
        transaction.commit();
    return changed;
}

bool SqliteEngine::rowExists(const QString& table, const std::vector<Condition>& where)
{
    Statement select(*this,
                     QStringLiteral("SELECT 1 FROM %1%2 LIMIT 1").arg(quoted(table), whereClause(where)));
    select.bind(where);
    return select.step();
}
