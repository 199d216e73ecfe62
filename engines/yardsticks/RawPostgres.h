#pragma once

#include <optional>
#include <string>
#include <vector>

struct pg_conn;

// A PostgreSQL database reached by libpq alone, for the benchmark's yardsticks. Each call is one
// whole piece of work (a read to its end, one prepared write), so that a time taken around it is
// libpq's and the server's own. Failures throw std::runtime_error.
class RawPostgres
{
public:
    // The server's notices are not shown.
    explicit RawPostgres(const std::string& address);
    ~RawPostgres();
    RawPostgres(const RawPostgres&) = delete;
    RawPostgres& operator=(const RawPostgres&) = delete;

    // What a read touched: its rows, and a sum over every value (whole numbers as read, other
    // values by their length and first byte).
    struct Touched
    {
        long rows = 0;
        unsigned long long sum = 0;
    };
    // Every row of the statement in libpq's single-row mode, each value read where libpq holds it.
    Touched readRowByRow(const std::string& sql);

    // Every row of the statement as text; a null as no value.
    std::vector<std::vector<std::optional<std::string>>> rows(const std::string& sql);
    // The first value of the first row as text ("" when there is none).
    std::string value(const std::string& sql);
    void execute(const std::string& sql);

    // A statement prepared once under a name and run many times with its values as text (a null
    // pointer: no value); the rows it changed.
    void prepare(const std::string& name, const std::string& sql);
    int runPrepared(const std::string& name, const std::vector<const char*>& values);

private:
    pg_conn* m_conn;
};
