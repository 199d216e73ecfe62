#pragma once

#include <QStyledItemDelegate>

// Draws the items of an opened drop-down list in the usual way, each item of one fixed height.
class ItemHeightDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    ItemHeightDelegate(int height, QObject* parent);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int m_height;
};
