#pragma once

// What the SQLite engine's files share: a prepared statement and the write's transaction. Only the
// engine's own files include it.

#include "engines/SqliteEngine.h"
#include "failure/Error.h"

#include <sqlite3.h>

#include <vector>

namespace SqliteParts {

// Counts the rows handed on, so that a write can refuse a read-back of any other number of rows.
class CountingReceiver : public RowReceiver
{
public:
    explicit CountingReceiver(RowReceiver& next) : m_next(next) {}
    void row(const CellView* cells, int count) override
    {
        ++m_rows;
        m_next.row(cells, count);
    }
    int rows() const { return m_rows; }

private:
    RowReceiver& m_next;
    int m_rows = 0;
};

} // namespace SqliteParts

class SqliteEngine::Statement
{
public:
    // A statement the engine kept is taken from it (SQLite prepares it again by itself should
    // the schema have changed since); one in use is not handed out twice.
    Statement(const SqliteEngine& engine, const QString& sql) : m_engine(engine), m_sql(sql)
    {
        m_stmt = engine.m_kept.take(sql);
        if (m_stmt)
            return;
        const QByteArray text = sql.toUtf8();
        const int rc = sqlite3_prepare_v3(engine.m_db, text.constData(), -1, SQLITE_PREPARE_PERSISTENT, &m_stmt,
                                          nullptr);
        if (rc != SQLITE_OK)
            engine.fail(rc);
    }
    // Reset (which ends its read of the file) and given back to the engine. With KeptStatements
    // kept already one of them makes room, so that the statements of open (read once) do not
    // hold the places of later posts' for the whole session.
    ~Statement()
    {
        if (!m_stmt)
            return;
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        if (m_engine.m_kept.contains(m_sql)) {
            sqlite3_finalize(m_stmt);
            return;
        }
        if (m_engine.m_kept.size() >= KeptStatements) {
            const auto dropped = m_engine.m_kept.begin();
            sqlite3_finalize(dropped.value());
            m_engine.m_kept.erase(dropped);
        }
        m_engine.m_kept.insert(m_sql, m_stmt);
    }
    static constexpr int KeptStatements = 32;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // SQLite keeps its own copy of text and blobs.
    void bind(const CellValue& value)
    {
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
            rc = sqlite3_bind_text64(m_stmt, index, value.bytes.constData(),
                                     sqlite3_uint64(value.bytes.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        case CellType::Blob:
            rc = sqlite3_bind_blob64(m_stmt, index, value.bytes.constData(),
                                     sqlite3_uint64(value.bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        if (rc != SQLITE_OK)
            m_engine.fail(rc);
    }
    void bind(const std::vector<const CellValue*>& values)
    {
        for (const CellValue* value : values)
            bind(*value);
    }

    // True while a row is there.
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        m_engine.fail(rc);
    }

    // Every row, or at most maxRows of them (then true: more may follow).
    bool readInto(RowReceiver& receiver, std::vector<CellView>& cells, int maxRows = -1)
    {
        const int count = sqlite3_column_count(m_stmt);
        cells.resize(count);
        for (int rows = 0;; ++rows) {
            if (maxRows >= 0 && rows >= maxRows)
                return true;
            if (!step())
                return false;
            for (int i = 0; i < count; ++i) {
                CellView& cell = cells[i];
                const int type = sqlite3_column_type(m_stmt, i);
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
    QString m_sql;
    sqlite3_stmt* m_stmt = nullptr;
    int m_bound = 0;
};

// BEGIN IMMEDIATE takes the write lock at once (waiting up to the busy timeout); the change is
// undone unless commit() is reached. The file is checked to be the one at its path once the lock is
// held, before anything is written, and again just before the commit.
class SqliteEngine::Transaction
{
public:
    explicit Transaction(SqliteEngine& engine) : m_engine(engine)
    {
        m_engine.requireSameFile();
        m_engine.execute("BEGIN IMMEDIATE");
        m_begun = true;
        m_engine.requireSameFile();
    }
    ~Transaction()
    {
        if (m_begun && !m_done)
            sqlite3_exec(m_engine.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit()
    {
        m_engine.requireSameFile();
        m_engine.execute("COMMIT");
        m_done = true;
    }

private:
    SqliteEngine& m_engine;
    bool m_begun = false;
    bool m_done = false;
};
