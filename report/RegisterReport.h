#pragma once

#include "report/Register.h"
#include "ticket/PagedReport.h"

#include <QDateTime>

namespace Report {

// The register as a report: the ticket's preview with its printing, page and save commands,
// over the pages of one register read beforehand.
class RegisterReport : public Ticket::PagedReport
{
    Q_OBJECT
public:
    explicit RegisterReport(QObject* parent = nullptr);

    // The register the next build shows, and the moment its header names as printed.
    void setRegister(Register reg, QDateTime printedAt);
    const Register& shownRegister() const { return m_register; }

    // F9 in the window: the period in the register dialog (today by default), then the register
    // read from the database named (a file or a server, on a read-only connection of its own,
    // so that the window's reading is not disturbed) in the preview. Returns when the preview has
    // closed, at once on Cancel, and at once, asking nothing, while a preview of it is open.
    // Throws Error when the database cannot be read.
    void askAndPreview(QWidget* parent, const QString& database, int busyTimeoutMs);

    // The pages as a PDF file; throws Error when it cannot be written.
    void writePdf(const QString& fileName);

protected:
    Ticket::PageStore buildPages(int dpi) override;
    // "Реестр 2026-12-21" or "Реестр 2026-12-01 - 2026-12-21".
    QString suggestedName() const override;

private:
    Register m_register;
    QDateTime m_printedAt;
};

} // namespace Report
