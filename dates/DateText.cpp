/*
 * Writes dates and times as text by the regional settings and reads such text back. Reading goes
 * through readValue, where one Scanner moves over the text: the date numbers come first and get
 * their meaning from the field order of the short date format, then a time may follow. A refusal,
 * whether an empty result or a thrown Scanner::Invalid, ends in textToValue as the same Error.
 * Today's date is passed in and settles missing and two-digit years.
 */
#include "dates/DateText.h"

#include "dates/DatePattern.h"
#include "failure/Error.h"

namespace {

enum class Order
{
    DayMonthYear,
    YearMonthDay,
    MonthDayYear
};

// The first of the letters D, M and Y (E standing for Y) in the short date format decides.
Order orderOf(const QString& format)
{
    // Letters inside quotes do not decide; a doubled quote flips this twice and so changes
    // nothing.
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        switch (c.toLower().unicode()) {
        case u'd':
            return Order::DayMonthYear;
        case u'y':
        case u'e':
            return Order::YearMonthDay;
        case u'm':
            return Order::MonthDayYear;
        default:
            break;
        }
    }
    return Order::MonthDayYear;
}

// Literal text after the last field of the short date format ("yy. M. d." ends in "."), which
// the date text then carries too; blanks do not count.
QString trailingLiteral(const QString& format)
{
    const auto parts = DatePattern::parse(format);
    if (parts.isEmpty() || parts.last().isField())
        return {};
    QString literal;
    for (const QChar c : parts.last().text) {
        if (!c.isSpace())
            literal += c;
    }
    return literal;
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// A single pattern letter writes the bare number, two or more pad it with zeros to width: 5 gives
// "5" for "d" and "05" for "dd".
QString number(int value, int count, int width)
{
    return count >= 2 ? QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')) : QString::number(value);
}

// Reads the date and time text left to right; blanks may stand before every number and
// separator.
class Scanner
{
public:
    explicit Scanner(const QString& text) : m_text(text) {}

    // The digit count includes leading zeros, which lets yearOf take "85" as a short year but
    // "0085" as the year 85.
    struct Number
    {
        int value = 0;
        int digits = 0;
    };

    // A number of one to four digits; nullopt when there is none. More than four digits make
    // the whole text invalid.
    std::optional<Number> number()
    {
        skipBlanks();
        Number result;
        while (m_pos < m_text.size() && isAsciiDigit(m_text.at(m_pos))) {
            if (++result.digits > 4)
                throw Invalid();
            result.value = result.value * 10 + (m_text.at(m_pos).unicode() - u'0');
            ++m_pos;
        }
        if (result.digits == 0)
            return std::nullopt;
        return result;
    }

    Number requiredNumber()
    {
        const auto result = number();
        if (!result)
            throw Invalid();
        return *result;
    }

    bool character(QChar c)
    {
        skipBlanks();
        if (m_pos < m_text.size() && m_text.at(m_pos) == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    // Each character of literal in turn, blanks allowed before each.
    bool literal(const QString& literal)
    {
        // Taken before any blanks are skipped, so a partial match gives back all it consumed.
        const qsizetype start = m_pos;
        for (const QChar c : literal) {
            if (!character(c)) {
                m_pos = start;
                return false;
            }
        }
        return true;
    }

    // The longer of the morning and afternoon designators that stands here, letter case ignored.
    enum class Marker
    {
        None,
        Am,
        Pm
    };
    Marker marker(const QString& amText, const QString& pmText)
    {
        skipBlanks();
        const auto matches = [this](const QString& designator) {
            // An empty designator would match at every position.
            return !designator.isEmpty() &&
                   QStringView(m_text).mid(m_pos).startsWith(designator, Qt::CaseInsensitive);
        };
        const bool am = matches(amText);
        const bool pm = matches(pmText);
        // Both can match when one begins with the other; at equal length the morning one wins.
        if (am && (!pm || amText.size() >= pmText.size())) {
            m_pos += amText.size();
            return Marker::Am;
        }
        if (pm) {
            m_pos += pmText.size();
            return Marker::Pm;
        }
        return Marker::None;
    }

    bool atEnd()
    {
        skipBlanks();
        return m_pos == m_text.size();
    }

    // Thrown for a missing or overlong number, which leaves readValue at once; textToValue catches
    // it.
    struct Invalid
    {
    };

private:
    // Digits of other scripts are refused, since number() gets each value by subtracting '0'.
    static bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

    // Blanks, and the invisible direction marks some formats put beside their separators.
    void skipBlanks()
    {
        while (m_pos < m_text.size() &&
               (m_text.at(m_pos).isSpace() || m_text.at(m_pos).category() == QChar::Other_Format))
            ++m_pos;
    }

    // Only a reference: the text must outlive the scanner.
    const QString& m_text;
    qsizetype m_pos = 0;
};

struct Year
{
    int value = 0;
    bool centuryGuessed = false; // two digits written: placed by the window or the stored century
};

Year yearOf(const Scanner::Number& year, QDate today, const CenturyHint& hint)
{
    // Three or four digits are the year as written, and no later step moves it by a century.
    if (year.digits > 2)
        return {year.value, false};
    // With 1935 stored, "35" stays 1935, where the window would give 2035 if today is in 2024. The
    // year still counts as guessed, so noFutureDates can move it.
    if (hint.storedYear > 0 && hint.storedYear % 100 == year.value)
        return {hint.storedYear, true};
    // The window is the 100 years starting 50 years before today's. In 2024 the pivot is 1974:
    // "85" gives 1985, while "73" first gives 1973, lies below the pivot and becomes 2073.
    const int pivot = today.year() - 50;
    int result = year.value + 100 * (pivot / 100);
    if (result < pivot)
        result += 100;
    return {result, true};
}

// Hours with a designator: the morning one takes 0 to 12 (12 is midnight), the afternoon one
// 1 to 23 (hours from 12 on are kept, as the clock writes them with the marker first).
int hourOf(int hour, Scanner::Marker marker)
{
    switch (marker) {
    case Scanner::Marker::None:
        return hour <= 23 ? hour : -1;
    case Scanner::Marker::Am:
        if (hour == 12)
            return 0;
        return hour <= 11 ? hour : -1;
    case Scanner::Marker::Pm:
        if (hour == 0 || hour > 23)
            return -1;
        return hour < 12 ? hour + 12 : hour;
    }
    return -1;
}

std::optional<DateTimeValue> readValue(const QString& text, const RegionalSettings& settings, QDate today,
                                       const CenturyHint& hint)
{
    const QString format = settings.effectiveShortDateFormat();
    const QChar separator = settings.effectiveDateSeparator();
    Scanner scanner(text);

    const Scanner::Number first = scanner.requiredNumber();
    if (!scanner.character(separator))
        return std::nullopt;
    const Scanner::Number second = scanner.requiredNumber();
    const QString suffix = trailingLiteral(format);
    std::optional<Scanner::Number> third;
    // The year may be left out, so a second separator is optional; once it is there, a number must
    // follow unless it is the closing literal of the format.
    if (scanner.character(separator)) {
        third = scanner.number();
        // "3. 15." under "yy. M. d.": the separator was the format's closing one.
        if (!third && suffix != QString(separator))
            return std::nullopt;
    }
    // The result is ignored because the closing literal may be missing: under "yy. M. d." both
    // "24. 3. 15." and "24. 3. 15" are read.
    if (third && !suffix.isEmpty())
        scanner.literal(suffix);

    int day = 0, month = 0, year = 0;
    bool centuryGuessed = false;
    const Order order = orderOf(format);
    // Two numbers are a day and a month in today's year, in the order the format has them: "3.
    // 15." under a year-first format is 15 March. This year is not a guessed one, so the date may
    // lie in the future even with noFutureDates.
    if (!third) {
        year = today.year();
        if (order == Order::DayMonthYear) {
            day = first.value;
            month = second.value;
        } else {
            month = first.value;
            day = second.value;
        }
    } else {
        Scanner::Number writtenYear;
        switch (order) {
        case Order::DayMonthYear:
            day = first.value;
            month = second.value;
            writtenYear = *third;
            break;
        case Order::YearMonthDay:
            writtenYear = first;
            month = second.value;
            day = third->value;
            break;
        case Order::MonthDayYear:
            month = first.value;
            day = second.value;
            writtenYear = *third;
            break;
        }
        const Year placed = yearOf(writtenYear, today, hint);
        year = placed.value;
        centuryGuessed = placed.centuryGuessed;
    }

    QTime time(0, 0);
    // When nothing follows the date, the time stays midnight.
    if (!scanner.atEnd()) {
        auto marker = scanner.marker(settings.amText, settings.pmText);
        const int hour = scanner.requiredNumber().value;
        int minute = 0, second = 0, msec = 0;
        if (scanner.character(settings.timeSeparator)) {
            minute = scanner.requiredNumber().value;
            if (scanner.character(settings.timeSeparator)) {
                second = scanner.requiredNumber().value;
                if (scanner.character(settings.decimalSeparator))
                    msec = scanner.requiredNumber().value;
            }
        }
        // Looked for behind the time only if none stood before it, so a second designator stays
        // unread and fails the end check below.
        if (marker == Scanner::Marker::None)
            marker = scanner.marker(settings.amText, settings.pmText);
        if (!scanner.atEnd())
            return std::nullopt;
        // The hour can be judged only now, since the designator may come last: "12:30 am" gives
        // hour 0, "12:30 pm" hour 12, and "13:00 am" is refused.
        const int hourOfDay = hourOf(hour, marker);
        if (hourOfDay < 0 || minute > 59 || second > 59 || msec > 999)
            return std::nullopt;
        time = QTime(hourOfDay, minute, second, msec);
    }

    // Refuses the year 0 and days the month does not have, such as 31 April, before a QDate is
    // built from them.
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day))
        return std::nullopt;
    QDate date(year, month, day);
    // With today 15.03.2024, "20.03.24" is first placed in 2024, lies after today and becomes
    // 20.03.1924. A date equal to today stays.
    if (centuryGuessed && hint.noFutureDates && date > today) {
        date = date.addYears(-100);
        // addYears moves 29 February to the 28th when the target year is no leap year, as from
        // 2000 to 1900; such a date is refused rather than changed silently.
        if (date.year() < 1 || date.month() != month || date.day() != day)
            return std::nullopt;
    }
    return DateTimeValue::fromDateTime(date, time);
}

} // namespace

QString DateText::valueToText(const DateTimeValue& value, const RegionalSettings& settings)
{
    QString text = dateText(value.date(), settings);
    // isMidnight looks at whole seconds, so a time less than one second after midnight is left out
    // as well.
    if (!value.isMidnight())
        text += QLatin1Char(' ') + timeText(value.time(), settings);
    return text;
}

std::optional<DateTimeValue> DateText::textToValue(const QString& text, const RegionalSettings& settings,
                                                   QDate today, const CenturyHint& hint)
{
    // Only truly empty text means no value; text of blanks alone reaches the scanner, lacks its
    // first number and throws.
    if (text.isEmpty())
        return std::nullopt;
    std::optional<DateTimeValue> value;
    try {
        // An Invalid thrown in here leaves value empty, so the check after the catch covers both
        // kinds of refusal.
        value = readValue(text, settings, today, hint);
    } catch (const Scanner::Invalid&) {
    }
    if (!value)
        throw Error(QStringLiteral("'%1' is not a valid date and time").arg(text), ErrorKind::Convert);
    return value;
}

QString DateText::dateText(QDate date, const RegionalSettings& settings)
{
    if (!date.isValid())
        return {};
    QString text;
    for (const auto& part : DatePattern::parse(settings.effectiveShortDateFormat())) {
        if (!part.isField()) {
            text += part.text;
            continue;
        }
        switch (part.letter.unicode()) {
        case u'd':
            text += number(date.day(), part.count, 2);
            break;
        case u'M':
            text += number(date.month(), part.count, 2);
            break;
        case u'y':
            // Two letters write the last two digits, any other count the year with at least four:
            // 1985 gives "85" or "1985".
            text += part.count == 2 ? twoDigits(date.year() % 100)
                                    : QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
            break;
        // A field that is not a day, month or year is written as its own letters, since it has no
        // number here.
        default:
            text += QString(part.count, part.letter);
            break;
        }
    }
    return text;
}

QString DateText::timeText(QTime time, const RegionalSettings& settings)
{
    if (!time.isValid())
        return {};
    const int hour = time.hour();
    // Only a marker behind the time turns the hour into 1 to 12. 15:05:09 becomes "3:05:09 PM"
    // with the marker last but "PM 15:05:09" with it first, and hourOf accepts both hours.
    const bool markerLast = settings.twelveHourClock && !settings.markerBeforeTime;
    int shownHour = hour;
    // Hours 0 and 12 both leave the remainder 0 and are shown as 12.
    if (markerLast)
        shownHour = hour % 12 == 0 ? 12 : hour % 12;
    QString text = settings.timeLeadingZero ? twoDigits(shownHour) : QString::number(shownHour);
    text +=
        settings.timeSeparator + twoDigits(time.minute()) + settings.timeSeparator + twoDigits(time.second());
    if (settings.twelveHourClock) {
        const QString& marker = hour < 12 ? settings.amText : settings.pmText;
        text =
            settings.markerBeforeTime ? marker + QLatin1Char(' ') + text : text + QLatin1Char(' ') + marker;
    }
    return text;
}
