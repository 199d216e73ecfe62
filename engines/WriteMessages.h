#pragma once

#include <QString>

// The operator's sentences about a write that both engines, and the table above them, can give.
// Each is written here once.
namespace WriteMessages {

// The journal's row of a change could not be added, so the change was not kept either; reason is
// the failure's own message.
QString journalNotWritten(const QString& journalTable, const QString& reason);

// The row just added could not be read back in the same transaction.
QString newRowNotReadBack();

// A write meant for one record met several rows.
QString severalRowsMatch();

} // namespace WriteMessages
