/*
 * Paints a combo box and the rows of its opened list through one routine, so that both show items
 * alike. The constructor gives the combo a list-style popup and an item delegate; the delegate
 * hands each popup row back to drawItem(), and paintEvent() calls the same function for the closed
 * box once the frame and the text field's background are down. Colours come from the combo's
 * palette, except for the fixed green behind unselected items.
 */
#include "window/DrawnComboBox.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

class DrawnItemDelegate : public QStyledItemDelegate
{
public:
    explicit DrawnItemDelegate(DrawnComboBox* combo) : QStyledItemDelegate(combo), m_combo(combo) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The row number serves as the combo's item index; selection and focus come from the
        // view's state.
        m_combo->drawItem(*painter, option.rect, index.row(), option.state & QStyle::State_Selected,
                          option.state & QStyle::State_HasFocus);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), DrawnComboBox::ItemHeight};
    }

private:
    // Also the delegate's QObject parent, which deletes the delegate along with the combo.
    DrawnComboBox* m_combo;
};

// The application's style, except that a drop-down list opens as a list.
class ListPopupStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

void useListPopup(QComboBox* combo)
{
    auto* style = new ListPopupStyle;
    // QWidget::setStyle() does not take ownership, so the parent is what deletes the style with
    // its combo.
    style->setParent(combo);
    combo->setStyle(style);
    // The menu-like popup of the default style turned the list's scroll bar off for good.
    combo->view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

DrawnComboBox::DrawnComboBox(QWidget* parent) : QComboBox(parent)
{
    useListPopup(this);
    setItemDelegate(new DrawnItemDelegate(this));
    QPalette colours = palette();
    colours.setColor(QPalette::Base, moneyGreen());
    setPalette(colours);
    // The view gets the palette as well, so that list space not covered by items matches them.
    view()->setPalette(colours);
}

void DrawnComboBox::drawItem(QPainter& painter, const QRect& rect, int index, bool selected,
                             bool focused) const
{
    // The caller's clip, font and pen come back at restore(); without that paintEvent() could not
    // draw its button outside rect.
    painter.save();
    painter.setClipRect(rect);
    painter.fillRect(rect, selected ? palette().color(QPalette::Highlight) : moneyGreen());
    painter.setFont(font());
    painter.setPen(selected ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::Text));
    // With nothing chosen paintEvent() passes -1: the background and focus rectangle are still
    // drawn, only the text is skipped.
    if (index >= 0 && index < count()) {
        const QRect textRect = rect.adjusted(TextIndent, 0, 0, 0);
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, itemText(index));
    }
    if (focused) {
        QStyleOptionFocusRect focusOption;
        focusOption.rect = rect;
        focusOption.palette = palette();
        focusOption.backgroundColor = selected ? palette().color(QPalette::Highlight) : moneyGreen();
        // Styles such as Fusion skip the focus rectangle when this state is missing.
        focusOption.state = QStyle::State_KeyboardFocusChange;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focusOption, &painter, this);
    }
    painter.restore();
}

void DrawnComboBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect outer = rect();

    // Two-pixel sunken frame: the lowered outer edge, then the lowered inner edge.
    const QPalette& colours = palette();
    const QRect inner = outer.adjusted(1, 1, -1, -1);
    painter.setPen(colours.color(QPalette::Mid));
    painter.drawLine(outer.topLeft(), outer.topRight());
    painter.drawLine(outer.topLeft(), outer.bottomLeft());
    painter.setPen(colours.color(QPalette::Light));
    // Drawn after the top and left lines, these take over the shared bottom-left and top-right
    // corners.
    painter.drawLine(outer.bottomLeft(), outer.bottomRight());
    painter.drawLine(outer.topRight(), outer.bottomRight());
    painter.setPen(colours.color(QPalette::Shadow));
    painter.drawLine(inner.topLeft(), inner.topRight());
    painter.drawLine(inner.topLeft(), inner.bottomLeft());
    painter.setPen(colours.color(QPalette::Button));
    painter.drawLine(inner.bottomLeft(), inner.bottomRight());
    painter.drawLine(inner.topRight(), inner.bottomRight());

    const QRect client = outer.adjusted(2, 2, -2, -2);
    // The button is one pixel wider than high, but never wider than the client area. In a box of
    // 100 by 24 the client is 96 by 20, so the button is 21 wide at x 77 to 97 and the text field
    // keeps 75 pixels, x 2 to 76.
    const int buttonWidth = std::min(client.width(), client.height() + 1);
    const QRect buttonRect(client.right() - buttonWidth + 1, client.top(), buttonWidth, client.height());
    const QRect editRect(client.left(), client.top(), client.width() - buttonWidth, client.height());

    // Needed even when an item follows: the item is inset by one pixel and leaves a green margin
    // round it.
    painter.fillRect(editRect, moneyGreen());
    // With the focus the text field is highlighted, whether or not an item is chosen.
    if (currentIndex() >= 0 || hasFocus()) {
        const QRect itemRect = editRect.adjusted(1, 1, -1, -1);
        drawItem(painter, itemRect, currentIndex(), hasFocus(), hasFocus());
    }

    QStyleOptionButton buttonOption;
    buttonOption.initFrom(this);
    buttonOption.rect = buttonRect;
    buttonOption.state |= QStyle::State_Raised;
    style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &buttonOption, &painter, this);
    QStyleOption arrowOption;
    arrowOption.initFrom(this);
    arrowOption.rect = buttonRect.adjusted(3, 3, -3, -3);
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrowOption, &painter, this);
}
