/*
 * Checks the conversion between date text and values in both directions, under regional settings
 * chosen by name. Each _data slot fills a table and Qt Test runs the slot of the same name once
 * per row, which fetches its columns by name, converts and compares. The reading tests hand in the
 * day that counts as today, so years written short or left out give the same result on whatever
 * day the tests run. The last test joins both directions: text written from a value is read again
 * and must give that value.
 */
#include "DateTestSettings.h"
#include "dates/DateText.h"
#include "failure/Error.h"

#include <QTest>

namespace {
// With this day a text without a year is placed in 2024, and a two-digit year falls between 1974
// and 2073.
const QDate Today2024(2024, 6, 1);
}

class TestDateText : public QObject
{
    Q_OBJECT

private slots:
    void textToValue_data();
    void textToValue();
    void invalidText_data();
    void invalidText();
    void emptyTextGivesNoValue();
    void centuryWindow_data();
    void centuryWindow();
    void centuryHint_data();
    void centuryHint();
    void valueToText_data();
    void valueToText();
    void dateText_data();
    void dateText();
    void timeText_data();
    void timeText();
    void roundTrip_data();
    void roundTrip();
};

// Rows whose text must be read. Everything about order, separators, markers and digits comes from
// the named settings, so the same numbers can mean different dates in different rows.
void TestDateText::textToValue_data()
{
    // A name understood by dateTestSettings(): a locale name, or a made-up one such as "ymd" or
    // "h24-nozero".
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");

    // Text without a time part is read as midnight, so the rows that hold a date alone share this
    // value.
    const QTime midnight(0, 0);
    // clang-format off
    QTest::newRow("two-digit year") << "ru_RU" << "15.03.85" << QDate(1985, 3, 15) << midnight;
    // The year is missing and is taken from the day passed as today, hence 2024.
    QTest::newRow("two numbers: this year") << "ru_RU" << "15.03" << QDate(2024, 3, 15) << midnight;
    QTest::newRow("four-digit year") << "ru_RU" << "15.03.1985" << QDate(1985, 3, 15) << midnight;
    QTest::newRow("single digits") << "ru_RU" << "5.3.85" << QDate(1985, 3, 5) << midnight;
    // A blank after a number is skipped like one before it; the underscore in the row name stands
    // for the blank.
    QTest::newRow("handed over 5_.03.85") << "ru_RU" << "5 .03.85" << QDate(1985, 3, 5) << midnight;
    QTest::newRow("search key _5.05.85") << "ru_RU" << " 5.05.85" << QDate(1985, 5, 5) << midnight;
    QTest::newRow("blanks before numbers and separators")
        << "ru_RU" << "  15 . 03 . 85" << QDate(1985, 3, 15) << midnight;
    // A number may have up to four digits with leading zeros: 0015 is day 15. A fifth digit is an
    // error, see invalidText_data().
    QTest::newRow("four digits with leading zeros")
        << "ru_RU" << "0015.0003.1985" << QDate(1985, 3, 15) << midnight;
    // Only years of one or two digits are moved into a century; 985 has three and stays the year
    // 985.
    QTest::newRow("three-digit year as written") << "ru_RU" << "15.03.985" << QDate(985, 3, 15) << midnight;
    // The digits written count, not the value: 0085 is the year 85, while 85 alone is 1985.
    QTest::newRow("four-digit year 0085 as written")
        << "ru_RU" << "15.03.0085" << QDate(85, 3, 15) << midnight;
    // One digit goes through the century window as two digits do: 5 becomes 2005, because 1905
    // lies before 1974.
    QTest::newRow("one-digit year") << "ru_RU" << "15.03.5" << QDate(2005, 3, 15) << midnight;
    QTest::newRow("leap day") << "ru_RU" << "29.02.2024" << QDate(2024, 2, 29) << midnight;
    QTest::newRow("year 9999") << "ru_RU" << "31.12.9999" << QDate(9999, 12, 31) << midnight;

    QTest::newRow("year first") << "ymd" << "85.03.15" << QDate(1985, 3, 15) << midnight;
    // With the year left out, the remaining order of the format holds: month, then day.
    QTest::newRow("year first, two numbers: month, day")
        << "ymd" << "03.15" << QDate(2024, 3, 15) << midnight;
    QTest::newRow("month first") << "en_US" << "3/15/85" << QDate(1985, 3, 15) << midnight;
    QTest::newRow("month first, two numbers") << "en_US" << "3/15" << QDate(2024, 3, 15) << midnight;
    // The expected order is that of M/d/yy, the format used when the settings have none of their
    // own.
    QTest::newRow("fallback format reads month first")
        << "C" << "3/15/1985" << QDate(1985, 3, 15) << midnight;
    // The Korean format itself ends in a separator, so one is accepted here, while "15.03." is an
    // error under ru_RU.
    QTest::newRow("ko_KR: separator after the last number")
        << "ko_KR" << "85. 3. 15." << QDate(1985, 3, 15) << midnight;
    QTest::newRow("ko_KR: two numbers with the closing separator")
        << "ko_KR" << "3. 15." << QDate(2024, 3, 15) << midnight;
    QTest::newRow("ko_KR: closing separator left out")
        << "ko_KR" << "85. 3. 15" << QDate(1985, 3, 15) << midnight;

    QTest::newRow("hours and minutes") << "ru_RU" << "15.03.85 10:30" << QDate(1985, 3, 15) << QTime(10, 30);
    // Minutes may be left out and count as zero, but a separator after the hour demands them:
    // "10:" is invalid.
    QTest::newRow("hours alone") << "ru_RU" << "15.03.85 10" << QDate(1985, 3, 15) << QTime(10, 0);
    QTest::newRow("seconds and milliseconds")
        << "ru_RU" << "15.03.1985 23:59:59,999" << QDate(1985, 3, 15) << QTime(23, 59, 59, 999);
    // The 8 after the blank belongs to the time and is not taken as the missing year.
    QTest::newRow("time after two numbers") << "ru_RU" << "15.03 8:05" << QDate(2024, 3, 15) << QTime(8, 5);
    QTest::newRow("blanks inside the time")
        << "ru_RU" << "15.03.85  10 : 30 " << QDate(1985, 3, 15) << QTime(10, 30);
    QTest::newRow("pm") << "en_US" << "3/15/85 1:05:09 PM" << QDate(1985, 3, 15) << QTime(13, 5, 9);
    QTest::newRow("pm in lower case") << "en_US" << "3/15/85 1:05 pm" << QDate(1985, 3, 15) << QTime(13, 5);
    // Hour 12 is the special case of the marker: 12:30 AM becomes 0:30, while 12:30 PM stays 12:30
    // and does not become 24:30.
    QTest::newRow("12 am is midnight") << "en_US" << "3/15/85 12:30 AM" << QDate(1985, 3, 15) << QTime(0, 30);
    QTest::newRow("12 pm is noon") << "en_US" << "3/15/85 12:30 PM" << QDate(1985, 3, 15) << QTime(12, 30);
    // The marker is read on either side of the time, although en_US writes it after.
    QTest::newRow("marker first") << "en_US" << "3/15/85 PM 1:05" << QDate(1985, 3, 15) << QTime(13, 5);
    // timeText() writes the Korean hour in 24-hour count behind the marker, so 13 with a pm marker
    // must stay 13 and get no 12 added.
    QTest::newRow("marker first, hour kept")
        << "ko_KR" << QString::fromUtf8("85. 3. 15. 오후 13:05:09") << QDate(1985, 3, 15) << QTime(13, 5, 9);
    QTest::newRow("24 hours without a marker")
        << "en_US" << "3/15/85 13:05" << QDate(1985, 3, 15) << QTime(13, 5);
    // Both parts use the dot here, so only the blank tells where the date ends and hour 9 begins.
    QTest::newRow("date and time separators alike")
        << "h24-nozero" << "15.3.1985 9.05.07" << QDate(1985, 3, 15) << QTime(9, 5, 7);
    // clang-format on
}

void TestDateText::textToValue()
{
    QFETCH(QString, settings);
    QFETCH(QString, text);
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    // No century hint is passed, so two-digit years follow the window around Today2024 alone.
    const auto value = DateText::textToValue(text, dateTestSettings(settings), Today2024);
    // A failed QVERIFY leaves the function, so the lines below do not dereference an empty result.
    QVERIFY(value.has_value());
    QCOMPARE(value->date(), date);
    QCOMPARE(value->time(), time);
}

// Rows whose text must raise an error. Many differ by one detail from a row that
// textToValue_data() accepts, and so mark the exact limit of what is read.
void TestDateText::invalidText_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("text");

    // clang-format off
    QTest::newRow("no 31 February") << "ru_RU" << "31.02.85";
    QTest::newRow("no day and month") << "ru_RU" << "  .  .85";
    // Blanks and separators without a number are an error, unlike a wholly empty text, which gives
    // no value.
    QTest::newRow("untouched box") << "ru_RU" << "  .  .  ";
    // Two numbers are the least a date needs.
    QTest::newRow("one number") << "ru_RU" << "15";
    QTest::newRow("separator at the end") << "ru_RU" << "15.03.";
    QTest::newRow("two separators") << "ru_RU" << "15..03.85";
    // The length decides, not the value: 01985 would be 1985, but it has five digits.
    QTest::newRow("five-digit year") << "ru_RU" << "15.03.01985";
    QTest::newRow("five-digit day") << "ru_RU" << "00015.03.85";
    // Four digits are taken as written, and there is no year 0; the two digits 00 would give 2000.
    QTest::newRow("year 0") << "ru_RU" << "15.03.0000";
    QTest::newRow("month 13") << "ru_RU" << "15.13.85";
    QTest::newRow("day 0") << "ru_RU" << "00.03.85";
    QTest::newRow("no 29 February 2023") << "ru_RU" << "29.02.2023";
    QTest::newRow("other separator") << "ru_RU" << "15/03/85";
    QTest::newRow("letters after") << "ru_RU" << "15.03.85x";
    QTest::newRow("letters before") << "ru_RU" << "x15.03.85";
    QTest::newRow("sign") << "ru_RU" << "-15.03.85";
    QTest::newRow("search key of typed 12.05.85") << "ru_RU" << "120.....85";
    QTest::newRow("search key of typed 5") << "ru_RU" << "  .  . 5";
    QTest::newRow("time only") << "ru_RU" << "10:30";
    // Hour 24 is not carried over into midnight of the next day; the last hour is 23.
    QTest::newRow("hour 24") << "ru_RU" << "15.03.85 24:00";
    QTest::newRow("minute 60") << "ru_RU" << "15.03.85 10:60";
    QTest::newRow("second 60") << "ru_RU" << "15.03.85 10:30:60";
    // The fraction ends at 999 and 1000 is not carried into the next second.
    QTest::newRow("milliseconds 1000") << "ru_RU" << "15.03.85 10:30:00,1000";
    // ru_RU has the comma before the fraction, so the point is not accepted in its place.
    QTest::newRow("wrong decimal separator") << "ru_RU" << "15.03.85 10:30:15.5";
    QTest::newRow("separator without minutes") << "ru_RU" << "15.03.85 10:";
    QTest::newRow("text after the time") << "ru_RU" << "15.03.85 10:30 x";
    // A marker must agree with its hour: 13 cannot be AM and, in the next row, 0 cannot be PM.
    QTest::newRow("13 am") << "en_US" << "3/15/85 13:00 AM";
    QTest::newRow("0 pm") << "en_US" << "3/15/85 0:30 PM";
    QTest::newRow("two markers") << "en_US" << "3/15/85 AM 1:00 PM";
    // The 15 is read as the month because the format puts it first; day and month are not swapped
    // to rescue the text.
    QTest::newRow("day first under month first") << "en_US" << "15/3/85";
    // One closing separator belongs to the format, a second one does not.
    QTest::newRow("ko_KR: closing separator twice") << "ko_KR" << "85. 3. 15..";
    QTest::newRow("hu_HU: separator without a number") << "hu_HU" << "1985. 03. . 15.";
    // clang-format on
}

void TestDateText::invalidText()
{
    QFETCH(QString, settings);
    QFETCH(QString, text);
    // An error of another type is not caught here and fails the test as an unexpected exception.
    try {
        DateText::textToValue(text, dateTestSettings(settings), Today2024);
        // Reached only if the call returns. QFAIL notes the failure and leaves the function, so
        // the catch below cannot hide it.
        QFAIL("no error");
    } catch (const Error& error) {
        // The message quotes the text exactly as it was handed in, blanks included.
        QCOMPARE(error.message(), QStringLiteral("'%1' is not a valid date and time").arg(text));
        QCOMPARE(error.kind(), ErrorKind::Convert);
    }
}

// Empty text means "no date" and is not an error, so callers must check the result before using
// it.
void TestDateText::emptyTextGivesNoValue()
{
    QVERIFY(
        !DateText::textToValue(QString(), dateTestSettings(QStringLiteral("ru_RU")), Today2024).has_value());
}

// The window begins fifty years before today's year, and two digits take the one year in its
// hundred years that ends in them. For 2024 that is 1974 to 2073: 74 gives 1974 and 73 gives 2073.
void TestDateText::centuryWindow_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("year");

    // Pivot 1974: the window runs from 1974 to 2073.
    // clang-format off
    QTest::newRow("2024: pivot year itself") << QDate(2024, 6, 1) << "01.01.74" << 1974;
    // The window counts whole years: 31 December 2073 still lies inside, though today is 1 June.
    QTest::newRow("2024: one before the pivot") << QDate(2024, 6, 1) << "31.12.73" << 2073;
    QTest::newRow("2024: 00") << QDate(2024, 6, 1) << "01.01.00" << 2000;
    QTest::newRow("2024: 99") << QDate(2024, 6, 1) << "01.01.99" << 1999;
    // Pivot 1950 lies on a century boundary: 1950 to 2049.
    QTest::newRow("2000: 50") << QDate(2000, 1, 1) << "01.01.50" << 1950;
    // 1949 is one year before the pivot, so 49 moves on to 2049.
    QTest::newRow("2000: 49") << QDate(2000, 1, 1) << "01.01.49" << 2049;
    // Pivot 2001: 2001 to 2100.
    QTest::newRow("2051: 01") << QDate(2051, 1, 1) << "01.01.01" << 2001;
    // 2000 lies before the pivot 2001, so 00 belongs to the next century, 2100.
    QTest::newRow("2051: 00") << QDate(2051, 1, 1) << "01.01.00" << 2100;
    // A missing year is today's own year and needs no window.
    QTest::newRow("two numbers follow today's year") << QDate(2031, 12, 31) << "15.03" << 2031;
    // clang-format on
}

void TestDateText::centuryWindow()
{
    QFETCH(QDate, today);
    QFETCH(QString, text);
    const auto value = DateText::textToValue(text, dateTestSettings(QStringLiteral("ru_RU")), today);
    QVERIFY(value.has_value());
    // QTEST fetches the expected value from the named column itself, which is why "year" has no
    // QFETCH.
    QTEST(value->date().year(), "year");
}

// A year of four digits stays as written. Two digits take the century of the stored year if they
// match its last two, otherwise that of the window. After that, noFutureDates moves a date later
// than today back by a hundred years.
void TestDateText::centuryHint_data()
{
    QTest::addColumn<QString>("text");
    // 0 stands for no stored value.
    QTest::addColumn<int>("storedYear");
    QTest::addColumn<bool>("noFutureDates");
    QTest::addColumn<QDate>("date");

    // Today is 1 June 2024; the window alone runs from 1974 to 2073.
    // clang-format off
    QTest::newRow("stored century kept") << "16.03.25" << 1925 << false << QDate(1925, 3, 16);
    // The window alone would give 1985; the stored 1885 ends in the same 85 and wins.
    QTest::newRow("stored 19th century kept") << "16.03.85" << 1885 << false << QDate(1885, 3, 16);
    // 26 does not match the stored 1925, so its century does not count and the window gives 2026.
    QTest::newRow("other two digits: window") << "15.03.26" << 1925 << false << QDate(2026, 3, 15);
    QTest::newRow("four digits as written") << "15.03.2025" << 1925 << false << QDate(2025, 3, 15);
    QTest::newRow("no stored value: window") << "15.03.25" << 0 << false << QDate(2025, 3, 15);
    // The window gives 15 March 2025, which is after 1 June 2024, hence 1925.
    QTest::newRow("future birth goes back") << "15.03.25" << 0 << true << QDate(1925, 3, 15);
    // The whole date is compared, not the year: 2 June 2024 goes back, 1 June 2024 in the next row
    // stays.
    QTest::newRow("tomorrow goes back") << "02.06.24" << 0 << true << QDate(1924, 6, 2);
    QTest::newRow("today stays") << "01.06.24" << 0 << true << QDate(2024, 6, 1);
    QTest::newRow("past birth stays") << "15.03.85" << 0 << true << QDate(1985, 3, 15);
    QTest::newRow("future four-digit year as written") << "15.03.2025" << 0 << true << QDate(2025, 3, 15);
    // The stored 2030 matches the digits, but 2030 is still to come, so the result is 1930.
    QTest::newRow("no future wins over the stored century") << "15.03.30" << 2030 << true << QDate(1930, 3, 15);
    QTest::newRow("other digits than stored, no future") << "15.03.30" << 1985 << true << QDate(1930, 3, 15);
    // clang-format on
}

void TestDateText::centuryHint()
{
    QFETCH(QString, text);
    QFETCH(int, storedYear);
    QFETCH(bool, noFutureDates);
    CenturyHint hint;
    hint.storedYear = storedYear;
    hint.noFutureDates = noFutureDates;
    const auto value =
        DateText::textToValue(text, dateTestSettings(QStringLiteral("ru_RU")), Today2024, hint);
    QVERIFY(value.has_value());
    QTEST(value->date(), "date");
}

// The time is written only if its hours, minutes or seconds are not all zero.
void TestDateText::valueToText_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("text");

    // clang-format off
    QTest::newRow("midnight: date alone") << "ru_RU" << QDate(1985, 3, 15) << QTime(0, 0) << "15.03.1985";
    QTest::newRow("milliseconds alone count as midnight")
        << "ru_RU" << QDate(1985, 3, 15) << QTime(0, 0, 0, 500) << "15.03.1985";
    QTest::newRow("one second past midnight")
        << "ru_RU" << QDate(1985, 3, 15) << QTime(0, 0, 1) << "15.03.1985 00:00:01";
    // Milliseconds are cut off, not rounded: 9:05:07.999 is written as 09:05:07.
    QTest::newRow("time of day")
        << "ru_RU" << QDate(1985, 3, 15) << QTime(9, 5, 7, 999) << "15.03.1985 09:05:07";
    QTest::newRow("en_US") << "en_US" << QDate(1985, 3, 15) << QTime(13, 5, 9) << "3/15/85 1:05:09 PM";
    QTest::newRow("fallback") << "C" << QDate(2024, 1, 5) << QTime(0, 0) << "1/5/24";
    QTest::newRow("ko_KR")
        << "ko_KR" << QDate(1985, 3, 5) << QTime(13, 5, 9) << QString::fromUtf8("85. 3. 5. 오후 13:05:09");
    // clang-format on
}

void TestDateText::valueToText()
{
    QFETCH(QString, settings);
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    QTEST(DateText::valueToText(DateTimeValue::fromDateTime(date, time), dateTestSettings(settings)), "text");
}

void TestDateText::dateText_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("text");

    // clang-format off
    QTest::newRow("ru_RU: ten characters") << "ru_RU" << QDate(2024, 1, 5) << "05.01.2024";
    QTest::newRow("en_US") << "en_US" << QDate(2024, 11, 25) << "11/25/24";
    QTest::newRow("fallback m/d/yy") << "C" << QDate(2024, 1, 5) << "1/5/24";
    // A short year keeps its leading zero: 2005 becomes 05, not 5.
    QTest::newRow("two-digit year of 2005") << "en_US" << QDate(2005, 1, 5) << "1/5/05";
    // The year is filled up to four digits, because 85 alone would be read back as 1985.
    QTest::newRow("four-digit year of 85") << "ru_RU" << QDate(85, 3, 15) << "15.03.0085";
    QTest::newRow("year first") << "zh_CN" << QDate(2024, 1, 5) << "2024/1/5";
    // An invalid date gives empty text and no error.
    QTest::newRow("invalid date") << "ru_RU" << QDate() << "";
    // A date before the switch to the Gregorian calendar stays on it (no local-time conversion).
    QTest::newRow("year 1") << "ru_RU" << QDate(1, 1, 1) << "01.01.0001";
    // clang-format on
}

void TestDateText::dateText()
{
    QFETCH(QString, settings);
    QFETCH(QDate, date);
    QTEST(DateText::dateText(date, dateTestSettings(settings)), "text");
}

void TestDateText::timeText_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("text");

    // clang-format off
    QTest::newRow("24 hours") << "ru_RU" << QTime(9, 5, 7) << "09:05:07";
    // Midnight is written in full here; it is valueToText() that leaves it out.
    QTest::newRow("24 hours, midnight") << "ru_RU" << QTime(0, 0) << "00:00:00";
    // Rounding up would turn this into 24:00:00, an hour that cannot be read back.
    QTest::newRow("seconds truncated") << "ru_RU" << QTime(23, 59, 59, 999) << "23:59:59";
    // The setting governs the hour alone; minutes and seconds keep two digits.
    QTest::newRow("24 hours without leading zero") << "h24-nozero" << QTime(9, 5, 7) << "9.05.07";
    // With the marker behind the time, hours run from 1 to 12: 0 is written as 12 and 13 as 1.
    QTest::newRow("suffix: midnight is 12 am") << "en_US" << QTime(0, 0) << "12:00:00 AM";
    QTest::newRow("suffix: morning") << "en_US" << QTime(11, 59, 59) << "11:59:59 AM";
    QTest::newRow("suffix: noon is 12 pm") << "en_US" << QTime(12, 0) << "12:00:00 PM";
    QTest::newRow("suffix: afternoon") << "en_US" << QTime(13, 5, 9) << "1:05:09 PM";
    // With the marker in front, the hour keeps its 24-hour count, so midnight is 0 and not 12.
    QTest::newRow("prefix: hour kept, midnight") << "ko_KR" << QTime(0, 5) << QString::fromUtf8("오전 0:05:00");
    QTest::newRow("prefix: hour kept, afternoon")
        << "ko_KR" << QTime(13, 5, 9) << QString::fromUtf8("오후 13:05:09");
    QTest::newRow("prefix with leading zero: morning") << "prefix-zero" << QTime(9, 5) << "am 09:05:00";
    QTest::newRow("prefix with leading zero: noon") << "prefix-zero" << QTime(12, 0) << "pm 12:00:00";
    QTest::newRow("prefix with leading zero: evening") << "prefix-zero" << QTime(23, 0, 1) << "pm 23:00:01";
    // clang-format on
}

void TestDateText::timeText()
{
    QFETCH(QString, settings);
    QFETCH(QTime, time);
    QTEST(DateText::timeText(time, dateTestSettings(settings)), "text");
}

void TestDateText::roundTrip_data()
{
    QTest::addColumn<QString>("settings");
    // The name serves as row name and as setting, so a failure tells at once which settings broke.
    for (const char* name : {"ru_RU", "en_US", "C", "zh_CN", "ko_KR", "ja_JP", "ar_EG", "hu_HU", "de_DE",
                             "ymd", "prefix-zero", "h24-nozero"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// What the date fields show must read back as the same value.
void TestDateText::roundTrip()
{
    QFETCH(QString, settings);
    const RegionalSettings regional = dateTestSettings(settings);
    // The four values cover a date alone, the first second of a day, a leap day just after noon
    // and an evening hour. Their years lie between 1974 and 2073, so formats with two-digit years
    // read back the same century, and they carry no milliseconds, which the text would lose.
    for (const auto& value : {DateTimeValue::fromDateTime(QDate(1985, 3, 15)),
                              DateTimeValue::fromDateTime(QDate(2024, 12, 31), QTime(0, 0, 1)),
                              DateTimeValue::fromDateTime(QDate(2000, 2, 29), QTime(12, 30, 59)),
                              DateTimeValue::fromDateTime(QDate(2001, 1, 1), QTime(23, 0))}) {
        const QString text = DateText::valueToText(value, regional);
        const auto back = DateText::textToValue(text, regional, Today2024);
        // The written text is the failure message, since the value alone would not show what was
        // misread.
        QVERIFY2(back.has_value(), qPrintable(text));
        QVERIFY2(*back == value, qPrintable(text));
    }
}

QTEST_GUILESS_MAIN(TestDateText)
#include "tst_DateText.moc"
