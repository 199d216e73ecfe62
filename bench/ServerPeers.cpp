#include "bench/ServerPeers.h"

#include "bench/ChildProcess.h"
#include "bench/BenchSql.h"

#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

class Connection
{
public:
    explicit Connection(const std::string& address) : m_conn(PQconnectdb(address.c_str()))
    {
        if (PQstatus(m_conn) != CONNECTION_OK)
            throw std::runtime_error(std::string("cannot connect: ") + PQerrorMessage(m_conn));
        PQsetNoticeProcessor(m_conn, [](void*, const char*) {}, nullptr);
    }
    ~Connection() { PQfinish(m_conn); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    PGconn* get() const { return m_conn; }

    // Runs a statement; throws unless it succeeded. The caller clears the result.
    PGresult* run(const std::string& sql)
    {
        PGresult* result = PQexec(m_conn, sql.c_str());
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            const std::string reason = PQresultErrorMessage(result);
            PQclear(result);
            throw std::runtime_error(sql + ": " + reason);
        }
        return result;
    }

private:
    PGconn* m_conn;
};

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
    const Stopwatch watch;
    unsigned long long touched = 0;
    long rows = 0;
    {
        Connection db(address);
        if (!PQsendQuery(db.get(), selectInKeyOrder().c_str()) || !PQsetSingleRowMode(db.get()))
            throw std::runtime_error(PQerrorMessage(db.get()));
        while (PGresult* result = PQgetResult(db.get())) {
            const ExecStatusType status = PQresultStatus(result);
            if (status == PGRES_SINGLE_TUPLE) {
                ++rows;
                const int columns = PQnfields(result);
                for (int c = 0; c < columns; ++c) {
                    if (PQgetisnull(result, 0, c))
                        continue;
                    const char* text = PQgetvalue(result, 0, c);
                    if (PQftype(result, c) == 23) // integer: read as the store reads it
                        touched += static_cast<unsigned long long>(std::strtoll(text, nullptr, 10));
                    else
                        touched += static_cast<unsigned long long>(PQgetlength(result, 0, c)) +
                                   static_cast<unsigned char>(text[0]);
                }
            } else if (status != PGRES_TUPLES_OK) {
                const std::string reason = PQresultErrorMessage(result);
                PQclear(result);
                throw std::runtime_error(reason);
            }
            PQclear(result);
        }
        metrics["ms"] = watch.elapsedMs();
        metrics["hwm_kb"] = static_cast<double>(Measure::statusKb("VmHWM"));
    }
    metrics["rows"] = static_cast<double>(rows);
    metrics["checksum"] = static_cast<double>(touched % 1000003);
    return metrics;
}

Metrics postRaw(const std::string& address, int posts)
{
    Connection db(address);
    const auto& columns = BenchSql::heldColumns();
    // The values as read, for the conflict check, of the first rows in the key's order.
    std::vector<std::vector<std::unique_ptr<std::string>>> rows;
    {
        PGresult* read = db.run(selectInKeyOrder() + " LIMIT " + std::to_string(posts));
        for (int r = 0; r < PQntuples(read); ++r) {
            std::vector<std::unique_ptr<std::string>> row;
            for (int c = 0; c < PQnfields(read); ++c)
                row.push_back(PQgetisnull(read, r, c) ? nullptr
                                                      : std::make_unique<std::string>(PQgetvalue(read, r, c)));
            rows.push_back(std::move(row));
        }
        PQclear(read);
    }
    // The statement shape of a post: the key, then every held column and the photo's length as read.
    std::string sql = "UPDATE " + BenchSql::quoted(BenchSql::Table) + " SET " + BenchSql::quoted("Имя") + " = $1 WHERE " +
                      BenchSql::quoted(BenchSql::Key) + " = $2";
    for (std::size_t c = 1; c < columns.size(); ++c)
        sql += " AND " + BenchSql::quoted(columns[c]) + " IS NOT DISTINCT FROM $" + std::to_string(c + 2);
    sql += " AND octet_length(" + BenchSql::quoted(BenchSql::Photo) + ") IS NOT DISTINCT FROM $" +
           std::to_string(columns.size() + 2);
    PQclear(PQprepare(db.get(), "post", sql.c_str(), 0, nullptr));

    std::vector<double> samples;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string newValue = "Пётр" + std::to_string(i);
        std::vector<const char*> values = {newValue.c_str()};
        for (const auto& cell : rows[i])
            values.push_back(cell ? cell->c_str() : nullptr);
        const Stopwatch watch;
        PGresult* result = PQexecPrepared(db.get(), "post", int(values.size()), values.data(), nullptr, nullptr, 0);
        const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK && std::atoi(PQcmdTuples(result)) == 1;
        PQclear(result);
        if (!ok)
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
    if (address.rfind("postgres", 0) == 0)
        return address + (address.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + schema;
    return address + " options='-csearch_path=" + schema + "'";
}

double prepare(const std::string& address, const std::string& schema, const std::string& mkdb, int records)
{
    const std::string target = withSchema(address, schema);
    try {
        {
            Connection db(address);
            PQclear(db.run("CREATE SCHEMA IF NOT EXISTS " + schema));
        }
        bool present = false;
        {
            Connection db(target);
            PGresult* found = db.run("SELECT to_regclass('" + BenchSql::quoted(BenchSql::Table) + "') IS NOT NULL");
            present = PQgetvalue(found, 0, 0)[0] == 't';
            PQclear(found);
        }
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
        for (std::string::size_type at; (at = query.find("length(CAST(")) != std::string::npos;) {
            const auto end = query.find(" AS BLOB))", at);
            const std::string column = query.substr(at + 12, end - at - 12);
            query.replace(at, end + 10 - at, "octet_length(" + column + "::text)");
        }
        Connection db(target);
        PGresult* held = db.run(query);
        const double bytes = std::atof(PQgetvalue(held, 0, 0));
        PQclear(held);
        return bytes;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "registr-bench: the server: %s\n", error.what());
        return -1;
    }
}

} // namespace ServerPeers
