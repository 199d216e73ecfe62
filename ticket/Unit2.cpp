#include "ticket/Unit2.h"

TForm2::TForm2(Table* table, QWidget* parent) : QWidget(parent), m_table(table)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Form2"));
    resize(1142, 656);
}
