#pragma once

#include "engines/Engine.h"
#include "store/RegistrationRecord.h"

#include <QString>

// The kind of a database column, named from its declared type (the table in docs/database.md).
namespace ColumnKind {

QString kindName(const ColumnInfo& column); // "WideString", "Integer", "DateTime", ... "Unknown"
bool isCompatible(FieldKind field, const QString& columnKind);

} // namespace ColumnKind
