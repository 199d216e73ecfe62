#pragma once

#include "ticket/PrintPreviewWindow.h"
#include "ticket/TicketPage.h"

#include <QObject>
#include <QPageLayout>
#include <QPointer>

#include <memory>

class QPrinter;

namespace Ticket {

class PrintProgressWindow;

// A report whose pages are built anew for each preview and each print: its printer, whose
// settings stay from one build to the next, its one preview window at a time, and its printing.
// The ticket and the register are such reports; each says how its pages are built.
class PagedReport : public QObject
{
    Q_OBJECT
public:
    explicit PagedReport(QPageLayout::Orientation orientation, QObject* parent = nullptr);
    ~PagedReport() override;

    bool isBuilding() const { return m_building; }
    bool isPreviewOpen() const { return !m_preview.isNull(); }
    PrintPreviewWindow* previewWindow() const { return m_preview; }

    // The report's printer: its settings, kept from one build to the next.
    QPrinter& printer() { return *m_printer; }

    // A build into a new page store (marks the report as building meanwhile).
    PageStore build(int dpi);

    // Opens the preview on a new build and waits, running window messages, until it closes.
    // Returns at once while a build runs or a preview is open.
    void preview();

    // The preview's Print: a new build (or the given pages, after Load Report) to the printer,
    // with the printer's unprintable margins taken off. Does nothing when no printer is
    // installed, unless the printer setup chose "Print to File": that file gets the same pages.
    void print(const PageStore* loadedPages = nullptr);
    // Where the paper's top-left corner lies in the printer's device pixels: minus the
    // unprintable margins unless the printer draws on the full page.
    static QPointF paperOrigin(const QPrinter& printer);
    // The preview's Printer setup: the print dialog on the report's printer.
    void printerSetup(QWidget* parent);

signals:
    void previewOpened(Ticket::PrintPreviewWindow* window);
    void printProgressShown(Ticket::PrintProgressWindow* window);

protected:
    // The report's pages, laid out for a device of that resolution.
    virtual PageStore buildPages(int dpi) = 0;
    // The file name, without suffix, that the preview's Save Report and Save as PDF offer.
    virtual QString suggestedName() const = 0;

private:
    struct BuildingMark;

    std::unique_ptr<QPrinter> m_printer;
    QPointer<PrintPreviewWindow> m_preview;
    bool m_building = false;
};

} // namespace Ticket
