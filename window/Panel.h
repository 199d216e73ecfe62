#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// A panel as the window draws it: filled with its face colour (the button face unless it has a
// colour of its own), a one-pixel raised bevel, optionally a second raised bevel inside it, and
// with a single border a two-pixel sunken edge around all of that. The caption is centred.
// A single-border panel's children sit in a plain child widget two pixels in from its edge (its
// client area), so their positions count from there and the sunken edge is never covered.
class Panel : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(QColor color READ color WRITE setColor)
    Q_PROPERTY(bool singleBorder READ singleBorder WRITE setSingleBorder)
    Q_PROPERTY(bool innerBevel READ innerBevel WRITE setInnerBevel)
public:
    static constexpr int BorderWidth = 2;

    explicit Panel(QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    // An invalid colour means the button face of the palette.
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    QColor faceColor() const;
    bool singleBorder() const { return m_singleBorder; }
    void setSingleBorder(bool singleBorder);
    bool innerBevel() const { return m_innerBevel; }
    void setInnerBevel(bool innerBevel);
    // A clock: assistive software reads it as one and is not told of each new caption.
    bool isClock() const { return m_clock; }
    void setClock(bool clock) { m_clock = clock; }

    // The rectangle left for the caption inside the edge and the bevels.
    QRect captionRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateOpaquePaint();

    QString m_text;
    QColor m_color;
    bool m_singleBorder = false;
    bool m_innerBevel = false;
    bool m_clock = false;
};
