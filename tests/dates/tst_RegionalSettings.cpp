/*
 * Checks how regional settings are derived from a QLocale, what stands in where a locale has no
 * usable date format, and which settings count as current. The first two tests build settings from
 * named locales and compare them field by field. The last one works on the settings shared by the
 * whole process, which follow the system until others are set and again after a reload.
 */
#include "dates/RegionalSettings.h"

#include <QTest>

class TestRegionalSettings : public QObject
{
    Q_OBJECT

private slots:
    void fromLocale_data();
    void fromLocale();
    void monthInWordsFallsBack_data();
    void monthInWordsFallsBack();
    void currentFollowsSystemUntilSet();
};

void TestRegionalSettings::fromLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("shortDateFormat");
    QTest::addColumn<QChar>("dateSeparator");
    QTest::addColumn<QChar>("timeSeparator");
    QTest::addColumn<QChar>("decimalSeparator");
    QTest::addColumn<bool>("leadingZero");
    QTest::addColumn<bool>("twelveHour");
    QTest::addColumn<bool>("markerFirst");
    QTest::addColumn<QString>("amText");
    QTest::addColumn<QString>("pmText");

    // Qt 6.4: ru_RU "HH:mm:ss t", en_US "h:mm:ss AP t", zh_CN "t HH:mm:ss", ko_KR "AP h시 m분 s초 t".
    // clang-format off
    QTest::newRow("ru_RU")
        << "ru_RU" << "dd.MM.yyyy" << QChar('.') << QChar(':') << QChar(',') << true << false << false << "AM" << "PM";
    // A single h in the format means no leading zero, and the marker behind the time makes it a
    // 12-hour clock.
    QTest::newRow("en_US")
        << "en_US" << "M/d/yy" << QChar('/') << QChar(':') << QChar('.') << false << true << false << "AM" << "PM";
    // The locale has marker texts, but its time format does not use them, so the clock counts 24
    // hours.
    QTest::newRow("zh_CN: marker-free 24 hours")
        << "zh_CN" << "yyyy/M/d" << QChar('/') << QChar(':') << QChar('.') << true << false << false << QString::fromUtf8("上午") << QString::fromUtf8("下午");
    // The hour unit word "시" is no separator; the default one stands in.
    QTest::newRow("ko_KR: marker first")
        << "ko_KR" << "yy. M. d." << QChar('.') << QChar(':') << QChar('.') << false << true << true << QString::fromUtf8("오전") << QString::fromUtf8("오후");
    // "d\u200F/M\u200F/yyyy": the invisible right-to-left mark is not the separator.
    QTest::newRow("ar_EG: direction marks")
        << "ar_EG" << QString::fromUtf8("d\u200F/M\u200F/yyyy") << QChar('/') << QChar(':') << QChar(0x066B) << false << true << false << QString::fromUtf8("ص") << QString::fromUtf8("م");
    // Marker texts are filled in although the clock is a 24-hour one without leading zero.
    QTest::newRow("ja_JP: unit words")
        << "ja_JP" << "yyyy/MM/dd" << QChar('/') << QChar(':') << QChar('.') << false << false << false << QString::fromUtf8("午前") << QString::fromUtf8("午後");
    // clang-format on
}

void TestRegionalSettings::fromLocale()
{
    QFETCH(QString, locale);
    const RegionalSettings settings = RegionalSettings::fromLocale(QLocale(locale));
    QTEST(settings.shortDateFormat, "shortDateFormat");
    QTEST(settings.dateSeparator, "dateSeparator");
    // For a numeric format the effective values equal the stored ones; they differ only where the
    // stored format is empty, as in monthInWordsFallsBack().
    QTEST(settings.effectiveShortDateFormat(), "shortDateFormat");
    QTEST(settings.effectiveDateSeparator(), "dateSeparator");
    QTEST(settings.timeSeparator, "timeSeparator");
    QTEST(settings.decimalSeparator, "decimalSeparator");
    QTEST(settings.timeLeadingZero, "leadingZero");
    QTEST(settings.twelveHourClock, "twelveHour");
    QTEST(settings.markerBeforeTime, "markerFirst");
    QTEST(settings.amText, "amText");
    QTEST(settings.pmText, "pmText");
}

// A short date with the month in words cannot be typed as numbers. The stored format is then left
// empty, and the effective one is M/d/yy with a slash.
void TestRegionalSettings::monthInWordsFallsBack_data()
{
    QTest::addColumn<QString>("locale");
    // clang-format off
    QTest::newRow("C: d MMM yyyy") << "C";
    QTest::newRow("POSIX") << "POSIX";
    // clang-format on
}

void TestRegionalSettings::monthInWordsFallsBack()
{
    QFETCH(QString, locale);
    const RegionalSettings settings = RegionalSettings::fromLocale(QLocale(locale));
    // The empty stored format is what shows that the fallback is at work.
    QVERIFY(settings.shortDateFormat.isEmpty());
    QCOMPARE(settings.effectiveShortDateFormat(), QStringLiteral("M/d/yy"));
    QCOMPARE(settings.effectiveDateSeparator(), QChar('/'));
    QCOMPARE(settings.timeLeadingZero, true);
    QCOMPARE(settings.twelveHourClock, false);
}

// The order matters: the first comparison holds only as long as nothing in this process has called
// setCurrent().
void TestRegionalSettings::currentFollowsSystemUntilSet()
{
    // The expected value comes from the machine's own locale, so the test is not tied to one
    // language.
    const RegionalSettings system = RegionalSettings::fromLocale(QLocale::system());
    QCOMPARE(RegionalSettings::current(), system);

    const RegionalSettings russian = RegionalSettings::fromLocale(QLocale(QStringLiteral("ru_RU")));
    RegionalSettings::setCurrent(russian);
    QCOMPARE(RegionalSettings::current(), russian);
    QCOMPARE(RegionalSettings::current().shortDateFormat, QStringLiteral("dd.MM.yyyy"));

    // Reloading drops the Russian settings and leaves the shared state as the test found it.
    RegionalSettings::reload();
    QCOMPARE(RegionalSettings::current(), system);
}

QTEST_GUILESS_MAIN(TestRegionalSettings)
#include "tst_RegionalSettings.moc"
