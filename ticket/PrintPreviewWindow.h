#pragma once

#include "ticket/TicketPage.h"

#include <QMainWindow>

#include <memory>

class QAction;
class QActionGroup;
class QLabel;
class QPrinter;
class QPrintPreviewWidget;
class QPushButton;

namespace Ticket {

// "Print Preview": the report's standard preview window over a page store.
class PrintPreviewWindow : public QMainWindow
{
    Q_OBJECT
public:
    // printer gives the paper size and orientation of the shown pages.
    explicit PrintPreviewWindow(const QPrinter& printer, QWidget* parent = nullptr);
    ~PrintPreviewWindow() override;

    // Shows the built pages and enables Printer setup and Print.
    void setPages(std::shared_ptr<const PageStore> pages);
    std::shared_ptr<const PageStore> pages() const { return m_pages; }
    bool isLoadedReport() const { return m_loaded; }
    // The file name, without suffix, that Save Report and Save as PDF offer: the built ticket's
    // record, or after Load Report the loaded file's name.
    QString suggestedName() const { return m_suggestedName; }
    void setSuggestedName(const QString& name) { m_suggestedName = name; }

    int currentPage() const;
    int pageCount() const;
    void setCurrentPage(int page); // 1-based, kept within the pages
    QString statusText() const;
    double zoomFactor() const;

    QAction* zoomToFitAction() const { return m_zoomToFit; }
    QAction* zoom100Action() const { return m_zoom100; }
    QAction* zoomToWidthAction() const { return m_zoomToWidth; }
    QAction* firstPageAction() const { return m_firstPage; }
    QAction* previousPageAction() const { return m_previousPage; }
    QAction* nextPageAction() const { return m_nextPage; }
    QAction* lastPageAction() const { return m_lastPage; }
    QAction* printerSetupAction() const { return m_printerSetup; }
    QAction* printAction() const { return m_print; }
    QAction* saveReportAction() const { return m_saveReport; }
    QAction* loadReportAction() const { return m_loadReport; }
    QAction* savePdfAction() const { return m_savePdf; }
    QPushButton* closeButton() const { return m_closeButton; }
    QPrintPreviewWidget* previewWidget() const { return m_preview; }

    // Writes the shown pages as a PDF, on their paper, one PDF page for each page.
    void writePdf(const QString& fileName) const;

signals:
    void printRequested();
    void printerSetupRequested();
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void paintPages(QPrinter* printer);
    void updateStatus();
    void saveReport();
    void loadReport();
    void savePdf();

    QPrintPreviewWidget* m_preview;
    std::unique_ptr<QPrinter> m_previewPrinter;
    std::shared_ptr<const PageStore> m_pages;
    bool m_loaded = false;
    QString m_suggestedName;
    QLabel* m_status;
    QActionGroup* m_zoomGroup;
    QAction* m_zoomToFit;
    QAction* m_zoom100;
    QAction* m_zoomToWidth;
    QAction* m_firstPage;
    QAction* m_previousPage;
    QAction* m_nextPage;
    QAction* m_lastPage;
    QAction* m_printerSetup;
    QAction* m_print;
    QAction* m_saveReport;
    QAction* m_loadReport;
    QAction* m_savePdf;
    QPushButton* m_closeButton;
};

} // namespace Ticket
