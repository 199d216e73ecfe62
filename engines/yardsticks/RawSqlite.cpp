/*
 * Runs SQL directly on SQLite's C interface over the single connection in m_db. The row-reading
 * methods share one path: prepared() compiles the text, sqlite3_step delivers the rows, and
 * finish() releases the statement and throws unless the last step code is SQLITE_DONE. A Statement
 * is instead kept by its caller and bound, stepped and reset by each run(). Errors end in fail(),
 * which takes the connection's latest message, so no unrelated SQLite call may come between the
 * failure and it.
 */
#include "engines/yardsticks/RawSqlite.h"

#include <sqlite3.h>

#include <cmath>
#include <stdexcept>

RawSqlite::RawSqlite(const std::string& file, bool readOnly)
{
    // Neither mode includes SQLITE_OPEN_CREATE, so a missing file is an error and not a new
    // database.
    const int mode = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (sqlite3_open_v2(file.c_str(), &m_db, mode, nullptr) != SQLITE_OK) {
        // The reason is copied before the close frees the handle. The close is needed here because
        // a constructor that throws never reaches the destructor.
        const std::string reason = sqlite3_errmsg(m_db);
        sqlite3_close_v2(m_db);
        throw std::runtime_error("cannot open " + file + ": " + reason);
    }
    sqlite3_busy_timeout(m_db, 5000);
}

RawSqlite::~RawSqlite()
{
    // With statements still open, close_v2 puts off the real close until the last is finalized, so
    // a Statement may be destroyed later, though not run, as it refers to this object.
    sqlite3_close_v2(m_db);
}

std::string RawSqlite::version()
{
    return sqlite3_libversion();
}

void RawSqlite::fail(const std::string& what) const
{
    throw std::runtime_error(what + ": " + sqlite3_errmsg(m_db));
}

void RawSqlite::finish(sqlite3_stmt* statement, int lastStep) const
{
    // Finalizing comes first so that the statement is released even when fail() throws; after a
    // failed step it reports the same error again, which keeps the message for fail().
    sqlite3_finalize(statement);
    if (lastStep != SQLITE_DONE)
        fail("step");
}

sqlite3_stmt* RawSqlite::prepared(const std::string& sql)
{
    sqlite3_stmt* statement = nullptr;
    // Only the first statement in the text is compiled; execute() is the one for several.
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        fail(sql);
    return statement;
}

RawSqlite::Touched RawSqlite::stepThrough(const std::string& sql)
{
    Touched touched;
    sqlite3_stmt* statement = prepared(sql);
    const int columns = sqlite3_column_count(statement);
    int rc = 0;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        ++touched.rows;
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(statement, c)) {
            case SQLITE_INTEGER:
                // The sum is unsigned, so negative values and overflow wrap: -1 adds 2^64 - 1.
                touched.sum += static_cast<unsigned long long>(sqlite3_column_int64(statement, c));
                break;
            case SQLITE_NULL:
                break;
            default: {
                // The text is fetched before its size, so that the size is that of the converted
                // form. "abc" adds 3 + 97 = 100.
                const unsigned char* text = sqlite3_column_text(statement, c);
                touched.sum += static_cast<unsigned long long>(sqlite3_column_bytes(statement, c)) + text[0];
            }
            }
        }
    }
    finish(statement, rc);
    return touched;
}

std::vector<std::vector<RawSqlite::Value>> RawSqlite::rows(const std::string& sql)
{
    std::vector<std::vector<Value>> rows;
    sqlite3_stmt* statement = prepared(sql);
    const int columns = sqlite3_column_count(statement);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        std::vector<Value> row(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            Value& value = row[static_cast<std::size_t>(c)];
            // The type is read before the value, since fetching a number as text may convert it in
            // place and change the type reported.
            const int type = sqlite3_column_type(statement, c);
            if (type == SQLITE_INTEGER) {
                value.type = Value::Type::Integer;
                value.integer = sqlite3_column_int64(statement, c);
            } else if (type != SQLITE_NULL) {
                value.type = Value::Type::Text;
                value.text.assign(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)),
                                  static_cast<std::size_t>(sqlite3_column_bytes(statement, c)));
            }
        }
        rows.push_back(std::move(row));
    }
    finish(statement, rc);
    return rows;
}

void RawSqlite::eachText(const std::string& sql, const std::function<void(const char*, int)>& seen)
{
    sqlite3_stmt* statement = prepared(sql);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        seen(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), sqlite3_column_bytes(statement, 0));
    finish(statement, rc);
}

std::vector<long long> RawSqlite::integers(const std::string& sql)
{
    // SQLite converts what is not an integer, so a null comes out as 0.
    std::vector<long long> values;
    sqlite3_stmt* statement = prepared(sql);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        values.push_back(sqlite3_column_int64(statement, 0));
    finish(statement, rc);
    return values;
}

double RawSqlite::number(const std::string& sql)
{
    double value = NAN;
    sqlite3_stmt* statement = prepared(sql);
    int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
        value = sqlite3_column_double(statement, 0);
        // Stopping early leaves SQLITE_ROW, which finish() would take for a failure.
        rc = SQLITE_DONE; // the first row is all it reads
    }
    finish(statement, rc);
    return value;
}

void RawSqlite::execute(const std::string& sql)
{
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(sql);
}

int RawSqlite::changes() const
{
    return sqlite3_changes(m_db);
}

std::unique_ptr<RawSqlite::Statement> RawSqlite::prepare(const std::string& sql)
{
    return std::unique_ptr<Statement>(new Statement(*this, prepared(sql)));
}

RawSqlite::Statement::~Statement()
{
    sqlite3_finalize(m_statement);
}

// Texts are bound by pointer, not copied, so the values must outlive the call. Bindings survive a
// reset: a list shorter than the previous one would leave old values in the remaining parameters.
bool RawSqlite::Statement::run(const std::vector<const Value*>& values,
                               const std::function<void(const char*, int)>& seen)
{
    for (std::size_t i = 0; i < values.size(); ++i) {
        // SQLite numbers parameters from 1, so values[0] goes to parameter 1.
        const int parameter = static_cast<int>(i + 1);
        const Value& value = *values[i];
        if (value.type == Value::Type::Integer)
            sqlite3_bind_int64(m_statement, parameter, value.integer);
        else if (value.type == Value::Type::Null)
            sqlite3_bind_null(m_statement, parameter);
        else
            sqlite3_bind_text(m_statement, parameter, value.text.c_str(), static_cast<int>(value.text.size()),
                              SQLITE_STATIC);
    }
    const int rc = sqlite3_step(m_statement);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        sqlite3_reset(m_statement);
        m_db.fail("step");
    }
    // The bytes belong to the current row and are gone after the reset, so seen must copy what it
    // wants to keep.
    if (rc == SQLITE_ROW && seen)
        seen(static_cast<const char*>(sqlite3_column_blob(m_statement, 0)), sqlite3_column_bytes(m_statement, 0));
    sqlite3_reset(m_statement);
    return rc == SQLITE_ROW;
}
