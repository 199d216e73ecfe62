#pragma once

#include "tests/support/TestFiles.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

class Table;

// Helpers of the reliability tests: files and their digests, a scripted second program, and mounts
// that vanish with the test. Their databases are made and read through TestDatabase (never through
// the store under test).
namespace Reliability {

void writeFile(const QString& path, const QByteArray& bytes);
QByteArray randomBytes(qsizetype size, quint32 seed);

// The value the store shows for a date it reads back, in the test's regional settings.
// Every test process sets dd.MM.yyyy settings first.
void useTestRegionalSettings();

// Makes the record with that "Код" current (throws Error when there is none).
void gotoKey(Table& table, qint64 key);

// How many rounds a repeated test runs: the CI count unless REGISTR_RELIABILITY_ROUNDS says more.
int rounds(int ciRounds);

// The second program: reliability-peer in its own process, driven line by line.
// Replies are "ok[ text]" or "err message".
class Peer
{
public:
    Peer() = default;
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // Starts the peer in `workingDirectory` (where its Access.mdb is).
    bool start(const QString& workingDirectory, const QStringList& arguments = {});
    // Sends one command and waits for its reply line (empty on time-out or exit).
    QString command(const QString& line, int timeoutMs = 30000);
    // Waits for a further line (for commands that answer twice).
    QString readLine(int timeoutMs = 30000);
    void send(const QString& line);
    void kill(); // SIGKILL, then waits for the process to end
    qint64 processId() const { return m_process.processId(); }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
    QByteArray m_buffer;
};

// A command's reply split: ok flag and text.
struct Reply
{
    bool ok = false;
    QString text;
    static Reply parse(const QString& line);
};

// The path of the peer program (next to the test binaries).
QString peerProgram();

// A posting program killed: the peer, started in folder, posts records numbered from
// firstSequence on ("postloop") until it is killed with SIGKILL after lifetimeMs. Every
// "posted KEY SEQUENCE" report it wrote before the kill, also those still in the pipe then, goes to
// onPosted in order. Empty when all went so, else what went wrong (the peer did not start, ended by
// itself, or wrote something else).
QString postUntilKilled(const QString& folder, qint64 firstSequence, int lifetimeMs,
                        const std::function<void(qint64 key, qint64 sequence)>& onPosted);

// Mounts the tests make as root. The test process moves into a mount namespace of its own first,
// so every mount disappears when the process ends, even after a crash; each mount is also undone
// by its guard.
bool isRoot();
// Call once at start (main): false when a private mount namespace is not available.
bool enterPrivateMountNamespace();
bool mountNamespaceReady();

class MountGuard
{
public:
    MountGuard() = default;
    ~MountGuard();
    MountGuard(const MountGuard&) = delete;
    MountGuard& operator=(const MountGuard&) = delete;

    // A tmpfs of `size` (mount's size= syntax, "512k") on `target`.
    bool mountTmpfs(const QString& target, const QString& size);
    // `source` bound on `target`, read-only when asked. Several may stack on one target.
    bool bind(const QString& source, const QString& target, bool readOnly);
    bool remountReadOnly(bool readOnly); // the last mount made by this guard
    void unmountLast();
    void unmountAll();
    QString lastError() const { return m_lastError; }

private:
    std::vector<QString> m_targets;
    QString m_lastError;
};

} // namespace Reliability
