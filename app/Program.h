#pragma once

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

// 0 when the operator ends the program, 1 after the start-up error report.
int exec(Application& application, const Hooks& hooks = {});

// The whole program: makes the application object and runs exec().
int run(int argc, char* argv[], const Hooks& hooks = {});

} // namespace Program
