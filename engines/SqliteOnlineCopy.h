#pragma once

#include <QDate>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>

// Copies of an SQLite database file made with SQLite's online backup API on a connection of the
// copy's own: a consistent state of the file while other connections go on reading and writing.
namespace DatabaseBackup {

// The folder of the daily copies: "<file>.backups" beside the file.
QString folderFor(const QString& databaseFile);
// "Access-2026-12-21.mdb" for "Access.mdb".
QString dailyName(const QString& databaseFile, const QDate& day);

// Copies source to destination, a few pages at a time so that a writer waits at most for one
// step; the copy is written under a temporary name and renamed only when it is complete, so a
// half-written copy never has the final name. Throws Error (nothing left behind). cancel, when
// given, stops the copy between steps (throws).
void copy(const QString& source, const QString& destination, const std::atomic<bool>* cancel = nullptr);

// Today's copy, when the folder holds none yet: makes the folder, copies, and keeps the `keep`
// newest daily copies. The path made, or "" when there was one already. Throws Error.
constexpr int KeptDailyCopies = 14;
QString makeDaily(const QString& databaseFile, const QDate& today, int keep = KeptDailyCopies,
                  const std::atomic<bool>* cancel = nullptr);

} // namespace DatabaseBackup

// makeDaily on a thread of its own. finished runs on that thread with "" or the failure's message;
// the destructor stops an unfinished copy and waits for the thread.
class BackgroundBackup
{
public:
    BackgroundBackup(QString databaseFile, QDate today, std::function<void(const QString& failure)> finished);
    ~BackgroundBackup();
    BackgroundBackup(const BackgroundBackup&) = delete;
    BackgroundBackup& operator=(const BackgroundBackup&) = delete;

    void wait(); // until the copy has ended

private:
    std::atomic<bool> m_cancel{false};
    std::thread m_thread;
};
