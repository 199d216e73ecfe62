/*
 * Turns the chosen category into a field name and the typed value into a key, then moves the table
 * to a match. The category's list position decides both the field and the mask, so reordering the
 * list means changing the numbers here.
 */
#include "window/RecordSearchStrip.h"

#include "dates/DateMask.h"
#include "store/DataSource.h"
#include "store/Table.h"
#include "window/MaskEdit.h"

#include <QComboBox>

#include <memory>

namespace {

enum Category
{
    // Zero-based positions in the list; position 10 is a date category as well, as it lies between
    // the two date bounds.
    IdentityCardNumberCategory = 7, // "Номер уд.личности"
    RegistrationNumberCategory = 8, // "Регистрационный номер"
    FirstDateCategory = 9, // "Дата рождения", "Дата выдачи", "Дата регистрации"
    LastDateCategory = 11
};

} // namespace

RecordSearchStrip::RecordSearchStrip(QComboBox& categories, MaskEdit& valueBox, DataSource& dataSource)
    : m_categories(categories), m_valueBox(valueBox), m_dataSource(dataSource)
{
}

QString RecordSearchStrip::keyFieldName(int category, const QString& itemText)
{
    switch (category) {
    case IdentityCardNumberCategory:
        return QStringLiteral("номер уд личности");
    case RegistrationNumberCategory:
        return QStringLiteral("Код");
    default:
        return itemText;
    }
}

bool RecordSearchStrip::isDateCategory(int category)
{
    return category >= FirstDateCategory && category <= LastDateCategory;
}

void RecordSearchStrip::search()
{
    const QString categoryText = m_categories.currentText();
    if (!categoryText.isEmpty() && !m_valueBox.text().isEmpty()) {
        const int category = m_categories.currentIndex();
        m_valueBox.setEditMask(isDateCategory(category) ? DateMask::Definition : QString());
        // Read only after the mask is set, so the key is the text as the box gives it under that
        // mask.
        const QString key = m_valueBox.text();
        // Without a table nothing is searched, but the box is still cleared below.
        if (Table* table = m_dataSource.dataSet())
            table->locate(keyFieldName(category, categoryText), key, LocateOptions{true, true});
    }
    cleanUp();
}

void RecordSearchStrip::cleanUp()
{
    m_valueBox.setEditMask(QString());
    m_valueBox.setText(QString());
}
