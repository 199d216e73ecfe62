#pragma once

#include <QColor>
#include <QComboBox>

// Makes combo open a plain list that honours maxVisibleItems (styles such as Fusion otherwise
// open a menu-like popup as tall as all the items).
void useListPopup(QComboBox* combo);

// A drop-down list whose items the program draws itself (ComboBox2): every item on the list's
// background colour (clMoneyGreen), the selected one in the highlight colour, its text 2 pixels
// from the left at the top of the 16-pixel item, a focus rectangle round the focused item, and a
// two-pixel sunken frame inside the list's bounds.
class DrawnComboBox : public QComboBox
{
    Q_OBJECT
public:
    static constexpr int ItemHeight = 16;
    static constexpr int TextIndent = 2;
    static QColor moneyGreen() { return QColor(192, 220, 192); }

    explicit DrawnComboBox(QWidget* parent = nullptr);

    // Draws one item into rect: the closed box and the popup list both use it.
    void drawItem(QPainter& painter, const QRect& rect, int index, bool selected, bool focused) const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
