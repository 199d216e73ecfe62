#pragma once

#include <QStringList>

namespace ServerSearch {

// What the search on a server needs beside the table "база" (registr-mkdb makes it): the collation,
// then one index for each field the search strip offers ("Код" is the primary key already).
QStringList indexStatements(const QString& table);

} // namespace ServerSearch
