#include "engines/PostgresEngine.h"

#include "engines/WriteMessages.h"
#include "failure/Error.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>
#include <memory>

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
                   "been saved. When the server is back, cancel the change and press Refresh to see the "
                   "records as they are.");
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
const QString BadAddressMessage = QStringLiteral("The database address '%1' cannot be read.");

QString selectList(const std::vector<ReadColumn>& columns)
{
    QStringList parts;
    for (const ReadColumn& c : columns) {
        const QString name = PostgresEngine::quoted(c.name);
        parts << (c.lengthOnly ? QStringLiteral("octet_length(%1)").arg(name) : name);
    }
    return parts.join(QStringLiteral(", "));
}

// Each condition as "column = $n" (or "column IS NULL" for no value): the same test as IS NOT
// DISTINCT FROM, in a form the server can answer from an index. The values go in params.
QString whereClause(const std::vector<Condition>& where, std::vector<const CellValue*>& params)
{
    if (where.empty())
        return {};
    QStringList parts;
    for (const Condition& c : where) {
        QString name = PostgresEngine::quoted(c.column);
        if (c.lengthOnly)
            name = QStringLiteral("octet_length(%1)").arg(name);
        if (c.value.type == CellType::Null) {
            parts << name + QStringLiteral(" IS NULL");
        } else {
            params.push_back(&c.value);
            parts << QStringLiteral("%1 = $%2").arg(name).arg(params.size());
        }
    }
    return QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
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

// Thrown inside an operation when the connection broke; withConnection() turns it into a message or
// a second try.
class PostgresEngine::ConnectionLost
{
public:
    bool firstStatement;
};

class PostgresEngine::Result
{
public:
    explicit Result(PGresult* result) : m_result(result) {}
    ~Result() { PQclear(m_result); }
    Result(Result&& other) noexcept : m_result(other.m_result) { other.m_result = nullptr; }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    PGresult* get() const { return m_result; }
    int rows() const { return PQntuples(m_result); }
    int changed() const { return std::atoi(PQcmdTuples(m_result)); }

private:
    PGresult* m_result;
};

// BEGIN now; ROLLBACK unless commit() is reached.
class PostgresEngine::Transaction
{
public:
    explicit Transaction(PostgresEngine& engine) : m_engine(engine) { m_engine.execText("BEGIN"); }
    ~Transaction()
    {
        if (!m_done && PQstatus(m_engine.m_conn) == CONNECTION_OK)
            PQclear(PQexec(m_engine.m_conn, "ROLLBACK"));
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit()
    {
        m_engine.m_commitSent = true;
        m_engine.execText("COMMIT");
        m_done = true;
    }

private:
    PostgresEngine& m_engine;
    bool m_done = false;
};

bool PostgresEngine::isServerAddress(const QString& database)
{
    static const QRegularExpression server(QStringLiteral("^\\s*(postgres(ql)?://|service\\s*=)"),
                                           QRegularExpression::CaseInsensitiveOption);
    return server.match(database).hasMatch();
}

PostgresEngine::PostgresEngine(const QString& database, int busyTimeoutMs, bool readOnly)
    : m_database(database.trimmed()), m_busyTimeoutMs(busyTimeoutMs), m_readOnlyMode(readOnly)
{
    const QByteArray address = m_database.toUtf8();
    char* parseError = nullptr;
    PQconninfoOption* options = PQconninfoParse(address.constData(), &parseError);
    if (!options) {
        PQfreemem(parseError);
        throw Error(BadAddressMessage.arg(m_database), ErrorKind::Engine);
    }
    bool hasPassword = false;
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        if (std::strcmp(o->keyword, "password") == 0 && o->val && *o->val)
            hasPassword = true;
    }
    PQconninfoFree(options);
    if (hasPassword)
        throw Error(PasswordInAddressMessage, ErrorKind::Engine);
    m_displayName = QStringLiteral("the database server");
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

void PostgresEngine::connect()
{
    PQfinish(m_conn);
    m_conn = nullptr;
    const QByteArray address = m_database.toUtf8();
    // Defaults first (the address may set them otherwise); what the program relies on last.
    // Keepalives and the user timeout make a cut network show as a lost connection within about
    // half a minute instead of a wait without end.
    const char* keywords[] = {"connect_timeout", "keepalives_idle", "keepalives_interval", "keepalives_count",
                              "tcp_user_timeout", "dbname", "application_name", "client_encoding", nullptr};
    const char* values[] = {"10", "10", "5", "3", "30000", address.constData(), "registr", "UTF8", nullptr};
    m_conn = PQconnectdbParams(keywords, values, 1);
    const auto describe = [this] {
        const QString db = QString::fromUtf8(PQdb(m_conn));
        const QString host = QString::fromUtf8(PQhost(m_conn));
        const QString port = QString::fromUtf8(PQport(m_conn));
        if (host.startsWith(QLatin1Char('/')))
            return QStringLiteral("the database \"%1\" on the server at %2 (port %3)").arg(db, host, port);
        return QStringLiteral("the database \"%1\" on the server %2:%3").arg(db, host, port);
    };
    if (!m_conn)
        throw Error(UnreachableMessage.arg(m_displayName), ErrorKind::Engine);
    m_displayName = describe();
    // The server's notices (a shutdown under way, say) are not the operator's business.
    PQsetNoticeProcessor(m_conn, [](void*, const char*) {}, nullptr);
    if (PQstatus(m_conn) != CONNECTION_OK) {
        const QString message = PQconnectionNeedsPassword(m_conn) ? NoPasswordMessage
                                : PQconnectionUsedPassword(m_conn) ? LoginRefusedMessage
                                                                   : UnreachableMessage;
        PQfinish(m_conn);
        m_conn = nullptr;
        throw Error(message.arg(m_displayName), ErrorKind::Engine);
    }
    applySession();
}

void PostgresEngine::applySession()
{
    // Dates in the store's order, numbers exact, a row lock held by another desk waited for briefly.
    execText("SET DateStyle = ISO");
    execText("SET extra_float_digits = 3");
    execText("SET bytea_output = hex");
    setBusyTimeoutMs(m_busyTimeoutMs);
    if (m_readOnlyMode)
        execText("SET default_transaction_read_only = on");
    Result readOnly = execText("SELECT current_setting('transaction_read_only') = 'on' OR pg_is_in_recovery()");
    m_readOnly = readOnly.rows() == 1 && PQgetvalue(readOnly.get(), 0, 0)[0] == 't';
}

void PostgresEngine::setBusyTimeoutMs(int ms)
{
    m_busyTimeoutMs = ms;
    if (m_conn && PQstatus(m_conn) == CONNECTION_OK)
        execText(QStringLiteral("SET lock_timeout = %1").arg(qMax(ms, 1)).toUtf8().constData());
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

PostgresEngine::Result PostgresEngine::execText(const char* sql)
{
    return checked(PQexec(m_conn, sql));
}

PostgresEngine::Result PostgresEngine::checked(pg_result* result)
{
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(result);
    ++m_statementsInOperation;
    return Result(result);
}

PostgresEngine::Result PostgresEngine::exec(const QString& sql, const std::vector<const CellValue*>& params,
                                            bool binaryResult)
{
    const QByteArray text = sql.toUtf8();
    std::vector<QByteArray> numbers; // integer and float parameters as text
    numbers.reserve(params.size());
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    std::vector<Oid> types;
    for (const CellValue* p : params) {
        switch (p->type) {
        case CellType::Null:
            values.push_back(nullptr);
            lengths.push_back(0);
            formats.push_back(0);
            types.push_back(0);
            break;
        case CellType::Integer:
        case CellType::Float:
            numbers.push_back(p->type == CellType::Integer ? QByteArray::number(p->integer)
                                                           : QByteArray::number(p->real, 'g', 17));
            values.push_back(numbers.back().constData());
            lengths.push_back(0);
            formats.push_back(0);
            types.push_back(0);
            break;
        case CellType::Text:
            values.push_back(p->bytes.constData());
            lengths.push_back(0);
            formats.push_back(0);
            types.push_back(0);
            break;
        case CellType::Blob:
            values.push_back(p->bytes.constData());
            lengths.push_back(int(p->bytes.size()));
            formats.push_back(1);
            types.push_back(ByteaOid);
            break;
        }
    }
    return checked(PQexecParams(m_conn, text.constData(), int(params.size()), types.data(), values.data(),
                                lengths.data(), formats.data(), binaryResult ? 1 : 0));
}

void PostgresEngine::withConnection(const std::function<void()>& operation)
{
    for (int attempt = 0;; ++attempt) {
        m_statementsInOperation = 0;
        m_commitSent = false;
        try {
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
            if (m_commitSent)
                throw Error(LostInCommitMessage.arg(m_displayName), ErrorKind::Engine,
                            FailureReason::OutcomeUnknown);
            // A connection that broke while idle (the server restarted meanwhile) shows only now:
            // nothing of this operation reached the server, so it runs again on a new connection.
            if (!lost.firstStatement || attempt > 0) {
                PQfinish(m_conn);
                m_conn = nullptr;
                throw Error(LostMessage.arg(m_displayName), ErrorKind::Engine, FailureReason::ConnectionLost);
            }
            PQfinish(m_conn);
            m_conn = nullptr;
        }
    }
}

QString PostgresEngine::primaryKeyOf(const QString& table)
{
    const CellValue name = CellValue::fromText(quoted(table));
    Result key = exec(QStringLiteral("SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = "
                                     "i.indrelid AND a.attnum = ANY(i.indkey) WHERE i.indrelid = "
                                     "to_regclass($1) AND i.indisprimary AND i.indnatts = 1"),
                      {&name});
    return key.rows() == 1 ? QString::fromUtf8(PQgetvalue(key.get(), 0, 0)) : QString();
}

bool PostgresEngine::hasTable(const QString& table)
{
    bool found = false;
    withConnection([&] {
        const CellValue name = CellValue::fromText(table);
        found = exec(QStringLiteral("SELECT 1 FROM pg_catalog.pg_tables WHERE schemaname = ANY(current_schemas(false)) "
                                    "AND lower(tablename) = lower($1) LIMIT 1"),
                     {&name})
                    .rows() > 0;
    });
    return found;
}

void PostgresEngine::writeCompanion(const CompanionRow& row, const std::optional<CellValue>& newKey)
{
    QStringList names;
    QStringList marks;
    std::vector<const CellValue*> params;
    for (const Assignment& a : row.values) {
        names << quoted(a.column);
        params.push_back(&a.value);
        marks << QStringLiteral("$%1").arg(params.size());
    }
    if (!row.newKeyColumn.isEmpty() && newKey) {
        names << quoted(row.newKeyColumn);
        params.push_back(&*newKey);
        marks << QStringLiteral("$%1").arg(params.size());
    }
    try {
        exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                 .arg(quoted(row.table), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
             params);
    } catch (const ConnectionLost&) {
        throw;
    } catch (const Error& e) {
        throw Error(WriteMessages::journalNotWritten(row.table, e.message()), ErrorKind::Engine);
    }
}

std::vector<ColumnInfo> PostgresEngine::columns(const QString& table)
{
    std::vector<ColumnInfo> result;
    withConnection([&] {
        result.clear();
        const CellValue name = CellValue::fromText(quoted(table));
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
        Transaction transaction(*this);
        const QString key = primaryKeyOf(table);
        const QString order = key.isEmpty() ? QString() : QStringLiteral(" ORDER BY %1").arg(quoted(key));
        exec(QStringLiteral("DECLARE registr_rows NO SCROLL CURSOR FOR SELECT %1 FROM %2%3")
                 .arg(selectList(columns), quoted(table), order));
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
        transaction.commit();
    });
}

void PostgresEngine::readRowsWhere(const QString& table, const std::vector<ReadColumn>& columns,
                                   const std::vector<Condition>& where, RowReceiver& receiver)
{
    withConnection([&] {
        std::vector<const CellValue*> params;
        const QString sql = QStringLiteral("SELECT %1 FROM %2").arg(selectList(columns), quoted(table)) +
                            whereClause(where, params);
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
                .arg(selectList(columns), quoted(table), date, quoted(orderColumn));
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
        const QString sql = QStringLiteral("SELECT %1 FROM %2").arg(quoted(column), quoted(table)) +
                            whereClause(where, params) + QStringLiteral(" LIMIT 1");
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

void PostgresEngine::insertRow(const QString& table, const std::vector<Assignment>& values,
                               const std::vector<ReadColumn>& readBack, RowReceiver& receiver,
                               const CompanionRow* companion)
{
    QString sql;
    std::vector<const CellValue*> params;
    if (values.empty()) {
        sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(table));
    } else {
        QStringList names;
        QStringList marks;
        for (const Assignment& a : values) {
            names << quoted(a.column);
            params.push_back(&a.value);
            marks << QStringLiteral("$%1").arg(params.size());
        }
        sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(quoted(table), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    }
    sql += QStringLiteral(" RETURNING ") + selectList(readBack);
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
        Transaction transaction(*this);
        Result row = exec(sql, params);
        if (row.rows() != 1)
            throw Error(WriteMessages::newRowNotReadBack(), ErrorKind::Engine);
        RowConverter(row.get()).deliver(row.get(), receiver);
        if (companion) {
            std::optional<CellValue> key;
            if (keyColumn >= 0 && !PQgetisnull(row.get(), 0, keyColumn))
                key = CellValue::fromInteger(
                    parseInteger(PQgetvalue(row.get(), 0, keyColumn), PQgetlength(row.get(), 0, keyColumn)));
            writeCompanion(*companion, key);
        }
        transaction.commit();
    });
}

int PostgresEngine::updateRow(const QString& table, const std::vector<Assignment>& values,
                              const std::vector<Condition>& where, const std::vector<Condition>& /*readBackKey*/,
                              const std::vector<ReadColumn>& readBack, RowReceiver& receiver,
                              const CompanionRow* companion)
{
    std::vector<const CellValue*> params;
    QStringList sets;
    for (const Assignment& a : values) {
        params.push_back(&a.value);
        sets << QStringLiteral("%1 = $%2").arg(quoted(a.column)).arg(params.size());
    }
    // The changed row comes back from the statement itself, inside the transaction.
    const QString sql = QStringLiteral("UPDATE %1 SET %2").arg(quoted(table), sets.join(QStringLiteral(", "))) +
                        whereClause(where, params) + QStringLiteral(" RETURNING ") + selectList(readBack);
    int changed = 0;
    withConnection([&] {
        Transaction transaction(*this);
        Result rows = exec(sql, params);
        changed = rows.changed();
        if (changed != 1 || rows.rows() != 1)
            return; // the transaction undoes whatever happened
        RowConverter(rows.get()).deliver(rows.get(), receiver);
        if (companion)
            writeCompanion(*companion, std::nullopt);
        transaction.commit();
    });
    return changed;
}

int PostgresEngine::deleteRow(const QString& table, const std::vector<Condition>& where,
                              const CompanionRow* companion)
{
    std::vector<const CellValue*> params;
    const QString sql = QStringLiteral("DELETE FROM %1").arg(quoted(table)) + whereClause(where, params);
    int changed = 0;
    withConnection([&] {
        Transaction transaction(*this);
        changed = exec(sql, params).changed();
        if (changed == 1) {
            if (companion)
                writeCompanion(*companion, std::nullopt);
            transaction.commit();
        }
    });
    return changed;
}

bool PostgresEngine::rowExists(const QString& table, const std::vector<Condition>& where)
{
    bool exists = false;
    withConnection([&] {
        std::vector<const CellValue*> params;
        const QString sql =
            QStringLiteral("SELECT 1 FROM %1").arg(quoted(table)) + whereClause(where, params) + QStringLiteral(" LIMIT 1");
        exists = exec(sql, params).rows() > 0;
    });
    return exists;
}
