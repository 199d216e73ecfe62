/*
 * Runs a second program over its standard input and output, and makes mounts that are undone in
 * reverse order. A command goes out as one line and its reply comes back through a buffer that
 * outlives each read, so lines that arrive together are handed out one by one. The
 * kill-while-posting helper builds on this: it reads reports for a set time, kills the program,
 * then drains what was left. Mounts are meant to follow a successful move into a private
 * namespace, made once at process start; each guard then keeps a stack of its own targets. The
 * remaining helpers prepare files, repeatable bytes, settings and round counts.
 */
#include "tests/reliability/ReliabilitySupport.h"

#include "failure/Error.h"
#include "dates/RegionalSettings.h"
#include "store/Table.h"
#include "tests/dates/DateTestSettings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <stdexcept>
#include <sys/mount.h>
#include <unistd.h>

namespace Reliability {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// The same seed gives the same bytes, so a failed run can be repeated.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(generator.bounded(256));
    return bytes;
}

void useTestRegionalSettings()
{
    RegionalSettings::setCurrent(dateTestSettings(QStringLiteral("dotted")));
}

void gotoKey(Table& table, qint64 key)
{
    table.first();
    // Counts steps instead of testing for the end. On a match the table stays on that record;
    // without one the cursor has moved all the same when the error is thrown.
    for (int i = 0; i < table.recordCount(); ++i, table.next()) {
        if (table.field(RegistrationRecord::Key).asInteger() == key)
            return;
    }
    throw Error(QStringLiteral("no record with key %1").arg(key));
}

int rounds(int ciRounds)
{
    bool ok = false;
    const int requested = qEnvironmentVariableIntValue("REGISTR_RELIABILITY_ROUNDS", &ok);
    // Any positive number wins, also one below ciRounds; unset, zero, negative or non-numeric
    // values fall back to ciRounds.
    return ok && requested > 0 ? requested : ciRounds;
}

QString postUntilKilled(const QString& folder, qint64 firstSequence, int lifetimeMs,
                        const std::function<void(qint64 key, qint64 sequence)>& onPosted)
{
    Peer child;
    if (!child.start(folder))
        return QStringLiteral("the posting program did not start");
    const QString ready = child.command(QStringLiteral("postloop %1").arg(firstSequence));
    if (ready != QLatin1String("ok ready"))
        return QStringLiteral("postloop answered '%1'").arg(ready);
    // Accepts only a report of three words: "posted 2 100005" calls onPosted(2, 100005). Any other
    // line is refused and becomes the caller's result.
    const auto take = [&](const QString& line) {
        const QStringList parts = line.split(QLatin1Char(' '));
        if (parts.size() != 3 || parts[0] != QLatin1String("posted"))
            return false;
        onPosted(parts[1].toLongLong(), parts[2].toLongLong());
        return true;
    };
    // Let it post for the while, reading its reports as they come.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < lifetimeMs) {
        // The clock may pass the lifetime after the loop test. The floor of 1 keeps the wait from
        // becoming -1, which QDeadlineTimer takes as never expiring.
        const QString line = child.readLine(int(qMax<qint64>(1, lifetimeMs - clock.elapsed())));
        if (!line.isEmpty() && !take(line))
            return line;
        if (child.process().state() != QProcess::Running)
            return QStringLiteral("the posting program ended by itself");
    }
    // kill() moves the remaining output into the buffer, so the loop below needs no waiting. A
    // report cut off in mid-line has no newline and is not counted.
    child.kill();
    // Reports already in the pipe were written before the kill: they count too.
    for (QString line = child.readLine(0); !line.isEmpty(); line = child.readLine(0)) {
        if (!take(line))
            return line;
    }
    return {};
}

// ---- Peer

Peer::~Peer()
{
    // Asks the program to quit and gives it three seconds before killing it.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.write("quit\n");
        if (!m_process.waitForFinished(3000))
            kill();
    }
}

QString peerProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/reliability-peer");
}

bool Peer::start(const QString& workingDirectory, const QStringList& arguments)
{
    m_process.setWorkingDirectory(workingDirectory);
    // The peer's error output goes to the test's own, which leaves standard output to the reply
    // lines.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(peerProgram(), arguments);
    return m_process.waitForStarted(10000);
}

void Peer::send(const QString& line)
{
    m_process.write(line.toUtf8() + '\n');
    // QProcess writes from an event loop or a wait function; without this wait the line could stay
    // unsent.
    m_process.waitForBytesWritten(1000);
}

QString Peer::readLine(int timeoutMs)
{
    // One deadline covers the whole call, so output arriving in pieces does not extend it. The
    // buffer is searched before the deadline is checked: a time-out of 0 still returns a line
    // already held.
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        const qsizetype end = m_buffer.indexOf('\n');
        if (end >= 0) {
            const QString line = QString::fromUtf8(m_buffer.left(end));
            m_buffer.remove(0, end + 1);
            return line;
        }
        if (m_process.state() == QProcess::NotRunning) {
            // The program may have written its last lines just before ending; an unfinished one is
            // not returned.
            m_buffer += m_process.readAllStandardOutput();
            if (m_buffer.indexOf('\n') >= 0)
                continue;
            return {};
        }
        if (deadline.hasExpired())
            return {};
        // Waits in slices of at most 200 ms, so the process state and the deadline are looked at
        // again in between.
        if (m_process.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 200))))
            m_buffer += m_process.readAllStandardOutput();
    }
}

QString Peer::command(const QString& line, int timeoutMs)
{
    // The reply is simply the next line. After a time-out, a late answer must be read before the
    // next command, or it is taken for that command's reply.
    send(line);
    return readLine(timeoutMs);
}

void Peer::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(10000);
    // What the program wrote before it died is still in the pipe; readLine hands it out later.
    m_buffer += m_process.readAllStandardOutput();
}

Reply Reply::parse(const QString& line)
{
    Reply reply;
    if (line == QLatin1String("ok") || line.startsWith(QLatin1String("ok "))) {
        reply.ok = true;
        // "ok 2 3" gives "2 3", and a bare "ok" gives an empty text. The empty line of a time-out
        // ends in the other branch: not ok, no text.
        reply.text = line.mid(3);
    } else {
        reply.text = line.startsWith(QLatin1String("err ")) ? line.mid(4) : line;
    }
    return reply;
}

// ---- Mounts

bool isRoot()
{
    return geteuid() == 0;
}

namespace {
bool g_namespaceReady = false;
}

bool enterPrivateMountNamespace()
{
    if (!isRoot())
        return false;
    // unshare moves only the calling thread, so this belongs before any other thread starts. The
    // new namespace may still share mount events with the old one until the recursive MS_PRIVATE
    // below.
    if (unshare(CLONE_NEWNS) != 0)
        return false;
    // Nothing mounted from here on reaches the rest of the system.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    g_namespaceReady = true;
    return true;
}

bool mountNamespaceReady()
{
    return g_namespaceReady;
}

MountGuard::~MountGuard()
{
    unmountAll();
}

bool MountGuard::mountTmpfs(const QString& target, const QString& size)
{
    const QByteArray options = "size=" + size.toUtf8();
    if (mount("tmpfs", QFile::encodeName(target).constData(), "tmpfs", 0, options.constData()) != 0) {
        m_lastError = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    m_targets.push_back(target);
    return true;
}

bool MountGuard::bind(const QString& source, const QString& target, bool readOnly)
{
    if (mount(QFile::encodeName(source).constData(), QFile::encodeName(target).constData(), nullptr, MS_BIND,
              nullptr) != 0) {
        m_lastError = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Recorded before the read-only step: Linux ignores MS_RDONLY on the first bind, so a remount
    // of the last target must follow. If that fails, the result is false but the guard still
    // undoes the bind.
    m_targets.push_back(target);
    return !readOnly || remountReadOnly(true);
}

bool MountGuard::remountReadOnly(bool readOnly)
{
    if (m_targets.empty())
        return false;
    const QByteArray target = QFile::encodeName(m_targets.back());
    // MS_BIND beside MS_REMOUNT changes this mount point alone, not the file system behind it.
    unsigned long flags = MS_REMOUNT | MS_BIND | (readOnly ? MS_RDONLY : 0);
    if (mount(nullptr, target.constData(), nullptr, flags, nullptr) != 0) {
        m_lastError = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

void MountGuard::unmountLast()
{
    if (m_targets.empty())
        return;
    // Leave the mount first: a process whose folder lies inside it would keep it busy.
    if (QDir::currentPath().startsWith(m_targets.back()))
        QDir::setCurrent(QDir::rootPath());
    const QByteArray target = QFile::encodeName(m_targets.back());
    // A busy mount refuses the plain call; MNT_DETACH takes it out of the tree now and finishes
    // once it is unused. The target is dropped either way, so unmountAll ends.
    if (umount2(target.constData(), 0) != 0)
        umount2(target.constData(), MNT_DETACH);
    m_targets.pop_back();
}

void MountGuard::unmountAll()
{
    // Last first, because mounts may be stacked on one target or lie inside one another.
    while (!m_targets.empty())
        unmountLast();
}

} // namespace Reliability
