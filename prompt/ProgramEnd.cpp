#include "prompt/ProgramEnd.h"

#include <cstdlib>
#include <utility>

namespace {
ProgramEnd::Function g_function;
} // namespace

void ProgramEnd::endNow(int exitCode)
{
    if (g_function) {
        g_function(exitCode);
        return;
    }
    // _Exit runs no destructors and no atexit handlers: nothing of the program runs any more, in
    // particular no bound control hands its text over and nothing is posted.
    std::_Exit(exitCode);
}

void ProgramEnd::setFunction(Function function)
{
    g_function = std::move(function);
}
