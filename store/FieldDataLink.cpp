/*
 * Ties a view to one field by name, resolving the name to an index once and the table at every
 * field() call.
 */
#include "store/FieldDataLink.h"

#include "store/RegistrationRecord.h"
#include "store/Table.h"

void FieldDataLink::setDataSource(DataSource* dataSource)
{
    if (DataLink::setDataSource(dataSource))
        dataRecordsChanged();
}

void FieldDataLink::setDataField(const QString& fieldName)
{
    setFieldName(fieldName);
    dataRecordsChanged();
}

void FieldDataLink::setFieldName(const QString& fieldName)
{
    m_fieldName = fieldName;
    m_fieldIndex = RegistrationRecord::indexOf(fieldName);
}

Field* FieldDataLink::field() const
{
    Table* t = table();
    // A name that matches no field leaves -1, which must not reach Table::field().
    if (!t || !t->isActive() || m_fieldIndex < 0)
        return nullptr;
    return &t->field(m_fieldIndex);
}
