#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

#include <memory>
#include <random>
#include <vector>

class NamePool;

// The records registr-mkdb fills a table with: people with Russian and Kazakh names, their
// applications and documents. The same seed gives the same records, every time and everywhere.
class RecordGenerator
{
public:
    // With realistic names, surnames, first names and patronymics come from a pool of tens of
    // thousands of surnames in a skewed mix; otherwise from a few fixed lists.
    RecordGenerator(unsigned seed, bool realisticNames);
    ~RecordGenerator();
    RecordGenerator(const RecordGenerator&) = delete;
    RecordGenerator& operator=(const RecordGenerator&) = delete;

    // The texts of the next record in the order of the table's columns, without "Код", the
    // document number (given in documentNumber) and the photo.
    std::vector<QByteArray> next(qint64& documentNumber);

private:
    int number(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    template <class List> const char* pick(const List& list)
    {
        return list[std::size_t(number(0, int(std::size(list)) - 1))];
    }
    static QByteArray dateText(const QDate& date)
    {
        return date.toString(QStringLiteral("yyyy-MM-dd 00:00:00")).toUtf8();
    }
    QDate dateBetween(const QDate& from, const QDate& to)
    {
        return from.addDays(number(0, int(from.daysTo(to))));
    }

    std::mt19937 m_random;
    std::unique_ptr<const NamePool> m_pool;
};
