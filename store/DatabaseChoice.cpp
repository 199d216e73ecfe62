/*
 * Chooses the engine from the form of the database name: a server address goes to PostgresEngine
 * unchanged, anything else to SqliteEngine as a path resolved against the current directory.
 */
#include "store/DatabaseChoice.h"

#include "store/PostgresEngine.h"
#include "store/SqliteEngine.h"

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
    return std::make_unique<SqliteEngine>(QDir::current().absoluteFilePath(database), busyTimeoutMs, readOnly);
}

} // namespace DatabaseChoice
