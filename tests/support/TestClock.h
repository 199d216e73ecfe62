#pragma once

#include "store/Clock.h"

#include <QDateTime>

// A clock the test sets by hand. It is installed while it lives:
//     TestClock clock(QDateTime(QDate(2024, 6, 1), QTime(10, 30)));
class TestClock : public Clock
{
public:
    explicit TestClock(const QDateTime& now = QDateTime(QDate(2024, 6, 1), QTime(12, 0))) : m_now(now)
    {
        Clock::setInstance(this);
    }
    ~TestClock() override { Clock::setInstance(nullptr); }
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    void set(const QDateTime& now) { m_now = now; }
    void advanceSeconds(qint64 seconds) { m_now = m_now.addSecs(seconds); }
    void advanceMSecs(qint64 msecs) { m_now = m_now.addMSecs(msecs); }

protected:
    QDateTime currentLocalDateTime() const override { return m_now; }

private:
    QDateTime m_now;
};
