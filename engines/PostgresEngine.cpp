#include "engines/PostgresEngine.h"

#include "engines/PostgresParts.h"
#include "failure/Error.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <libpq-fe.h>

#include <cstring>
#include <libintl.h>

// Connecting to the server, the session's settings, and what the login may do.

namespace {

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
    std::vector<const char*> keywords{"connect_timeout", "keepalives_idle", "keepalives_interval", "keepalives_count",
                                      "tcp_user_timeout", "dbname", "application_name", "client_encoding"};
    std::vector<const char*> values{connectTimeout.constData(), "10", "5", "3", "30000", address.constData(), "registr",
                                    "UTF8"};
    // After the address's dbname, so that they replace its lists.
    if (m_hostOrder) {
        const std::pair<const char*, const QByteArray*> lists[] = {{"host", &m_hostOrder->hosts},
                                                                   {"hostaddr", &m_hostOrder->hostAddresses},
                                                                   {"port", &m_hostOrder->ports}};
        for (const auto& [keyword, list] : lists) {
            if (!list->isEmpty()) {
                keywords.push_back(keyword);
                values.push_back(list->constData());
            }
        }
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    m_conn = PQconnectdbParams(keywords.data(), values.data(), 1);
    ++m_connections;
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

// The server engine's one place that reads a failure's text: libpq gives no code for a failed
// connection, only its message (with the server's SQLSTATE in it when the server answered).
void PostgresEngine::connectFailed()
{
    const char* reason = PQerrorMessage(m_conn);
    QString message = UnreachableMessage;
    bool namesServer = true; // the message has the server's name for %1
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
        namesServer = false;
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
    throw Error(namesServer ? message.arg(m_displayName) : message, ErrorKind::Engine);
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
                                        QByteArray::number(statementTimeoutMs()),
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
             {QByteArray("SET statement_timeout = ") + QByteArray::number(statementTimeoutMs()), {}, false}},
            Wait::Read);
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
