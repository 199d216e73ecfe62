#pragma once

#include "store/Connection.h"

#include <QString>

#include <functional>

class Application;
class TForm1;

// The program from start to end: title, windows, event loop, exit code.
namespace Program {

// Points where tests step into a run of the program.
struct Hooks
{
    // Runs where the windows are about to be made; an error thrown here escapes start-up.
    std::function<void()> beforeWindows;
    // Runs once the main window is shown, before the event loop starts.
    std::function<void(TForm1& form1)> afterShow;
};

// 0 when the operator ends the program, 1 after the start-up error report. The main window's
// connection uses connectionString.
int exec(Application& application, const Hooks& hooks = {},
         const QString& connectionString = Connection::DefaultConnectionString);

// The whole program: reads the command line (help, version and errors end here, before any
// window system is needed), makes the application object with Qt's translations and runs exec()
// on the database the command line names.
int run(int argc, char* argv[], const Hooks& hooks = {});

} // namespace Program
