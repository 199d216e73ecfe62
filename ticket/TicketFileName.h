#pragma once

#include <QString>

namespace Ticket {

// The name offered when a ticket is saved: the person's surname, name and the record's number,
// joined by "_", without a suffix; "Талон" when all three are empty. Characters that a file name
// cannot hold on Windows or Linux (\ / : * ? " < > | and control characters) become "_", and the
// blanks and points at either end of each part are dropped.
QString suggestedFileName(const QString& surname, const QString& name, const QString& number);

} // namespace Ticket
