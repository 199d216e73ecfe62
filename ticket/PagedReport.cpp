#include "ticket/PagedReport.h"

#include "failure/Error.h"
#include "prompt/ErrorDisplay.h"
#include "prompt/PrintDialogs.h"
#include "prompt/StandIn.h"
#include "ticket/PrintProgressWindow.h"

#include <QApplication>
#include <QEventLoop>
#include <QPainter>
#include <QPrinter>
#include <QScreen>
#include <QTimer>

namespace Ticket {

struct PagedReport::BuildingMark
{
    explicit BuildingMark(bool& flag) : m_flag(flag) { m_flag = true; }
    ~BuildingMark() { m_flag = false; }
    bool& m_flag;
};

PagedReport::PagedReport(QPageLayout::Orientation orientation, QObject* parent)
    : QObject(parent), m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    m_printer->setPageSize(QPageSize(QPageSize::A4));
    m_printer->setPageOrientation(orientation);
    m_printer->setCopyCount(1);
    m_printer->setPaperSource(QPrinter::Auto);
    m_printer->setPrintRange(QPrinter::AllPages);
    m_printer->setDocName(QString());
}

PagedReport::~PagedReport()
{
    delete m_preview.data();
}

PageStore PagedReport::build(int dpi)
{
    BuildingMark mark(m_building);
    return buildPages(dpi);
}

void PagedReport::preview()
{
    QCoreApplication::processEvents();
    if (m_building || m_preview)
        return;

    auto* window = new PrintPreviewWindow(*m_printer);
    // Closing the main window ends the program even while the preview is open.
    window->setAttribute(Qt::WA_QuitOnClose, false);
    m_preview = window;
    // Closing discards the window (later) and its pages; from then on no preview is open.
    connect(window, &PrintPreviewWindow::closed, this, [this, window] {
        if (m_preview == window)
            m_preview = nullptr;
    });
    connect(window, &PrintPreviewWindow::printerSetupRequested, this,
            [this, window] { guarded([&] { printerSetup(window); }); });
    connect(window, &PrintPreviewWindow::printRequested, this, [this, window] {
        guarded([&] { print(window->isLoadedReport() ? window->pages().get() : nullptr); });
    });
    // Without a window manager "maximised" is only a state: give the window the screen as well.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window->setGeometry(screen->availableGeometry());
    window->showMaximized();
    window->raise();
    window->activateWindow();
    emit previewOpened(window);

    auto pages = std::make_shared<PageStore>(build(m_printer->resolution()));
    if (!m_preview)
        return; // closed while the build ran: the pages are dropped
    window->setSuggestedName(suggestedName());
    window->setPages(std::move(pages));

    QEventLoop loop;
    connect(window, &PrintPreviewWindow::closed, &loop, &QEventLoop::quit);
    connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    connect(qApp, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    // A stand-in gets its hand on the window once the pages are shown.
    if (StandIn::current()) {
        QTimer::singleShot(0, window, [window] {
            if (StandIn* standIn = StandIn::current())
                standIn->waitingOn(*window);
        });
    }
    if (m_preview)
        loop.exec();
}

QPointF PagedReport::paperOrigin(const QPrinter& printer)
{
    if (printer.fullPage())
        return {};
    return printer.paperRect(QPrinter::DevicePixel).topLeft() -
           printer.pageRect(QPrinter::DevicePixel).topLeft();
}

void PagedReport::printerSetup(QWidget* parent)
{
    PrintDialogs::setUpPrinter(*m_printer, parent); // the choices stay for every later build
}

void PagedReport::print(const PageStore* loadedPages)
{
    QPrinter& printer = *m_printer;
    // "Print to File" in the printer setup needs no printer installed.
    const bool toFile = printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty();
    if (m_building || !(toFile || PrintDialogs::printerAvailable()))
        return;
    BuildingMark mark(m_building);

    // Positions count from the paper's corner; the device's origin is the printable area's.
    printer.setFullPage(false);
    const QPageLayout pageLayout = printer.pageLayout();
    printer.setPageMargins(pageLayout.minimumMargins(), pageLayout.units());
    const QPointF origin = paperOrigin(printer);

    PageStore built;
    if (!loadedPages)
        built = buildPages(printer.resolution());
    const PageStore& pages = loadedPages ? *loadedPages : built;

    PrintProgressWindow progress(pages.pageCount(), m_preview);
    progress.show();
    emit printProgressShown(&progress);
    QCoreApplication::processEvents();

    QPainter painter;
    for (int i = 0; i < pages.pageCount(); ++i) {
        QCoreApplication::processEvents();
        if (progress.isCancelled()) {
            if (painter.isActive())
                printer.abort();
            break;
        }
        // The job starts with its first page, so that a cancel before it sends nothing.
        if (i == 0 && !painter.begin(&printer))
            throw Error(QStringLiteral("Printing failed"));
        if (i > 0)
            printer.newPage();
        pages.paintPage(painter, i, origin);
        progress.setPagesDone(i + 1);
    }
    if (painter.isActive())
        painter.end();
}

} // namespace Ticket
