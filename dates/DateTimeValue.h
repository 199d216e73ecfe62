#pragma once

#include <QDate>
#include <QTime>

#include <compare>

// A calendar date and a time of day with no time zone, as the date fields hold them.
// Plain numbers: no local-time conversion ever happens (some midnights do not exist there).
struct DateTimeValue
{
    qint64 julianDay = 0;
    int msecsOfDay = 0;

    static DateTimeValue fromDateTime(QDate date, QTime time = QTime(0, 0))
    {
        return {date.toJulianDay(), time.isValid() ? time.msecsSinceStartOfDay() : 0};
    }
    QDate date() const { return QDate::fromJulianDay(julianDay); }
    QTime time() const { return QTime::fromMSecsSinceStartOfDay(msecsOfDay); }
    bool isMidnight() const { return msecsOfDay / 1000 == 0; }

    auto operator<=>(const DateTimeValue&) const = default;
};
