#pragma once

#include "ticket/PagedReport.h"
#include "ticket/TicketLayout.h"
#include "ticket/TicketPage.h"
#include "ticket/TicketRenderer.h"

#include <QHash>

#include <functional>

namespace Ticket {

// QuickRep1: the one-page report of the ticket. Builds pages from the layout, the set texts and
// the display texts of the current record; previews them and prints them (PagedReport).
class TicketReport : public PagedReport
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

    // The layout pass at a device resolution (what a build draws).
    std::vector<PlacedElement> layoutElements(int dpi) const;

protected:
    PageStore buildPages(int dpi) override;
    // The record's surname, name and key.
    QString suggestedName() const override;

private:
    const Layout* m_layout;
    FieldText m_fieldText;
    QHash<QString, QString> m_captions;
};

} // namespace Ticket
