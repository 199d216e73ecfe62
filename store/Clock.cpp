/*
 * Takes the date and time from one replaceable clock: the static calls go through g_clock, which
 * falls back to g_systemClock and is never null.
 */
#include "store/Clock.h"

namespace {
Clock g_systemClock;
Clock* g_clock = &g_systemClock;
} // namespace

QDate Clock::today()
{
    return g_clock->currentLocalDateTime().date();
}

QTime Clock::timeOfDay()
{
    return g_clock->currentLocalDateTime().time();
}

QDateTime Clock::localDateTime()
{
    return g_clock->currentLocalDateTime();
}

void Clock::setInstance(Clock* clock)
{
    g_clock = clock ? clock : &g_systemClock;
}

QDateTime Clock::currentLocalDateTime() const
{
    return QDateTime::currentDateTime();
}
