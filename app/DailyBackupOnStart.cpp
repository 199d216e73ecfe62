/*
 * Makes the day's database copy without holding up the operator. The constructor prepares the
 * target and starts a timer; each tick copies some pages on the window's thread until step() sees
 * the end. It then either hands the rest to a thread or, if the copy had to start again, to a
 * BackgroundBackup. Whichever way it ends, the result goes through the one m_finished callback,
 * which startDailyBackup() builds to post a notice to the window's thread. The object must be
 * destroyed before the form whose connection it copies from.
 */
#include "app/DailyBackupOnStart.h"

#include "prompt/ErrorDisplay.h"
#include "prompt/NoticeBox.h"
#include "store/Clock.h"
#include "store/Connection.h"
#include "engines/SqliteOnlineCopy.h"
#include "engines/DatabaseChoice.h"
#include "engines/Engine.h"
#include "engines/SqliteEngine.h"
#include "failure/Error.h"
#include "store/Table.h"
#include "window/Unit1.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

namespace {

// Between two steps the window handles what the operator did meanwhile.
constexpr int StepPauseMs = 1;

} // namespace

// A failure in here calls finished before the constructor returns, so the callback must not rely
// on the caller already holding the object. With an empty target no timer starts and finished is
// not called.
DailyBackup::DailyBackup(const SqliteEngine& engine, QDate today, BackgroundBackup::Finished finished)
    : m_file(engine.fileName()), m_today(today), m_finished(std::move(finished))
{
    connect(&m_steps, &QTimer::timeout, this, &DailyBackup::step);
    try {
        const QString target = SqliteOnlineCopy::prepareDaily(m_file, m_today);
        if (target.isEmpty())
            return;
        m_copy = engine.steppedCopyTo(target);
    } catch (const Error& e) {
        fail(e.message());
        return;
    }
    // Started last, because step() uses m_copy without testing it.
    m_steps.start(StepPauseMs);
}

// The join is required: the thread uses this object's members, and destroying a std::thread that
// is still joinable terminates the process.
DailyBackup::~DailyBackup()
{
    // The check and the naming are not stopped halfway; the unfinished copy the members hold goes
    // with them.
    if (m_finishing.joinable())
        m_finishing.join();
}

// The active timer doubles as the sign that pages are still to be copied, so calling step()
// directly needs no event loop. The other two are looked at only afterwards, since it is the last
// step that creates them.
void DailyBackup::wait()
{
    while (m_steps.isActive())
        step();
    if (m_finishing.joinable())
        m_finishing.join();
    if (m_onItsOwn)
        m_onItsOwn->wait();
}

void DailyBackup::step()
{
    SqliteOnlineCopy::SteppedCopy::Step result;
    try {
        result = m_copy->step();
    } catch (const Error& e) {
        // The timer stops before the copy is dropped, so no later tick can reach an empty m_copy.
        m_steps.stop();
        m_copy.reset();
        fail(e.message());
        return;
    }
    if (result == SqliteOnlineCopy::SteppedCopy::Step::More)
        return;
    m_steps.stop();
    if (result == SqliteOnlineCopy::SteppedCopy::Step::StartedAgain) {
        // The partial copy is given up before the new one begins for the same file and day.
        m_copy.reset();
        m_onItsOwn = std::make_unique<BackgroundBackup>(m_file, m_today, m_finished);
        return;
    }
    // The pages are all there: the rest reads only the copy.
    m_finishing = std::thread([this] {
        QString failure;
        QStringList later;
        try {
            // When finish() gives false, both texts stay empty and the callback is still called,
            // but with nothing to tell.
            if (m_copy->finish())
                later = SqliteOnlineCopy::keepNewestDaily(m_file, m_today);
        } catch (const Error& e) {
            failure = e.message();
        }
        if (m_finished)
            m_finished(failure, later);
    });
}

void DailyBackup::fail(const QString& message)
{
    if (m_finished)
        m_finished(message, {});
}

// Returns nullptr when the conditions are not met. The table must be open before the later tests
// say anything about it, and only an SqliteEngine offers the stepped copy.
std::unique_ptr<DailyBackup> startDailyBackup(TForm1& form)
{
    Table& table = *form.ADOTable1;
    Connection& connection = *form.ADOConnection1;
    if (!table.isActive() || !table.hasJournalTable() || !table.canModify() ||
        DatabaseChoice::namesServer(connection.dataSource()))
        return nullptr;
    const auto* engine = dynamic_cast<const SqliteEngine*>(&connection.engine());
    if (!engine)
        return nullptr;
    QPointer<TForm1> window(&form);
    // The folder is worked out now, so the callback needs nothing from the engine when it runs
    // later, possibly on another thread.
    return std::make_unique<DailyBackup>(
        *engine, Clock::today(),
        [window, folder = SqliteOnlineCopy::folderFor(engine->fileName())](
            const QString& failure, const QStringList& laterCopies) {
            QString message;
            // A failure takes precedence over the list of later-dated copies; with neither, the
            // message stays empty and no box appears.
            if (!failure.isEmpty())
                message = QStringLiteral("Today's copy of the database could not be made (%1). The work goes on; "
                                         "the copy is tried again at the next start.")
                              .arg(failure);
            else if (!laterCopies.isEmpty())
                message = QStringLiteral("The folder '%1' holds copies of the database dated after today (%2): "
                                         "the computer's clock may once have been set wrong. They are kept and "
                                         "not counted among the %3 daily copies kept; remove them when they are "
                                         "not needed.")
                              .arg(folder, laterCopies.join(QStringLiteral(", ")))
                              .arg(SqliteOnlineCopy::KeptDailyCopies);
            if (message.isEmpty())
                return;
            // Told on the window's thread, once, while the work goes on.
            QMetaObject::invokeMethod(
                qApp,
                [window, message] {
                    // The window may have been closed between posting and running; QPointer is
                    // null then. Testing it here, on the window's own thread, means it cannot
                    // vanish between the test and the use.
                    if (!window)
                        return;
                    guarded([&] { NoticeBox::show(message); });
                },
                Qt::QueuedConnection);
        });
}
