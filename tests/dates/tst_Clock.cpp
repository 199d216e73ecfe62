/*
 * Checks that Clock reports a TestClock's time while that object exists and the system time once
 * it is destroyed.
 */
#include "store/Clock.h"
#include "tests/support/TestClock.h"

#include <QTest>

class TestClockInstance : public QObject
{
    Q_OBJECT

private slots:
    void testClockStandsInWhileItLives();
};

void TestClockInstance::testClockStandsInWhileItLives()
{
    const QDate farDate(1999, 12, 31);
    {
        TestClock clock(QDateTime(farDate, QTime(23, 59, 59, 500)));
        QCOMPARE(Clock::today(), farDate);
        QCOMPARE(Clock::timeOfDay(), QTime(23, 59, 59, 500));
        // Half a second past 23:59:59.500 carries the date over as well, into a new year.
        clock.advanceMSecs(500);
        QCOMPARE(Clock::today(), QDate(2000, 1, 1));
        QCOMPARE(Clock::timeOfDay(), QTime(0, 0));
        clock.set(QDateTime(QDate(2024, 2, 29), QTime(12, 0)));
        QCOMPARE(Clock::localDateTime(), QDateTime(QDate(2024, 2, 29), QTime(12, 0)));
    }
    // The system clock is back.
    const QDateTime before = QDateTime::currentDateTime();
    // Read after the first system time, so it cannot be earlier unless the substitute is still in
    // force.
    const QDateTime now = Clock::localDateTime();
    QVERIFY(now >= before);
    QVERIFY(now.date() != farDate);
}

QTEST_GUILESS_MAIN(TestClockInstance)
#include "tst_Clock.moc"
