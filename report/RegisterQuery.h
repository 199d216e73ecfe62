#pragma once

#include <QDate>
#include <QString>

namespace Report {

// Which applications a register lists: those registered on the days from `from` to `to`, and of
// the one registration point, service centre (ЦОН) and operator named, where a name is given.
// A name matches the stored text with blanks at either end and letter case ignored.
struct RegisterQuery
{
    QDate from;
    QDate to;
    QString point;
    QString serviceCentre;
    QString operatorName;

    // One day, without filters.
    static RegisterQuery day(QDate date) { return {date, date, {}, {}, {}}; }
    bool isValid() const { return from.isValid() && to.isValid() && from <= to; }
};

} // namespace Report
