#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantList>

class Table;

// The records the crash test posts: every column of a record is made from one sequence number,
// so a row whose columns disagree is a torn row.
namespace CrashRecord {

QByteArray photo(int length, quint32 seed);
int photoLength(qint64 sequence);

// Assigns every generated field of the current record (edit or insert state).
void fill(Table& table, qint64 sequence);

// The columns CrashRecord::check reads, in this order.
extern const char* const SelectSql;

// The sequence number a row was made from, or -1 with `problem` telling what does not match.
qint64 check(const QVariantList& row, QString* problem);

} // namespace CrashRecord
