/*
 * Carries news of writes between desks: a table and key become a channel name and a short text,
 * and a feed turns such texts back into changes. On the writing side announceWrites() has to name
 * a table's key column before notice() yields anything; keyReadBack() and keyMatched() find the
 * key of the written row. On the hearing side PostgresChangeFeed sends LISTEN on the engine's
 * connection and take() collects what has arrived. The feed compares connection numbers to see
 * that its LISTEN was lost, and then reports the gap as missed.
 */
#include "engines/PostgresNotifications.h"

#include "engines/PostgresEngine.h"
#include "engines/PostgresParts.h"
#include "failure/Error.h"

#include <QCryptographicHash>
#include <QList>

#include <libpq-fe.h>

namespace {

// The order must follow the values of AnnouncedChange::Kind: payload() uses the kind as an index,
// and parse() turns the index back into a kind.
constexpr const char* KindWords[] = {"insert", "update", "delete"};

} // namespace

namespace PostgresNotifications {

QByteArray channel(const QString& qualifiedTable)
{
    // Eight characters and 24 hex digits make 32, within PostgreSQL's usual limit of 63 bytes for
    // a name.
    return "registr_" + QCryptographicHash::hash(qualifiedTable.toUtf8(), QCryptographicHash::Sha1).toHex().left(24);
}

QByteArray payload(AnnouncedChange::Kind kind, qint64 key)
{
    return QByteArray(KindWords[int(kind)]) + ' ' + QByteArray::number(key);
}

std::optional<AnnouncedChange> parse(const QByteArray& payload)
{
    // Exactly one space is accepted: a doubled one gives three parts and is refused, as is a key
    // that is no number or does not fit 64 bits.
    const QList<QByteArray> words = payload.split(' ');
    if (words.size() != 2)
        return std::nullopt;
    bool number = false;
    const qint64 key = words[1].toLongLong(&number);
    if (!number)
        return std::nullopt;
    for (int kind = 0; kind < 3; ++kind) {
        if (words[0] == KindWords[kind])
            return AnnouncedChange{AnnouncedChange::Kind(kind), key};
    }
    return std::nullopt;
}

} // namespace PostgresNotifications

void PostgresEngine::announceWrites(const QString& table, const QString& keyColumn)
{
    m_announcedKeys.insert(table, keyColumn);
}

std::optional<PostgresEngine::Notice> PostgresEngine::notice(const QString& table, AnnouncedChange::Kind kind,
                                                             std::optional<qint64> key)
{
    if (!key || !m_announcedKeys.contains(table))
        return std::nullopt;
    return Notice{CellValue::fromText(QString::fromLatin1(PostgresNotifications::channel(found(table).qualifiedName))),
                  CellValue::fromText(QString::fromLatin1(PostgresNotifications::payload(kind, *key)))};
}

std::optional<qint64> PostgresEngine::keyReadBack(const QString& table, const std::vector<ReadColumn>& readBack,
                                                  pg_result* row) const
{
    // For a table not announced the column name is empty, and readBackInteger() then answers
    // nullopt.
    return PostgresParts::readBackInteger(readBack, m_announcedKeys.value(table), row);
}

std::optional<qint64> PostgresEngine::keyMatched(const QString& table, const std::vector<Condition>& where) const
{
    const QString key = m_announcedKeys.value(table);
    for (const Condition& c : where) {
        // Conditions on the length, bytes or digest of the column do not state the key itself, so
        // they are passed over.
        if (!key.isEmpty() && c.column == key && !c.lengthOnly && !c.asBytes && !c.digest &&
            c.value.type == CellType::Integer)
            return c.value.integer;
    }
    return std::nullopt;
}

PostgresChangeFeed::PostgresChangeFeed(PostgresEngine& engine, const QString& qualifiedTable)
    : m_engine(engine), m_channel(PostgresNotifications::channel(qualifiedTable))
{
    // The desk has read its rows already: a first LISTEN that fails leaves writes unannounced
    // until one succeeds.
    m_interrupted = !listen();
}

bool PostgresChangeFeed::listen()
{
    // Started before the try, so a failed one also puts off the next.
    m_sinceTry.start();
    try {
        NoRows none;
        // The channel is the program's own word of letters and digits.
        m_engine.select(QStringLiteral("LISTEN \"%1\"").arg(QString::fromLatin1(m_channel)), {}, none);
    } catch (const Error& failure) {
        // A server that answers with a refusal is not asked again: take() returns empty batches
        // from then on.
        if (failure.reason() != FailureReason::ConnectionLost)
            m_refused = true;
        return false;
    }
    // Read after the statement, since select() may itself have connected anew and the number must
    // be that of the connection now listening.
    m_listening = m_engine.connections();
    return true;
}

ChangeFeed::Batch PostgresChangeFeed::take()
{
    Batch batch;
    if (m_refused)
        return batch;
    pg_conn* conn = m_engine.handle();
    const bool usable = conn && PQstatus(conn) == CONNECTION_OK;
    if (!usable || m_engine.connections() != m_listening) {
        // A gap begins only if the feed was listening. m_interrupted then stays set through failed
        // tries until a LISTEN succeeds, so the gap is reported once.
        if (m_listening != 0)
            m_interrupted = true;
        m_listening = 0;
        // A connection the engine opened again is listened on at once; a broken one only now and
        // then, as trying connects again and may wait.
        if (!usable && m_sinceTry.elapsed() < RetryMs)
            return batch;
        if (!listen())
            return batch;
        batch.missed = m_interrupted;
        m_interrupted = false;
        // Listening may have replaced the connection, so the earlier pointer must not be used any
        // more.
        conn = m_engine.handle();
    }
    if (PQconsumeInput(conn) == 0)
        return batch; // broken: the next call notices
    const int self = PQbackendPID(conn);
    while (PGnotify* notice = PQnotifies(conn)) {
        // Announcements from this connection's own server process are the desk's own writes.
        if (notice->be_pid != self && m_channel == notice->relname) {
            if (const auto change = PostgresNotifications::parse(QByteArray(notice->extra)))
                batch.changes.push_back(*change);
        }
        // libpq leaves freeing to the caller, for skipped notices too. The change holds just a
        // kind and a number, so nothing points into the notice.
        PQfreemem(notice);
    }
    return batch;
}
