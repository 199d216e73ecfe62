#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

// "Today" and "now" for the century window, the header date and the clock.
// Tests install their own clock with setInstance().
class Clock
{
public:
    virtual ~Clock() = default;

    static QDate today();
    static QTime timeOfDay();
    static QDateTime localDateTime();

    // nullptr puts the system clock back. The clock is not owned.
    static void setInstance(Clock* clock);

protected:
    virtual QDateTime currentLocalDateTime() const;
};
