/*
 * Reads a register for a chosen period once and keeps it, with its print moment, as the data each
 * layout is made from. askAndPreview runs from the dialog through Register::read and setRegister
 * to the inherited preview. buildPages lays the stored register out at whatever resolution it is
 * given, while writePdf asks for its own fixed one, so setRegister has to come before either.
 */
#include "report/RegisterReport.h"

#include "engines/DatabaseChoice.h"
#include "engines/Engine.h"
#include "report/RegisterDialog.h"
#include "report/RegisterPages.h"
#include "store/Clock.h"

#include <QGuiApplication>
#include <QScopeGuard>

namespace Report {

namespace {

// The resolution a PDF is laid out and written at.
constexpr int PdfDpi = 1200;

} // namespace

RegisterReport::RegisterReport(QObject* parent) : Ticket::PagedReport(QPageLayout::Portrait, parent)
{
    setObjectName(QStringLiteral("RegisterReport"));
}

void RegisterReport::setRegister(Register reg, QDateTime printedAt)
{
    m_register = std::move(reg);
    m_printedAt = std::move(printedAt);
}

Ticket::PageStore RegisterReport::buildPages(int dpi)
{
    return RegisterPages(dpi, m_printedAt).build(m_register);
}

QString RegisterReport::suggestedName() const
{
    const RegisterQuery& q = m_register.query;
    const QString from = q.from.toString(Qt::ISODate);
    return q.from == q.to ? QStringLiteral("Реестр %1").arg(from)
                          : QStringLiteral("Реестр %1 - %2").arg(from, q.to.toString(Qt::ISODate));
}

void RegisterReport::askAndPreview(QWidget* parent, const QString& database, int busyTimeoutMs)
{
    // A build takes its rows from m_register, so a second request must not replace them while one
    // is under way.
    if (isBuilding() || isPreviewOpen())
        return;
    const std::optional<RegisterQuery> query = RegisterDialog::ask(parent, Clock::today());
    if (!query)
        return;
    {
        // This block ends before preview(), so the engine is released and the cursor restored by
        // then, and also when the read throws.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
        const std::unique_ptr<Engine> engine = DatabaseChoice::open(database, busyTimeoutMs, true);
        setRegister(Register::read(*engine, *query), Clock::localDateTime());
    }
    preview();
}

void RegisterReport::writePdf(const QString& fileName)
{
    build(PdfDpi).writePdf(fileName);
}

} // namespace Report
