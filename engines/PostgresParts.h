#pragma once

// What the server engine's files share: the result and statement types, the write's transaction,
// and turning the server's answers into the store's cells. Only the engine's own files include it.

#include "engines/PostgresEngine.h"
#include "failure/Error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace PostgresParts {

// Type numbers of the server's built-in types (pg_type.oid).
enum : Oid
{
    BoolOid = 16,
    ByteaOid = 17,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    OidOid = 26,
    Float4Oid = 700,
    Float8Oid = 701,
    TimestampOid = 1114,
    NumericOid = 1700,
};

inline qint64 parseInteger(const char* text, int size)
{
    qint64 value = 0;
    int i = 0;
    const bool negative = size > 0 && text[0] == '-';
    if (negative)
        i = 1;
    for (; i < size; ++i)
        value = value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

// The whole number the statement's one row read back in the named column (not its length only);
// nullopt when the column was not read back or holds no value.
inline std::optional<qint64> readBackInteger(const std::vector<ReadColumn>& readBack, const QString& column,
                                             const PGresult* row)
{
    for (std::size_t i = 0; i < readBack.size() && !column.isEmpty(); ++i) {
        if (readBack[i].lengthOnly || readBack[i].name != column)
            continue;
        if (PQntuples(row) != 1 || PQgetisnull(row, 0, int(i)))
            return std::nullopt;
        return parseInteger(PQgetvalue(row, 0, int(i)), PQgetlength(row, 0, int(i)));
    }
    return std::nullopt;
}

// The table is not on the server (any more): another program dropped or renamed it. database is
// how the operator knows the server.
inline Error tableMissing(const QString& database)
{
    return Error(QStringLiteral("The table is missing in %1.").arg(database), ErrorKind::Schema,
                 FailureReason::SchemaChanged);
}

// Hands a result's rows to the receiver as the store's cells: whole numbers as integers, timestamps
// in the store's text form, bytea as its bytes.
class RowConverter
{
public:
    explicit RowConverter(const PGresult* result)
    {
        const int count = PQnfields(result);
        m_types.resize(std::size_t(count));
        m_cells.resize(std::size_t(count));
        m_buffers.resize(std::size_t(count));
        m_binary = count > 0 && PQfformat(result, 0) == 1;
        for (int i = 0; i < count; ++i)
            m_types[std::size_t(i)] = PQftype(result, i);
    }

    void deliver(const PGresult* result, RowReceiver& receiver)
    {
        const int rows = PQntuples(result);
        const int count = int(m_cells.size());
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < count; ++c)
                convert(result, r, c);
            receiver.row(m_cells.data(), count);
        }
    }

private:
    void convert(const PGresult* result, int row, int column)
    {
        CellView& cell = m_cells[std::size_t(column)];
        if (PQgetisnull(result, row, column)) {
            cell = {};
            return;
        }
        const char* text = PQgetvalue(result, row, column);
        const int size = PQgetlength(result, row, column);
        if (m_binary) { // only the photo is read in binary form
            cell = {CellType::Blob, 0, 0, text, size};
            return;
        }
        switch (m_types[std::size_t(column)]) {
        case Int2Oid:
        case Int4Oid:
        case Int8Oid:
        case OidOid:
            cell = {CellType::Integer, parseInteger(text, size), 0, nullptr, 0};
            return;
        case BoolOid:
            cell = {CellType::Integer, text[0] == 't' ? 1 : 0, 0, nullptr, 0};
            return;
        case Float4Oid:
        case Float8Oid:
        case NumericOid:
            cell = {CellType::Float, 0, std::strtod(text, nullptr), nullptr, 0};
            return;
        case TimestampOid: {
            QByteArray& buffer = m_buffers[std::size_t(column)];
            buffer.resize(size + 4);
            const int length = PostgresEngine::storedTimestamp(text, size, buffer.data());
            cell = {CellType::Text, 0, 0, buffer.constData(), length};
            return;
        }
        case ByteaOid: {
            size_t length = 0;
            unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &length);
            QByteArray& buffer = m_buffers[std::size_t(column)];
            buffer = QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(length));
            PQfreemem(bytes);
            cell = {CellType::Blob, 0, 0, buffer.constData(), int(buffer.size())};
            return;
        }
        default:
            cell = {CellType::Text, 0, 0, text, size};
        }
    }

    std::vector<Oid> m_types;
    std::vector<CellView> m_cells;
    std::vector<QByteArray> m_buffers;
    bool m_binary = false;
};

} // namespace PostgresParts

// Thrown inside an operation when the connection broke or the server did not answer in time;
// withConnection() turns it into a message or a second try.
struct PostgresEngine::ConnectionLost
{
    bool firstStatement;
    bool timedOut = false;
};

struct PostgresEngine::Statement
{
    QByteArray sql;
    std::vector<const CellValue*> params;
    bool binaryResult = false;
};

class PostgresEngine::Result
{
public:
    explicit Result(PGresult* result = nullptr) : m_result(result) {}
    ~Result() { PQclear(m_result); }
    Result(Result&& other) noexcept : m_result(other.m_result) { other.m_result = nullptr; }
    Result& operator=(Result&& other) noexcept
    {
        std::swap(m_result, other.m_result);
        return *this;
    }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    PGresult* get() const { return m_result; }
    PGresult* release() { return std::exchange(m_result, nullptr); }
    int rows() const { return PQntuples(m_result); }
    int changed() const { return std::atoi(PQcmdTuples(m_result)); }
    bool succeeded() const
    {
        const ExecStatusType status = PQresultStatus(m_result);
        return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    }

private:
    PGresult* m_result;
};

// A write's transaction: begun together with the write's first statements (begin()), ended by
// commit() with the statements that must go with the commit, or rolled back when left otherwise.
class PostgresEngine::Transaction
{
public:
    explicit Transaction(PostgresEngine& engine) : m_engine(engine) {}
    ~Transaction()
    {
        if (!m_begun || m_done || !m_engine.m_conn || PQstatus(m_engine.m_conn) != CONNECTION_OK)
            return;
        try {
            m_engine.execText("ROLLBACK");
        } catch (...) { // the connection is gone: the server drops the transaction with it
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // BEGIN, the server's number of the transaction, then the statements: one round trip. The
    // statements' results in their order.
    std::vector<Result> begin(const std::vector<Statement>& statements)
    {
        std::vector<Statement> batch{{"BEGIN", {}, false}, {"SELECT txid_current()", {}, false}};
        batch.insert(batch.end(), statements.begin(), statements.end());
        m_begun = true;
        std::vector<Result> results = m_engine.run(batch, Wait::Write);
        m_engine.m_transaction = PostgresParts::parseInteger(PQgetvalue(results[1].get(), 0, 0), PQgetlength(results[1].get(), 0, 0));
        results.erase(results.begin(), results.begin() + 2);
        return results;
    }

    // A read's snapshot: BEGIN and the first statements in one round trip; endRead() ends it.
    void beginRead(const std::vector<Statement>& statements)
    {
        std::vector<Statement> batch{{"BEGIN", {}, false}};
        batch.insert(batch.end(), statements.begin(), statements.end());
        m_begun = true;
        m_engine.run(batch, Wait::Read);
    }
    void endRead()
    {
        m_engine.execText("COMMIT");
        m_done = true;
    }

    // The statements (a journal entry) and COMMIT: one round trip. Lost while under way, the
    // outcome is unknown until the server can be asked about the transaction.
    void commit(const std::vector<Statement>& statements = {})
    {
        std::vector<Statement> batch = statements;
        batch.push_back({"COMMIT", {}, false});
        m_engine.m_commitSent = true;
        m_engine.run(batch, Wait::Commit);
        m_done = true;
    }

private:
    PostgresEngine& m_engine;
    bool m_begun = false;
    bool m_done = false;
};
