#pragma once

#include "bench/Measure.h"

#include <string>

// The yardsticks the store is measured against, each run in a child process of its own.
namespace Peers {

// The floor: a plain sqlite3_step loop over the held columns, touching every value in place.
Metrics openFloor(const std::string& file);
// The conventional Qt way: QSqlTableModel on the QSQLITE driver, fetched whole, every cell read.
Metrics openQtModel(const std::string& file);
// What a step of the card cannot avoid: the photo read by its key and decoded, no widgets.
Metrics moveFloor(const std::string& file, int steps);
// SQLite's own full sort of a column (binary order), for comparison with the first search.
Metrics sortFloor(const std::string& file, const std::string& column);
// The same work as the first search done the plain way: the column's texts read and sorted in
// memory by the search's collation (Russian, letter case ignored), one sort key per row, on up to
// eight threads as GNU sort uses them (parts sorted, then merged).
Metrics collateSort(const std::string& file, const std::string& column);
// One conditional UPDATE of one row per post, prepared once, the statement shape of a post; with
// journal, when the file has the change journal, each with the journal's INSERT in one transaction.
// With pauseMs, each post comes that long after the one before (not timed): a disk's flush after a
// quiet spell takes longer than one in a burst, so a peer of the operator's posts keeps their pace.
Metrics postRaw(const std::string& file, int posts, bool journal = false, int pauseMs = 0);

} // namespace Peers
