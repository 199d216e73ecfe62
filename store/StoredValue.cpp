/*
 * Converts between stored cells and the values of fields. The readers take a cell's type into
 * account and give no value, rather than an error, when it does not fit. Dates are kept as text:
 * dateTimeText() writes a form that readDateTime() accepts, and the latter also takes shorter
 * forms.
 */
#include "store/StoredValue.h"

#include <limits>

namespace StoredValue {

// The view points into the bytes of the value, which must outlive it and stay unchanged.
CellView view(const CellValue& value)
{
    CellView cell;
    cell.type = value.type;
    cell.integer = value.integer;
    cell.real = value.real;
    if (value.type == CellType::Text || value.type == CellType::Blob) {
        cell.data = value.bytes.constData();
        cell.size = int(value.bytes.size());
    }
    return cell;
}

// A number outside the range, such as 3000000000, gives no value instead of being cut to 32 bits.
std::optional<qint32> readInteger(const CellView& cell)
{
    if (cell.type != CellType::Integer || cell.integer < std::numeric_limits<qint32>::min() ||
        cell.integer > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(cell.integer);
}

std::optional<QString> readText(const CellView& cell)
{
    switch (cell.type) {
    case CellType::Text:
        return QString::fromUtf8(cell.data, cell.size);
    case CellType::Integer:
        return QString::number(cell.integer);
    case CellType::Float:
        // Fifteen significant digits keep 0.1 as "0.1"; seventeen would show its binary rounding.
        return QString::number(cell.real, 'g', 15);
    default:
        return std::nullopt;
    }
}

QString cutToSize(const QString& text, int size)
{
    // A size of 0 or less means no limit. The text's size counts UTF-16 units, never fewer than
    // its characters, so a text that fits by units needs no counting.
    if (size <= 0 || text.size() <= size)
        return text;
    // A character is a code point: a surrogate pair counts once and is never split.
    qsizetype length = 0;
    for (int characters = 0; characters < size && length < text.size(); ++characters) {
        const bool pair = text.at(length).isHighSurrogate() && length + 1 < text.size() &&
                          text.at(length + 1).isLowSurrogate();
        // A letter, a pair and a letter cut to 2 characters keep 1 + 2 = 3 units.
        length += pair ? 2 : 1;
    }
    return text.left(length);
}

namespace {

// Reads count digits at text[pos]; -1 when one is not a digit or the text ends.
int digits(const char* text, int size, int pos, int count)
{
    if (pos + count > size)
        return -1;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

std::optional<DateTimeValue> readDateTime(const char* text, int size)
{
    const int year = digits(text, size, 0, 4);
    // The size is tested before the separators are read, so a short text is not read past its end.
    if (year < 1 || size < 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    const int month = digits(text, size, 5, 2);
    const int day = digits(text, size, 8, 2);
    const QDate date(year, month, day);
    if (month < 0 || day < 0 || !date.isValid())
        return std::nullopt;
    int hour = 0, minute = 0, second = 0, msec = 0;
    if (size > 10) {
        if ((text[10] != ' ' && text[10] != 'T') || size < 16 || text[13] != ':')
            return std::nullopt;
        hour = digits(text, size, 11, 2);
        minute = digits(text, size, 14, 2);
        // The length the form accounts for, compared with the size below: a time ends at 16, 19 or
        // 23.
        int end = 16;
        if (size > 16) {
            if (text[16] != ':')
                return std::nullopt;
            second = digits(text, size, 17, 2);
            end = 19;
            if (size > 19) {
                if (text[19] != '.' || size != 23)
                    return std::nullopt;
                msec = digits(text, size, 20, 3);
                end = 23;
            }
        }
        if (end != size || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
            msec < 0)
            return std::nullopt;
    }
    // For 07:08:09.250 this gives 25689250 milliseconds.
    return DateTimeValue{date.toJulianDay(), ((hour * 60 + minute) * 60 + second) * 1000 + msec};
}

std::optional<DateTimeValue> readDateTime(const CellView& cell)
{
    if (cell.type != CellType::Text)
        return std::nullopt;
    return readDateTime(cell.data, cell.size);
}

// A value read from a bare date is written with 00:00:00 added.
QString dateTimeText(const DateTimeValue& value)
{
    const QDate date = value.date();
    const int ms = value.msecsOfDay;
    QString text = QStringLiteral("%1-%2-%3 %4:%5:%6")
                       .arg(date.year(), 4, 10, QLatin1Char('0'))
                       .arg(date.month(), 2, 10, QLatin1Char('0'))
                       .arg(date.day(), 2, 10, QLatin1Char('0'))
                       .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
                       .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
                       .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'));
    if (ms % 1000 != 0)
        text += QStringLiteral(".%1").arg(ms % 1000, 3, 10, QLatin1Char('0'));
    return text;
}

CellValue fromDateTime(const std::optional<DateTimeValue>& value)
{
    return value ? CellValue::fromText(dateTimeText(*value)) : CellValue::null();
}

} // namespace StoredValue
