/*
 * Writes rows in bulk into an SQLite file over one connection, meant to run in one transaction.
 * createFile() opens that transaction itself; after openFile() the caller starts it with
 * beginImmediate(). For each table beginRows() prepares an INSERT, addRow() binds and runs it once
 * per row, and endRows() drops it; commit() drops what is left and ends the transaction. Most
 * failures go through fail(), which throws the step with SQLite's reason, and the destructor
 * closes the file without committing.
 */
#include "engines/SqliteBulkWriter.h"

#include "engines/SqlText.h"
#include "failure/Error.h"

#include <sqlite3.h>

std::unique_ptr<SqliteBulkWriter> SqliteBulkWriter::createFile(const QString& fileName)
{
    // Owned from here on, so an exception from a statement below still closes the connection.
    std::unique_ptr<SqliteBulkWriter> writer(new SqliteBulkWriter(fileName, true));
    // The file is new and only this writer has it: nothing to keep safe until the commit.
    writer->execute(QStringLiteral("PRAGMA journal_mode = OFF"));
    writer->execute(QStringLiteral("PRAGMA synchronous = OFF"));
    writer->execute(QStringLiteral("BEGIN"));
    return writer;
}

std::unique_ptr<SqliteBulkWriter> SqliteBulkWriter::openFile(const QString& fileName)
{
    std::unique_ptr<SqliteBulkWriter> writer(new SqliteBulkWriter(fileName, false));
    // Read before the write lock is asked for: a file that is no database says so here.
    writer->kindOf(QString());
    return writer;
}

SqliteBulkWriter::SqliteBulkWriter(const QString& fileName, bool create) : m_fileName(fileName)
{
    const QByteArray path = fileName.toUtf8();
    // Without the create flag a missing file is an error, not a new empty database.
    if (sqlite3_open_v2(path.constData(), &m_db, SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0),
                        nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and the reason is kept in it;
        // it is null only when memory ran out. The text is copied before the close frees it.
        const QString reason = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
        sqlite3_close(m_db); // the destructor of an object not made does not run
        m_db = nullptr;
        throw Error((create ? QStringLiteral("cannot create the file: ") : QStringLiteral("cannot open the file: ")) +
                    reason);
    }
    // Statements wait up to 5000 ms for another program's lock before they fail as busy.
    sqlite3_busy_timeout(m_db, 5000);
}

SqliteBulkWriter::~SqliteBulkWriter()
{
    // The statement goes first: sqlite3_close refuses to close a connection that still has one.
    // Finalizing a null pointer does nothing.
    sqlite3_finalize(m_insert);
    sqlite3_close(m_db);
}

void SqliteBulkWriter::beginImmediate()
{
    if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw Error(QStringLiteral("the file cannot be written now (%1); nothing was changed")
                        .arg(QString::fromUtf8(sqlite3_errmsg(m_db))));
}

QString SqliteBulkWriter::kindOf(const QString& name)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, "SELECT name, type FROM sqlite_master", -1, &stmt, nullptr) != SQLITE_OK) {
        // Preparing needs the schema, so a file in another format is noticed here, before any
        // step.
        if (sqlite3_errcode(m_db) == SQLITE_NOTADB)
            throw Error(QStringLiteral("the file is not a database registr can read; nothing was changed"));
        fail(QStringLiteral("read the tables"));
    }
    QString kind;
    int rc = SQLITE_DONE;
    // Stops at the first match, which leaves rc at SQLITE_ROW. The names are compared by Qt
    // because SQLite folds only ASCII letters.
    while (kind.isEmpty() && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)))
                .compare(name, Qt::CaseInsensitive) == 0)
            kind = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
    }
    sqlite3_finalize(stmt);
    // An empty kind is a plain "not found" only if the rows ran out; any other code means a step
    // failed. The statement is finalized by then, so throwing does not leak it.
    if (kind.isEmpty() && rc != SQLITE_DONE)
        fail(QStringLiteral("read the tables"));
    return kind;
}

// The file is new: it holds no table the statement could find there.
bool SqliteBulkWriter::createTable(const char* sql)
{
    execute(QString::fromUtf8(sql));
    return true;
}

void SqliteBulkWriter::execute(const QString& sql, const QString& what)
{
    // Without a name for the step, the message carries the SQL itself.
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(what.isEmpty() ? sql : what);
}

void SqliteBulkWriter::beginRows(const QString& table, const QStringList& columns, const QString&)
{
    // Drops the statement of an unfinished run; preparing over m_insert would leak it and keep the
    // file from closing.
    endRows();
    // The program's own INSERT, prepared once; each row binds its cells to the placeholders.
    std::vector<Assignment> row;
    // The empty cells only give insertInto() the columns to name: two columns yield VALUES (?, ?).
    // The addresses it gathers are not used, since addRow() binds the real cells.
    for (const QString& column : columns)
        row.push_back({column, CellValue()});
    SqlText text(SqlDialect::sqlite());
    const QByteArray sql = text.insertInto(Engine::quoted(table), row).toUtf8();
    if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &m_insert, nullptr) != SQLITE_OK)
        fail(QStringLiteral("prepare"));
    // Set once the statement is ready; addRow() reads exactly this many cells from the array it is
    // given.
    m_columns = int(columns.size());
}

void SqliteBulkWriter::addRow(const CellView* cells)
{
    // SQLite refuses new bindings on a statement that was stepped and not reset. The loop then
    // binds every column again, so nothing of the previous row remains.
    sqlite3_reset(m_insert);
    for (int i = 0; i < m_columns; ++i) {
        const CellView& cell = cells[i];
        // SQLite numbers placeholders from 1, the cells start at 0.
        const int index = i + 1;
        // A null pointer would bind null: an empty text or blob is bound from "".
        const char* data = cell.data ? cell.data : "";
        switch (cell.type) {
        case CellType::Null:
            sqlite3_bind_null(m_insert, index);
            break;
        case CellType::Integer:
            sqlite3_bind_int64(m_insert, index, cell.integer);
            break;
        case CellType::Float:
            sqlite3_bind_double(m_insert, index, cell.real);
            break;
        case CellType::Text:
            // SQLITE_STATIC makes no copy: the cell's bytes must stay in place until the step
            // below has run, and may be reused after that.
            sqlite3_bind_text(m_insert, index, data, cell.size, SQLITE_STATIC);
            break;
        case CellType::Blob:
            sqlite3_bind_blob(m_insert, index, data, cell.size, SQLITE_STATIC);
            break;
        }
    }
    // An INSERT returns no rows, so its success is SQLITE_DONE, not SQLITE_OK.
    if (sqlite3_step(m_insert) != SQLITE_DONE)
        fail(QStringLiteral("insert"));
}

void SqliteBulkWriter::endRows()
{
    // May be called with no run open, as beginRows() and commit() do. The pointer is cleared so
    // that the destructor does not finalize the statement twice.
    sqlite3_finalize(m_insert);
    m_insert = nullptr;
    m_columns = 0;
}

void SqliteBulkWriter::commit()
{
    endRows();
    execute(QStringLiteral("COMMIT"));
}

void SqliteBulkWriter::fail(const QString& what) const
{
    // sqlite3_errmsg describes the latest call on the connection, so fail() must come before
    // another call replaces the reason.
    throw Error(what + QStringLiteral(": ") +
                (m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory")));
}
