#include "window/MaskEdit.h"

MaskEdit::MaskEdit(QWidget* parent) : QLineEdit(parent) {}

void MaskEdit::setEditMask(const QString& mask)
{
    m_editMask = mask;
}
