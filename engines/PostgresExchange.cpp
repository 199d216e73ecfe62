#include "engines/PostgresEngine.h"

#include "engines/PostgresParts.h"
#include "failure/Error.h"

#include <QDeadlineTimer>

#include <libpq-fe.h>

#include <cerrno>
#include <poll.h>
#include <thread>

// Sending statements to the server and waiting for its answers within the program's bounds; a
// broken connection opened again; the server's failures in the program's words.

using PostgresParts::ByteaOid;

namespace {

const QString LostMessage =
    QStringLiteral("The connection to %1 was lost; nothing was changed in the database. Your unsaved changes "
                   "are kept: repeat the action when the server is back.");
const QString LostInCommitMessage =
    QStringLiteral("The connection to %1 was lost while the change was being saved; it may or may not have "
                   "been saved. Your changes are kept: when the server is back, repeat the action; the program "
                   "first finds out whether the change was saved, so that it is never saved twice.");

} // namespace

void PostgresEngine::fail(PGresult* result)
{
    const auto field = [result](int which) {
        const char* value = result ? PQresultErrorField(result, which) : nullptr;
        return QString::fromUtf8(value ? value : "");
    };
    const QString code = field(PG_DIAG_SQLSTATE);
    const QString column = field(PG_DIAG_COLUMN_NAME);
    const QString constraint = field(PG_DIAG_CONSTRAINT_NAME);
    PQclear(result);
    // libpq's own failures carry no code: the conversation with the server broke.
    if (PQstatus(m_conn) != CONNECTION_OK || code.isEmpty() || code.startsWith(QLatin1String("08")) ||
        code.startsWith(QLatin1String("57P")))
        throw ConnectionLost{m_statementsInOperation == 0};
    if (code == QLatin1String("55P03") || code == QLatin1String("40001") || code == QLatin1String("40P01"))
        throw Error(QStringLiteral("The record is locked by another program that is writing to it (waited %1 "
                                   "ms); nothing was changed. Try again.")
                        .arg(m_busyTimeoutMs),
                    ErrorKind::Engine, FailureReason::Locked);
    // The server's own bound on a statement: met when it was slow or stopped for a while (its
    // clock ran on meanwhile). Nothing was changed, and the same action may go through.
    if (code == QLatin1String("57014"))
        throw Error(QStringLiteral("The database server stopped the request, which took longer than %1 ms; nothing "
                                   "was changed. Try again.")
                        .arg(statementTimeoutMs()),
                    ErrorKind::Engine, FailureReason::Locked);
    if (code == QLatin1String("22001"))
        throw Error(QStringLiteral("A value is longer than its column in the database allows; nothing was "
                                   "saved."),
                    ErrorKind::Engine, FailureReason::Constraint);
    if (code == QLatin1String("25006"))
        throw Error(QStringLiteral("The database on %1 is read-only; nothing was written.").arg(m_displayName),
                    ErrorKind::Engine, FailureReason::ReadOnly);
    if (code == QLatin1String("42501"))
        throw Error(QStringLiteral("The database user may not do this on %1; nothing was changed.")
                        .arg(m_displayName),
                    ErrorKind::Engine);
    if (code == QLatin1String("23502"))
        throw Error(QStringLiteral("The database needs a value in \"%1\" (the column is NOT NULL); nothing was "
                                   "saved.")
                        .arg(column),
                    ErrorKind::Engine, FailureReason::Constraint);
    if (code == QLatin1String("23505"))
        throw Error(QStringLiteral("Another record already holds this value, and the rule \"%1\" of the table "
                                   "allows it only once; nothing was saved.")
                        .arg(constraint),
                    ErrorKind::Engine, FailureReason::Constraint);
    if (code.startsWith(QLatin1String("23")))
        throw Error(QStringLiteral("The database refused the record: it breaks a rule of the table (code %1); "
                                   "nothing was saved.")
                        .arg(code),
                    ErrorKind::Engine, FailureReason::Constraint);
    if (code.startsWith(QLatin1String("22")))
        throw Error(QStringLiteral("The database refused a value that does not fit its column (code %1); "
                                   "nothing was saved.")
                        .arg(code),
                    ErrorKind::Engine, FailureReason::Constraint);
    if (code == QLatin1String("42P01"))
        throw PostgresParts::tableMissing(m_displayName);
    if (code == QLatin1String("42703"))
        throw Error(QStringLiteral("A column is missing in %1.").arg(m_displayName), ErrorKind::Schema,
                    FailureReason::SchemaChanged);
    throw Error(QStringLiteral("The database server refused the request (code %1); nothing was changed.")
                    .arg(code.isEmpty() ? QStringLiteral("none") : code),
                ErrorKind::Engine);
}

PostgresEngine::Result PostgresEngine::execText(const char* sql, Wait wait)
{
    return std::move(run({{QByteArray(sql), {}, false}}, wait).front());
}

PostgresEngine::Result PostgresEngine::exec(const QString& sql, const std::vector<const CellValue*>& params,
                                            bool binaryResult, Wait wait)
{
    return std::move(run({{sql.toUtf8(), params, binaryResult}}, wait).front());
}

void PostgresEngine::waitForSocket(bool forWriting, const QDeadlineTimer& deadline)
{
    for (;;) {
        const qint64 remaining = deadline.remainingTime();
        if (remaining == 0)
            timedOut();
        pollfd socket{PQsocket(m_conn), short(POLLIN | (forWriting ? POLLOUT : 0)), 0};
        const int ready = ::poll(&socket, 1, int(qMin<qint64>(remaining, 1000)));
        if (ready > 0)
            return;
        if (ready < 0 && errno != EINTR)
            lost();
    }
}

void PostgresEngine::flushWithin(const QDeadlineTimer& deadline)
{
    for (;;) {
        const int pending = PQflush(m_conn);
        if (pending == 0)
            return;
        if (pending < 0)
            lost();
        waitForSocket(true, deadline);
        if (PQconsumeInput(m_conn) == 0)
            lost();
    }
}

pg_result* PostgresEngine::nextResultWithin(const QDeadlineTimer& deadline)
{
    while (PQisBusy(m_conn)) {
        waitForSocket(false, deadline);
        if (PQconsumeInput(m_conn) == 0)
            lost();
    }
    return PQgetResult(m_conn);
}

// The server did not answer within the bound: it is asked to stop the statement (from a thread of
// its own, as asking waits for a server that may be hung) and the connection is dropped, which
// ends an unfinished transaction on the server.
void PostgresEngine::timedOut()
{
    // A host that stopped answering is tried last from now on: the address's next host (a standby
    // that takes over) is reached without first waiting for this one to connect.
    if (std::optional<HostOrder> order = HostOrder::withLast(m_database.toUtf8(), PQhost(m_conn), PQport(m_conn)))
        m_hostOrder = std::move(order);
    if (PGcancel* cancel = PQgetCancel(m_conn)) {
        std::thread([cancel] {
            char reason[256];
            PQcancel(cancel, reason, sizeof reason);
            PQfreeCancel(cancel);
        }).detach();
    }
    PQfinish(m_conn);
    m_conn = nullptr;
    throw ConnectionLost{false, true};
}

void PostgresEngine::lost()
{
    throw ConnectionLost{m_statementsInOperation == 0};
}

std::vector<PostgresEngine::Result> PostgresEngine::run(const std::vector<Statement>& statements, Wait wait)
{
    if (!m_conn)
        lost();
    const int boundMs = wait == Wait::Read    ? m_deadlines.readMs
                        : wait == Wait::Write ? writeBoundMs()
                                              : m_deadlines.commitMs;
    const QDeadlineTimer deadline(boundMs);
    m_failedStatement = -1;
    if (PQenterPipelineMode(m_conn) != 1)
        lost();
    // Each statement is followed by a sync, so that the server sends its answer as soon as it has
    // one, and a failed statement leaves the following ones to run (a COMMIT then rolls back).
    for (const Statement& statement : statements) {
        std::vector<QByteArray> numbers; // integer and float parameters as text
        numbers.reserve(statement.params.size());
        std::vector<const char*> values;
        std::vector<int> lengths;
        std::vector<int> formats;
        std::vector<Oid> types;
        for (const CellValue* p : statement.params) {
            switch (p->type) {
            case CellType::Null:
                values.push_back(nullptr);
                break;
            case CellType::Integer:
            case CellType::Float:
                numbers.push_back(p->type == CellType::Integer ? QByteArray::number(p->integer)
                                                               : QByteArray::number(p->real, 'g', 17));
                values.push_back(numbers.back().constData());
                break;
            case CellType::Text:
            case CellType::Blob:
                values.push_back(p->bytes.constData());
                break;
            }
            const bool blob = p->type == CellType::Blob;
            lengths.push_back(blob ? int(p->bytes.size()) : 0);
            formats.push_back(blob ? 1 : 0);
            types.push_back(blob ? Oid(ByteaOid) : Oid(0));
        }
        if (PQsendQueryParams(m_conn, statement.sql.constData(), int(statement.params.size()), types.data(),
                              values.data(), lengths.data(), formats.data(), statement.binaryResult ? 1 : 0) != 1 ||
            PQpipelineSync(m_conn) != 1)
            lost();
    }
    flushWithin(deadline);
    std::vector<Result> results;
    results.reserve(statements.size());
    for (std::size_t i = 0; i < statements.size(); ++i) {
        Result result(nextResultWithin(deadline));
        if (!result.get())
            lost();
        // The rest of this statement's answer, then its sync.
        while (PGresult* more = nextResultWithin(deadline))
            PQclear(more);
        Result sync(nextResultWithin(deadline));
        if (PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC)
            lost();
        results.push_back(std::move(result));
    }
    if (PQexitPipelineMode(m_conn) != 1)
        lost();
    for (std::size_t i = 0; i < results.size(); ++i) {
        Result& result = results[i];
        m_failedStatement = int(i);
        if (!result.succeeded())
            fail(result.release());
        ++m_statementsInOperation;
    }
    return results;
}

void PostgresEngine::withConnection(const std::function<void()>& operation)
{
    for (int attempt = 0;; ++attempt) {
        m_statementsInOperation = 0;
        m_commitSent = false;
        try {
            // A connection the server closed while the program was idle shows here, before
            // anything is sent on it.
            if (m_conn && PQstatus(m_conn) == CONNECTION_OK && PQconsumeInput(m_conn) == 0) {
                PQfinish(m_conn);
                m_conn = nullptr;
            }
            if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
                try {
                    connect();
                } catch (const ConnectionLost&) {
                    throw Error(LostMessage.arg(m_displayName), ErrorKind::Engine,
                                FailureReason::ConnectionLost);
                } catch (const Error&) {
                    throw Error(LostMessage.arg(m_displayName), ErrorKind::Engine,
                                FailureReason::ConnectionLost);
                }
                m_statementsInOperation = 0;
            }
            operation();
            return;
        } catch (const ConnectionLost& lost) {
            PQfinish(m_conn);
            m_conn = nullptr;
            if (m_commitSent) {
                m_lostTransaction = m_transaction;
                throw Error(LostInCommitMessage.arg(m_displayName), ErrorKind::Engine, FailureReason::OutcomeUnknown);
            }
            // A connection that broke while idle (the server restarted meanwhile) shows only now:
            // nothing of this operation reached the server, so it runs again on a new connection.
            if (!lost.firstStatement || lost.timedOut || attempt > 0)
                throw Error(LostMessage.arg(m_displayName), ErrorKind::Engine, FailureReason::ConnectionLost);
        }
    }
}
