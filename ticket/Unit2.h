#pragma once

#include <QWidget>

class Table;

// Form2: the hidden ticket form holding the report QuickRep1.
// (Placeholder: the ticket gives it its content.)
class TForm2 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm2(Table* table, QWidget* parent = nullptr);

private:
    Table* m_table;
};
