#pragma once

#include <QString>

#include <memory>

class Engine;

// ADOConnection1: the connection to the database file named by its connection string.
// The string is kept as the connection's setting and parsed; "Data Source" names the file,
// resolved against the current directory when the connection opens.
class Connection
{
public:
    static const QString DefaultConnectionString; // "Provider=Microsoft.Jet.OLEDB.4.0;Data
                                                  // Source=Access.mdb;Persist Security Info=False"

    // The default connection string naming dataSource instead of "Access.mdb", quoted so that every
    // character of it (";", quotes, blanks) stays part of the name.
    static QString connectionStringFor(const QString& dataSource);

    explicit Connection(QString connectionString = DefaultConnectionString);
    ~Connection();

    const QString& connectionString() const { return m_connectionString; }
    QString provider() const;
    QString dataSource() const; // as written: "Access.mdb"
    // The data source resolved against the current directory now; a server's address as written.
    QString fileName() const;
    // "Mode=Read" opens the file for reading only (the table then refuses changes); any other or
    // no mode opens it shared for reading and writing.
    QString mode() const;
    bool isReadOnlyMode() const;
    // "Live Changes=True": a table on a server follows other desks' writes (Table). Ignored for a
    // file.
    bool followsOtherDesks() const;

    // Opens the file shared, or connects to the server the data source names (DatabaseChoice);
    // never creates the file or the table. Throws Error with the engine's message.
    void open();
    void close();
    bool isConnected() const;

    // Milliseconds a post or delete waits for another program's write lock.
    int busyTimeoutMs() const { return m_busyTimeoutMs; }
    void setBusyTimeoutMs(int ms);

    Engine& engine(); // throws when not connected

private:
    QString m_connectionString;
    int m_busyTimeoutMs = 5000;
    std::unique_ptr<Engine> m_engine;
};
