#pragma once

#include "ticket/TicketLayout.h"
#include "ticket/TicketPage.h"

#include <functional>
#include <vector>

namespace Ticket {

// One line of an element's text as laid out: its top-left corner and advance, in mm from
// the band's top-left corner.
struct PlacedLine
{
    QPointF topLeftMm;
    double widthMm = 0;
    QString text;
};

// An element as it comes out of the layout pass: its final box from the band's top-left corner.
struct PlacedElement
{
    const ElementDef* def = nullptr;
    QString text;
    QRectF boxMm;
    std::vector<PlacedLine> lines; // only the lines that are drawn
};

// Lays the ticket out at one device resolution and turns the result into a page of drawing
// steps. Text is measured with the fonts as that resolution renders them.
class TicketRenderer
{
public:
    using TextOf = std::function<QString(const ElementDef&)>;

    TicketRenderer(const Layout& layout, int dpi);

    std::vector<PlacedElement> layoutElements(const TextOf& textOf) const;
    Page page(const std::vector<PlacedElement>& elements) const;
    Page build(const TextOf& textOf) const { return page(layoutElements(textOf)); }

    // Lines of a fixed box: broken after a space or hyphen, a word wider than the box cut to
    // what fits; trailing blanks are not part of a line's width.
    std::vector<QString> breakLines(const QString& text, const QFont& font, double widthMm) const;
    double textWidthMm(const QString& text, const QFont& font) const;
    double lineHeightMm(const QFont& font) const;

private:
    const Layout* m_layout;
    int m_dpi;
};

} // namespace Ticket
