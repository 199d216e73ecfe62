#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// An SQLite file opened by SQLite alone, for the benchmark's yardsticks. Each call is one whole
// piece of work (a statement stepped to its end, one lookup, one update), so that a time taken
// around it is SQLite's own. Failures throw std::runtime_error.
class RawSqlite
{
public:
    // For reading and writing, waiting up to 5 s for another program's lock.
    explicit RawSqlite(const std::string& file, bool readOnly = false);
    ~RawSqlite();
    RawSqlite(const RawSqlite&) = delete;
    RawSqlite& operator=(const RawSqlite&) = delete;

    static std::string version();

    // What a read touched: its rows, and a sum over every value (integers as they are, texts and
    // blobs by their length and first byte) so that no read can be left out.
    struct Touched
    {
        long rows = 0;
        unsigned long long sum = 0;
    };
    // Every row of the statement, each value read where SQLite holds it.
    Touched stepThrough(const std::string& sql);

    // A value as read: null, a whole number or text (anything else as its text).
    struct Value
    {
        enum class Type
        {
            Null,
            Integer,
            Text
        };
        Type type = Type::Null;
        long long integer = 0;
        std::string text;
    };
    // Every row of the statement, copied.
    std::vector<std::vector<Value>> rows(const std::string& sql);
    // The first column of every row as text where SQLite holds it (a null: nullptr), handed to seen.
    void eachText(const std::string& sql, const std::function<void(const char* text, int size)>& seen);
    // The first column of every row as whole numbers.
    std::vector<long long> integers(const std::string& sql);
    // The first value of the first row as a number; NaN when there is none.
    double number(const std::string& sql);
    // Runs the statements (several separated by ";").
    void execute(const std::string& sql);
    // The rows the last write changed.
    int changes() const;

    // A statement prepared once and run many times.
    class Statement
    {
    public:
        ~Statement();
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;
        // Binds the values in order, steps once and resets: whether a row came, its first column's
        // bytes handed to seen (when given).
        bool run(const std::vector<const Value*>& values,
                 const std::function<void(const char* bytes, int size)>& seen = {});

    private:
        friend class RawSqlite;
        Statement(RawSqlite& db, sqlite3_stmt* statement) : m_db(db), m_statement(statement) {}
        RawSqlite& m_db;
        sqlite3_stmt* m_statement;
    };
    std::unique_ptr<Statement> prepare(const std::string& sql);

private:
    sqlite3_stmt* prepared(const std::string& sql);
    [[noreturn]] void fail(const std::string& what) const;
    // Finalizes a statement stepped until lastStep; fails unless that step ended it (SQLITE_DONE).
    void finish(sqlite3_stmt* statement, int lastStep) const;

    sqlite3* m_db = nullptr;
};
