#pragma once

#include "window/MaskEdit.h"

#include <QString>

class DataSource;

// A bound edit box: shows and edits one field of the current record.
// (Placeholder: the card gives it its behaviour.)
class DBEdit : public MaskEdit
{
    Q_OBJECT
public:
    explicit DBEdit(QWidget* parent = nullptr);

    void setDataSource(DataSource* dataSource) { m_dataSource = dataSource; }
    void setDataField(const QString& fieldName) { m_dataField = fieldName; }
    QString dataField() const { return m_dataField; }

private:
    DataSource* m_dataSource = nullptr;
    QString m_dataField;
};
