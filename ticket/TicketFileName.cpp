/*
 * Builds a file name from up to three texts, cleaning each one separately and leaving out those
 * that end up empty, so no doubled "_" appears for them.
 */
#include "ticket/TicketFileName.h"

#include <QStringList>

namespace Ticket {

namespace {

QString fileNamePart(const QString& text)
{
    static const QString notInNames = QStringLiteral("\\/:*?\"<>|");
    QString part;
    part.reserve(text.size());
    // Replacement comes before trimming, so a leading tab becomes "_" and stays, while a leading
    // space is dropped.
    for (QChar c : text)
        part += (c.unicode() < 0x20 || c.unicode() == 0x7f || notInNames.contains(c)) ? QChar(u'_') : c;
    const auto dropped = [](QChar c) { return c == u'.' || c.isSpace(); };
    qsizetype first = 0;
    qsizetype last = part.size();
    while (first < last && dropped(part[first]))
        ++first;
    while (last > first && dropped(part[last - 1]))
        --last;
    return part.mid(first, last - first);
}

} // namespace

QString suggestedFileName(const QString& surname, const QString& name, const QString& number)
{
    QStringList parts;
    for (const QString& text : {surname, name, number}) {
        // "A.", ".." and "12/3" give "A", nothing and "12_3", joined as "A_12_3".
        const QString part = fileNamePart(text);
        if (!part.isEmpty())
            parts << part;
    }
    return parts.isEmpty() ? QStringLiteral("Талон") : parts.join(QChar(u'_'));
}

} // namespace Ticket
