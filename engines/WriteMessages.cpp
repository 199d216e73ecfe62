/*
 * Builds the sentences for a write that was not kept; they state this as fact, so a caller must
 * leave its transaction uncommitted.
 */
#include "engines/WriteMessages.h"

namespace WriteMessages {

QString journalNotWritten(const QString& journalTable, const QString& reason)
{
    // "disk full" gains a full stop before the last sentence; "disk full." stays as it is.
    return QStringLiteral(
               "The change could not be written to the journal (table \"%1\"): %2 Nothing was changed.")
        .arg(journalTable, reason.endsWith(QLatin1Char('.')) ? reason : reason + QLatin1Char('.'));
}

QString newRowNotReadBack()
{
    return QStringLiteral("The new record could not be read back after it was added; nothing was saved.");
}

QString severalRowsMatch()
{
    return QStringLiteral("More than one row of the table matches this record; nothing was changed.");
}

} // namespace WriteMessages
