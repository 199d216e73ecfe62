/*
 * Turns a layout and a text callback into placed elements, and those into a page of drawing steps.
 * The layout pass asks for each text, measures it at the given resolution and fixes boxes and
 * lines relative to the band; the page pass shifts them by the page origin and emits them in
 * element order. Measuring is done in pixels and converted back to millimetres. Placed elements
 * point into the layout, which the renderer also holds by pointer, so it must outlive both.
 */
#include "ticket/TicketRenderer.h"

#include <QFontMetricsF>
#include <QImage>

namespace Ticket {

namespace {

// The band may end a hair below a line's bottom and still show it.
constexpr double LineBottomToleranceMm = 0.1;

// A paint device that only carries a resolution, for measuring fonts as that device renders them.
QImage resolutionDevice(int dpi)
{
    QImage image(1, 1, QImage::Format_RGB32);
    // QImage keeps its resolution in dots per metre: 600 dpi gives 600 / 0.0254 = 23622, which Qt
    // rounds back to 600.
    const int dotsPerMeter = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    return image;
}

bool isBreakAfter(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('-');
}

} // namespace

TicketRenderer::TicketRenderer(const Layout& layout, int dpi) : m_layout(&layout), m_dpi(dpi) {}

// Pixels back to millimetres: an advance of 300 pixels at 600 dpi is 12.7 mm.
double TicketRenderer::textWidthMm(const QString& text, const QFont& font) const
{
    const QImage device = resolutionDevice(m_dpi);
    return QFontMetricsF(font, &device).horizontalAdvance(text) * 25.4 / m_dpi;
}

double TicketRenderer::lineHeightMm(const QFont& font) const
{
    const QImage device = resolutionDevice(m_dpi);
    return QFontMetricsF(font, &device).height() * 25.4 / m_dpi;
}

// Greedy filling: each line takes as many whole words as fit. Only spaces and hyphens count as
// breaks, not line break characters. Empty text gives no lines.
std::vector<QString> TicketRenderer::breakLines(const QString& text, const QFont& font, double widthMm) const
{
    const QImage device = resolutionDevice(m_dpi);
    const QFontMetricsF metrics(font, &device);
    const double width = widthMm * m_dpi / 25.4;
    // Trailing blanks are left out of the measure, so a word that just fills the box keeps its
    // following space on the same line and the next line starts with a word.
    const auto fits = [&](qsizetype from, qsizetype to) {
        QStringView line = QStringView(text).mid(from, to - from);
        while (!line.isEmpty() && line.back() == QLatin1Char(' '))
            line.chop(1);
        return metrics.horizontalAdvance(line.toString()) <= width;
    };

    std::vector<QString> lines;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = -1; // the last break that still fits
        // For "AB CD-EF" in a box that holds "AB CD-" but no more, end moves to 3, then 6; the
        // whole text fails, so the line is "AB CD-" and the next starts at "EF".
        for (qsizetype i = start; i < text.size(); ++i) {
            const bool breakHere = isBreakAfter(text[i]) || i + 1 == text.size();
            if (breakHere) {
                if (!fits(start, i + 1))
                    break;
                end = i + 1;
            }
        }
        if (end < 0) {
            // The first word alone is wider than the box: keep the characters that fit, at least one.
            end = start + 1;
            // The one character taken without measuring keeps start moving, so the outer loop ends
            // even for a box of no width. With room for three equal characters, "ABCDEFG" gives
            // "ABC", "DEF" and "G".
            while (end < text.size() && !isBreakAfter(text[end - 1]) && fits(start, end + 1))
                ++end;
        }
        QString line = text.mid(start, end - start);
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        lines.push_back(line);
        start = end;
    }
    return lines;
}

// Gives one placed element for each definition, in layout order; pictures and lines keep their
// designed box and get no text.
std::vector<PlacedElement> TicketRenderer::layoutElements(const TextOf& textOf) const
{
    std::vector<PlacedElement> placed;
    placed.reserve(m_layout->elements.size());
    for (const ElementDef& def : m_layout->elements) {
        PlacedElement element;
        element.def = &def;
        element.boxMm = def.boxMm;
        if (def.kind == ElementKind::Picture || def.kind == ElementKind::Line) {
            placed.push_back(element);
            continue;
        }
        element.text = textOf(def);
        const QFont font = m_layout->font(def.fontCode);
        const double lineHeight = lineHeightMm(font);
        if (def.rule == BoxRule::FixedCentred) {
            const std::vector<QString> lines = breakLines(element.text, font, def.boxMm.width());
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const double top = def.boxMm.top() + lineHeight * static_cast<double>(i);
                // With a box 10 mm high and lines of 5.04 mm, the second line ends at 10.08 and
                // stays, while the third would end at 15.12 and is dropped with all after it.
                if (top + lineHeight > def.boxMm.bottom() + LineBottomToleranceMm)
                    break;
                const double width = textWidthMm(lines[i], font);
                // Centred on the box: a centre at 50 mm and a width of 20 mm start the line at 40
                // mm.
                element.lines.push_back({QPointF(def.boxMm.center().x() - width / 2, top), width, lines[i]});
            }
        } else {
            // Auto box: lines only at the caption's line breaks, the box as wide as the widest.
            const QStringList lines = element.text.split(QLatin1Char('\n'));
            double widest = 0;
            for (qsizetype i = 0; i < lines.size(); ++i) {
                QString line = lines[i];
                // Splitting at the line feed leaves the carriage return of a CR LF pair, which
                // must not be measured or drawn.
                if (line.endsWith(QLatin1Char('\r')))
                    line.chop(1);
                const double width = textWidthMm(line, font);
                widest = std::max(widest, width);
                // Empty lines are not stored but still count in i, so in "A", empty, "B" the last
                // stands two line heights down.
                if (!line.isEmpty())
                    element.lines.push_back(
                        {QPointF(def.boxMm.left(), def.boxMm.top() + lineHeight * static_cast<double>(i)),
                         width, line});
            }
            // The box narrows or widens to its text, down to 0 for empty text; the height is the
            // designed one or one line, whichever is greater.
            element.boxMm.setWidth(widest);
            element.boxMm.setHeight(std::max(def.boxMm.height(), lineHeight));
        }
        placed.push_back(element);
    }
    return placed;
}

Page TicketRenderer::page(const std::vector<PlacedElement>& elements) const
{
    Page page;
    page.paperMm = m_layout->page.paperSizeMm();
    const QPointF band = m_layout->page.originMm();
    // The band's fill goes first, since steps are replayed in order and it would cover anything
    // before it. The initialisers follow the member order of DrawCommand, so a new member there
    // shifts them.
    page.commands.push_back(
        {DrawCommand::FillRect, QRectF(band, m_layout->band.sizeMm), m_layout->band.color, {}, {}, {}, {}});
    for (const PlacedElement& element : elements) {
        const ElementDef& def = *element.def;
        const QRectF box = element.boxMm.translated(band);
        switch (def.kind) {
        case ElementKind::Picture:
            page.commands.push_back({DrawCommand::Picture, box, {}, {}, {}, {}, m_layout->picture});
            break;
        case ElementKind::Line: {
            const double y = box.center().y();
            page.commands.push_back({DrawCommand::Line,
                                     {},
                                     QColor(Qt::black),
                                     {},
                                     {},
                                     QLineF(box.left(), y, box.right(), y),
                                     {}});
            break;
        }
        default: {
            // Pushed before the text so that the white lies under it and over the band's colour.
            if (def.rule == BoxRule::AutoWhite)
                page.commands.push_back({DrawCommand::FillRect, box, QColor(Qt::white), {}, {}, {}, {}});
            const QFont font = m_layout->font(def.fontCode);
            for (const PlacedLine& line : element.lines) {
                page.commands.push_back(
                    {DrawCommand::Text,
                     QRectF(line.topLeftMm + band, QSizeF(line.widthMm, lineHeightMm(font))),
                     QColor(Qt::black),
                     font,
                     line.text,
                     {},
                     {}});
            }
            break;
        }
        }
    }
    return page;
}

} // namespace Ticket
