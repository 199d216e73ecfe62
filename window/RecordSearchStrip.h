#pragma once

#include <QString>

class DataSource;
class MaskEdit;
class QComboBox;

// The search of the strip at the foot of the main window, behind "Поиск" (Button2Click): the
// category in ComboBox4, the value in Edit1, the current record of the data source's table moved
// to the first record whose field matches.
class RecordSearchStrip
{
public:
    RecordSearchStrip(QComboBox& categories, MaskEdit& valueBox, DataSource& dataSource);

    // With a category chosen and a value typed: the date edit mask on the value box for a date
    // category (no mask otherwise), its text read back as the key, and the table's locate
    // (case-insensitive, partial key). Then, and also when either is empty, the box loses its
    // mask and its text. An error of the pending-edit check is thrown before that clean-up, so the
    // box keeps what the search made of it.
    void search();

    // The field a category searches: the list item's own text, except for "Номер уд.личности"
    // and "Регистрационный номер", which name no field of the record and search the identity
    // card number and the record key "Код".
    static QString keyFieldName(int category, const QString& itemText);
    static bool isDateCategory(int category);

private:
    void cleanUp();

    QComboBox& m_categories;
    MaskEdit& m_valueBox;
    DataSource& m_dataSource;
};
