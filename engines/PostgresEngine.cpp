#include "engines/PostgresEngine.h"

#include "engines/WriteMessages.h"
#include "failure/Error.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

#include <libpq-fe.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <libintl.h>
#include <memory>
#include <poll.h>
#include <thread>
#include <utility>

namespace {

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

const QString LostMessage =
    QStringLiteral("The connection to %1 was lost; nothing was changed in the database. Your unsaved changes "
                   "are kept: repeat the action when the server is back.");
const QString LostInCommitMessage =
    QStringLiteral("The connection to %1 was lost while the change was being saved; it may or may not have "
                   "been saved. Your changes are kept: when the server is back, repeat the action; the program "
                   "first finds out whether the change was saved, so that it is never saved twice.");
const QString UnreachableMessage =
    QStringLiteral("Could not connect to %1: the server is not running, cannot be reached, or refused the "
                   "connection.");
const QString NoPasswordMessage =
    QStringLiteral("Could not connect to %1: the server asks for a password and none was found for this user "
                   "in ~/.pgpass (or the file PGPASSFILE names).");
const QString LoginRefusedMessage =
    QStringLiteral("Could not connect to %1: the server refused the user name or the password (see ~/.pgpass "
                   "or the file PGPASSFILE names).");
const QString PasswordInAddressMessage =
    QStringLiteral("The database address must not carry a password; keep it in ~/.pgpass or in the file "
                   "PGPASSFILE names.");
const QString BadAddressMessage =
    QStringLiteral("The database address cannot be read: an option is misspelt or unknown, or a part is out of "
                   "place. (It is not repeated here, as it may hold a password.)");

QString selectList(const std::vector<ReadColumn>& columns)
{
    QStringList parts;
    for (const ReadColumn& c : columns) {
        const QString name = PostgresEngine::quoted(c.name);
        parts << (c.lengthOnly ? QStringLiteral("octet_length(%1)").arg(name) : name);
    }
    return parts.join(QStringLiteral(", "));
}

qint64 parseInteger(const char* text, int size)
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

} // namespace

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
        m_engine.m_transaction = parseInteger(PQgetvalue(results[1].get(), 0, 0), PQgetlength(results[1].get(), 0, 0));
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

namespace {

PostgresEngine::Deadlines& defaults()
{
    static PostgresEngine::Deadlines deadlines;
    return deadlines;
}

// The password file libpq reads: PGPASSFILE, or ~/.pgpass.
QString passwordFile()
{
    const QString named = qEnvironmentVariable("PGPASSFILE");
    if (!named.isEmpty())
        return named;
    return QDir::homePath() + QStringLiteral("/.pgpass");
}

// Whether libpq's message holds its text for msgid (in the language libpq speaks here, or in
// English). libpq gives no code for a failure to connect, only its text.
bool libpqSays(const char* message, const char* msgid)
{
    const auto prefix = [](const char* text) {
        const char* mark = std::strstr(text, "%s");
        return QByteArray(text, mark ? int(mark - text) : int(std::strlen(text))).trimmed();
    };
    static const QByteArray domain = "libpq5-" + QByteArray::number(PQlibVersion() / 10000);
    for (const QByteArray& part : {prefix(msgid), prefix(dgettext(domain.constData(), msgid))}) {
        if (!part.isEmpty() && std::strstr(message, part.constData()))
            return true;
    }
    return false;
}

} // namespace

void PostgresEngine::setDefaultDeadlines(const Deadlines& deadlines)
{
    defaults() = deadlines;
}

PostgresEngine::Deadlines PostgresEngine::defaultDeadlines()
{
    return defaults();
}

bool PostgresEngine::isServerAddress(const QString& database)
{
    static const QRegularExpression server(QStringLiteral("^\\s*(postgres(ql)?://|service\\s*=)"),
                                           QRegularExpression::CaseInsensitiveOption);
    return server.match(database).hasMatch();
}

PostgresEngine::PostgresEngine(const QString& database, int busyTimeoutMs, bool readOnly)
    : m_database(database.trimmed()), m_busyTimeoutMs(busyTimeoutMs), m_readOnlyMode(readOnly),
      m_deadlines(defaults())
{
    const QByteArray address = m_database.toUtf8();
    char* parseError = nullptr;
    PQconninfoOption* options = PQconninfoParse(address.constData(), &parseError);
    if (!options) {
        // libpq's reason may quote the address, and the address may hold a password.
        PQfreemem(parseError);
        throw Error(BadAddressMessage, ErrorKind::Engine);
    }
    bool hasPassword = false;
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        if (std::strcmp(o->keyword, "password") == 0 && o->val && *o->val)
            hasPassword = true;
    }
    PQconninfoFree(options);
    if (hasPassword)
        throw Error(PasswordInAddressMessage, ErrorKind::Engine);
    m_displayName = m_serverName = QStringLiteral("the database server");
    try {
        connect();
    } catch (const ConnectionLost&) {
        throw Error(UnreachableMessage.arg(m_displayName), ErrorKind::Engine);
    }
}

PostgresEngine::~PostgresEngine()
{
    PQfinish(m_conn);
}

void PostgresEngine::setDeadlines(const Deadlines& deadlines)
{
    m_deadlines = deadlines;
    if (m_conn && PQstatus(m_conn) == CONNECTION_OK)
        applySession();
}

QString PostgresEngine::describe() const
{
    const QString db = QString::fromUtf8(PQdb(m_conn));
    const QString host = QString::fromUtf8(PQhost(m_conn));
    const QString port = QString::fromUtf8(PQport(m_conn));
    if (db.isEmpty() && host.isEmpty()) // no host tried: the address's service was not found
        return QStringLiteral("the database server");
    if (host.startsWith(QLatin1Char('/')))
        return QStringLiteral("the database \"%1\" on the server at %2 (port %3)").arg(db, host, port);
    return QStringLiteral("the database \"%1\" on the server %2:%3").arg(db, host, port);
}

void PostgresEngine::connect()
{
    PQfinish(m_conn);
    m_conn = nullptr;
    const QByteArray address = m_database.toUtf8();
    const QByteArray connectTimeout = QByteArray::number(qMax(m_deadlines.connectSeconds, 1));
    // Defaults first (the address may set them otherwise); what the program relies on last.
    // Keepalives and the user timeout make a cut network show as a lost connection within about
    // half a minute instead of a wait without end; connect_timeout bounds each host of the address.
    const char* keywords[] = {"connect_timeout", "keepalives_idle", "keepalives_interval", "keepalives_count",
                              "tcp_user_timeout", "dbname", "application_name", "client_encoding", nullptr};
    const char* values[] = {connectTimeout.constData(), "10", "5", "3", "30000", address.constData(), "registr",
                            "UTF8", nullptr};
    m_conn = PQconnectdbParams(keywords, values, 1);
    if (!m_conn)
        throw Error(UnreachableMessage.arg(m_displayName), ErrorKind::Engine);
    m_serverName = describe();
    if (m_schema.isEmpty() || m_schema == QLatin1String("public"))
        m_displayName = m_serverName;
    // The server's notices (a shutdown under way, say) are not the operator's business.
    PQsetNoticeProcessor(m_conn, [](void*, const char*) {}, nullptr);
    if (PQstatus(m_conn) != CONNECTION_OK)
        connectFailed();
    // Every wait is the program's own, bounded (see run()).
    PQsetnonblocking(m_conn, 1);
    applySession();
}

void PostgresEngine::connectFailed()
{
    const char* reason = PQerrorMessage(m_conn);
    QString message = UnreachableMessage;
    if (PQconnectionNeedsPassword(m_conn)) {
        // libpq passes over a password file that others may read, and says so only in its text.
        const QFileInfo file(passwordFile());
        const bool exposed = file.exists() && (file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                                                      QFileDevice::WriteGroup | QFileDevice::WriteOther));
        message = exposed ? QStringLiteral("Could not connect to %1: the server asks for a password, and the password "
                                           "file %2 was passed over because other users may read it; make it readable "
                                           "by its owner only (chmod 0600).")
                                .arg(QStringLiteral("%1"), file.filePath())
                          : NoPasswordMessage;
    } else if (PQconnectionUsedPassword(m_conn)) {
        message = LoginRefusedMessage;
    } else if (libpqSays(reason, "definition of service \"%s\" not found")) {
        message = QStringLiteral("Could not connect: the service named in the database address is not defined in "
                                 "~/.pg_service.conf (or the file PGSERVICEFILE names) nor in the system's service "
                                 "file.");
    } else if (libpqSays(reason, "server does not support SSL, but SSL was required")) {
        message = QStringLiteral("Could not connect to %1: the address requires an encrypted connection (sslmode), "
                                 "and the server does not offer one.");
    } else if (std::strstr(reason, "3D000") ||
               (std::strstr(reason, "database \"") && std::strstr(reason, "\" does not exist"))) {
        message = QStringLiteral("Could not connect to %1: the server has no such database.");
    } else if (std::strstr(reason, "28000") || std::strstr(reason, "no pg_hba.conf entry")) {
        message = QStringLiteral("Could not connect to %1: the server does not let this user in from here "
                                 "(pg_hba.conf).");
    } else if (std::strstr(reason, "role \"") && std::strstr(reason, "\" does not exist")) {
        message = QStringLiteral("Could not connect to %1: the server has no such user.");
    } else if (libpqSays(reason, "server is in hot standby mode") ||
               libpqSays(reason, "session is read-only") || std::strstr(reason, "read-write")) {
        message = QStringLiteral("Could not connect to %1: no server of the address accepts changes now (each is a "
                                 "standby or read-only).");
    }
    PQfinish(m_conn);
    m_conn = nullptr;
    throw Error(message.contains(QLatin1String("%1")) ? message.arg(m_displayName) : message, ErrorKind::Engine);
}

void PostgresEngine::applySession()
{
    // Dates in the store's order, numbers exact, a row lock held by another desk waited for briefly,
    // and no statement running on past the program's bound.
    std::vector<Statement> session{{"SET DateStyle = ISO", {}, false},
                                   {"SET extra_float_digits = 3", {}, false},
                                   {"SET bytea_output = hex", {}, false},
                                   {QByteArray("SET lock_timeout = ") + QByteArray::number(qMax(m_busyTimeoutMs, 1)), {}, false},
                                   {QByteArray("SET statement_timeout = ") +
                                        QByteArray::number(writeBoundMs() - 2000),
                                    {}, false}};
    if (m_readOnlyMode)
        session.push_back({"SET default_transaction_read_only = on", {}, false});
    session.push_back({"SELECT current_setting('transaction_read_only') = 'on', pg_is_in_recovery()", {}, false});
    std::vector<Result> results = run(session, Wait::Read);
    const Result& readOnly = results.back();
    const bool transactionReadOnly = readOnly.rows() == 1 && PQgetvalue(readOnly.get(), 0, 0)[0] == 't';
    const bool standby = readOnly.rows() == 1 && PQgetvalue(readOnly.get(), 0, 1)[0] == 't';
    m_sessionReadOnly = transactionReadOnly || standby;
    m_sessionReadOnlyWhy.clear();
    if (standby)
        m_sessionReadOnlyWhy = QStringLiteral("%1 is a standby server, which only reads: the records can be looked "
                                              "at and searched, not changed.");
    else if (transactionReadOnly && !m_readOnlyMode)
        m_sessionReadOnlyWhy = QStringLiteral("The database user is set to only read on %1 "
                                              "(default_transaction_read_only): the records can be looked at and "
                                              "searched, not changed.");
}

bool PostgresEngine::isReadOnly() const
{
    return m_sessionReadOnly || !readOnlyReason().isEmpty();
}

QString PostgresEngine::readOnlyReason() const
{
    if (!m_sessionReadOnlyWhy.isEmpty())
        return m_sessionReadOnlyWhy.arg(m_displayName);
    for (auto it = m_tables.cbegin(); it != m_tables.cend(); ++it) {
        const FoundTable& table = it.value();
        const bool records = it.key() == m_firstTable;
        if (!table.mayInsert || (records && (!table.mayUpdate || !table.mayDelete)))
            return QStringLiteral("The database user may not change the table \"%1\" on %2 (it lacks INSERT, "
                                  "UPDATE or DELETE there): the records can be looked at and searched, not "
                                  "changed.")
                .arg(table.name, m_displayName);
    }
    return {};
}

// A write may wait for another desk's row lock for the busy timeout, and the server's own bound
// (statement_timeout, 2 s less) must leave it that long.
int PostgresEngine::writeBoundMs() const
{
    return qMax(m_deadlines.writeMs, m_busyTimeoutMs + 4000);
}

void PostgresEngine::setBusyTimeoutMs(int ms)
{
    m_busyTimeoutMs = ms;
    if (m_conn && PQstatus(m_conn) == CONNECTION_OK)
        run({{QByteArray("SET lock_timeout = ") + QByteArray::number(qMax(ms, 1)), {}, false},
             {QByteArray("SET statement_timeout = ") + QByteArray::number(writeBoundMs() - 2000), {}, false}},
            Wait::Read);
}

int PostgresEngine::storedTimestamp(const char* text, int size, char* out)
{
    std::memcpy(out, text, std::size_t(size));
    // "YYYY-MM-DD HH:MM:SS" then ".f" to ".ffffff"
    if (size <= 20 || text[19] != '.' || text[10] != ' ')
        return size;
    int digits = size - 20;
    for (int i = 20; i < size; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return size; // a zone or " BC": left for the store to refuse
    }
    if (digits > 3)
        digits = 3;
    for (int i = digits; i < 3; ++i)
        out[20 + i] = '0';
    return 23;
}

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
        throw Error(QStringLiteral("The table is missing in %1.").arg(m_displayName), ErrorKind::Schema,
                    FailureReason::SchemaChanged);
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

std::optional<bool> PostgresEngine::lostWriteKept()
{
    if (!m_lostTransaction)
        return std::nullopt;
    QByteArray status;
    withConnection([&] {
            const CellValue number = CellValue::fromInteger(*m_lostTransaction);
            // A number beyond what the server has given out (a standby that took over before the
            // transaction reached it) was never kept there.
            Result answer = exec(QStringLiteral("SELECT CASE WHEN $1::bigint >= txid_snapshot_xmax(txid_current_snapshot()) "
                                                "THEN 'unknown here' ELSE txid_status($1::bigint) END"),
                                 {&number});
            status = PQgetisnull(answer.get(), 0, 0) ? QByteArray() : QByteArray(PQgetvalue(answer.get(), 0, 0));
    });
    if (status == "in progress")
        return std::nullopt;
    m_lostTransaction.reset();
    if (status == "committed")
        return true;
    if (status == "aborted" || status == "unknown here")
        return false;
    return std::nullopt; // too old for the server to remember
}

const PostgresEngine::FoundTable* PostgresEngine::find(const QString& table)
{
    const auto known = m_tables.constFind(table);
    if (known != m_tables.cend())
        return &known.value();
    // On the search path as it is now (the address may set it), or in the schema of the table
    // found first; a name as spelled before one that differs only in letter case.
    const CellValue name = CellValue::fromText(table);
    const CellValue schema = m_schema.isEmpty() ? CellValue::null() : CellValue::fromText(m_schema);
    Result info = exec(
        QStringLiteral(
            "SELECT n.nspname, c.relname, has_table_privilege(c.oid, 'INSERT'), has_table_privilege(c.oid, 'UPDATE'), "
            "has_table_privilege(c.oid, 'DELETE'), "
            "coalesce((SELECT json_agg(a.attname)::text FROM pg_attribute a WHERE a.attrelid = c.oid AND a.attnum > 0 "
            "AND NOT a.attisdropped AND a.atttypid IN (1114, 1184) AND (a.atttypmod < 0 OR a.atttypmod > 3)), '[]') "
            "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
            "WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') AND lower(c.relname) = lower($1) AND "
            "CASE WHEN $2::text IS NULL THEN n.nspname = ANY(current_schemas(false)) ELSE n.nspname = $2::text END "
            "ORDER BY array_position(current_schemas(false), n.nspname), c.relname = $1 DESC LIMIT 1"),
        {&name, &schema});
    if (info.rows() == 0)
        return nullptr;
    FoundTable found;
    found.schema = QString::fromUtf8(PQgetvalue(info.get(), 0, 0));
    found.name = QString::fromUtf8(PQgetvalue(info.get(), 0, 1));
    found.qualifiedName = quoted(found.schema) + QLatin1Char('.') + quoted(found.name);
    found.mayInsert = PQgetvalue(info.get(), 0, 2)[0] == 't';
    found.mayUpdate = PQgetvalue(info.get(), 0, 3)[0] == 't';
    found.mayDelete = PQgetvalue(info.get(), 0, 4)[0] == 't';
    for (const QJsonValue& column : QJsonDocument::fromJson(PQgetvalue(info.get(), 0, 5)).array())
        found.fineTimes.insert(column.toString());
    if (m_schema.isEmpty()) {
        m_schema = found.schema;
        m_firstTable = table;
        if (m_schema != QLatin1String("public"))
            m_displayName = QStringLiteral("the schema \"%1\" of %2").arg(m_schema, m_serverName);
    }
    return &m_tables.insert(table, found).value();
}

const PostgresEngine::FoundTable& PostgresEngine::found(const QString& table)
{
    if (const FoundTable* found = find(table))
        return *found;
    throw Error(QStringLiteral("The table is missing in %1.").arg(m_displayName), ErrorKind::Schema,
                FailureReason::SchemaChanged);
}

QString PostgresEngine::qualified(const QString& table)
{
    QString name;
    withConnection([&] { name = found(table).qualifiedName; });
    return name;
}

// Each condition as "column = $n" (or "column IS NULL" for no value): the same test as IS NOT
// DISTINCT FROM, in a form the server can answer from an index. A time finer than milliseconds is
// compared as the store holds it, cut to milliseconds. The values go in params.
QString PostgresEngine::whereClause(const QString& table, const std::vector<Condition>& where,
                                    std::vector<const CellValue*>& params)
{
    if (where.empty())
        return {};
    const FoundTable& columns = found(table);
    QStringList parts;
    for (const Condition& c : where) {
        QString name = quoted(c.column);
        if (c.lengthOnly)
            name = QStringLiteral("octet_length(%1)").arg(name);
        else if (c.digest)
            name = QStringLiteral("sha256(%1)").arg(name);
        else if (columns.fineTimes.contains(c.column))
            name = QStringLiteral("date_trunc('milliseconds', %1)").arg(name);
        if (c.value.type == CellType::Null) {
            parts << name + QStringLiteral(" IS NULL");
        } else {
            params.push_back(&c.value);
            parts << QStringLiteral("%1 = $%2").arg(name).arg(params.size());
        }
    }
    return QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
}

QString PostgresEngine::primaryKeyOf(const QString& table)
{
    const CellValue name = CellValue::fromText(found(table).qualifiedName);
    Result key = exec(QStringLiteral("SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = "
                                     "i.indrelid AND a.attnum = ANY(i.indkey) WHERE i.indrelid = "
                                     "to_regclass($1) AND i.indisprimary AND i.indnatts = 1"),
                      {&name});
    return key.rows() == 1 ? QString::fromUtf8(PQgetvalue(key.get(), 0, 0)) : QString();
}

bool PostgresEngine::hasTable(const QString& table)
{
    bool has = false;
    withConnection([&] { has = find(table) != nullptr; });
    return has;
}

PostgresEngine::Statement PostgresEngine::companionStatement(const CompanionRow& row,
                                                             const std::optional<CellValue>& newKey,
                                                             std::vector<CellValue>& storage)
{
    QStringList names;
    QStringList marks;
    Statement statement;
    for (const Assignment& a : row.values) {
        names << quoted(a.column);
        statement.params.push_back(&a.value);
        marks << QStringLiteral("$%1").arg(statement.params.size());
    }
    if (!row.newKeyColumn.isEmpty() && newKey) {
        storage.push_back(*newKey);
        names << quoted(row.newKeyColumn);
        statement.params.push_back(&storage.back());
        marks << QStringLiteral("$%1").arg(statement.params.size());
    }
    statement.sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                        .arg(found(row.table).qualifiedName, names.join(QStringLiteral(", ")),
                             marks.join(QStringLiteral(", ")))
                        .toUtf8();
    return statement;
}

std::vector<ColumnInfo> PostgresEngine::columns(const QString& table)
{
    std::vector<ColumnInfo> result;
    withConnection([&] {
        result.clear();
        const FoundTable* where = find(table);
        if (!where)
            return;
        const CellValue name = CellValue::fromText(where->qualifiedName);
        Result info = exec(
            QStringLiteral(
                "SELECT a.attname, format_type(a.atttypid, a.atttypmod), "
                "a.attidentity <> '' OR coalesce(pg_get_expr(d.adbin, d.adrelid), '') LIKE 'nextval(%', "
                "EXISTS (SELECT 1 FROM pg_index i WHERE i.indrelid = a.attrelid AND i.indisprimary AND "
                "a.attnum = ANY(i.indkey)) "
                "FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
                "WHERE a.attrelid = to_regclass($1) AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum"),
            {&name});
        for (int r = 0; r < info.rows(); ++r) {
            ColumnInfo column;
            column.name = QString::fromUtf8(PQgetvalue(info.get(), r, 0));
            column.declaredType = QString::fromUtf8(PQgetvalue(info.get(), r, 1));
            column.autoIncrement = PQgetvalue(info.get(), r, 2)[0] == 't';
            column.primaryKey = PQgetvalue(info.get(), r, 3)[0] == 't';
            result.push_back(column);
        }
    });
    if (result.empty())
        throw Error(QStringLiteral("There is no table '%1' in %2.").arg(table, m_displayName), ErrorKind::Engine);
    // A key the server fills in (identity or a sequence) and keeps unique (the one primary key column).
    const auto keys = std::count_if(result.begin(), result.end(), [](const ColumnInfo& c) { return c.primaryKey; });
    for (ColumnInfo& column : result)
        column.generatedKey = column.autoIncrement && column.primaryKey && keys == 1;
    return result;
}

void PostgresEngine::readRows(const QString& table, const std::vector<ReadColumn>& columns,
                              RowReceiver& receiver)
{
    withConnection([&] {
        // One snapshot for the whole read, fetched in parts so that the server's answer is never
        // held whole; in the key's order, so that the records keep their places after changes.
        const QString key = primaryKeyOf(table);
        const QString order = key.isEmpty() ? QString() : QStringLiteral(" ORDER BY %1").arg(quoted(key));
        Transaction transaction(*this);
        transaction.beginRead({{QStringLiteral("DECLARE registr_rows NO SCROLL CURSOR FOR SELECT %1 FROM %2%3")
                                    .arg(selectList(columns), found(table).qualifiedName, order)
                                    .toUtf8(),
                                {},
                                false}});
        const QByteArray fetch = QByteArray("FETCH FORWARD ") + QByteArray::number(FetchRows) + " FROM registr_rows";
        std::unique_ptr<RowConverter> converter;
        for (;;) {
            Result part = execText(fetch.constData());
            if (!converter)
                converter = std::make_unique<RowConverter>(part.get());
            converter->deliver(part.get(), receiver);
            if (part.rows() < FetchRows)
                break;
        }
        transaction.endRead();
    });
}

void PostgresEngine::readRowsWhere(const QString& table, const std::vector<ReadColumn>& columns,
                                   const std::vector<Condition>& where, RowReceiver& receiver)
{
    withConnection([&] {
        std::vector<const CellValue*> params;
        const QString sql = QStringLiteral("SELECT %1 FROM %2").arg(selectList(columns), found(table).qualifiedName) +
                            whereClause(table, where, params);
        Result rows = exec(sql, params);
        RowConverter(rows.get()).deliver(rows.get(), receiver);
    });
}

void PostgresEngine::readRowsOnDays(const QString& table, const std::vector<ReadColumn>& columns,
                                    const QString& dateColumn, QDate first, QDate last,
                                    const QString& orderColumn, RowReceiver& receiver)
{
    withConnection([&] {
        const CellValue from = CellValue::fromText(first.toString(Qt::ISODate));
        const CellValue to = CellValue::fromText(last.addDays(1).toString(Qt::ISODate));
        const QString date = quoted(dateColumn);
        const QString sql =
            QStringLiteral("SELECT %1 FROM %2 WHERE %3 >= $1::timestamp AND %3 < $2::timestamp ORDER BY %3, %4")
                .arg(selectList(columns), found(table).qualifiedName, date, quoted(orderColumn));
        Result rows = exec(sql, {&from, &to});
        RowConverter(rows.get()).deliver(rows.get(), receiver);
    });
}

std::optional<QByteArray> PostgresEngine::readValue(const QString& table, const QString& column,
                                                    const std::vector<Condition>& where)
{
    std::optional<QByteArray> value;
    withConnection([&] {
        std::vector<const CellValue*> params;
        const QString sql = QStringLiteral("SELECT %1 FROM %2").arg(quoted(column), found(table).qualifiedName) +
                            whereClause(table, where, params) + QStringLiteral(" LIMIT 1");
        Result rows = exec(sql, params, true);
        if (rows.rows() == 0)
            value.reset();
        else if (PQgetisnull(rows.get(), 0, 0))
            value = QByteArray();
        else
            value = QByteArray(PQgetvalue(rows.get(), 0, 0), PQgetlength(rows.get(), 0, 0));
    });
    return value;
}

void PostgresEngine::commitWith(Transaction& transaction, const CompanionRow* companion,
                                const std::optional<CellValue>& newKey)
{
    if (!companion) {
        transaction.commit();
        return;
    }
    std::vector<CellValue> storage;
    storage.reserve(1);
    try {
        transaction.commit({companionStatement(*companion, newKey, storage)});
    } catch (const Error& e) {
        if (m_failedStatement != 0)
            throw;
        throw Error(WriteMessages::journalNotWritten(companion->table, e.message()), ErrorKind::Engine);
    }
}

void PostgresEngine::insertRow(const QString& table, const std::vector<Assignment>& values,
                               const std::vector<ReadColumn>& readBack, RowReceiver& receiver,
                               const CompanionRow* companion)
{
    // The journal's entry takes the new row's key from the row read back.
    int keyColumn = -1;
    if (companion && !companion->newKeySource.isEmpty()) {
        for (std::size_t i = 0; i < readBack.size(); ++i) {
            if (!readBack[i].lengthOnly && readBack[i].name == companion->newKeySource)
                keyColumn = int(i);
        }
        if (keyColumn < 0)
            throw Error(QStringLiteral("The journal's entry needs the column '%1' read back.").arg(companion->newKeySource),
                        ErrorKind::Engine);
    }
    withConnection([&] {
        Statement insert;
        const QString target = found(table).qualifiedName;
        QString sql;
        if (values.empty()) {
            sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(target);
        } else {
            QStringList names;
            QStringList marks;
            for (const Assignment& a : values) {
                names << quoted(a.column);
                insert.params.push_back(&a.value);
                marks << QStringLiteral("$%1").arg(insert.params.size());
            }
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(target, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        }
        insert.sql = (sql + QStringLiteral(" RETURNING ") + selectList(readBack)).toUtf8();
        if (companion)
            found(companion->table);
        Transaction transaction(*this);
        std::vector<Result> results = transaction.begin({insert});
        const Result& row = results.front();
        if (row.rows() != 1)
            throw Error(WriteMessages::newRowNotReadBack(), ErrorKind::Engine);
        std::optional<CellValue> key;
        if (keyColumn >= 0 && !PQgetisnull(row.get(), 0, keyColumn))
            key = CellValue::fromInteger(
                parseInteger(PQgetvalue(row.get(), 0, keyColumn), PQgetlength(row.get(), 0, keyColumn)));
        RowConverter(row.get()).deliver(row.get(), receiver);
        commitWith(transaction, companion, key);
    });
}

int PostgresEngine::updateRow(const QString& table, const std::vector<Assignment>& values,
                              const std::vector<Condition>& where, const std::vector<Condition>& /*readBackKey*/,
                              const std::vector<ReadColumn>& readBack, RowReceiver& receiver,
                              const CompanionRow* companion)
{
    int changed = 0;
    withConnection([&] {
        Statement update;
        QStringList sets;
        for (const Assignment& a : values) {
            update.params.push_back(&a.value);
            sets << QStringLiteral("%1 = $%2").arg(quoted(a.column)).arg(update.params.size());
        }
        // The changed row comes back from the statement itself, inside the transaction.
        update.sql = (QStringLiteral("UPDATE %1 SET %2").arg(found(table).qualifiedName, sets.join(QStringLiteral(", "))) +
                      whereClause(table, where, update.params) + QStringLiteral(" RETURNING ") + selectList(readBack))
                         .toUtf8();
        if (companion)
            found(companion->table);
        Transaction transaction(*this);
        std::vector<Result> results = transaction.begin({update});
        const Result& rows = results.front();
        changed = rows.changed();
        if (changed != 1 || rows.rows() != 1)
            return; // the transaction undoes whatever happened
        RowConverter(rows.get()).deliver(rows.get(), receiver);
        commitWith(transaction, companion, std::nullopt);
    });
    return changed;
}

int PostgresEngine::deleteRow(const QString& table, const std::vector<Condition>& where,
                              const CompanionRow* companion)
{
    int changed = 0;
    withConnection([&] {
        Statement remove;
        remove.sql = (QStringLiteral("DELETE FROM %1").arg(found(table).qualifiedName) +
                      whereClause(table, where, remove.params))
                         .toUtf8();
        if (companion)
            found(companion->table);
        Transaction transaction(*this);
        changed = transaction.begin({remove}).front().changed();
        if (changed == 1)
            commitWith(transaction, companion, std::nullopt);
    });
    return changed;
}

bool PostgresEngine::rowExists(const QString& table, const std::vector<Condition>& where)
{
    bool exists = false;
    withConnection([&] {
        std::vector<const CellValue*> params;
        const QString sql = QStringLiteral("SELECT 1 FROM %1").arg(found(table).qualifiedName) +
                            whereClause(table, where, params) + QStringLiteral(" LIMIT 1");
        exists = exec(sql, params).rows() > 0;
    });
    return exists;
}
