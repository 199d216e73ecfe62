#pragma once

// Ends the process at once from wherever it is called (Exit): no further handler runs, nothing
// is posted, the table is left to close with the process. A stand-in (prompt/StandIn.h) is told
// instead when one lives.
class ProgramEnd
{
public:
    static void endNow(int exitCode);
};
