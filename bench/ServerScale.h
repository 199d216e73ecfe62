#pragma once

#include "bench/Measure.h"

#include <string>
#include <vector>

// The desk on a server table of a region's size, beside a raw libpq read of the whole table and
// the file engine on the same records, in one run (registr-bench --server-scale).
namespace ServerScale {

// One desk through the store: open to the first record, moves, searches, refreshes; its memory
// after open and after the searches; the rows it received from the server. Works on a file too.
Metrics desk(const std::string& database, const std::string& keysFile, int steps, int searches, int refreshes);
// Desks opening at once, each on a thread of its own: the time until every one shows its first
// record, and the rows they received together.
Metrics desks(const std::string& database, int count);

struct Options
{
    std::string server; // the PostgreSQL database whose schemas bench_scale_N get the tables
    std::vector<int> records;
    int reps = 3;
    std::string dataDir, mkdb, self;
};

// Makes the tables and files, runs every peer interleaved, prints the table of figures.
int run(const Options& options);

} // namespace ServerScale
