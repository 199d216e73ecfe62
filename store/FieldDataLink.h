#pragma once

#include "store/DataSource.h"

#include <QString>

class Field;

// The link of a bound view to one field, named by its field name, of its data source's table.
class FieldDataLink : public DataLink
{
public:
    // The view's DataSource and DataField: binding anew shows the current record again (a change
    // of the records as far as the view can tell).
    void setDataSource(DataSource* dataSource);
    void setDataField(const QString& fieldName);
    QString dataField() const { return m_fieldName; }

    const QString& fieldName() const { return m_fieldName; }
    void setFieldName(const QString& fieldName);
    // The index of the named field among the record's fields, -1 when it names none.
    int fieldIndex() const { return m_fieldIndex; }

    // The bound field, or nullptr without an open table or a field of that name.
    Field* field() const;

private:
    QString m_fieldName;
    int m_fieldIndex = -1;
};
