#pragma once

#include <QChar>
#include <QLocale>
#include <QString>

// The regional settings the program reads: date and time formats and their parts.
// current() is read from QLocale::system() on first use and again by reload() (the start-up
// calls it, and the application object on QEvent::LocaleChange); tests set their own.
struct RegionalSettings
{
    // Qt date pattern of the short date format ("dd.MM.yyyy", "M/d/yy"); empty when the
    // locale gives none usable (one that names the month in words).
    QString shortDateFormat;
    QChar dateSeparator = QLatin1Char('/');
    QChar timeSeparator = QLatin1Char(':');
    QChar decimalSeparator = QLatin1Char('.');
    bool timeLeadingZero = false;  // the hour with a leading zero
    bool twelveHourClock = false;  // an AM/PM marker is used
    bool markerBeforeTime = false; // the marker comes first
    QString amText = QStringLiteral("am");
    QString pmText = QStringLiteral("pm");

    static RegionalSettings fromLocale(const QLocale& locale);

    bool operator==(const RegionalSettings&) const = default;

    // The short date format in use: the locale's, or "M/d/yy" with "/" when it gives none.
    QString effectiveShortDateFormat() const;
    QChar effectiveDateSeparator() const;

    static const RegionalSettings& current();
    static void setCurrent(const RegionalSettings& settings);
    static void reload();
};
