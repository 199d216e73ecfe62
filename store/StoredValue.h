#pragma once

#include "dates/DateTimeValue.h"
#include "engines/Engine.h"

#include <QString>

#include <optional>

// How a field's value is kept in the database file, and read back from what is stored.
// A stored value that does not read as the field's kind reads as no value.
namespace StoredValue {

CellView view(const CellValue& value);

// An integer within 32 bits.
std::optional<qint32> readInteger(const CellView& cell);
// Text as stored; a number stored in a text column reads as its decimal text; a blob reads as none.
std::optional<QString> readText(const CellView& cell);
// Text "YYYY-MM-DD", "YYYY-MM-DD HH:MM", "YYYY-MM-DD HH:MM:SS" or with ".zzz" milliseconds
// (a "T" may stand for the blank).
std::optional<DateTimeValue> readDateTime(const CellView& cell);
std::optional<DateTimeValue> readDateTime(const char* text, int size);

// A text field holds (and shows) at most its size in characters; a surrogate pair is not split.
QString cutToSize(const QString& text, int size);

// "YYYY-MM-DD HH:MM:SS", with ".zzz" only when the milliseconds are not zero.
QString dateTimeText(const DateTimeValue& value);
CellValue fromDateTime(const std::optional<DateTimeValue>& value);

} // namespace StoredValue
