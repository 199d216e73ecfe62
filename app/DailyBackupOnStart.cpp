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
        connection.engine().fileName(), Clock::today(), [window](const QString& failure) {
            if (failure.isEmpty())
                return;
            // Told on the window's thread, once, while the work goes on.
            QMetaObject::invokeMethod(
                qApp,
                [window, failure] {
                    if (!window)
                        return;
                    guarded([&] {
                        NoticeBox::show(
                            QStringLiteral(
                                "Today's copy of the database could not be made (%1). The work goes on; "
                                "the copy is tried again at the next start.")
                                .arg(failure));
                    });
                },
                Qt::QueuedConnection);
        });
}
