#pragma once

#include "ticket/PrintPreviewWindow.h"
#include "ticket/TicketLayout.h"
#include "ticket/TicketPage.h"
#include "ticket/TicketRenderer.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QPrinter;

namespace Ticket {

class PrintProgressWindow;

// QuickRep1: the one-page report of the ticket. Builds pages from the layout, the set texts and
// the display texts of the current record; previews them and prints them.
class TicketReport : public QObject
{
    Q_OBJECT
public:
    // The display text of a field of the current record; empty for no record, a missing field
    // or any failure to read it.
    using FieldText = std::function<QString(const QString& fieldName)>;

    TicketReport(const Layout& layout, FieldText fieldText, QObject* parent = nullptr);
    ~TicketReport() override;

    const Layout& layout() const { return *m_layout; }

    // Caption of a fixed or set text; takes effect at the next layout.
    void setCaption(const QString& elementName, const QString& caption);
    QString caption(const QString& elementName) const;
    // The text an element shows now: caption, or its field's display text.
    QString textOf(const ElementDef& element) const;

    bool isBuilding() const { return m_building; }
    bool isPreviewOpen() const { return !m_preview.isNull(); }
    PrintPreviewWindow* previewWindow() const { return m_preview; }

    // The report's printer: its settings, kept from one build to the next.
    QPrinter& printer() { return *m_printer; }

    // The layout pass at a device resolution (what a build draws).
    std::vector<PlacedElement> layoutElements(int dpi) const;
    // A build into a new page store (marks the report as building meanwhile).
    PageStore build(int dpi);

    // Opens the preview on a new build and waits, running window messages, until it closes.
    // Returns at once while a build runs or a preview is open.
    void preview();

    // The preview's Print: a new build (or the given pages, after Load Report) to the printer,
    // with the printer's unprintable margins taken off. Does nothing when no printer is
    // installed, unless the printer setup chose "Print to File": that file gets the same page.
    void print(const PageStore* loadedPages = nullptr);
    // Where the paper's top-left corner lies in the printer's device pixels: minus the
    // unprintable margins unless the printer draws on the full page.
    static QPointF paperOrigin(const QPrinter& printer);
    // The preview's Printer setup: the print dialog on the report's printer.
    void printerSetup(QWidget* parent);

signals:
    void previewOpened(Ticket::PrintPreviewWindow* window);
    void printProgressShown(Ticket::PrintProgressWindow* window);

private:
    struct BuildingMark;

    const Layout* m_layout;
    FieldText m_fieldText;
    QHash<QString, QString> m_captions;
    std::unique_ptr<QPrinter> m_printer;
    QPointer<PrintPreviewWindow> m_preview;
    bool m_building = false;
};

} // namespace Ticket
