#include "prompt/ProgramEnd.h"

#include "prompt/StandIn.h"

#include <cstdlib>

void ProgramEnd::endNow(int exitCode)
{
    if (StandIn* standIn = StandIn::current()) {
        standIn->endProgram(exitCode);
        return;
    }
    // _Exit runs no destructors and no atexit handlers: nothing of the program runs any more, in
    // particular no bound control hands its text over and nothing is posted.
    std::_Exit(exitCode);
}
