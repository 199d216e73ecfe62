#pragma once

#include "dates/RegionalSettings.h"

#include <QDate>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Pieces shared by the fuzz targets.
namespace Fuzz {

// Reads the input front to back: a few control bytes, then the rest as text.
class Input
{
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    uint8_t byte() { return m_position < m_size ? m_data[m_position++] : 0; }
    bool empty() const { return m_position >= m_size; }
    // Up to `length` bytes as UTF-8 text (invalid sequences become U+FFFD).
    QString text(size_t length)
    {
        const size_t take = length < m_size - m_position ? length : m_size - m_position;
        const QString result =
            QString::fromUtf8(reinterpret_cast<const char*>(m_data + m_position), qsizetype(take));
        m_position += take;
        return result;
    }
    QString rest() { return text(m_size - m_position); }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
};

// Regional settings of several countries, chosen by a byte.
inline RegionalSettings settings(uint8_t choice)
{
    RegionalSettings s;
    switch (choice % 6) {
    case 0: // Russian
        s.shortDateFormat = QStringLiteral("dd.MM.yyyy");
        s.dateSeparator = QLatin1Char('.');
        s.timeLeadingZero = true;
        break;
    case 1: // US
        s.shortDateFormat = QStringLiteral("M/d/yy");
        s.dateSeparator = QLatin1Char('/');
        s.twelveHourClock = true;
        s.amText = QStringLiteral("AM");
        s.pmText = QStringLiteral("PM");
        break;
    case 2: // year first
        s.shortDateFormat = QStringLiteral("yyyy-MM-dd");
        s.dateSeparator = QLatin1Char('-');
        s.timeLeadingZero = true;
        break;
    case 3: // no usable format (a locale naming the month in words)
        s.shortDateFormat.clear();
        break;
    case 4: // marker before the time, Cyrillic markers
        s.shortDateFormat = QStringLiteral("d.M.yy");
        s.dateSeparator = QLatin1Char('.');
        s.twelveHourClock = true;
        s.markerBeforeTime = true;
        s.amText = QStringLiteral("дп");
        s.pmText = QStringLiteral("пп");
        s.decimalSeparator = QLatin1Char(',');
        break;
    default: // British, with a 12-hour clock
        s.shortDateFormat = QStringLiteral("dd/MM/yyyy");
        s.dateSeparator = QLatin1Char('/');
        s.twelveHourClock = true;
        s.amText = QStringLiteral("am");
        s.pmText = QStringLiteral("pm");
        break;
    }
    return s;
}

inline QDate today(uint8_t choice)
{
    static const QDate days[] = {QDate(2024, 6, 15), QDate(2026, 1, 1),   QDate(1999, 12, 31),
                                 QDate(2000, 2, 29), QDate(9999, 12, 31), QDate(1, 1, 1),
                                 QDate(2049, 7, 1),  QDate(1970, 1, 1)};
    return days[choice % 8];
}

// A broken property: print it with the input and abort, so the fuzzer keeps the input.
[[noreturn]] inline void fail(const char* what, const QString& detail)
{
    std::fprintf(stderr, "property broken: %s: %s\n", what, detail.toUtf8().constData());
    std::abort();
}

} // namespace Fuzz
