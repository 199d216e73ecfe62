/*
 * Runs SQL over one libpq connection, open for the object's whole life, and hands results back as
 * strings, counts or a running sum. Failures throw std::runtime_error, except in runPrepared,
 * which returns -1. A name must go through prepare before runPrepared can use it on this
 * connection.
 */
#include "engines/yardsticks/RawPostgres.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <stdexcept>

namespace {

// Throws unless the statement succeeded; the caller clears the result.
PGresult* checked(PGresult* result, const std::string& sql)
{
    // A null result, which libpq gives when it is out of memory or cannot send, reads as a fatal
    // error and so throws too.
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        // The message belongs to the result, so it is copied before the clear.
        const std::string reason = PQresultErrorMessage(result);
        PQclear(result);
        throw std::runtime_error(sql + ": " + reason);
    }
    return result;
}

} // namespace

RawPostgres::RawPostgres(const std::string& address) : m_conn(PQconnectdb(address.c_str()))
{
    if (PQstatus(m_conn) != CONNECTION_OK) {
        const std::string reason = PQerrorMessage(m_conn);
        // The destructor does not run when the constructor throws, so the connection is closed
        // here.
        PQfinish(m_conn);
        throw std::runtime_error("cannot connect: " + reason);
    }
    // Without a processor of its own, libpq prints the server's notices to stderr.
    PQsetNoticeProcessor(m_conn, [](void*, const char*) {}, nullptr);
}

RawPostgres::~RawPostgres()
{
    PQfinish(m_conn);
}

RawPostgres::Touched RawPostgres::readRowByRow(const std::string& sql)
{
    Touched touched;
    // Single-row mode can be chosen only after the query is sent and before its first result is
    // fetched.
    if (!PQsendQuery(m_conn, sql.c_str()) || !PQsetSingleRowMode(m_conn))
        throw std::runtime_error(PQerrorMessage(m_conn));
    // Each row arrives as a result of its own, then one without rows and PGRES_TUPLES_OK, then
    // null, which ends the loop. A statement that returns no rows, such as a plain UPDATE, ends in
    // the throw below.
    while (PGresult* result = PQgetResult(m_conn)) {
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_SINGLE_TUPLE) {
            ++touched.rows;
            const int columns = PQnfields(result);
            for (int c = 0; c < columns; ++c) {
                if (PQgetisnull(result, 0, c))
                    continue;
                // An integer 42 adds 42; the text "AB" adds its length 2 and first byte 65, so 67.
                // Empty text adds 0, because libpq ends each value with a zero byte.
                const char* text = PQgetvalue(result, 0, c);
                if (PQftype(result, c) == 23) // integer: read as the store reads it
                    touched.sum += static_cast<unsigned long long>(std::strtoll(text, nullptr, 10));
                else
                    touched.sum += static_cast<unsigned long long>(PQgetlength(result, 0, c)) +
                                   static_cast<unsigned char>(text[0]);
            }
        } else if (status != PGRES_TUPLES_OK) {
            const std::string reason = PQresultErrorMessage(result);
            PQclear(result);
            throw std::runtime_error(reason);
        }
        PQclear(result);
    }
    return touched;
}

std::vector<std::vector<std::optional<std::string>>> RawPostgres::rows(const std::string& sql)
{
    PGresult* result = checked(PQexec(m_conn, sql.c_str()), sql);
    std::vector<std::vector<std::optional<std::string>>> rows;
    for (int r = 0; r < PQntuples(result); ++r) {
        std::vector<std::optional<std::string>> row;
        // Keeps a null apart from an empty text, since PQgetvalue gives "" for both.
        for (int c = 0; c < PQnfields(result); ++c)
            row.push_back(PQgetisnull(result, r, c) ? std::nullopt
                                                    : std::optional<std::string>(PQgetvalue(result, r, c)));
        rows.push_back(std::move(row));
    }
    PQclear(result);
    return rows;
}

std::string RawPostgres::value(const std::string& sql)
{
    PGresult* result = checked(PQexec(m_conn, sql.c_str()), sql);
    // No row, a null and an empty text all come back as "".
    const std::string value = PQntuples(result) > 0 && PQnfields(result) > 0 ? PQgetvalue(result, 0, 0) : "";
    PQclear(result);
    return value;
}

void RawPostgres::execute(const std::string& sql)
{
    PQclear(checked(PQexec(m_conn, sql.c_str()), sql));
}

void RawPostgres::prepare(const std::string& name, const std::string& sql)
{
    // No parameter types are given, so the server infers them from the statement.
    PQclear(checked(PQprepare(m_conn, name.c_str(), sql.c_str(), 0, nullptr), sql));
}

int RawPostgres::runPrepared(const std::string& name, const std::vector<const char*>& values)
{
    // Without lengths and formats the values are zero-terminated text, and a null pointer is sent
    // as NULL.
    PGresult* result =
        PQexecPrepared(m_conn, name.c_str(), int(values.size()), values.data(), nullptr, nullptr, 0);
    // A command that reports no row count gives 0; a statement returning rows gives -1, like a
    // failure.
    const int changed = PQresultStatus(result) == PGRES_COMMAND_OK ? std::atoi(PQcmdTuples(result)) : -1;
    PQclear(result);
    return changed;
}
