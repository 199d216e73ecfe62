#pragma once

#include <QString>

#include <memory>

class Engine;

// Which engine serves a database named by its text: a postgresql:// or postgres:// URI, or a libpq
// "service=NAME", is a table on a PostgreSQL server; anything else is an SQLite file, named by its
// path (a relative path resolves against the current directory).
namespace DatabaseChoice {

bool namesServer(const QString& database);

// Connects or opens; throws Error with the program's message when that fails.
std::unique_ptr<Engine> open(const QString& database, int busyTimeoutMs, bool readOnly);

} // namespace DatabaseChoice
