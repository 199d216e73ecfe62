#pragma once

#include <QFontMetrics>
#include <QProxyStyle>

// The application's style with the window's classic three-dimensional look for three kinds of
// control: a text box gets a two-pixel sunken edge (dark grey and white outside, black and light
// grey inside) on a plain window-colour face, its text top-aligned just inside the edge; a group
// box gets an etched frame whose top line runs through the middle of its caption, the caption
// starting 8 pixels from the left on a cleared background; a push button with the focus shows a
// dotted rectangle FocusInset pixels inside its edge. Everything is drawn without antialiasing,
// which also keeps repainting the card cheap.
class ClassicStyle : public QProxyStyle
{
    Q_OBJECT
public:
    static constexpr int EdgeWidth = 2;
    static constexpr int CaptionLeft = 8;
    static constexpr int FocusInset = 3;

    // One instance for the whole application, owned by it.
    static ClassicStyle* shared();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget = nullptr) const override;

    // The group box's frame line at the top: half the caption's height down.
    static int frameTop(const QFontMetrics& metrics) { return metrics.height() / 2 - 1; }

private:
    ClassicStyle() = default;
};
