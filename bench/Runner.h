#pragma once

#include <string>
#include <vector>

struct RunOptions
{
    bool quick = false;
    bool huge = true;              // the 10 000 000-record file (not in quick runs)
    int reps = 0;                  // 0: the default of the mode
    std::string outDir;            // where the table and the raw figures are written; empty: nowhere
    std::string dataDir;           // the scratch folder of generated database files
    std::string mkdb;              // registr-mkdb
    std::string self;              // this program, re-run for each measurement
    std::string outside;           // registr-bench-outside
    std::vector<std::string> only; // workloads to run; empty: all
    std::string server;            // a PostgreSQL database for the server workloads; empty: none
    std::string display;           // an X display (":280") for the workloads timed from outside; empty: none
};

// Makes the database files, runs every workload with every peer interleaved, prints the table.
int runBenchmarks(const RunOptions& options);
