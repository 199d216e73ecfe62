#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

struct sqlite3;

// Copies of an SQLite database file made with SQLite's online backup API on a connection of the
// copy's own: a consistent state of the file while other connections go on reading and writing.
namespace SqliteOnlineCopy {

// The folder of the daily copies: "<file>.backups" beside the file.
QString folderFor(const QString& databaseFile);
// "Access-2026-12-21.mdb" for "Access.mdb".
QString dailyName(const QString& databaseFile, const QDate& day);

// Copies source to destination. The copy is written to a file of its own beside the destination,
// under a unique name only this program makes ("<destination>.registr-XXXXXX.partial", locked
// while it is written), checked with SQLite's quick check, synced, and only then given the
// destination's name; a destination that is there by then is never replaced: false, and the copy
// is dropped. The pages are copied a few at a time so that a writer waits at most for one step;
// when another connection writes in the middle, the rest is copied in one step, inside one read
// transaction of the source, so that a busy file still gets its copy (a writer then waits for that
// one step). Throws Error (nothing left behind). cancel, when given, stops the copy between steps
// (throws).
bool copy(const QString& source, const QString& destination, const std::atomic<bool>* cancel = nullptr);

// What a daily copy did: the path made ("" when there was one already, or another program made
// it meanwhile) and the copies in the folder dated after the day (a clock once set wrong): they
// are kept and not counted among the kept copies.
struct DailyCopy
{
    QString made;
    QStringList laterCopies;
};

// Today's copy, when the folder holds none yet: makes the folder, removes unfinished copies that
// no running copy holds, copies, and keeps the `keep` newest daily copies dated up to today (the
// one just made always among them). Only a name whose date is a real date is a daily copy; other
// files in the folder are never touched. Throws Error.
constexpr int KeptDailyCopies = 14;
DailyCopy makeDaily(const QString& databaseFile, const QDate& today, int keep = KeptDailyCopies,
                    const std::atomic<bool>* cancel = nullptr);

// The steps of makeDaily, for a copy made another way. prepareDaily: where today's copy goes, or
// "" when the folder holds it already (the folder made, unfinished copies no running copy holds
// removed). keepNewestDaily: after the copy is made, the oldest ones beyond `keep` removed; the
// copies dated after the day are returned. Both throw Error.
QString prepareDaily(const QString& databaseFile, const QDate& today);
QStringList keepNewestDaily(const QString& databaseFile, const QDate& today, int keep = KeptDailyCopies);

// A connection of the program's that a stepped copy reads from, shared with the engine holding
// it: db is cleared when the engine closes it, busyTimeoutMs is the engine's wait, which a step
// puts back after it has run without one.
struct Source
{
    sqlite3* db = nullptr;
    int busyTimeoutMs = 0;
};

// A copy taken from a connection the program already holds, a few pages a step, each step run by
// the thread that uses the connection: the connection's own writes go into the copy as well as
// into the file, so they neither wait for the copy nor make it start again. Another connection's
// write makes it start again (StartedAgain; copy() then gets the copy a busy file needs). A step
// never waits for a lock: it tries again at the next one. Written into a file of its own, like
// copy(); dropped unfinished, it leaves nothing.
class SteppedCopy
{
public:
    SteppedCopy(std::shared_ptr<const Source> source, const QString& destination); // throws Error
    ~SteppedCopy();
    SteppedCopy(const SteppedCopy&) = delete;
    SteppedCopy& operator=(const SteppedCopy&) = delete;

    enum class Step { More, Copied, StartedAgain };
    Step step(); // throws Error
    // Once Copied, on any thread, the source no longer needed: checked, synced, and given the
    // destination's name; false when the destination is there by then. Throws Error.
    bool finish();

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

} // namespace SqliteOnlineCopy

// makeDaily on a thread of its own. finished runs on that thread with "" or the failure's message,
// and the copies dated after the day when a copy was made; the destructor stops an unfinished
// copy and waits for the thread.
class BackgroundBackup
{
public:
    using Finished = std::function<void(const QString& failure, const QStringList& laterCopies)>;
    BackgroundBackup(QString databaseFile, QDate today, Finished finished);
    ~BackgroundBackup();
    BackgroundBackup(const BackgroundBackup&) = delete;
    BackgroundBackup& operator=(const BackgroundBackup&) = delete;

    void wait(); // until the copy has ended

private:
    std::atomic<bool> m_cancel{false};
    std::thread m_thread;
};
