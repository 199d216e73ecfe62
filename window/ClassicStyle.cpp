/*
 * Draws text boxes, group boxes and focused push buttons in the classic look and leaves the rest
 * to the base style. For a text box the parts depend on each other: pixelMetric sets the frame
 * width, QLineEdit puts it into its style option as lineWidth, and from there it decides whether
 * drawPrimitive draws the edge and how far subElementRect insets the text. Changing one of these
 * without the others moves the text off its edge.
 */
#include "window/ClassicStyle.h"

#include "window/Edge.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>

ClassicStyle* ClassicStyle::shared()
{
    // The QPointer turns null when the application object deletes its child style, so a call under
    // a later application object makes a new style instead of returning a dangling pointer. Call
    // this once the application exists; without one the style gets no parent to delete it.
    static QPointer<ClassicStyle> style;
    if (!style) {
        style = new ClassicStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

void ClassicStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const
{
    switch (element) {
    case PE_PanelLineEdit: {
        painter->fillRect(option->rect, option->palette.brush(QPalette::Base));
        // The cast gives null for an option of another type. Then, as with a frameless box whose
        // lineWidth is 0, only the background is filled.
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        if (frame && frame->lineWidth > 0)
            proxy()->drawPrimitive(PE_FrameLineEdit, option, painter, widget);
        return;
    }
    case PE_FrameLineEdit:
        // The same edge with and without the focus: the caret alone shows where typing goes.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        Edge::drawSunken(*painter, option->rect, option->palette);
        painter->restore();
        return;
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

void ClassicStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const
{
    // The base style paints the whole button first; the dots would be covered if they came
    // earlier. With an inset of 3, an 80x25 button gets them around a 74x19 rectangle.
    QProxyStyle::drawControl(element, option, painter, widget);
    if (element == CE_PushButton && (option->state & State_HasFocus))
        Edge::drawFocusDots(*painter, option->rect.adjusted(FocusInset, FocusInset, -FocusInset, -FocusInset),
                            option->palette.color(QPalette::ButtonText));
}

void ClassicStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                      QPainter* painter, const QWidget* widget) const
{
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    // A group box with a check box in its title is left entirely to the base style, as the code
    // below draws only a frame and plain text.
    if (control != CC_GroupBox || !box || (box->subControls & SC_GroupBoxCheckBox)) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    const QFontMetrics& metrics = box->fontMetrics;
    // The frame starts below the top of the box: a caption 16 pixels high gives 16 / 2 - 1 = 7.
    const QRect frame = box->rect.adjusted(0, frameTop(metrics), 0, 0);
    // Etched: a white line one pixel right of and below a dark grey one.
    const QColor light = box->palette.color(QPalette::Light);
    const QColor dark = box->palette.color(QPalette::Mid);
    // Light goes first so that dark stays on top where the two outlines cross. A frame 100 pixels
    // wide gives two outlines of 99, one pixel apart.
    Edge::draw(*painter, frame.adjusted(1, 1, 0, 0), light, light);
    Edge::draw(*painter, frame.adjusted(0, 0, -1, -1), dark, dark);
    if (!box->text.isEmpty()) {
        const QRect caption(box->rect.left() + CaptionLeft, box->rect.top(),
                            metrics.horizontalAdvance(box->text), metrics.height());
        // Clears the piece of frame line behind the caption, so it must follow both edges and
        // precede the text.
        painter->fillRect(caption, box->palette.brush(QPalette::Button));
        proxy()->drawItemText(painter, caption, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                              box->palette, box->state & State_Enabled, box->text, QPalette::WindowText);
    }
    painter->restore();
}

int ClassicStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    // Only a QLineEdit gets this width; other widgets, and calls without a widget, keep the base
    // style's value.
    if (metric == PM_DefaultFrameWidth && qobject_cast<const QLineEdit*>(widget))
        return EdgeWidth;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QRect ClassicStyle::subElementRect(SubElement element, const QStyleOption* option,
                                   const QWidget* widget) const
{
    // With lineWidth 2, a 120x21 box leaves 116x17 for the text; a frameless box gives it the
    // whole rectangle.
    if (element == SE_LineEditContents) {
        if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option)) {
            const int inset = frame->lineWidth;
            return option->rect.adjusted(inset, inset, -inset, -inset);
        }
    }
    return QProxyStyle::subElementRect(element, option, widget);
}
