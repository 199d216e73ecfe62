#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

// A throw-away PostgreSQL cluster: initdb and pg_ctl (Debian's postgresql package) on a temporary
// folder that holds the data and the Unix socket; no TCP port. As root it runs as the unprivileged
// user "nobody", who owns the folder. The database "registr" belongs to the login role "registr",
// which needs no password on the socket.
//     TestServer server;              // started
//     server.address();               // postgresql:///registr?host=/tmp/...&user=registr
//     server.stop("immediate"); server.start();
class TestServer
{
public:
    // Starts the cluster; isRunning() is false (and problem() says why) when it could not.
    TestServer();
    // A standby of primary (pg_basebackup -R: a copy that follows the primary's log), started.
    struct StandbyOf
    {
        const TestServer& primary;
    };
    explicit TestServer(StandbyOf standby);
    ~TestServer(); // stops it and removes the folder
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // The one cluster of this test process, started on first use and stopped when it ends.
    static TestServer& shared();

    bool isRunning() const { return m_running; }
    const QString& problem() const { return m_problem; }

    // The address of the database; with a schema, that schema is the first on the search path.
    QString address(const QString& schema = {}) const;
    // The address of a desk on a primary and its standby: libpq tries them in turn and takes the
    // one that accepts writes.
    static QString failoverAddress(const TestServer& primary, const TestServer& standby);
    QString socketDir() const;

    // pg_ctl stop with the mode ("fast", "immediate"); start again on the same data.
    bool stop(const QString& mode = QStringLiteral("fast"));
    bool start();
    // A standby takes over as a primary (pg_ctl promote, waited for).
    bool promote();

    // Every process of the server stopped (SIGSTOP: a hung host) and let go on (SIGCONT).
    bool pause();
    bool resume();
    // The server's setting changed for every session (ALTER SYSTEM, reloaded); an empty value
    // puts back the default.
    bool configure(const QString& name, const QString& value);
    // Runs one SQL text as the superuser through psql; false when it failed.
    bool psql(const QString& sql);
    // The data folder, for a standby's copy.
    QString dataDir() const;

    // From now on the login role `role` (made here) must give `password` on the socket.
    bool requirePassword(const QString& role, const QString& password);

    // The folder of initdb, pg_ctl and postgres; empty when the package is not installed.
    static QString binDir();

    // Whether a message reads as libpq's or the server's own words ("FATAL", "ERROR:", "server
    // closed", "terminating", "could not connect"): the operator is never shown those.
    static bool soundsLikeLibpq(const QString& message);

private:
    // The folder (and, as root, its owner "nobody"); false with problem() set when it failed.
    bool makeFolder();
    void watchProcess();
    bool signalAll(int signal);
    bool run(const QString& program, const QStringList& arguments, int timeoutMs = 120000);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_problem;
    bool m_running = false;
    bool m_asNobody = false;
};
