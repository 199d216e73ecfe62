#pragma once

#include "engines/ChangeFeed.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <optional>

class PostgresEngine;

// Desks on one server tell one another of their writes with PostgreSQL's NOTIFY: each write to the
// records announces, in its own transaction (so only once it is kept), what it did to which record
// ("update 17") on a channel of the table's own; a desk that follows other desks' changes LISTENs
// there.
namespace PostgresNotifications {

// The channel of a table named with its schema: the same for every desk, and short enough for the
// server's names whatever the table's name.
QByteArray channel(const QString& qualifiedTable);
QByteArray payload(AnnouncedChange::Kind kind, qint64 key);
// nullopt for a text that is not an announcement.
std::optional<AnnouncedChange> parse(const QByteArray& payload);

} // namespace PostgresNotifications

// The announcements on a table's channel, heard on the engine's own connection between its
// statements (nothing else reads that connection meanwhile). The desk's own announcements are left
// out. When the connection is opened again the feed listens again and reports the gap as missed;
// while it is broken, listening is tried again now and then (a try may wait for the server).
// A server that refuses to listen (a standby, which takes no writes to announce) leaves the feed
// silent.
class PostgresChangeFeed : public ChangeFeed
{
public:
    // How long the feed waits before it tries again to connect and listen itself.
    static constexpr int RetryMs = 10000;

    PostgresChangeFeed(PostgresEngine& engine, const QString& qualifiedTable);
    Batch take() override;

private:
    bool listen();

    PostgresEngine& m_engine;
    QByteArray m_channel;
    qint64 m_listening = 0;         // the engine's connection the LISTEN was sent on (0: none)
    bool m_interrupted = false;     // not listening since the desk read: writes may have gone unannounced
    bool m_refused = false;
    QElapsedTimer m_sinceTry;
};
