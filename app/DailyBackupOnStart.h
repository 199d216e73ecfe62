#pragma once

#include "engines/SqliteOnlineCopy.h"

#include <QDate>
#include <QObject>
#include <QTimer>

#include <memory>
#include <thread>

class SqliteEngine;
class TForm1;

// The day's copy of an SQLite file, taken from the table's own connection a few pages at a time
// on the window's thread, between the operator's actions: the program's own posts meanwhile go
// into the copy as well, so they neither wait for it nor make it start again. Once the pages are
// copied, the check, the sync and the naming run on a thread of their own. When another program
// writes to the file in the middle, the copy is made as for a busy file instead, on a connection
// of its own (BackgroundBackup). finished may run on any thread, the window's included.
class DailyBackup : public QObject
{
public:
    DailyBackup(const SqliteEngine& engine, QDate today, BackgroundBackup::Finished finished);
    ~DailyBackup() override; // an unfinished copy stops and leaves nothing
    DailyBackup(const DailyBackup&) = delete;
    DailyBackup& operator=(const DailyBackup&) = delete;

    void wait(); // until the copy has ended; steps meanwhile on the calling thread
    bool startedAgain() const { return m_onItsOwn != nullptr; } // another program wrote meanwhile

private:
    void step();
    void fail(const QString& message);

    QString m_file;
    QDate m_today;
    BackgroundBackup::Finished m_finished;
    std::unique_ptr<SqliteOnlineCopy::SteppedCopy> m_copy;
    QTimer m_steps;
    std::thread m_finishing;
    std::unique_ptr<BackgroundBackup> m_onItsOwn;
};

// The day's copy of a database that keeps the change journal, started once the window is up: an
// SQLite file opened for writing gets "<file>.backups/<name>-YYYY-MM-DD<.ext>"; a copy that fails
// is told once in a box. Nothing for a file without the journal, a file opened read only, or a
// server (its own backup tools apply). Holding the result keeps the copy going; dropping it stops
// an unfinished copy.
std::unique_ptr<DailyBackup> startDailyBackup(TForm1& form);
