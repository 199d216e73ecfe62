/*
 * Keeps a connection string and the engine opened from it. Settings are not cached: each getter
 * parses the string again through connectionSetting, and a missing name reads as an empty string.
 * open picks out the data source and hands it to DatabaseChoice with the timeout and the read-only
 * flag; engine() can be used only between a successful open and close.
 */
#include "store/Connection.h"

#include "failure/Error.h"
#include "engines/DatabaseChoice.h"
#include "engines/Engine.h"

#include <QDir>

#include <utility>

const QString Connection::DefaultConnectionString =
    QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=Access.mdb;Persist Security Info=False");

namespace {

// The value of one "Name=Value" part of a connection string; names are compared without regard to
// case and blanks around names and values do not count. A value may be quoted with " or '; within
// it the quote character written twice stands for itself.
QString connectionSetting(const QString& connectionString, const QString& name)
{
    QString result;
    int pos = 0;
    const int length = int(connectionString.size());
    // Each turn takes one part. For Data Source="a;b""c.mdb";Mode=Read the quoted branch yields
    // a;b"c.mdb, as the semicolon inside the quotes does not end the part, and the next turn
    // starts at Mode.
    while (pos < length) {
        const int equals = int(connectionString.indexOf(QLatin1Char('='), pos));
        if (equals < 0)
            break;
        const QString key = connectionString.mid(pos, equals - pos).trimmed();
        int valueStart = equals + 1;
        while (valueStart < length && connectionString[valueStart].isSpace())
            ++valueStart;
        QString value;
        int next;
        if (valueStart < length && (connectionString[valueStart] == QLatin1Char('"') ||
                                    connectionString[valueStart] == QLatin1Char('\''))) {
            const QChar quote = connectionString[valueStart];
            int close = valueStart + 1;
            for (; close < length; ++close) {
                if (connectionString[close] != quote) {
                    value += connectionString[close];
                } else if (close + 1 < length && connectionString[close + 1] == quote) {
                    value += quote;
                    ++close;
                } else {
                    break;
                }
            }
            // Anything between the closing quote and the next semicolon is skipped. With no
            // closing quote, close has reached the end, next is -1 and the value is the rest of
            // the string.
            next = int(connectionString.indexOf(QLatin1Char(';'), close));
        } else {
            next = int(connectionString.indexOf(QLatin1Char(';'), valueStart));
            value = connectionString.mid(valueStart, (next < 0 ? length : next) - valueStart).trimmed();
        }
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            result = value; // the last one counts
        if (next < 0)
            break;
        pos = next + 1;
    }
    return result;
}

} // namespace

QString Connection::connectionStringFor(const QString& dataSource)
{
    QString quoted = dataSource;
    // connectionSetting reads a doubled quote back as one; left single, a quote in the name would
    // end the value early.
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"%1\";Persist Security Info=False")
        .arg(quoted);
}

Connection::Connection(QString connectionString) : m_connectionString(std::move(connectionString)) {}

// Defined here because the header only declares Engine, and unique_ptr needs the full type to
// delete it.
Connection::~Connection() = default;

QString Connection::provider() const
{
    return connectionSetting(m_connectionString, QStringLiteral("Provider"));
}

QString Connection::dataSource() const
{
    return connectionSetting(m_connectionString, QStringLiteral("Data Source"));
}

QString Connection::fileName() const
{
    const QString source = dataSource();
    // A server address must not be resolved like a file name, which would put a directory before
    // it.
    if (DatabaseChoice::namesServer(source))
        return source;
    return QDir::current().absoluteFilePath(source);
}

void Connection::open()
{
    if (m_engine)
        return;
    const QString source = dataSource();
    if (source.isEmpty())
        throw Error(QStringLiteral("The connection string names no data source."), ErrorKind::Engine);
    m_engine = DatabaseChoice::open(source, m_busyTimeoutMs, isReadOnlyMode());
}

QString Connection::mode() const
{
    return connectionSetting(m_connectionString, QStringLiteral("Mode"));
}

bool Connection::isReadOnlyMode() const
{
    // Blanks inside the value are dropped too: "Read Write" becomes ReadWrite and is not taken for
    // Read.
    const QString value = mode().simplified().remove(QLatin1Char(' '));
    return value.compare(QLatin1String("Read"), Qt::CaseInsensitive) == 0;
}

bool Connection::followsOtherDesks() const
{
    const QString value = connectionSetting(m_connectionString, QStringLiteral("Live Changes")).trimmed();
    return value.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

void Connection::close()
{
    // Destroys the engine, so a reference taken from engine() must not be used after this.
    m_engine.reset();
}

bool Connection::isConnected() const
{
    return m_engine != nullptr;
}

void Connection::setBusyTimeoutMs(int ms)
{
    // Kept for the next open as well, since close discards the engine.
    m_busyTimeoutMs = ms;
    if (m_engine)
        m_engine->setBusyTimeoutMs(ms);
}

Engine& Connection::engine()
{
    if (!m_engine)
        throw Error(QStringLiteral("The connection to the database is not open."), ErrorKind::Engine);
    return *m_engine;
}
