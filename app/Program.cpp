#include "app/Program.h"

#include "app/Application.h"
#include "app/ApplicationTitle.h"
#include "app/CommandLine.h"
#include "app/DailyBackupOnStart.h"
#include "app/MenuStart.h"
#include "app/QtTranslations.h"
#include "app/ReadOnlyNotice.h"
#include "app/UntitledWindow.h"
#include "app/WindowPlacement.h"
#include "dates/RegionalSettings.h"
#include "prompt/ErrorDisplay.h"
#include "prompt/StartupReport.h"
#include "engines/SqliteOnlineCopy.h"
#include "ticket/Unit2.h"
#include "window/DBEdit.h"
#include "window/Unit1.h"

#include <QLocale>

#include <QScreen>

#include <memory>

namespace {

// The code address from which this was called: where start-up stood when it failed.
[[gnu::noinline]] const void* callerAddress()
{
    return __builtin_extract_return_addr(__builtin_return_address(0));
}

void showMainWindow(TForm1& form1)
{
    // The native window exists from here on, so the frame's size is known where the platform
    // tells it before the window is mapped.
    form1.winId();
    keepTitleBarEmpty(&form1);
    const QRect screen = form1.screen()->geometry();
    form1.move(centredPosition(form1.frameGeometry().size(), screen));
    form1.DBEdit1->setFocus();
    form1.show(); // runs FormShow before the window becomes visible
    form1.activateWindow();
}

} // namespace

namespace Program {

int exec(Application& application, const Hooks& hooks, const QString& connectionString)
{
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TForm2> form2;
    try {
        RegionalSettings::reload();
        const QString title = applicationTitle(QCoreApplication::applicationFilePath());
        ErrorDisplay::setCaption(title);
        // The taskbar groups the window under this name; the title bar itself stays empty.
        QCoreApplication::setApplicationName(title);
        // Characters typed into a drop-down list within this time form one search text.
        QApplication::setKeyboardInputInterval(500);
        if (hooks.beforeWindows)
            hooks.beforeWindows();
        form1 = std::make_unique<TForm1>(connectionString);
        form2 = std::make_unique<TForm2>(form1->ADOTable1);
        form1->setTicketForm(form2.get());
        showMainWindow(*form1);
    } catch (...) {
        const QString text = StartupReport::textForCurrentException(callerAddress());
        form2.reset();
        form1.reset();
        try {
            StartupReport::show(text);
        } catch (...) {
        }
        return 1;
    }
    if (hooks.afterShow)
        guarded([&] { hooks.afterShow(*form1); });
    std::unique_ptr<DailyBackup> backup;
    guarded([&] { backup = startDailyBackup(*form1); });
    guarded([&] { tellWhyReadOnly(*form1); });
    // Closing the main window, the last one shown, ends the loop; Exit ends the process itself.
    const int exitCode = application.exec();
    backup.reset(); // an unfinished copy stops and leaves nothing
    form2.reset();
    form1.reset(); // closes the table without posting
    return exitCode;
}

int run(int argc, char* argv[], const Hooks& hooks)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine::Request request = CommandLine::parse(arguments);
    if (request.action != CommandLine::Request::Action::Run)
        return CommandLine::answer(request);
    Application application(argc, argv);
    // Lets a Wayland desktop match the window to the menu entry registr.desktop and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("registr"));
    QtTranslations::install(QLocale::system());
    if (request.menu) {
        ErrorDisplay::setCaption(applicationTitle(QCoreApplication::applicationFilePath()));
        const std::optional<QString> chosen = MenuStart::chooseDatabase();
        if (!chosen)
            return 0;
        return exec(application, hooks, CommandLine::withLiveChanges(*chosen, request));
    }
    return exec(application, hooks, CommandLine::connectionString(request));
}

} // namespace Program
