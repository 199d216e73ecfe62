#pragma once

#include <string>
#include <vector>

// The columns of "база" that the table holds in memory (all but the photo), as the peers name
// them in their SQL, and the few statements built from them.
namespace BenchSql {

inline const std::string Table = "база";
inline const std::string Key = "Код";
inline const std::string Photo = "Фото";
const std::vector<std::string>& heldColumns();
bool isIntegerColumn(const std::string& column);

std::string quoted(const std::string& identifier);
// SELECT every held column (then any extra expressions) FROM "база"
std::string heldSelect(const std::string& extra = {});
// One SQL expression: the bytes the held columns of all rows take as stored (text as UTF-8,
// integers by SQLite's serial size).
std::string heldBytesQuery();

} // namespace BenchSql

// Which record each step of the move workload stands on: forward for the first half, back for the
// second, turning at the ends of the table.
std::vector<int> stepDirections(int recordCount, int steps);
