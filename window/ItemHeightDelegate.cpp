/*
 * Takes each item's width from the standard delegate and replaces its height with the one given at
 * construction.
 */
#include "window/ItemHeightDelegate.h"

ItemHeightDelegate::ItemHeightDelegate(int height, QObject* parent)
    : QStyledItemDelegate(parent), m_height(height)
{
}

QSize ItemHeightDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return {QStyledItemDelegate::sizeHint(option, index).width(), m_height};
}
