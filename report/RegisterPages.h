#pragma once

#include "dates/RegionalSettings.h"
#include "ticket/TicketPage.h"

#include <QDateTime>
#include <QFont>
#include <QString>
#include <QStringList>

#include <vector>

namespace Report {

struct Register;

// The register on A4 portrait pages: on every page a header (the point, the period, the date
// printed), the column titles and a footer "Страница N из M"; one row per application, each
// cell's text wrapped within its column (at blanks and hyphens, a word wider than the column
// between its letters, so that nothing is cut); then the counts. Every text line of a kind has
// the same height on every page; a row is never split between pages.
class RegisterPages
{
public:
    RegisterPages(int dpi, QDateTime printedAt, RegionalSettings settings = RegionalSettings::current());

    Ticket::PageStore build(const Register& reg) const;

    static QStringList columnTitles();
    // The lines of text in a column of that width, in that font.
    std::vector<QString> wrap(const QString& text, const QFont& font, double widthMm) const;
    double lineHeightMm(const QFont& font) const;
    double textWidthMm(const QString& text, const QFont& font) const;

    const QFont& bodyFont() const { return m_body; }

private:
    class Measured;
    class Builder;

    int m_dpi;
    QDateTime m_printedAt;
    RegionalSettings m_settings;
    QFont m_title;
    QFont m_heading;
    QFont m_body;
    QFont m_bold;
    QFont m_columnTitle;
};

} // namespace Report
