#pragma once

#include "bench/Measure.h"

#include <string>

// The yardsticks on a PostgreSQL server, over libpq itself; the address names the database (and,
// through its options, the schema that holds the benchmark's table).
namespace ServerPeers {

// A raw libpq read of the held columns and the photo's length in single-row mode, in the key's
// order as the store reads them, every value touched.
Metrics openFloor(const std::string& address);
// The raw conditional UPDATE of one row per post (prepared once, autocommit), over one connection.
Metrics postRaw(const std::string& address, int posts);

// The address with the schema put first on the search path.
std::string withSchema(const std::string& address, const std::string& schema);
// Makes the schema and the table of N generated records there with registr-mkdb unless it holds
// one already; the held bytes as the file's figure counts them, or a negative number on failure.
double prepare(const std::string& address, const std::string& schema, const std::string& mkdb, int records);

} // namespace ServerPeers
