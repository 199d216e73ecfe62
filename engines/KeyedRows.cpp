/*
 * Gives engines the default of no keyed reader, defined where KeyedRows is complete.
 */
#include "engines/KeyedRows.h"

std::unique_ptr<KeyedRows> Engine::keyedRows(const QString&, const QString&, const std::vector<ReadColumn>&)
{
    return nullptr;
}
