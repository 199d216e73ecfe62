/*
 * Asks the engine why the open database is read only and, if it names a reason, posts a notice for
 * the event loop to show.
 */
#include "app/ReadOnlyNotice.h"

#include "engines/Engine.h"
#include "prompt/ErrorDisplay.h"
#include "prompt/NoticeBox.h"
#include "store/Connection.h"
#include "store/Table.h"
#include "window/Unit1.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

void tellWhyReadOnly(TForm1& form)
{
    if (!form.ADOTable1->isActive())
        return;
    const QString reason = form.ADOConnection1->engine().readOnlyReason();
    if (reason.isEmpty())
        return;
    // On the window's thread, once the window is up and waits for the operator.
    QPointer<TForm1> window(&form);
    // Queued, so this function returns at once and start-up goes on; the form may be gone when the
    // box is due, hence the test.
    QMetaObject::invokeMethod(
        qApp,
        [window, reason] {
            if (window)
                guarded([&] { NoticeBox::show(reason); });
        },
        Qt::QueuedConnection);
}
