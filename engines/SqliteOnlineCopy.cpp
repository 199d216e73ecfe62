#include "engines/SqliteOnlineCopy.h"

#include "failure/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

// Pages a step copies while it holds the source's read lock (4 KiB pages: 256 KiB, well under a
// millisecond from the cache), as long as nobody writes meanwhile.
constexpr int PagesPerStep = 64;
// Pages a step copies while the copy holds the source's read transaction for the rest (16 MiB):
// the writers wait for the whole pass anyway, so only the stop request is looked at between them.
constexpr int PagesPerHeldStep = 4096;

// What the program adds to a copy's final name for the file it writes the copy into.
const QString PartialMiddle = QStringLiteral(".registr-");
const QString PartialEnd = QStringLiteral(".partial");
constexpr int PartialRandomLength = 6; // mkstemps's XXXXXX: letters and digits

[[noreturn]] void fail(const QString& message)
{
    throw Error(message, ErrorKind::Engine);
}

[[noreturn]] void notOpened(const QString& path, const QString& reason)
{
    fail(QStringLiteral("could not open '%1': %2").arg(path, reason));
}

class Handle
{
public:
    Handle(const QString& path, int flags)
    {
        const QByteArray name = QFile::encodeName(path);
        if (sqlite3_open_v2(name.constData(), &m_db, flags, nullptr) != SQLITE_OK) {
            const QString reason =
                m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
            sqlite3_close(m_db);
            m_db = nullptr;
            notOpened(path, reason);
        }
    }
    Handle() = default;
    ~Handle() { sqlite3_close(m_db); }
    Handle(Handle&& other) noexcept : m_db(std::exchange(other.m_db, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept
    {
        std::swap(m_db, other.m_db);
        return *this;
    }
    sqlite3* get() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The file a copy is written into before it gets its name: made with a unique name, held open and
// locked (flock) for as long as the copy runs, so that another program's clean-up can tell it from
// one left by a copy that ended without finishing. Removed when it is not published.
class PartialFile
{
public:
    PartialFile(const QString& destination, mode_t mode)
    {
        // Another copy's clean-up may take a file made here before it is locked: then a new one.
        for (int attempt = 0; attempt < 10 && m_fd < 0; ++attempt) {
            QByteArray name = QFile::encodeName(destination + PartialMiddle) +
                              QByteArray(PartialRandomLength, 'X') + QFile::encodeName(PartialEnd);
            const int fd = ::mkostemps(name.data(), int(QFile::encodeName(PartialEnd).size()), O_CLOEXEC);
            if (fd < 0)
                fail(QStringLiteral("could not make a file in '%1': %2")
                         .arg(QFileInfo(destination).absolutePath(), qt_error_string(errno)));
            m_name = name;
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &m_own) == 0 && stillNamed())
                m_fd = fd;
            else
                ::close(fd);
        }
        if (m_fd < 0)
            fail(QStringLiteral("could not hold a file of its own in '%1'").arg(QFileInfo(destination).absolutePath()));
        m_path = QFile::decodeName(m_name);
        ::fchmod(m_fd, mode);
    }
    ~PartialFile()
    {
        if (m_fd < 0)
            return;
        if (stillNamed())
            ::unlink(m_name.constData());
        ::close(m_fd);
    }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    const QString& path() const { return m_path; }

    // The bytes on the disk before a name says the copy is there.
    void sync() const
    {
        if (::fsync(m_fd) != 0)
            fail(QStringLiteral("could not write '%1' to the disk: %2").arg(m_path, qt_error_string(errno)));
    }

    // Gives this very file the destination's name, unless the destination is there already
    // (false: the file is dropped).
    bool publish(const QString& destination)
    {
        if (!stillNamed())
            fail(QStringLiteral("the unfinished copy '%1' was removed or replaced by another program").arg(m_path));
        const QByteArray target = QFile::encodeName(destination);
        const auto notNamed = [&](int error) {
            fail(QStringLiteral("could not name the copy '%1': %2").arg(destination, qt_error_string(error)));
        };
        // A link fails when the name is taken, so a complete copy already there is never replaced.
        if (::link(m_name.constData(), target.constData()) != 0) {
            const int error = errno;
            if (error == EEXIST)
                return false;
            // A file system without hard links: the name checked just before the rename.
            if (error != EPERM && error != ENOTSUP && error != ENOSYS)
                notNamed(error);
            if (QFileInfo::exists(destination) || QFileInfo(destination).isSymLink())
                return false;
            if (::rename(m_name.constData(), target.constData()) != 0)
                notNamed(errno);
        } else {
            ::unlink(m_name.constData());
        }
        syncFolder(QFileInfo(destination).absolutePath());
        ::close(m_fd);
        m_fd = -1;
        return true;
    }

private:
    bool stillNamed() const
    {
        struct stat named{};
        return ::lstat(m_name.constData(), &named) == 0 && sameFile(named, m_own);
    }

    static void syncFolder(const QString& folder)
    {
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd); // some file systems refuse a folder's sync; the copy is complete either way
            ::close(fd);
        }
    }

    int m_fd = -1;
    QByteArray m_name;
    QString m_path;
    struct stat m_own{};
};

// "ok", or what SQLite's quick check finds wrong with the file.
QString quickCheck(const QString& path)
{
    Handle db(path, SQLITE_OPEN_READONLY);
    sqlite3_stmt* statement = nullptr;
    QString result;
    if (sqlite3_prepare_v2(db.get(), "PRAGMA quick_check", -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            result += (result.isEmpty() ? QString() : QStringLiteral("; ")) + QString::fromUtf8(text);
        }
    }
    if (sqlite3_finalize(statement) != SQLITE_OK)
        result = QString::fromUtf8(sqlite3_errmsg(db.get()));
    return result;
}

// Tells, step by step, whether SQLite went back to the first page since the step before (another
// connection wrote to the source): more pages are left than before. Seen from the second step on;
// a write before it costs that one step only.
class RestartWatch
{
public:
    bool startedAgain(sqlite3_backup* backup)
    {
        const int left = sqlite3_backup_remaining(backup);
        const bool again = m_left >= 0 && left > m_left;
        m_left = left;
        return again;
    }

private:
    int m_left = -1;
};

// Throws unless the backup's last step (rc) ended it and its last pages reached the destination.
void requireCopied(int rc, sqlite3* to)
{
    if (rc != SQLITE_DONE)
        fail(QString::fromUtf8(sqlite3_errstr(rc)));
    const int finishRc = sqlite3_errcode(to);
    if (finishRc != SQLITE_OK && finishRc != SQLITE_DONE)
        fail(QString::fromUtf8(sqlite3_errmsg(to)));
}

// Source's pages into the open destination; see copy().
void copyPages(sqlite3* from, sqlite3* to, const std::atomic<bool>* cancel)
{
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup)
        fail(QString::fromUtf8(sqlite3_errmsg(to)));
    // Once another connection's write has made SQLite start again from the first page, the rest
    // is copied inside one read transaction of the source: copied a few pages at a time between
    // writes, a file written to every second would start again for ever. Other writers wait for
    // that pass as they would for one step over the whole file, and a request to stop (the
    // program ending) is still seen between two of its steps.
    bool holdingRead = false;
    const auto endRead = [&] {
        if (holdingRead)
            sqlite3_exec(from, "COMMIT", nullptr, nullptr, nullptr);
        holdingRead = false;
    };
    int rc = SQLITE_OK;
    bool startedAgain = false;
    RestartWatch restarts;
    while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        if (cancel && cancel->load()) {
            sqlite3_backup_finish(backup);
            endRead();
            fail(QStringLiteral("the copy was stopped"));
        }
        if (startedAgain && !holdingRead) {
            holdingRead = sqlite3_exec(from, "BEGIN; SELECT count(*) FROM sqlite_master", nullptr, nullptr,
                                       nullptr) == SQLITE_OK;
            if (!holdingRead && !sqlite3_get_autocommit(from))
                sqlite3_exec(from, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        rc = sqlite3_backup_step(backup, holdingRead ? PagesPerHeldStep : PagesPerStep);
        startedAgain = restarts.startedAgain(backup) || startedAgain;
        // Between steps the source is free for other connections' writes.
        if (!holdingRead && (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED))
            std::this_thread::sleep_for(std::chrono::milliseconds(rc == SQLITE_OK ? 1 : 5));
    }
    sqlite3_backup_finish(backup);
    endRead();
    requireCopied(rc, to);
}

mode_t sourceMode(const QString& source)
{
    struct stat sourceInfo{};
    if (::stat(QFile::encodeName(source).constData(), &sourceInfo) != 0)
        notOpened(source, qt_error_string(errno));
    return sourceInfo.st_mode & 0666;
}

// The file a copy's pages are written into: synced once, whole, before it gets its name.
Handle openCopy(const QString& path)
{
    Handle to(path, SQLITE_OPEN_READWRITE);
    sqlite3_exec(to.get(), "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    return to;
}

bool checkAndPublish(PartialFile& partial, const QString& destination)
{
    const QString check = quickCheck(partial.path());
    if (check != QLatin1String("ok"))
        fail(QStringLiteral("the copy did not pass SQLite's check (%1)").arg(check));
    partial.sync();
    return partial.publish(destination);
}

} // namespace

namespace SqliteOnlineCopy {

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

// A daily copy's name with its date captured (1); with partial, the name of an unfinished one.
QRegularExpression dailyPattern(const QString& databaseFile, bool partial)
{
    const QFileInfo info(databaseFile);
    QString tail = QRegularExpression::escape(dottedSuffix(info));
    if (partial)
        tail += QRegularExpression::escape(PartialMiddle) + QStringLiteral("[A-Za-z0-9]{%1}").arg(PartialRandomLength) +
                QRegularExpression::escape(PartialEnd);
    return QRegularExpression(QStringLiteral("^%1-(\\d{4}-\\d\\d-\\d\\d)%2$")
                                  .arg(QRegularExpression::escape(info.completeBaseName()), tail));
}

// What copies cut short by the end of the program (or a crash) left: the program's own unfinished
// copies that no running copy holds locked.
void removeAbandonedCopies(const QDir& dir, const QString& databaseFile)
{
    const QRegularExpression partial = dailyPattern(databaseFile, true);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!partial.match(name).hasMatch())
            continue;
        const QByteArray path = QFile::encodeName(dir.absoluteFilePath(name));
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened{};
        struct stat named{};
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::lstat(path.constData(), &named) == 0 && sameFile(opened, named))
            ::unlink(path.constData());
        ::close(fd);
    }
}

} // namespace

QString dailyName(const QString& databaseFile, const QDate& day)
{
    const QFileInfo info(databaseFile);
    return info.completeBaseName() + QLatin1Char('-') + day.toString(QStringLiteral("yyyy-MM-dd")) +
           dottedSuffix(info);
}

bool copy(const QString& source, const QString& destination, const std::atomic<bool>* cancel)
{
    PartialFile partial(destination, sourceMode(source));
    {
        Handle from(source, SQLITE_OPEN_READONLY);
        // A writer's commit holds the file for a moment: wait for it rather than poll.
        sqlite3_busy_timeout(from.get(), 200);
        const Handle to = openCopy(partial.path());
        copyPages(from.get(), to.get(), cancel);
    }
    return checkAndPublish(partial, destination);
}

QString prepareDaily(const QString& databaseFile, const QDate& today)
{
    const QString folder = folderFor(databaseFile);
    QDir dir(folder);
    if (dir.exists(dailyName(databaseFile, today)))
        return {};
    if (!QDir().mkpath(folder))
        fail(QStringLiteral("could not make the folder '%1'").arg(folder));
    removeAbandonedCopies(dir, databaseFile);
    return dir.absoluteFilePath(dailyName(databaseFile, today));
}

QStringList keepNewestDaily(const QString& databaseFile, const QDate& today, int keep)
{
    // The daily copies by their dates; a name whose date is no date is not one of them.
    QDir dir(folderFor(databaseFile));
    const QString name = dailyName(databaseFile, today);
    const QRegularExpression daily = dailyPattern(databaseFile, false);
    std::map<QDate, QString> copies;
    QStringList later;
    for (const QString& file : dir.entryList(QDir::Files, QDir::Name)) {
        const QRegularExpressionMatch match = daily.match(file);
        const QDate day = match.hasMatch() ? QDate::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd"))
                                           : QDate();
        if (!day.isValid())
            continue;
        if (day > today)
            later << file;
        else
            copies.emplace(day, file);
    }
    // Oldest first: the copy just made is the newest up to today, so it is always kept.
    while (copies.size() > std::size_t(std::max(keep, 1)) && copies.begin()->second != name) {
        dir.remove(copies.begin()->second);
        copies.erase(copies.begin());
    }
    return later;
}

DailyCopy makeDaily(const QString& databaseFile, const QDate& today, int keep, const std::atomic<bool>* cancel)
{
    const QString target = prepareDaily(databaseFile, today);
    if (target.isEmpty() || !copy(databaseFile, target, cancel))
        return {}; // there already, or another program made the day's copy meanwhile
    return {target, keepNewestDaily(databaseFile, today, keep)};
}

struct SteppedCopy::Parts
{
    Parts(std::shared_ptr<const Source> from, const QString& destination)
        : source(std::move(from)), target(destination),
          partial(std::in_place, destination, sourceMode(fileOf(source->db))), to(openCopy(partial->path()))
    {
        backup = sqlite3_backup_init(to.get(), "main", source->db, "main");
        if (!backup)
            fail(QString::fromUtf8(sqlite3_errmsg(to.get())));
    }
    ~Parts() { endBackup(); }

    void endBackup()
    {
        // Also after the source was closed: its connection is kept until the copy lets go of it.
        if (backup)
            sqlite3_backup_finish(backup);
        backup = nullptr;
    }

    static QString fileOf(sqlite3* db)
    {
        if (!db)
            fail(QStringLiteral("the database file was closed"));
        return QString::fromUtf8(sqlite3_db_filename(db, "main"));
    }

    std::shared_ptr<const Source> source;
    QString target;
    std::optional<PartialFile> partial; // gone once the copy is named or dropped
    Handle to;
    sqlite3_backup* backup = nullptr;
    RestartWatch restarts;
};

SteppedCopy::SteppedCopy(std::shared_ptr<const Source> source, const QString& destination)
    : m_parts(std::make_unique<Parts>(std::move(source), destination))
{
}

SteppedCopy::~SteppedCopy() = default;

SteppedCopy::Step SteppedCopy::step()
{
    Parts& p = *m_parts;
    if (!p.backup)
        return Step::Copied;
    sqlite3* from = p.source->db;
    if (!from) {
        p.endBackup();
        fail(QStringLiteral("the database file was closed"));
    }
    // A step never waits for another program's write: the thread that steps is the window's.
    sqlite3_busy_timeout(from, 0);
    const int rc = sqlite3_backup_step(p.backup, PagesPerStep);
    sqlite3_busy_timeout(from, p.source->busyTimeoutMs);
    if (rc != SQLITE_OK && rc != SQLITE_BUSY && rc != SQLITE_LOCKED) {
        p.endBackup();
        requireCopied(rc, p.to.get());
        return Step::Copied;
    }
    return p.restarts.startedAgain(p.backup) ? Step::StartedAgain : Step::More;
}

bool SteppedCopy::finish()
{
    Parts& p = *m_parts;
    if (p.backup)
        fail(QStringLiteral("the copy is not complete"));
    if (!p.partial)
        fail(QStringLiteral("the copy has ended"));
    // The copy's own connection closed before the check reads the file.
    p.to = Handle();
    // Named or not, the partial file is done with: it goes however the check ends.
    const auto dropPartial = qScopeGuard([&p] { p.partial.reset(); });
    return checkAndPublish(*p.partial, p.target);
}

} // namespace SqliteOnlineCopy

BackgroundBackup::BackgroundBackup(QString databaseFile, QDate today, Finished finished)
{
    m_thread = std::thread([this, file = std::move(databaseFile), today, finished = std::move(finished)] {
        QString failure;
        QStringList later;
        try {
            later = SqliteOnlineCopy::makeDaily(file, today, SqliteOnlineCopy::KeptDailyCopies, &m_cancel).laterCopies;
        } catch (const Error& e) {
            failure = e.message();
        } catch (const std::exception& e) {
            failure = QString::fromLocal8Bit(e.what());
        }
        if (!m_cancel.load() && finished)
            finished(failure, later);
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
