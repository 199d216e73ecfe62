#pragma once

#include <string>
#include <vector>

// One run of a program in a fresh process: its standard output (or none), its exit status, its
// peak resident memory as the kernel counted it (ru_maxrss) and the wall time seen from here.
struct ChildResult
{
    int exitCode = -1; // -1 when it could not start or was killed by a signal
    std::string output;
    long maxRssKb = 0;
    double wallMs = 0;
};

// Standard error passes through; standard output is captured, or sent to /dev/null.
ChildResult runChild(const std::vector<std::string>& argv, bool captureOutput = true);
