#pragma once

#include <functional>

// Ends the process at once from wherever it is called (Exit): no further handler runs, nothing
// is posted, the table is left to close with the process. Tests replace the ending.
class ProgramEnd
{
public:
    static void endNow(int exitCode);

    // nullptr puts the real ending back.
    using Function = std::function<void(int exitCode)>;
    static void setFunction(Function function);
};
