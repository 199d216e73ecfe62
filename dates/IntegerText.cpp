/*
 * Reads a whole number in one pass over blanks, sign and digits, gathering it in 64 bits so that
 * the 32-bit limits can be checked exactly.
 */
#include "dates/IntegerText.h"

#include <limits>

std::optional<qint32> parseInteger(const QString& text)
{
    int pos = 0;
    const int length = int(text.size());
    while (pos < length && (text[pos] == QLatin1Char(' ') || text[pos] == QLatin1Char('\t')))
        ++pos;
    bool negative = false;
    if (pos < length && (text[pos] == QLatin1Char('+') || text[pos] == QLatin1Char('-'))) {
        negative = text[pos] == QLatin1Char('-');
        ++pos;
    }
    // Empty text, blanks alone and a lone sign end here.
    if (pos == length)
        return std::nullopt;
    qint64 value = 0;
    for (; pos < length; ++pos) {
        const char16_t c = text[pos].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        // One above the maximum passes for now, because "-2147483648" needs it; checking at each
        // digit keeps long input from overflowing value.
        if (value > qint64(std::numeric_limits<qint32>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}
