/*
 * Supplies the texts for the ticket's layout and has TicketRenderer place and draw them at the
 * resolution asked for. Captions start as designed and can be replaced; data texts are fetched
 * through the callback at each layout pass, so no record text is kept here. The layout is held by
 * pointer and must outlive the report.
 */
#include "ticket/TicketReport.h"

#include "ticket/TicketFileName.h"

namespace Ticket {

TicketReport::TicketReport(const Layout& layout, FieldText fieldText, QObject* parent)
    : PagedReport(layout.page.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, parent),
      m_layout(&layout), m_fieldText(std::move(fieldText))
{
    setObjectName(QStringLiteral("QuickRep1"));
    for (const ElementDef& element : layout.elements)
        m_captions.insert(element.name, element.caption);
}

TicketReport::~TicketReport() = default;

void TicketReport::setCaption(const QString& elementName, const QString& caption)
{
    // Has no effect on a data element, whose text comes from its field.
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

// Uses the same text source as layoutElements, so equal resolution and data give the same
// placement.
PageStore TicketReport::buildPages(int dpi)
{
    PageStore store;
    store.pages.push_back(
        TicketRenderer(*m_layout, dpi).build([this](const ElementDef& e) { return textOf(e); }));
    return store;
}

QString TicketReport::suggestedName() const
{
    return suggestedFileName(m_fieldText(QStringLiteral("Фамилия")), m_fieldText(QStringLiteral("Имя")),
                             m_fieldText(QStringLiteral("Код")));
}

} // namespace Ticket
