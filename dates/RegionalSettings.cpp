/*
 * Turns a locale's date and time patterns into the few settings the date code works with, and
 * keeps one current set for the program. fromLocale has both patterns cut up by DatePattern::parse
 * and derives separators, leading zero and marker position from the parts. A date format that
 * cannot be used is stored as empty, and the effective getters then supply the fallback. The
 * current set is filled on first use and stays until setCurrent or reload replaces it.
 */
#include "dates/RegionalSettings.h"

#include "dates/DatePattern.h"

#include <optional>

namespace {

const QString FallbackDateFormat = QStringLiteral("M/d/yy");
const QChar FallbackDateSeparator = QLatin1Char('/');

// A separator is punctuation or a symbol; letters (Korean, Japanese unit words), marks and
// invisible direction marks around the fields are not.
std::optional<QChar> separatorIn(const QString& literal)
{
    for (const QChar c : literal) {
        if (c.isPunct() || c.isSymbol())
            return c;
    }
    // A blank counts only when the literal holds no punctuation or symbol, so ". " gives "." and
    // not the blank.
    for (const QChar c : literal) {
        if (c.isSpace())
            return c;
    }
    return std::nullopt;
}

// Only numeric day, month and year fields can be written, read back and fitted into the date
// boxes; a format naming the month or the weekday in words counts as none.
bool isUsableDateFormat(const QList<DatePattern::Part>& parts)
{
    bool day = false, month = false, year = false;
    for (const auto& part : parts) {
        if (!part.isField())
            continue;
        // Three or more letters name the weekday or the month in words: "dd.MM.yyyy" passes, "d
        // MMM yyyy" does not.
        const char16_t letter = part.letter.unicode();
        if ((letter == u'd' || letter == u'M') && part.count > 2)
            return false;
        if (letter == u'd')
            day = true;
        else if (letter == u'M')
            month = true;
        else if (letter == u'y')
            year = true;
        else
            return false;
    }
    // All three are needed; a format without a year, for instance, is unusable too.
    return day && month && year;
}

void readDateFormat(RegionalSettings& settings, const QString& pattern)
{
    const auto parts = DatePattern::parse(pattern);
    if (!isUsableDateFormat(parts)) {
        // The empty format is the sign by which both effective getters switch to the fallback.
        settings.shortDateFormat.clear();
        settings.dateSeparator = FallbackDateSeparator;
        return;
    }
    settings.shortDateFormat = pattern;
    // Stays in force when the loop finds no separator.
    settings.dateSeparator = FallbackDateSeparator;
    // The first separator between two fields.
    bool afterField = false;
    // Literal text before the first field is passed over, and a literal without a separator, such
    // as a unit word, does not end the search.
    for (const auto& part : parts) {
        if (part.isField()) {
            afterField = true;
        } else if (afterField) {
            if (const auto separator = separatorIn(part.text)) {
                settings.dateSeparator = *separator;
                return;
            }
        }
    }
}

void readTimeFormat(RegionalSettings& settings, const QString& pattern)
{
    const auto parts = DatePattern::parse(pattern);
    qsizetype hourIndex = -1;
    qsizetype markerIndex = -1;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QChar letter = parts.at(i).letter;
        // Only the first hour field and the first marker count.
        if (hourIndex < 0 && (letter == QLatin1Char('h') || letter == QLatin1Char('H')))
            hourIndex = i;
        if (markerIndex < 0 && (letter == QLatin1Char('a') || letter == QLatin1Char('A')))
            markerIndex = i;
    }
    settings.timeSeparator = QLatin1Char(':');
    // A pattern without an hour says nothing about the clock, so the plain 24-hour form with ":"
    // is used.
    if (hourIndex < 0) {
        settings.timeLeadingZero = false;
        settings.twelveHourClock = false;
        settings.markerBeforeTime = false;
        return;
    }
    const auto& hour = parts.at(hourIndex);
    settings.timeLeadingZero = hour.count >= 2;
    // Qt's "H" counts 0 to 23 even beside a marker; "h" is a 12-hour clock only with one.
    settings.twelveHourClock = hour.letter == QLatin1Char('h') && markerIndex >= 0;
    // Compares places in the part list: "AP h:mm:ss" has the marker at 0 and the hour at 2, so the
    // marker comes first.
    settings.markerBeforeTime = settings.twelveHourClock && markerIndex < hourIndex;
    // Only the literal between the hour and the next field is searched; a blank there, or none at
    // all, leaves ":" in place.
    for (qsizetype i = hourIndex + 1; i < parts.size(); ++i) {
        const auto& part = parts.at(i);
        if (part.isField())
            break;
        if (const auto separator = separatorIn(part.text); separator && !separator->isSpace()) {
            settings.timeSeparator = *separator;
            break;
        }
    }
}

// Being local to the function, the storage is built on the first call, whichever static object
// makes it; empty means not read yet.
std::optional<RegionalSettings>& currentStorage()
{
    static std::optional<RegionalSettings> settings;
    return settings;
}

} // namespace

RegionalSettings RegionalSettings::fromLocale(const QLocale& locale)
{
    RegionalSettings settings;
    readDateFormat(settings, locale.dateFormat(QLocale::ShortFormat));
    readTimeFormat(settings, locale.timeFormat(QLocale::LongFormat));
    const QString decimalPoint = locale.decimalPoint();
    // An empty answer from the locale keeps the default of the struct, here and for both
    // designators; only the first character of the decimal point is used.
    if (!decimalPoint.isEmpty())
        settings.decimalSeparator = decimalPoint.at(0);
    if (!locale.amText().isEmpty())
        settings.amText = locale.amText();
    if (!locale.pmText().isEmpty())
        settings.pmText = locale.pmText();
    return settings;
}

QString RegionalSettings::effectiveShortDateFormat() const
{
    return shortDateFormat.isEmpty() ? FallbackDateFormat : shortDateFormat;
}

// Tests the format, not the separator, so that format and separator come from the same source.
QChar RegionalSettings::effectiveDateSeparator() const
{
    return shortDateFormat.isEmpty() ? FallbackDateSeparator : dateSeparator;
}

// The reference points into the shared storage, so its contents change when setCurrent or reload
// assigns new settings; copy them to keep a fixed state.
const RegionalSettings& RegionalSettings::current()
{
    auto& settings = currentStorage();
    if (!settings)
        settings = fromLocale(QLocale::system());
    return *settings;
}

// Set before the first call of current(), this also keeps the system locale from being read there.
void RegionalSettings::setCurrent(const RegionalSettings& settings)
{
    currentStorage() = settings;
}

void RegionalSettings::reload()
{
    currentStorage() = fromLocale(QLocale::system());
}
