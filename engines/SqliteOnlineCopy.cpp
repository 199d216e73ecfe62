#include "engines/SqliteOnlineCopy.h"

#include "failure/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

// Pages a step copies while it holds the source's read lock (4 KiB pages: 256 KiB, well under a
// millisecond from the cache). Another connection's write makes SQLite start the copy again; each
// time that happens the steps double, up to MaxPagesPerStep (16 MiB), so that a file written to
// often still gets its copy, at the price of a writer waiting for one longer step.
constexpr int PagesPerStep = 64;
constexpr int MaxPagesPerStep = 4096;

class Handle
{
public:
    Handle(const QString& path, int flags)
    {
        const QByteArray name = path.toUtf8();
        if (sqlite3_open_v2(name.constData(), &m_db, flags, nullptr) != SQLITE_OK) {
            const QString reason =
                m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
            sqlite3_close(m_db);
            m_db = nullptr;
            throw Error(QStringLiteral("could not open '%1': %2").arg(path, reason), ErrorKind::Engine);
        }
    }
    ~Handle() { sqlite3_close(m_db); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    sqlite3* get() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

// The bytes on the disk before the name says the copy is there.
void syncFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        if (fd >= 0)
            ::close(fd);
        throw Error(QStringLiteral("could not write '%1' to the disk").arg(path), ErrorKind::Engine);
    }
    ::close(fd);
}

} // namespace

namespace DatabaseBackup {

QString folderFor(const QString& databaseFile)
{
    return QFileInfo(databaseFile).absoluteFilePath() + QStringLiteral(".backups");
}

namespace {

// ".mdb" for Access.mdb, nothing for a file without a suffix.
QString dottedSuffix(const QFileInfo& info)
{
    return info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
}

} // namespace

QString dailyName(const QString& databaseFile, const QDate& day)
{
    const QFileInfo info(databaseFile);
    return info.completeBaseName() + QLatin1Char('-') + day.toString(QStringLiteral("yyyy-MM-dd")) +
           dottedSuffix(info);
}

void copy(const QString& source, const QString& destination, const std::atomic<bool>* cancel)
{
    const QString partial = destination + QStringLiteral(".partial");
    QFile::remove(partial);
    try {
        {
            Handle from(source, SQLITE_OPEN_READONLY);
            // A writer's commit holds the file for a moment: wait for it rather than poll.
            sqlite3_busy_timeout(from.get(), 200);
            Handle to(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            sqlite3_exec(to.get(), "PRAGMA journal_mode = OFF", nullptr, nullptr, nullptr);
            sqlite3_backup* backup = sqlite3_backup_init(to.get(), "main", from.get(), "main");
            if (!backup)
                throw Error(QString::fromUtf8(sqlite3_errmsg(to.get())), ErrorKind::Engine);
            int rc = SQLITE_OK;
            int pages = PagesPerStep;
            int remaining = -1;
            while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
                if (cancel && cancel->load()) {
                    sqlite3_backup_finish(backup);
                    throw Error(QStringLiteral("the copy was stopped"), ErrorKind::Engine);
                }
                rc = sqlite3_backup_step(backup, pages);
                const int left = sqlite3_backup_remaining(backup);
                if (remaining >= 0 && left > remaining)
                    pages = std::min(pages * 2, MaxPagesPerStep); // started again
                remaining = left;
                // Between steps the source is free for the program's own writes.
                if (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
                    std::this_thread::sleep_for(std::chrono::milliseconds(rc == SQLITE_OK ? 1 : 5));
            }
            sqlite3_backup_finish(backup);
            if (rc != SQLITE_DONE)
                throw Error(QString::fromUtf8(sqlite3_errstr(rc)), ErrorKind::Engine);
            const int finishRc = sqlite3_errcode(to.get());
            if (finishRc != SQLITE_OK && finishRc != SQLITE_DONE)
                throw Error(QString::fromUtf8(sqlite3_errmsg(to.get())), ErrorKind::Engine);
        }
        syncFile(partial);
        QFile::remove(destination);
        if (!QFile::rename(partial, destination))
            throw Error(QStringLiteral("could not name the copy '%1'").arg(destination), ErrorKind::Engine);
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
}

QString makeDaily(const QString& databaseFile, const QDate& today, int keep, const std::atomic<bool>* cancel)
{
    const QString folder = folderFor(databaseFile);
    const QString name = dailyName(databaseFile, today);
    QDir dir(folder);
    if (dir.exists(name))
        return {};
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("could not make the folder '%1'").arg(folder), ErrorKind::Engine);
    // What a copy cut short by the end of the program (or a crash) left.
    for (const QString& partial : dir.entryList({QStringLiteral("*.partial")}, QDir::Files))
        dir.remove(partial);
    const QString target = dir.absoluteFilePath(name);
    copy(databaseFile, target, cancel);

    // The daily copies sort by their dates; anything else in the folder is left alone.
    const QFileInfo info(databaseFile);
    const QRegularExpression daily(
        QStringLiteral("^%1-\\d{4}-\\d\\d-\\d\\d%2$")
            .arg(QRegularExpression::escape(info.completeBaseName()),
                 QRegularExpression::escape(dottedSuffix(info))));
    QStringList copies = dir.entryList(QDir::Files, QDir::Name).filter(daily);
    while (copies.size() > keep)
        dir.remove(copies.takeFirst());
    return target;
}

} // namespace DatabaseBackup

BackgroundBackup::BackgroundBackup(QString databaseFile, QDate today,
                                   std::function<void(const QString& failure)> finished)
{
    m_thread = std::thread([this, file = std::move(databaseFile), today, finished = std::move(finished)] {
        QString failure;
        try {
            DatabaseBackup::makeDaily(file, today, DatabaseBackup::KeptDailyCopies, &m_cancel);
        } catch (const Error& e) {
            failure = e.message();
        } catch (const std::exception& e) {
            failure = QString::fromLocal8Bit(e.what());
        }
        if (!m_cancel.load() && finished)
            finished(failure);
    });
}

BackgroundBackup::~BackgroundBackup()
{
    m_cancel = true;
    wait();
}

void BackgroundBackup::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}
