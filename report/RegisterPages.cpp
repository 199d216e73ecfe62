/*
 * Lays a register out on A4 pages as lists of draw commands, with positions and sizes in
 * millimetres. Measured gives text widths, line heights and line breaks for one font at the chosen
 * resolution, and Builder uses it to place everything. A build runs in a fixed order: header and
 * column titles, rows, column rules, counts, and page numbers last. The steps share a current
 * height on the last page; each one draws there and moves it down, and starts a new page when its
 * content would reach the footer.
 */
#include "report/RegisterPages.h"

#include "dates/DateText.h"
#include "report/Register.h"
#include "ticket/TicketLayout.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QSet>

#include <array>

namespace Report {

namespace {

using Ticket::DrawCommand;
using Ticket::Page;

constexpr double PaperWidthMm = 210;
constexpr double PaperHeightMm = 297;
constexpr double LeftMm = 12;
constexpr double RightMm = 10;
constexpr double TopMm = 10;
constexpr double BottomMm = 10;
constexpr double CellPaddingMm = 1.0;  // inside a column, left and right
constexpr double RowPaddingMm = 0.6;   // above and below a row's text
constexpr double CountIndentMm = 5;

// The vertical rules step along by these widths while the horizontal ones run to the right margin,
// so the widths must keep adding up to 188 mm for the two to meet. The cells in lineRow follow the
// same order as the columns.
struct Column
{
    const char16_t* title;
    double widthMm;
};

// 188 mm: the paper less its margins.
constexpr std::array<Column, 9> Columns{{{u"Рег. №", 12},
                                        {u"Дата регистрации", 19},
                                        {u"Фамилия", 27},
                                        {u"Имя", 20},
                                        {u"Отчество", 24},
                                        {u"Дата рождения", 17},
                                        {u"Вид заявления", 34},
                                        {u"Тип документа", 19},
                                        {u"Номер документа", 16}}};

const QColor Ink(Qt::black);
const QColor TitleFill(228, 228, 228);

// A paint device that only carries a resolution, for measuring fonts as that device renders them.
QImage resolutionDevice(int dpi)
{
    QImage image(1, 1, QImage::Format_RGB32);
    // An inch is 0.0254 m: 300 dpi gives 11811 dots per metre after rounding.
    const int dotsPerMeter = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    return image;
}

// The ticket's font families, at a size of the register's own.
QFont registerFont(double points, bool bold)
{
    QFont font = Ticket::Layout::standard().font(QStringLiteral("R12"));
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setUnderline(false);
    font.setKerning(false);
    font.setStyleStrategy(QFont::PreferOutline);
    return font;
}

bool isBreakAfter(QChar c)
{
    return c == u' ' || c == u'-';
}

// An empty count text stands for the applications without a value; it gets words here so that its
// number does not stand alone.
QString countText(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("не указано") : text;
}

} // namespace

RegisterPages::RegisterPages(int dpi, QDateTime printedAt, RegionalSettings settings)
    : m_dpi(dpi), m_printedAt(std::move(printedAt)), m_settings(std::move(settings)),
      m_title(registerFont(13, true)), m_heading(registerFont(9.5, true)), m_body(registerFont(9, false)),
      m_bold(registerFont(9, true)), m_columnTitle(registerFont(8, true))
{
}

QStringList RegisterPages::columnTitles()
{
    QStringList titles;
    for (const Column& c : Columns)
        titles << QString::fromUtf16(c.title);
    return titles;
}

// A font measured at the register's resolution.
class RegisterPages::Measured
{
public:
    Measured(const QFont& font, int dpi) : font(font), m_device(resolutionDevice(dpi)), m_metrics(font, &m_device), m_dpi(dpi)
    {
        // Metrics are in dots of the device: a height of 50 dots at 300 dpi is 50 * 25.4 / 300,
        // about 4.23 mm.
        lineMm = m_metrics.height() * 25.4 / dpi;
    }

    // Registers repeat their texts (names, kinds, operators): each is measured once.
    double widthMm(const QString& text) const
    {
        auto it = m_widths.constFind(text);
        if (it == m_widths.constEnd())
            it = m_widths.insert(text, m_metrics.horizontalAdvance(text) * 25.4 / m_dpi);
        return it.value();
    }

    // Breaks a text into lines no wider than the given millimetres, except where a single letter
    // is already wider. A line feed starts a new line, and tabs and carriage returns count as
    // blanks. The result has at least one line, which may be empty, so an empty cell still takes
    // up a line's height.
    std::vector<QString> wrap(const QString& text, double widthMm_) const
    {
        const double width = widthMm_ * m_dpi / 25.4;
        std::vector<QString> lines;
        // The usual case, a short text without control characters, is answered from the cached
        // width. The pieces tried below are measured directly, so they do not fill the cache.
        if (!text.contains(u'\n') && !text.contains(u'\t') && !text.contains(u'\r') && widthMm(text) <= widthMm_) {
            lines.push_back(text.trimmed());
            return lines;
        }
        QString flat = text;
        for (QChar& c : flat) {
            if (c == u'\t' || c == u'\r')
                c = u' ';
        }
        for (const QString& paragraph : flat.split(u'\n')) {
            QString rest = paragraph.trimmed();
            // Each turn takes at least one character off rest, so the loop comes to an end even in
            // a very narrow column.
            while (m_metrics.horizontalAdvance(rest) > width) {
                // The longest beginning that fits (at least one letter), ended after its last
                // blank or hyphen where it has one.
                qsizetype fit = 1;
                while (fit < rest.size() && m_metrics.horizontalAdvance(rest.left(fit + 1)) <= width)
                    ++fit;
                if (rest[fit - 1].isHighSurrogate() && fit < rest.size())
                    ++fit; // a surrogate pair stays whole
                // Steps back from the cut to the nearest break: if "Усть-Кам" is all that fits of
                // "Усть-Каменогорск", fit is 8 and end goes back to 5, giving "Усть-" and leaving
                // "Каменогорск".
                qsizetype end = fit;
                while (end > 0 && !isBreakAfter(rest[end - 1]))
                    --end;
                if (end == 0 || rest.left(end).trimmed().isEmpty())
                    end = fit; // a word wider than the column: broken between its letters
                lines.push_back(rest.left(end).trimmed());
                rest = rest.mid(end).trimmed();
            }
            // Adds what is left of the paragraph. A blank paragraph keeps its empty line, but when
            // the loop has used up a paragraph completely no empty line follows it.
            if (!rest.isEmpty() || lines.empty() || paragraph.trimmed().isEmpty())
                lines.push_back(rest);
        }
        return lines;
    }

    QFont font;
    double lineMm = 0;

private:
    // Must stay declared before m_metrics, which is constructed with its address; members are
    // initialised in the order of declaration.
    QImage m_device;
    QFontMetricsF m_metrics;
    int m_dpi;
    // Mutable because the const widthMm fills it. The key is the text alone, as the widths belong
    // to the one font and resolution given to the constructor.
    mutable QHash<QString, double> m_widths;
};

// Like the two methods after it, this makes a Measured for a single call, so no widths are kept
// between calls. Builder keeps its own for a whole register instead.
double RegisterPages::lineHeightMm(const QFont& font) const
{
    return Measured(font, m_dpi).lineMm;
}

double RegisterPages::textWidthMm(const QString& text, const QFont& font) const
{
    return Measured(font, m_dpi).widthMm(text);
}

std::vector<QString> RegisterPages::wrap(const QString& text, const QFont& font, double widthMm) const
{
    return Measured(font, m_dpi).wrap(text, widthMm);
}

// Puts the register on pages, a row at a time, and numbers the pages at the end.
class RegisterPages::Builder
{
public:
    Builder(const RegisterPages& pages, const Register& reg)
        : m_pages(pages), m_reg(reg), m_title(pages.m_title, pages.m_dpi), m_heading(pages.m_heading, pages.m_dpi),
          m_body(pages.m_body, pages.m_dpi), m_bold(pages.m_bold, pages.m_dpi),
          m_columnTitle(pages.m_columnTitle, pages.m_dpi)
    {
        // The titles are wrapped once here, since each page that carries the table draws the same
        // cells.
        for (const Column& c : Columns)
            m_titleCells.push_back(m_columnTitle.wrap(QString::fromUtf16(c.title), innerWidth(c)));
        // Needed before the first startPage, whose header prints it.
        m_pointText = pointText();
    }

    // Can be used once per Builder, because the finished pages are moved out of it.
    Ticket::PageStore build()
    {
        startPage(true);
        if (m_reg.lines.empty())
            noteRow(QStringLiteral("Заявлений за этот период нет."));
        for (const RegisterLine& line : m_reg.lines)
            lineRow(line);
        // Draws the column rules down to the last row before the counts move the position further.
        // After an empty register's note the table is already closed and this does nothing.
        closeTable();
        counts();
        // Comes last because each footer names the total number of pages.
        footers();
        return std::move(m_store);
    }

private:
    static double innerWidth(const Column& c) { return c.widthMm - 2 * CellPaddingMm; }
    // The footer's line sits on the bottom margin, and the body stops 2 mm above it. With a body
    // line of 4 mm the footer starts at 283 mm and the body ends at 281 mm.
    double footerTop() const { return PaperHeightMm - BottomMm - m_body.lineMm; }
    double bodyBottom() const { return footerTop() - 2; }
    static double right() { return PaperWidthMm - RightMm; }
    Page& page() { return m_store.pages.back(); }

    // Adds a text to the current page with its top left corner at x, y. The rectangle is exactly
    // as wide as the measured text, so centring and right alignment have to be worked into x by
    // the caller. Empty text adds no command.
    void text(double x, double y, const QString& content, const Measured& font)
    {
        if (content.isEmpty())
            return;
        DrawCommand command;
        command.type = DrawCommand::Text;
        command.rect = QRectF(x, y, font.widthMm(content), font.lineMm);
        command.color = Ink;
        command.font = font.font;
        command.text = content;
        page().commands.push_back(std::move(command));
    }
    void textRight(double rightX, double y, const QString& content, const Measured& font)
    {
        text(rightX - font.widthMm(content), y, content, font);
    }
    void line(double x1, double y1, double x2, double y2)
    {
        DrawCommand command;
        command.type = DrawCommand::Line;
        command.line = QLineF(x1, y1, x2, y2);
        command.color = Ink;
        page().commands.push_back(std::move(command));
    }
    void fill(const QRectF& rect, const QColor& color)
    {
        DrawCommand command;
        command.type = DrawCommand::FillRect;
        command.rect = rect;
        command.color = color;
        page().commands.push_back(std::move(command));
    }

    // The point named in the header: the one asked for, else the one all applications share, else
    // "все". A dash stands for a register without applications.
    QString pointText() const
    {
        if (!m_reg.query.point.trimmed().isEmpty())
            return m_reg.query.point.trimmed();
        QSet<QString> points;
        // Points are compared trimmed and without regard to case, as the query's filter does, so
        // two spellings of one point still count as one and the first line's is shown. A missing
        // point counts as a value of its own: together with a named one it gives "все".
        for (const RegisterLine& l : m_reg.lines)
            points.insert(l.point.trimmed().toCaseFolded());
        if (points.isEmpty())
            return QStringLiteral("—");
        return points.size() == 1 ? m_reg.lines.front().point.trimmed() : QStringLiteral("все");
    }

    QString periodText() const
    {
        const RegisterQuery& q = m_reg.query;
        const QString from = DateText::dateText(q.from, m_pages.m_settings);
        if (q.from == q.to)
            return from;
        return QStringLiteral("с %1 по %2").arg(from, DateText::dateText(q.to, m_pages.m_settings));
    }

    // A new page with the header, and with the column titles when the table goes on there.
    void startPage(bool columnTitles)
    {
        // The old table has to be closed first: its rules belong on the page that is still last
        // and need the old m_y, and both change below.
        closeTable();
        m_store.pages.push_back(Page{QSizeF(PaperWidthMm, PaperHeightMm), {}});
        double y = TopMm;
        const QString title = QStringLiteral("Реестр заявлений");
        text((PaperWidthMm - m_title.widthMm(title)) / 2, y, title, m_title);
        y += m_title.lineMm + 1;

        const DateTimeValue printed = DateTimeValue::fromDateTime(m_pages.m_printedAt.date(), m_pages.m_printedAt.time());
        // y is not moved on after this, so the print date shares its line with the registration
        // point at the left.
        textRight(right(), y, QStringLiteral("Дата печати: ") + DateText::valueToText(printed, m_pages.m_settings), m_body);
        QStringList info{QStringLiteral("Регистрационный пункт: ") + m_pointText,
                         QStringLiteral("Период: ") + periodText()};
        if (!m_reg.query.serviceCentre.trimmed().isEmpty())
            info << QStringLiteral("ЦОН: ") + m_reg.query.serviceCentre.trimmed();
        if (!m_reg.query.operatorName.trimmed().isEmpty())
            info << QStringLiteral("Оператор: ") + m_reg.query.operatorName.trimmed();
        for (const QString& item : info) {
            text(LeftMm, y, item, m_body);
            y += m_body.lineMm;
        }
        m_y = y + 1.5;
        // Pages that only continue the counts stop here, with m_y just under the header and no
        // table open.
        if (!columnTitles)
            return;

        // The title row is as high as its tallest wrapped title; shorter ones start at the same
        // top.
        std::size_t titleLines = 1;
        for (const auto& cell : m_titleCells)
            titleLines = std::max(titleLines, cell.size());
        const double height = double(titleLines) * m_columnTitle.lineMm + 2 * RowPaddingMm;
        // Added ahead of the titles and rules so that, drawn in order, the grey lies beneath them.
        fill(QRectF(LeftMm, m_y, right() - LeftMm, height), TitleFill);
        line(LeftMm, m_y, right(), m_y);
        double x = LeftMm;
        for (std::size_t c = 0; c < Columns.size(); ++c) {
            double ly = m_y + RowPaddingMm;
            for (const QString& l : m_titleCells[c]) {
                text(x + CellPaddingMm, ly, l, m_columnTitle);
                ly += m_columnTitle.lineMm;
            }
            x += Columns[c].widthMm;
        }
        // Taken above the title row, so the column rules run through the titles as well as the
        // rows.
        m_tableTop = m_y;
        m_y += height;
        line(LeftMm, m_y, right(), m_y);
        m_tableOpen = true;
    }

    // The column rules of the page's table, from its top to its last row.
    void closeTable()
    {
        // startPage and build call this whether or not a table is open; the flag keeps the rules
        // from being drawn twice or on a page without a table.
        if (!m_tableOpen)
            return;
        m_tableOpen = false;
        double x = LeftMm;
        // The left edge first, then one rule at the right of each column: ten rules for nine
        // columns.
        line(x, m_tableTop, x, m_y);
        for (const Column& c : Columns) {
            x += c.widthMm;
            line(x, m_tableTop, x, m_y);
        }
    }

    // Draws one application as a table row. All cells are wrapped before anything is drawn,
    // because the tallest one sets the height and the height decides which page the row goes on.
    void lineRow(const RegisterLine& l)
    {
        const std::array<QString, Columns.size()> cells{
            QString::number(l.key),
            DateText::valueToText(l.registered, m_pages.m_settings),
            l.surname,
            l.firstName,
            l.patronymic,
            l.birthDate ? DateText::dateText(l.birthDate->date(), m_pages.m_settings) : QString(),
            l.applicationKind,
            l.documentType,
            l.documentNumber ? QString::number(*l.documentNumber) : QString(),
        };
        std::array<std::vector<QString>, Columns.size()> wrapped;
        std::size_t lines = 1;
        for (std::size_t c = 0; c < Columns.size(); ++c) {
            wrapped[c] = m_body.wrap(cells[c], innerWidth(Columns[c]));
            lines = std::max(lines, wrapped[c].size());
        }
        // Three body lines of 4 mm make a row of 3 * 4 + 2 * 0.6 = 13.2 mm.
        const double height = double(lines) * m_body.lineMm + 2 * RowPaddingMm;
        // A row is not split between pages: one that does not fit moves whole to a new page, under
        // repeated column titles.
        if (m_y + height > bodyBottom())
            startPage(true);
        double x = LeftMm;
        for (std::size_t c = 0; c < Columns.size(); ++c) {
            double y = m_y + RowPaddingMm;
            for (const QString& part : wrapped[c]) {
                text(x + CellPaddingMm, y, part, m_body);
                y += m_body.lineMm;
            }
            x += Columns[c].widthMm;
        }
        m_y += height;
        line(LeftMm, m_y, right(), m_y);
    }

    // The empty register's one row across the table, under the column titles' rules.
    void noteRow(const QString& note)
    {
        // Closing the table first ends the column rules at the titles, so they do not cut through
        // the note; the note then gets side rules of its own.
        closeTable();
        const double top = m_y;
        text(LeftMm + CellPaddingMm, m_y + RowPaddingMm, note, m_body);
        m_y += m_body.lineMm + 2 * RowPaddingMm;
        line(LeftMm, m_y, right(), m_y);
        line(LeftMm, top, LeftMm, m_y);
        line(right(), top, right(), m_y);
    }

    // Room for height below the current position, on a new page (without column titles) when
    // this one is full.
    void room(double height)
    {
        if (m_y + height > bodyBottom())
            startPage(false);
    }

    void counts()
    {
        const double gap = 4;
        // Asks for two body lines beyond the heading, so that "Итоги" is not left at the very foot
        // of a page.
        room(gap + m_heading.lineMm + 2 * m_body.lineMm);
        m_y += gap;
        text(LeftMm, m_y, QStringLiteral("Итоги"), m_heading);
        m_y += m_heading.lineMm + 1;
        countGroup(QStringLiteral("По видам заявления"), m_reg.counts.byApplicationKind);
        countGroup(QStringLiteral("По типам документа"), m_reg.counts.byDocumentType);
        countGroup(QStringLiteral("По операторам"), m_reg.counts.byOperator);
        // The total's label and number are one line, so room is made for both at once.
        room(m_bold.lineMm + 1);
        m_y += 1;
        text(LeftMm, m_y, QStringLiteral("Всего заявлений"), m_bold);
        textRight(right(), m_y, QString::number(m_reg.counts.total), m_bold);
        m_y += m_bold.lineMm;
    }

    void countGroup(const QString& heading, const std::vector<Count>& counts)
    {
        if (counts.empty())
            return;
        // The heading keeps its first line with it.
        room(m_bold.lineMm + m_body.lineMm + 1);
        m_y += 1;
        text(LeftMm, m_y, heading, m_bold);
        m_y += m_bold.lineMm;
        // Leaves 20 mm at the right for the number: 200 - 12 - 5 - 20 = 163 mm for the text.
        const double textWidth = right() - LeftMm - CountIndentMm - 20;
        for (const Count& count : counts) {
            const std::vector<QString> lines = m_body.wrap(countText(count.text), textWidth);
            // Makes room for all lines of an entry together, so a wrapped text stays on one page
            // with its number.
            room(double(lines.size()) * m_body.lineMm);
            // Drawn before m_y moves, which puts the number beside the first line of a wrapped
            // text.
            textRight(right(), m_y, QString::number(count.count), m_body);
            for (const QString& part : lines) {
                text(LeftMm + CountIndentMm, m_y, part, m_body);
                m_y += m_body.lineMm;
            }
        }
    }

    void footers()
    {
        const int pageCount = m_store.pageCount();
        for (int i = 0; i < pageCount; ++i) {
            const QString footer = QStringLiteral("Страница %1 из %2").arg(i + 1).arg(pageCount);
            // The command is added to each page directly, since text() writes only to the last
            // one.
            Page& target = m_store.pages[std::size_t(i)];
            DrawCommand command;
            command.type = DrawCommand::Text;
            command.rect = QRectF((PaperWidthMm - m_body.widthMm(footer)) / 2, footerTop(), m_body.widthMm(footer),
                                  m_body.lineMm);
            command.color = Ink;
            command.font = m_body.font;
            command.text = footer;
            target.commands.push_back(std::move(command));
        }
    }

    // Both are references: the RegisterPages and the Register must outlive the Builder.
    const RegisterPages& m_pages;
    const Register& m_reg;
    Measured m_title;
    Measured m_heading;
    Measured m_body;
    Measured m_bold;
    Measured m_columnTitle;
    Ticket::PageStore m_store;
    std::vector<std::vector<QString>> m_titleCells;
    QString m_pointText;
    // Means something only while m_tableOpen is set; startPage sets the two together.
    double m_tableTop = 0;
    // The next free height on the last page, in millimetres from the paper's top. Whatever draws
    // in the body must move it past what it drew, or the next step draws over it.
    double m_y = 0;
    bool m_tableOpen = false;
};

// Each call gets a fresh Builder, so pages and positions of one register do not carry over to the
// next.
Ticket::PageStore RegisterPages::build(const Register& reg) const
{
    return Builder(*this, reg).build();
}

} // namespace Report
