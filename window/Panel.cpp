#include "window/Panel.h"

#include "window/Edge.h"

#include <QAccessible>
#include <QEvent>
#include <QPainter>

Panel::Panel(QWidget* parent) : QWidget(parent)
{
    updateOpaquePaint();
}

void Panel::updateOpaquePaint()
{
    // The face fills the whole panel: with an opaque colour nothing behind it needs painting when
    // the panel (its clock, a control on it) repaints.
    setAttribute(Qt::WA_OpaquePaintEvent, faceColor().alpha() == 255);
}

void Panel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        updateOpaquePaint();
}

void Panel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    update();
    // The caption is the panel's accessible name; a clock's, changing each second, is read when
    // asked rather than announced.
    if (!m_clock) {
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

void Panel::setColor(const QColor& color)
{
    m_color = color;
    updateOpaquePaint();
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
        Edge::drawSunken(painter, edge, colours);
        edge.adjust(BorderWidth, BorderWidth, -BorderWidth, -BorderWidth);
    }
    Edge::draw(painter, edge, colours.color(QPalette::Light), colours.color(QPalette::Mid));
    if (m_innerBevel) {
        edge.adjust(1, 1, -1, -1);
        Edge::draw(painter, edge, colours.color(QPalette::Light), colours.color(QPalette::Mid));
    }
    if (!m_text.isEmpty()) {
        painter.setPen(colours.color(QPalette::WindowText));
        painter.setFont(font());
        painter.drawText(captionRect(), Qt::AlignCenter | Qt::TextSingleLine, m_text);
    }
}
