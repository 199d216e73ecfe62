/*
 * Builds a disposable PostgreSQL cluster in a temporary folder by running the PostgreSQL
 * command-line programs and judging them by their exit status. Both constructors take the same
 * path: make the folder, fill the data folder with initdb or pg_basebackup, start the server, then
 * launch a detached watcher. Later operations that run a program go through run, which depends on
 * the folder and on the choice of user that makeFolder settles. m_running follows start and stop,
 * and tells the destructor whether there is a server to stop.
 */
#include "tests/support/TestServer.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QUrl>

#include <algorithm>

#include <csignal>
#include <pwd.h>
#include <unistd.h>

namespace {

// PostgreSQL refuses to run its server as root, so a test process running as root hands the work
// to this account.
const char* const Nobody = "nobody";

} // namespace

QString TestServer::binDir()
{
    QDir root(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCollator numeric;
    // Digit runs compare as numbers, so in this descending sort "16" comes before "9"; a plain
    // text sort would put "9" first.
    numeric.setNumericMode(true);
    std::sort(versions.begin(), versions.end(), [&](const QString& a, const QString& b) {
        return numeric.compare(a, b) > 0;
    });
    for (const QString& v : versions) {
        const QString bin = root.absoluteFilePath(v + QStringLiteral("/bin"));
        // A version folder without both programs, such as one holding only client tools, is passed
        // over for the next older one.
        if (QFileInfo::exists(bin + QStringLiteral("/pg_ctl")) && QFileInfo::exists(bin + QStringLiteral("/initdb")))
            return bin;
    }
    return {};
}

bool TestServer::makeFolder()
{
    if (binDir().isEmpty()) {
        m_problem = QStringLiteral("no PostgreSQL server programs under /usr/lib/postgresql");
        return false;
    }
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/registr-pg-XXXXXX"));
    if (!m_dir->isValid()) {
        m_problem = QStringLiteral("no temporary folder");
        return false;
    }
    QDir(m_dir->path()).mkdir(QStringLiteral("socket"));
    // Settled before any program runs, because run and the watcher both choose their command by
    // it.
    m_asNobody = geteuid() == 0;
    if (m_asNobody) {
        const passwd* user = getpwnam(Nobody);
        if (!user) {
            m_problem = QStringLiteral("no user nobody to run the server as");
            return false;
        }
        // The temporary folder is open to its owner only, and the socket folder was just made by
        // root. The server's user needs both: the first to create data and log, the second to
        // create its socket.
        for (const QString& path : {m_dir->path(), socketDir()}) {
            if (chown(QFile::encodeName(path).constData(), user->pw_uid, user->pw_gid) != 0) {
                m_problem = QStringLiteral("cannot give the folder to nobody");
                return false;
            }
        }
    }
    return true;
}

// Should this process die without its destructors, a watcher stops the server and removes the
// folder once the process is gone.
void TestServer::watchProcess()
{
    const QString pgCtl = (m_asNobody ? QStringLiteral("runuser -u nobody -- ") : QString()) + binDir() +
                          QStringLiteral("/pg_ctl");
    // kill -0 sends no signal and only tests whether the process still exists, once a second.
    // Being detached, the shell outlives the test process. After an orderly end the server is
    // already stopped and the folder gone, so the stop fails silently and rm -rf finds nothing to
    // remove.
    QProcess::startDetached(QStringLiteral("sh"),
                            {QStringLiteral("-c"),
                             QStringLiteral("while kill -0 %1 2>/dev/null; do sleep 1; done; %2 -D '%3/data' -m "
                                            "immediate stop >/dev/null 2>&1; rm -rf '%3'")
                                 .arg(QString::number(getpid()), pgCtl, m_dir->path())});
}

TestServer::TestServer()
{
    if (!makeFolder())
        return;
    const QString bin = binDir();
    // initdb's -U makes registr the superuser of the cluster, which is why psql can later change
    // settings and create roles as registr. --no-sync skips flushing the new files to disk, which
    // saves time.
    if (!run(bin + QStringLiteral("/initdb"),
             {QStringLiteral("-D"), m_dir->path() + QStringLiteral("/data"), QStringLiteral("-U"),
              QStringLiteral("registr"), QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-E"),
              QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--no-sync")})) {
        m_problem = QStringLiteral("initdb failed");
        return;
    }
    if (!start()) {
        m_problem = QStringLiteral("the server did not start; see ") + m_dir->path() + QStringLiteral("/log");
        // Without this the folder would be deleted along with this object, and the log named in
        // the problem would be gone.
        m_dir->setAutoRemove(false);
        return;
    }
    // Started only once the server is up: after a failed start the watcher would delete the folder
    // that is being kept for its log.
    watchProcess();
    // initdb does not create a database named registr, so it is added over the socket, which needs
    // the server running. Connecting as registr makes that role its owner.
    if (!run(bin + QStringLiteral("/createdb"),
             {QStringLiteral("-h"), socketDir(), QStringLiteral("-U"), QStringLiteral("registr"),
              QStringLiteral("registr")})) {
        m_problem = QStringLiteral("createdb failed");
        // Stopping clears m_running, so a server without its database does not count as running.
        stop();
    }
}

TestServer::TestServer(StandbyOf standby)
{
    if (!makeFolder())
        return;
    // The primary must be running, as the copy is taken over its socket. -R writes the connection
    // settings and the marker that make the next start come up as a standby, and -c fast asks for
    // the checkpoint at once instead of waiting for a spread-out one. The registr database arrives
    // with the copy, so there is no createdb here.
    if (!run(binDir() + QStringLiteral("/pg_basebackup"),
             {QStringLiteral("-D"), dataDir(), QStringLiteral("-R"), QStringLiteral("-X"), QStringLiteral("stream"), QStringLiteral("-c"), QStringLiteral("fast"),
              QStringLiteral("-h"), standby.primary.socketDir(), QStringLiteral("-U"), QStringLiteral("registr")})) {
        m_problem = QStringLiteral("pg_basebackup failed");
        return;
    }
    if (!start()) {
        m_problem = QStringLiteral("the standby did not start; see ") + m_dir->path() + QStringLiteral("/log");
        m_dir->setAutoRemove(false);
        return;
    }
    watchProcess();
}

bool TestServer::promote()
{
    // -w makes pg_ctl return only when the promotion is complete, or fail after 60 seconds.
    return run(binDir() + QStringLiteral("/pg_ctl"),
               {QStringLiteral("-D"), dataDir(), QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"),
                QStringLiteral("promote")});
}

TestServer::~TestServer()
{
    // The server has to stop here, while m_dir still exists; the folder is removed when the
    // members are destroyed after this body.
    if (m_running)
        stop();
}

TestServer& TestServer::shared()
{
    static TestServer server;
    return server;
}

QString TestServer::socketDir() const
{
    return m_dir ? m_dir->path() + QStringLiteral("/socket") : QString();
}

QString TestServer::failoverAddress(const TestServer& primary, const TestServer& standby)
{
    // Encoding turns each "/" of a socket path into "%2F", while the comma stays bare because it
    // separates the two hosts. Both values go into one arg call, which fills the markers in a
    // single pass; with chained calls, the "%2" of an encoded first path would be taken for the
    // second marker.
    return QStringLiteral("postgresql:///registr?host=%1,%2&user=registr&target_session_attrs=read-write")
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(primary.socketDir())),
             QString::fromLatin1(QUrl::toPercentEncoding(standby.socketDir())));
}

QString TestServer::address(const QString& schema) const
{
    QString result = QStringLiteral("postgresql:///registr?host=%1&user=registr")
                         .arg(QString::fromLatin1(QUrl::toPercentEncoding(socketDir())));
    // libpq passes options to the server as command-line switches. For the schema desk the added
    // part is "&options=-csearch_path%3Ddesk"; the inner "=" is encoded so that it stays part of
    // the value.
    if (!schema.isEmpty())
        result += QStringLiteral("&options=") +
                  QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("-csearch_path=") + schema));
    return result;
}

bool TestServer::requirePassword(const QString& role, const QString& password)
{
    QFile rules(m_dir->path() + QStringLiteral("/data/pg_hba.conf"));
    if (!rules.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The first matching line decides, so the role's line must come before the general one; the
    // other way round, the role would be let in without a password.
    rules.write(QStringLiteral("local all %1 scram-sha-256\nlocal all all trust\n").arg(role).toUtf8());
    rules.close();
    QString escaped = password;
    // Doubling keeps a quote inside the SQL literal: it's becomes it''s.
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    // The new rules take effect at the reload, which runs only if the role was created. registr
    // itself still matches the trust line, so this class's own connections keep working.
    return run(binDir() + QStringLiteral("/psql"),
               {QStringLiteral("-h"), socketDir(), QStringLiteral("-U"), QStringLiteral("registr"), QStringLiteral("-d"),
                QStringLiteral("registr"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                QStringLiteral("-c"),
                QStringLiteral("CREATE ROLE \"%1\" LOGIN PASSWORD '%2'; GRANT ALL ON DATABASE registr TO \"%1\"")
                    .arg(role, escaped)}) &&
           run(binDir() + QStringLiteral("/pg_ctl"),
               {QStringLiteral("-D"), m_dir->path() + QStringLiteral("/data"), QStringLiteral("reload")});
}

bool TestServer::start()
{
    // No TCP port: the socket in the folder is the only way in. fsync is off (a test cluster); a
    // stopped server still keeps every committed change, as the kernel holds the written log.
    const QString options = QStringLiteral("-c listen_addresses='' -k %1 -c fsync=off -c max_connections=60")
                                .arg(socketDir());
    // Assigned on failure too, so a failed restart leaves isRunning() false. Primary and standby
    // get the same max_connections, and a standby needs at least the primary's value to start.
    m_running = run(binDir() + QStringLiteral("/pg_ctl"),
                    {QStringLiteral("-D"), m_dir->path() + QStringLiteral("/data"), QStringLiteral("-l"),
                     m_dir->path() + QStringLiteral("/log"), QStringLiteral("-w"), QStringLiteral("-t"),
                     QStringLiteral("60"), QStringLiteral("-o"), options, QStringLiteral("start")});
    return m_running;
}

bool TestServer::stop(const QString& mode)
{
    const bool stopped = run(binDir() + QStringLiteral("/pg_ctl"),
                             {QStringLiteral("-D"), m_dir->path() + QStringLiteral("/data"), QStringLiteral("-m"),
                              mode, QStringLiteral("-w"), QStringLiteral("stop")});
    // A failed stop leaves m_running set, so the destructor tries again.
    if (stopped)
        m_running = false;
    return stopped;
}

// Runs one program to its end, as nobody when the test is root; true only for a normal exit with
// code 0. The folder must exist already, so makeFolder comes first.
bool TestServer::run(const QString& program, const QStringList& arguments, int timeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    // The user nobody may have no access to the test's own current directory, but it owns this
    // one.
    process.setWorkingDirectory(m_dir->path());
    if (m_asNobody)
        process.start(QStringLiteral("runuser"),
                      QStringList{QStringLiteral("-u"), QString::fromLatin1(Nobody), QStringLiteral("--"), program} +
                          arguments);
    else
        process.start(program, arguments);
    // The default limit of two minutes is longer than the 60 seconds given to pg_ctl, so pg_ctl
    // reports its own timeout first. A program that could not be started also ends up here.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QString TestServer::dataDir() const
{
    return m_dir ? m_dir->path() + QStringLiteral("/data") : QString();
}

// The postmaster (first line of postmaster.pid) and every process it started.
bool TestServer::signalAll(int signal)
{
    QFile pidFile(dataDir() + QStringLiteral("/postmaster.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return false;
    const pid_t postmaster = pid_t(pidFile.readLine().trimmed().toLongLong());
    // Text that is not a number converts to 0. kill with 0 or a negative pid addresses whole
    // process groups, with 0 the test's own, so such values must not get through.
    if (postmaster <= 0)
        return false;
    QList<pid_t> pids{postmaster};
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toLongLong(&number));
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        // A process may end between the listing and this open; it is skipped.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (name) state ppid ...: the name may hold blanks, so read after its closing bracket.
        const QByteArray text = stat.readAll();
        // For "812 (postgres) S 790 ..." the text after the bracket and blank is "S 790 ...", so
        // after[0] is the state and after[1] the parent, 790. The last bracket is used because a
        // name may contain brackets itself.
        const QList<QByteArray> after = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (after.size() > 1 && after[1].toLongLong() == postmaster)
            pids << pid;
    }
    bool all = true;
    // kill stands to the left of && so that the remaining processes are still signalled after one
    // has failed.
    for (pid_t pid : pids)
        all = ::kill(pid, signal) == 0 && all;
    return all;
}

bool TestServer::pause()
{
    // Call resume before stop: a suspended postmaster does not act on pg_ctl's request until it is
    // continued.
    return signalAll(SIGSTOP);
}

bool TestServer::resume()
{
    return signalAll(SIGCONT);
}

bool TestServer::psql(const QString& sql)
{
    return run(binDir() + QStringLiteral("/psql"),
               {QStringLiteral("-h"), socketDir(), QStringLiteral("-U"), QStringLiteral("registr"), QStringLiteral("-d"),
                QStringLiteral("registr"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                QStringLiteral("-c"), sql});
}

// value must be spelled the way the server displays it, because the check below compares text:
// statement_timeout set to "5000" is shown as "5s" and would never match.
bool TestServer::configure(const QString& name, const QString& value)
{
    QString escaped = value;
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    const QString change = value.isEmpty() ? QStringLiteral("ALTER SYSTEM RESET %1").arg(name)
                                           : QStringLiteral("ALTER SYSTEM SET %1 = '%2'").arg(name, escaped);
    // Two psql calls, because statements sharing one -c text run as a single transaction and ALTER
    // SYSTEM is not allowed inside one.
    if (!psql(change) || !psql(QStringLiteral("SELECT pg_reload_conf()")))
        return false;
    // The postmaster has read the file once a new session shows the setting; the sessions it has
    // told take it before their next command.
    QString want = value;
    want.replace(QLatin1Char('\''), QStringLiteral("''"));
    // psql's exit status is the only answer that comes back, so a mismatch is turned into an SQL
    // error, which makes psql return false.
    const QString check = value.isEmpty()
                              ? QStringLiteral("DO $$ BEGIN IF current_setting('%1') <> (SELECT boot_val FROM pg_settings "
                                               "WHERE name = '%1') THEN RAISE EXCEPTION 'not yet'; END IF; END $$")
                                    .arg(name)
                              : QStringLiteral("DO $$ BEGIN IF current_setting('%1') <> '%2' THEN RAISE EXCEPTION "
                                               "'not yet'; END IF; END $$")
                                    .arg(name, want);
    // Each try opens a new session. With 100 ms between tries, it gives up after about ten seconds
    // plus the time psql takes.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (psql(check)) {
            // The new session proves only that the postmaster has reloaded; the pause gives
            // sessions already open time to receive the change.
            QThread::msleep(200);
            return true;
        }
        QThread::msleep(100);
    }
    return false;
}

bool TestServer::soundsLikeLibpq(const QString& message)
{
    // Matching is case-sensitive and works anywhere in the message: "server closed the connection
    // unexpectedly" matches, "Error: no paper" does not.
    for (const char* words : {"FATAL", "server closed", "ERROR:", "terminating", "could not connect"}) {
        if (message.contains(QLatin1String(words)))
            return true;
    }
    return false;
}
