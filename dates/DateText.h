#pragma once

#include "dates/DateTimeValue.h"
#include "dates/RegionalSettings.h"

#include <QString>

#include <optional>

// How two-digit years are placed beyond the plain century window.
struct CenturyHint
{
    // The year of the field's stored value, 0 when there is none: a two-digit year equal to
    // its last two digits keeps that century (correcting the day of an old date keeps it).
    int storedYear = 0;
    // A date with a two-digit year that would lie after today goes back 100 years (dates of
    // birth), whichever century the digits were given.
    bool noFutureDates = false;
};

// The date text of the three date fields: shown, typed and read back.
namespace DateText {

// Short date format, then a blank and the long time format unless the time is midnight.
QString valueToText(const DateTimeValue& value,
                    const RegionalSettings& settings = RegionalSettings::current());

// Empty text gives no value; text that is not a date throws Error
// "'%s' is not a valid date and time" (kind ConvertError).
std::optional<DateTimeValue> textToValue(const QString& text, const RegionalSettings& settings, QDate today,
                                         const CenturyHint& hint = {});

// The header date: the short date format alone.
QString dateText(QDate date, const RegionalSettings& settings = RegionalSettings::current());

// The clock's time text: [AMPM ]h[h]:mm:ss[ AMPM], seconds truncated.
QString timeText(QTime time, const RegionalSettings& settings = RegionalSettings::current());

} // namespace DateText
