#include "app/DailyBackupOnStart.h"

#include "prompt/ErrorDisplay.h"
#include "prompt/NoticeBox.h"
#include "store/Clock.h"
#include "store/Connection.h"
#include "engines/SqliteOnlineCopy.h"
#include "engines/DatabaseChoice.h"
#include "engines/Engine.h"
#include "store/Table.h"
#include "window/Unit1.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

std::unique_ptr<BackgroundBackup> startDailyBackup(TForm1& form)
{
    Table& table = *form.ADOTable1;
    Connection& connection = *form.ADOConnection1;
    if (!table.isActive() || !table.hasJournalTable() || !table.canModify() ||
        DatabaseChoice::namesServer(connection.dataSource()))
        return nullptr;
    QPointer<TForm1> window(&form);
    return std::make_unique<BackgroundBackup>(
        connection.engine().fileName(), Clock::today(),
        [window, folder = SqliteOnlineCopy::folderFor(connection.engine().fileName())](
            const QString& failure, const QStringList& laterCopies) {
            QString message;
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
                    if (!window)
                        return;
                    guarded([&] { NoticeBox::show(message); });
                },
                Qt::QueuedConnection);
        });
}
