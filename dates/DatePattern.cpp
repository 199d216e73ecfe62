/*
 * Cuts a Qt pattern into fields and literal text in one pass from left to right, so that the date
 * text and the regional settings code can walk a list of parts. At each position quotes are tried
 * first, then the two-letter marker, then a run of one pattern letter; whatever is left becomes
 * literal text.
 */
#include "dates/DatePattern.h"

namespace {

// The letters Qt's date and time patterns give a meaning to.
bool isPatternLetter(QChar c)
{
    static const QString letters = QStringLiteral("dMyhHmszaAt");
    return letters.contains(c);
}

// Joins text to a literal that is already last, so two literals never stand side by side and a
// closing literal is one part.
void appendLiteral(QList<DatePattern::Part>& parts, const QString& text)
{
    if (text.isEmpty())
        return;
    if (!parts.isEmpty() && !parts.last().isField())
        parts.last().text += text;
    else
        parts.append({QChar(), 0, text});
}

} // namespace

QList<DatePattern::Part> DatePattern::parse(const QString& pattern)
{
    QList<Part> parts;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'')) {
            if (i + 1 < pattern.size() && pattern.at(i + 1) == QLatin1Char('\'')) {
                appendLiteral(parts, QStringLiteral("'"));
                i += 2;
                continue;
            }
            QString quoted;
            ++i;
            // Runs to the closing quote, or to the end of the pattern when there is none.
            while (i < pattern.size()) {
                if (pattern.at(i) == QLatin1Char('\'')) {
                    if (i + 1 < pattern.size() && pattern.at(i + 1) == QLatin1Char('\'')) {
                        quoted += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                quoted += pattern.at(i++);
            }
            appendLiteral(parts, quoted);
            continue;
        }
        // Must come before the letter runs, where "AP" would give a field "A" and a literal "P".
        if ((c == QLatin1Char('a') || c == QLatin1Char('A')) && i + 1 < pattern.size() &&
            (pattern.at(i + 1) == QLatin1Char('p') || pattern.at(i + 1) == QLatin1Char('P'))) {
            parts.append({c, 1, QString()}); // "AP" / "ap": one marker
            i += 2;
            continue;
        }
        if (isPatternLetter(c)) {
            qsizetype end = i;
            while (end < pattern.size() && pattern.at(end) == c)
                ++end;
            parts.append({c, int(end - i), QString()});
            i = end;
            continue;
        }
        appendLiteral(parts, QString(c));
        ++i;
    }
    return parts;
}
