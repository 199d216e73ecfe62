// The program as the operator starts it, with a test's hand on it once the window is shown:
//   registr-ending-harness exit|close|edit-exit|edit-close|refused-exit|report [program arguments]
// "edit-" first changes the current record's surname without posting. "refused-exit" clicks Exit
// while the surname field refuses to let the focus go, then again once it lets it go. "report"
// writes the error boxes to standard error instead of showing them, and the database file and
// whether its table opened to standard output, then closes the window. "report-copy" writes the
// boxes to standard error as well, and closes the window once the day's copy is there and no copy
// is being written any more beside it (or after a minute).
#include "app/Program.h"
#include "store/Clock.h"
#include "store/Connection.h"
#include "engines/SqliteOnlineCopy.h"
#include "store/Table.h"
#include "tests/support/RefuseFocusOut.h"
#include "tests/support/TestOperator.h"
#include "window/DBEdit.h"
#include "window/Unit1.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace {

void act(TForm1& form, const QString& action)
{
    if (!QTest::qWaitForWindowActive(&form)) {
        std::fputs("window not active\n", stderr);
        std::exit(3);
    }
    if (action.startsWith(QLatin1String("edit-"))) {
        form.ADOTable1->edit();
        form.ADOTable1->fieldByName(QStringLiteral("Фамилия")).assignText(QStringLiteral("Изменено"));
    }
    if (action == QLatin1String("refused-exit")) {
        auto* refuse = new RefuseFocusOut;
        form.DBEdit1->setFocus();
        form.DBEdit1->installEventFilter(refuse);
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        std::fputs("still running\n", stderr);
        refuse->refusing = false;
    }
    if (action == QLatin1String("report")) {
        QTest::qWait(100); // a notice queued after the window came up
        std::printf("file: %s\ntable: %s\n", qPrintable(form.ADOConnection1->fileName()),
                    form.ADOTable1->isActive() ? "open" : "closed");
        std::fflush(stdout);
        form.close();
    }
    if (action == QLatin1String("report-copy")) {
        const QString file = form.ADOConnection1->fileName();
        const QDir folder(SqliteOnlineCopy::folderFor(file));
        const QString today = SqliteOnlineCopy::dailyName(file, Clock::today());
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 60000 &&
               !(folder.exists(today) && folder.entryList({QStringLiteral("*.registr-*.partial")}).isEmpty()))
            QTest::qWait(50);
        QTest::qWait(300); // a failure's box comes on the window's thread
        std::fprintf(stderr, "copy %s\n", folder.exists(today) ? "there" : "missing");
        form.close();
    }
    if (action.endsWith(QLatin1String("exit"))) {
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        std::fputs("after exit click\n", stderr);
    } else if (action.endsWith(QLatin1String("close"))) {
        form.close();
    }
}

} // namespace

int main(int argc, char* argv[])
{
    const QString action = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    Program::Hooks hooks;
    hooks.afterShow = [action](TForm1& form) {
        QTimer::singleShot(0, &form, [&form, action] { act(form, action); });
    };
    std::optional<TestOperator> user;
    if (action.startsWith(QLatin1String("report"))) {
        user.emplace();
        user->onBox = [](const QString& caption, const QString& text) {
            std::fprintf(stderr, "box: %s: %s\n", qPrintable(caption), qPrintable(text));
        };
    }
    // The program gets the arguments after the action, as if they had been its own.
    if (argc > 1) {
        argv[1] = argv[0];
        return Program::run(argc - 1, argv + 1, hooks);
    }
    return Program::run(argc, argv, hooks);
}
