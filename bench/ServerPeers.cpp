/*
 * Takes baseline figures from a PostgreSQL server through RawPostgres and readies the table they
 * are taken on. prepare creates the schema and fills the table when it is missing, so it comes
 * before openFloor or postRaw is given an address that withSchema has pointed at that schema. Both
 * measurements build on the same key-ordered select, open a connection of their own and share no
 * state.
 */
#include "bench/ServerPeers.h"

#include "bench/ChildProcess.h"
#include "bench/BenchSql.h"
#include "engines/yardsticks/RawPostgres.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

std::string selectInKeyOrder()
{
    return BenchSql::heldSelect("octet_length(" + BenchSql::quoted(BenchSql::Photo) + ")") + " ORDER BY " +
           BenchSql::quoted(BenchSql::Key);
}

} // namespace

namespace ServerPeers {

Metrics openFloor(const std::string& address)
{
    Metrics metrics;
    // Started before the connection is opened, so ms covers connecting as well as reading. The
    // time and the memory peak are taken while db is still alive, which leaves disconnecting out.
    const Stopwatch watch;
    unsigned long long touched = 0;
    long rows = 0;
    {
        RawPostgres db(address);
        const RawPostgres::Touched read = db.readRowByRow(selectInKeyOrder());
        rows = read.rows;
        touched = read.sum;
        metrics["ms"] = watch.elapsedMs();
        metrics["hwm_kb"] = static_cast<double>(Measure::statusKb("VmHWM"));
    }
    metrics["rows"] = static_cast<double>(rows);
    // The remainder is below 1000003, so it stays exact as a double even where the 64-bit sum
    // would not.
    metrics["checksum"] = static_cast<double>(touched % 1000003);
    return metrics;
}

Metrics postRaw(const std::string& address, int posts)
{
    RawPostgres db(address);
    const auto& columns = BenchSql::heldColumns();
    // The values as read, for the conflict check, of the first rows in the key's order.
    const std::vector<std::vector<std::optional<std::string>>> rows =
        db.rows(selectInKeyOrder() + " LIMIT " + std::to_string(posts));
    // The statement shape of a post: the key, then every held column and the photo's length as read.
    std::string sql = "UPDATE " + BenchSql::quoted(BenchSql::Table) + " SET " + BenchSql::quoted("Имя") + " = $1 WHERE " +
                      BenchSql::quoted(BenchSql::Key) + " = $2";
    // The numbering must match the order in which values is filled: the new name, the row's cells,
    // the photo's length. With 5 columns, c = 1 to 4 take $3 to $6 and the length takes $7. IS NOT
    // DISTINCT FROM lets a null match a null, where = would match no row.
    for (std::size_t c = 1; c < columns.size(); ++c)
        sql += " AND " + BenchSql::quoted(columns[c]) + " IS NOT DISTINCT FROM $" + std::to_string(c + 2);
    sql += " AND octet_length(" + BenchSql::quoted(BenchSql::Photo) + ") IS NOT DISTINCT FROM $" +
           std::to_string(columns.size() + 2);
    db.prepare("post", sql);

    std::vector<double> samples;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string newValue = "Пётр" + std::to_string(i);
        // The pointers borrow from newValue and rows, which both outlive the call; a null cell
        // goes in as a null pointer.
        std::vector<const char*> values = {newValue.c_str()};
        for (const auto& cell : rows[i])
            values.push_back(cell ? cell->c_str() : nullptr);
        const Stopwatch watch;
        if (db.runPrepared("post", values) != 1)
            throw std::runtime_error("the conditional update changed no row");
        samples.push_back(watch.elapsedUs());
    }
    Metrics metrics;
    Measure::addDistribution(metrics, "post", samples);
    metrics["posts"] = static_cast<double>(samples.size());
    return metrics;
}

std::string withSchema(const std::string& address, const std::string& schema)
{
    // A URI takes the option as a query parameter, with its inner = escaped as %3D; the keyword
    // form takes it quoted. For schema s, "dbname=a" becomes "dbname=a options='-csearch_path=s'".
    if (address.rfind("postgres", 0) == 0)
        return address + (address.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + schema;
    return address + " options='-csearch_path=" + schema + "'";
}

double prepare(const std::string& address, const std::string& schema, const std::string& mkdb, int records)
{
    const std::string target = withSchema(address, schema);
    try {
        RawPostgres(address).execute("CREATE SCHEMA IF NOT EXISTS " + schema);
        // to_regclass gives null for a missing table instead of an error. A table already there is
        // kept whatever its row count, so each size needs a schema of its own.
        const bool present =
            RawPostgres(target).value("SELECT to_regclass('" + BenchSql::quoted(BenchSql::Table) + "') IS NOT NULL") == "t";
        if (!present) {
            std::fprintf(stderr, "making %d rows on the server (schema %s)\n", records, schema.c_str());
            const ChildResult made =
                runChild({mkdb, "--database", target, "--records", std::to_string(records)}, false);
            if (made.exitCode != 0)
                return -1;
        }
        // The file's figure: text as UTF-8 (dates in their stored text form), integers by
        // SQLite's serial size, so that the server's and the file's held bytes compare.
        std::string query = BenchSql::heldBytesQuery();
        // Turns each length(CAST(x AS BLOB)) into octet_length(x::text). The 12 and 10 are the
        // lengths of the two searched pieces, and the loop ends because the replacement no longer
        // contains the first.
        for (std::string::size_type at; (at = query.find("length(CAST(")) != std::string::npos;) {
            const auto end = query.find(" AS BLOB))", at);
            const std::string column = query.substr(at + 12, end - at - 12);
            query.replace(at, end + 10 - at, "octet_length(" + column + "::text)");
        }
        return std::atof(RawPostgres(target).value(query).c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "registr-bench: the server: %s\n", error.what());
        return -1;
    }
}

} // namespace ServerPeers
