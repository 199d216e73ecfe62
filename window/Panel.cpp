#include "window/Panel.h"

#include <QPainter>

namespace {

// Two-colour frame one pixel wide: topLeft on the top and left lines, bottomRight on the others.
void drawEdge(QPainter& painter, const QRect& rect, const QColor& topLeft, const QColor& bottomRight)
{
    painter.setPen(topLeft);
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
}

} // namespace

Panel::Panel(QWidget* parent) : QWidget(parent) {}

void Panel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    update();
}

void Panel::setColor(const QColor& color)
{
    m_color = color;
    update();
}

QColor Panel::faceColor() const
{
    return m_color.isValid() ? m_color : palette().color(QPalette::Button);
}

void Panel::setSingleBorder(bool singleBorder)
{
    m_singleBorder = singleBorder;
    update();
}

void Panel::setInnerBevel(bool innerBevel)
{
    m_innerBevel = innerBevel;
    update();
}

QRect Panel::captionRect() const
{
    const int inset = (m_singleBorder ? BorderWidth : 0) + 1 + (m_innerBevel ? 1 : 0);
    return rect().adjusted(inset, inset, -inset, -inset);
}

void Panel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), faceColor());
    const QPalette& colours = palette();
    QRect edge = rect();
    if (m_singleBorder) {
        drawEdge(painter, edge, colours.color(QPalette::Mid), colours.color(QPalette::Light));
        edge.adjust(1, 1, -1, -1);
        drawEdge(painter, edge, colours.color(QPalette::Shadow), colours.color(QPalette::Midlight));
        edge.adjust(1, 1, -1, -1);
    }
    drawEdge(painter, edge, colours.color(QPalette::Light), colours.color(QPalette::Mid));
    if (m_innerBevel) {
        edge.adjust(1, 1, -1, -1);
        drawEdge(painter, edge, colours.color(QPalette::Light), colours.color(QPalette::Mid));
    }
    if (!m_text.isEmpty()) {
        painter.setPen(colours.color(QPalette::WindowText));
        painter.setFont(font());
        painter.drawText(captionRect(), Qt::AlignCenter | Qt::TextSingleLine, m_text);
    }
}
