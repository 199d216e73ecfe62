#pragma once

#include "dates/RegionalSettings.h"

#include <QLocale>
#include <QString>

// Regional settings by a short name, for the rows of data-driven date tests: a locale name
// ("ru_RU", "en_US", "C", ...) or one of the made-up settings below.
inline RegionalSettings dateTestSettings(const QString& name)
{
    if (name == QLatin1String("ymd")) { // year first, as in "yy.MM.dd"
        RegionalSettings settings = RegionalSettings::fromLocale(QLocale(QStringLiteral("ru_RU")));
        settings.shortDateFormat = QStringLiteral("yy.MM.dd");
        return settings;
    }
    if (name == QLatin1String("dotted")) { // "15.03.1985 09:05:00"
        RegionalSettings settings;
        settings.shortDateFormat = QStringLiteral("dd.MM.yyyy");
        settings.dateSeparator = QLatin1Char('.');
        settings.timeSeparator = QLatin1Char(':');
        settings.timeLeadingZero = true;
        return settings;
    }
    if (name == QLatin1String("prefix-zero")) { // "am 09:05:00"
        RegionalSettings settings;
        settings.shortDateFormat = QStringLiteral("dd.MM.yyyy");
        settings.dateSeparator = QLatin1Char('.');
        settings.timeLeadingZero = true;
        settings.twelveHourClock = true;
        settings.markerBeforeTime = true;
        return settings;
    }
    if (name == QLatin1String("h24-nozero")) { // "9:05:07"
        RegionalSettings settings;
        settings.shortDateFormat = QStringLiteral("d.M.yyyy");
        settings.dateSeparator = QLatin1Char('.');
        settings.timeSeparator = QLatin1Char('.');
        return settings;
    }
    return RegionalSettings::fromLocale(QLocale(name));
}
