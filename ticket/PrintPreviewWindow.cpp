/*
 * Shows a store of finished pages in a Qt preview widget and offers paging, zoom, saving, loading
 * and PDF output for them. setPages() swaps the store and asks the widget to refresh, which comes
 * back through paintPages() to draw the pages on the window's own printer object. Printing and
 * printer setup are left to the owner: the window emits signals and PagedReport acts on them.
 * Commands that need pages stay disabled until the first setPages(), and loadReport() sends a
 * file's pages down that same path before marking them as loaded.
 */
#include "ticket/PrintPreviewWindow.h"

#include "failure/Error.h"
#include "prompt/ErrorDisplay.h"
#include "prompt/FileDialogs.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPageLayout>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

namespace Ticket {

namespace {

const QString ReportFilter = QStringLiteral("Report files (*.qrp);;All files (*)");
const QString ReportSuffix = QStringLiteral("qrp");
const QString PdfFilter = QStringLiteral("PDF files (*.pdf)");
const QString PdfSuffix = QStringLiteral("pdf");

// The tool bar owns the returned action; the hint serves as its text, tool tip and status bar tip.
QAction* addCommand(QToolBar* toolBar, QStyle::StandardPixmap icon, const QString& hint)
{
    QAction* action = toolBar->addAction(toolBar->style()->standardIcon(icon), hint);
    action->setToolTip(hint);
    action->setStatusTip(hint);
    return action;
}

} // namespace

// The given printer is only read, for its paper size and orientation. The preview draws on a
// QPrinter of its own, so full-page mode here leaves the report's printer settings alone.
PrintPreviewWindow::PrintPreviewWindow(const QPrinter& printer, QWidget* parent)
    : QMainWindow(parent), m_previewPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setObjectName(QStringLiteral("PrintPreview"));
    setWindowTitle(QStringLiteral("Print Preview"));
    // An accepted close also deletes the window, so it must be created with new, and a holder
    // needs a QPointer or the closed() signal to learn that it is gone.
    setAttribute(Qt::WA_DeleteOnClose);

    // The preview shows whole paper: positions count from the paper's corner.
    m_previewPrinter->setPageSize(printer.pageLayout().pageSize());
    m_previewPrinter->setPageOrientation(printer.pageLayout().orientation());
    m_previewPrinter->setFullPage(true);

    m_preview = new QPrintPreviewWidget(m_previewPrinter.get(), this);
    m_preview->setObjectName(QStringLiteral("PreviewWidget"));
    setCentralWidget(m_preview);

    auto* toolBar = addToolBar(QStringLiteral("Preview"));
    toolBar->setObjectName(QStringLiteral("PreviewToolBar"));
    toolBar->setMovable(false);
    m_zoomToFit = addCommand(toolBar, QStyle::SP_TitleBarMaxButton, QStringLiteral("Zoom to fit"));
    m_zoom100 = addCommand(toolBar, QStyle::SP_FileDialogContentsView, QStringLiteral("100%"));
    m_zoomToWidth =
        addCommand(toolBar, QStyle::SP_ToolBarHorizontalExtensionButton, QStringLiteral("Zoom to width"));
    // An action group is exclusive by default, so checking one zoom action unchecks the other two.
    m_zoomGroup = new QActionGroup(this);
    for (QAction* action : {m_zoomToFit, m_zoom100, m_zoomToWidth}) {
        action->setCheckable(true);
        m_zoomGroup->addAction(action);
    }
    toolBar->addSeparator();
    m_firstPage = addCommand(toolBar, QStyle::SP_MediaSkipBackward, QStringLiteral("First page"));
    m_previousPage = addCommand(toolBar, QStyle::SP_MediaSeekBackward, QStringLiteral("Previous page"));
    m_nextPage = addCommand(toolBar, QStyle::SP_MediaSeekForward, QStringLiteral("Next page"));
    m_lastPage = addCommand(toolBar, QStyle::SP_MediaSkipForward, QStringLiteral("Last page"));
    toolBar->addSeparator();
    m_printerSetup = addCommand(toolBar, QStyle::SP_FileDialogDetailedView, QStringLiteral("Printer setup"));
    m_print = addCommand(toolBar, QStyle::SP_DialogApplyButton, QStringLiteral("Print"));
    toolBar->addSeparator();
    m_saveReport = addCommand(toolBar, QStyle::SP_DialogSaveButton, QStringLiteral("Save Report"));
    m_loadReport = addCommand(toolBar, QStyle::SP_DialogOpenButton, QStringLiteral("Load Report"));
    m_savePdf = addCommand(toolBar, QStyle::SP_DriveFDIcon, QStringLiteral("Save as PDF"));
    toolBar->addSeparator();
    m_closeButton = new QPushButton(QStringLiteral("&Close"), toolBar);
    m_closeButton->setObjectName(QStringLiteral("CloseButton"));
    toolBar->addWidget(m_closeButton);

    // Nothing to print or save until the build has finished.
    for (QAction* action : {m_printerSetup, m_print, m_saveReport, m_savePdf})
        action->setEnabled(false);

    m_status = new QLabel(this);
    statusBar()->addWidget(m_status);

    // The widget keeps no pages of its own making: it emits paintRequested whenever it needs them
    // drawn, and paintPages() supplies them from the store.
    connect(m_preview, &QPrintPreviewWidget::paintRequested, this, &PrintPreviewWindow::paintPages);
    // Scrolling can change the current page without going through setCurrentPage(), so the status
    // text follows the widget's signal too.
    connect(m_preview, &QPrintPreviewWidget::previewChanged, this, &PrintPreviewWindow::updateStatus);
    connect(m_zoomToFit, &QAction::triggered, this, [this] { m_preview->fitInView(); });
    connect(m_zoom100, &QAction::triggered, this, [this] { m_preview->setZoomFactor(1.0); });
    connect(m_zoomToWidth, &QAction::triggered, this, [this] { m_preview->fitToWidth(); });
    connect(m_firstPage, &QAction::triggered, this, [this] { setCurrentPage(1); });
    // Stepping past either end needs no check here, since setCurrentPage() clamps: on page 1 this
    // asks for 0 and stays on 1.
    connect(m_previousPage, &QAction::triggered, this, [this] { setCurrentPage(currentPage() - 1); });
    connect(m_nextPage, &QAction::triggered, this, [this] { setCurrentPage(currentPage() + 1); });
    connect(m_lastPage, &QAction::triggered, this, [this] { setCurrentPage(pageCount()); });
    connect(m_printerSetup, &QAction::triggered, this, &PrintPreviewWindow::printerSetupRequested);
    connect(m_print, &QAction::triggered, this, &PrintPreviewWindow::printRequested);
    connect(m_saveReport, &QAction::triggered, this, [this] { guarded([this] { saveReport(); }); });
    connect(m_loadReport, &QAction::triggered, this, [this] { guarded([this] { loadReport(); }); });
    connect(m_savePdf, &QAction::triggered, this, [this] { guarded([this] { savePdf(); }); });
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);

    const auto addKey = [this](QKeySequence keys, auto handler) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, handler);
    };
    addKey(QKeySequence(Qt::Key_Escape), [this] { close(); });
    addKey(QKeySequence(Qt::Key_PageUp), [this] { setCurrentPage(currentPage() - 1); });
    addKey(QKeySequence(Qt::Key_PageDown), [this] { setCurrentPage(currentPage() + 1); });
    addKey(QKeySequence(Qt::Key_Home), [this] { setCurrentPage(1); });
    addKey(QKeySequence(Qt::Key_End), [this] { setCurrentPage(pageCount()); });
    addKey(QKeySequence(Qt::CTRL | Qt::Key_PageUp), [this] { setCurrentPage(1); });
    addKey(QKeySequence(Qt::CTRL | Qt::Key_PageDown), [this] { setCurrentPage(pageCount()); });

    // The page opens at its real size while Zoom to width shows pressed, as the report engine's
    // preview has always opened.
    m_preview->setZoomMode(QPrintPreviewWidget::CustomZoom);
    m_preview->setZoomFactor(1.0);
    // setChecked() does not emit triggered(), so the button shows pressed without fitToWidth()
    // running and the factor stays 1.0.
    m_zoomToWidth->setChecked(true);
    updateStatus();
}

PrintPreviewWindow::~PrintPreviewWindow() = default;

// Pages given here count as built, not loaded; loadReport() changes that afterwards. The store is
// shared and const, so it lives on while another holder of pages() still uses it.
void PrintPreviewWindow::setPages(std::shared_ptr<const PageStore> pages)
{
    m_pages = std::move(pages);
    m_loaded = false;
    for (QAction* action : {m_printerSetup, m_print, m_saveReport, m_savePdf})
        action->setEnabled(true);
    // Must follow the assignment of m_pages, because the refresh makes the widget call back into
    // paintPages(), which reads it.
    m_preview->updatePreview();
    updateStatus();
}

// Gives 0 when there is nothing to show, whatever the widget reports, so that the status reads
// "Page 0 of 0".
int PrintPreviewWindow::currentPage() const
{
    return m_pages && m_pages->pageCount() > 0 ? m_preview->currentPage() : 0;
}

int PrintPreviewWindow::pageCount() const
{
    return m_pages ? m_pages->pageCount() : 0;
}

void PrintPreviewWindow::setCurrentPage(int page)
{
    // std::clamp needs its lower bound not above its upper one; with no pages the range would be 1
    // to 0.
    if (pageCount() == 0)
        return;
    // With 5 pages, a request for 9 shows page 5 and a request for 0 shows page 1.
    m_preview->setCurrentPage(std::clamp(page, 1, pageCount()));
    updateStatus();
}

QString PrintPreviewWindow::statusText() const
{
    return m_status->text();
}

double PrintPreviewWindow::zoomFactor() const
{
    return m_preview->zoomFactor();
}

void PrintPreviewWindow::paintPages(QPrinter* printer)
{
    if (!m_pages || m_pages->pageCount() == 0)
        return;
    // Beginning to paint opens the first page, so newPage() is needed only between pages: three
    // pages take two calls. The painter ends the job when it goes out of scope.
    QPainter painter(printer);
    for (int i = 0; i < m_pages->pageCount(); ++i) {
        if (i > 0)
            printer->newPage();
        // No origin is passed, unlike in PagedReport::print(): with full page set, the device's
        // origin is already the paper's corner.
        m_pages->paintPage(painter, i);
    }
}

void PrintPreviewWindow::updateStatus()
{
    m_status->setText(QStringLiteral("Page %1 of %2").arg(currentPage()).arg(pageCount()));
}

void PrintPreviewWindow::saveReport()
{
    if (!m_pages)
        return;
    const QString fileName =
        FileDialogs::askSaveName(this, QStringLiteral("Save Report"), ReportFilter, m_suggestedName, ReportSuffix);
    // An empty name means that no file was chosen, so nothing is written.
    if (fileName.isEmpty())
        return;
    m_pages->save(fileName);
}

void PrintPreviewWindow::loadReport()
{
    const QString fileName = FileDialogs::askOpenName(this, QStringLiteral("Load Report"), ReportFilter);
    if (fileName.isEmpty())
        return;
    // Loading comes before any change to the window, so if it throws, the pages, name and buttons
    // stay as they were.
    auto pages = std::make_shared<const PageStore>(PageStore::load(fileName));
    setPages(std::move(pages));
    // Has to come after setPages(), which clears the flag. While it is set, PagedReport prints
    // these pages instead of building new ones.
    m_loaded = true;
    // Only the last suffix is dropped: "a.b.qrp" offers "a.b".
    m_suggestedName = QFileInfo(fileName).completeBaseName();
    // setPages() has just enabled this action, so it is switched off again afterwards. The pages
    // are already laid out and are not rebuilt for another printer setting.
    m_printerSetup->setEnabled(false);
    setCurrentPage(1);
}

void PrintPreviewWindow::savePdf()
{
    if (!m_pages)
        return;
    const QString fileName =
        FileDialogs::askSaveName(this, QStringLiteral("Save as PDF"), PdfFilter, m_suggestedName, PdfSuffix);
    if (fileName.isEmpty())
        return;
    writePdf(fileName);
}

// Asks for no name and shows no dialog, so other code can call it directly; without pages it
// writes nothing.
void PrintPreviewWindow::writePdf(const QString& fileName) const
{
    if (m_pages)
        m_pages->writePdf(fileName);
}

void PrintPreviewWindow::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    // The base class decides first, so an ignored close sends no signal. On closed(), PagedReport
    // forgets the window and leaves the event loop in which preview() waits.
    if (event->isAccepted())
        emit closed();
}

} // namespace Ticket
