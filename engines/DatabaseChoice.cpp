/*
 * Chooses the engine from the text of the database name alone, before any file or connection is
 * touched.
 */
#include "engines/DatabaseChoice.h"

#include "engines/PostgresEngine.h"
#include "engines/SqliteEngine.h"

#include <QDir>

namespace DatabaseChoice {

bool namesServer(const QString& database)
{
    return PostgresEngine::isServerAddress(database);
}

std::unique_ptr<Engine> open(const QString& database, int busyTimeoutMs, bool readOnly)
{
    if (namesServer(database))
        return std::make_unique<PostgresEngine>(database, busyTimeoutMs, readOnly);
    // Made absolute now, so a later change of the current directory does not matter.
    return std::make_unique<SqliteEngine>(QDir::current().absoluteFilePath(database), busyTimeoutMs, readOnly);
}

} // namespace DatabaseChoice
