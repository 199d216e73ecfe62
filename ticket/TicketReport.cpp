#include "ticket/TicketReport.h"

#include "failure/Error.h"
#include "prompt/ErrorDisplay.h"
#include "prompt/PrintDialogs.h"
#include "prompt/StandIn.h"
#include "ticket/PrintPreviewWindow.h"
#include "ticket/PrintProgressWindow.h"
#include "ticket/TicketFileName.h"

#include <QApplication>
#include <QEventLoop>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QScreen>
#include <QTimer>

namespace Ticket {

struct TicketReport::BuildingMark
{
    explicit BuildingMark(bool& flag) : m_flag(flag) { m_flag = true; }
    ~BuildingMark() { m_flag = false; }
    bool& m_flag;
};

TicketReport::TicketReport(const Layout& layout, FieldText fieldText, QObject* parent)
    : QObject(parent), m_layout(&layout), m_fieldText(std::move(fieldText)),
      m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setObjectName(QStringLiteral("QuickRep1"));
    for (const ElementDef& element : layout.elements)
        m_captions.insert(element.name, element.caption);
    m_printer->setPageSize(QPageSize(QPageSize::A4));
    m_printer->setPageOrientation(layout.page.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    m_printer->setCopyCount(1);
    m_printer->setPaperSource(QPrinter::Auto);
    m_printer->setPrintRange(QPrinter::AllPages);
    m_printer->setDocName(QString());
}

TicketReport::~TicketReport()
{
    delete m_preview.data();
}

void TicketReport::setCaption(const QString& elementName, const QString& caption)
{
    m_captions.insert(elementName, caption);
}

QString TicketReport::caption(const QString& elementName) const
{
    return m_captions.value(elementName);
}

QString TicketReport::textOf(const ElementDef& element) const
{
    if (element.kind != ElementKind::Data)
        return caption(element.name);
    if (!m_fieldText)
        return {};
    try {
        return m_fieldText(element.field);
    } catch (...) {
        return {}; // a data text that cannot be read prints empty
    }
}

std::vector<PlacedElement> TicketReport::layoutElements(int dpi) const
{
    return TicketRenderer(*m_layout, dpi).layoutElements([this](const ElementDef& e) { return textOf(e); });
}

PageStore TicketReport::build(int dpi)
{
    BuildingMark mark(m_building);
    PageStore store;
    store.pages.push_back(
        TicketRenderer(*m_layout, dpi).build([this](const ElementDef& e) { return textOf(e); }));
    return store;
}

void TicketReport::preview()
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
    window->setSuggestedName(
        suggestedFileName(m_fieldText(QStringLiteral("Фамилия")), m_fieldText(QStringLiteral("Имя")),
                          m_fieldText(QStringLiteral("Код"))));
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

QPointF TicketReport::paperOrigin(const QPrinter& printer)
{
    if (printer.fullPage())
        return {};
    return printer.paperRect(QPrinter::DevicePixel).topLeft() -
           printer.pageRect(QPrinter::DevicePixel).topLeft();
}

void TicketReport::printerSetup(QWidget* parent)
{
    PrintDialogs::setUpPrinter(*m_printer, parent); // the choices stay for every later build
}

void TicketReport::print(const PageStore* loadedPages)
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
    if (!loadedPages) {
        built.pages.push_back(
            TicketRenderer(*m_layout, printer.resolution()).build([this](const ElementDef& e) {
                return textOf(e);
            }));
    }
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
