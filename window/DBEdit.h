#pragma once

#include "store/DataSource.h"
#include "window/MaskEdit.h"

#include <QString>

class Field;

// A bound edit box: shows and edits one field of the current record through the data source.
// Read-only until the table is in edit or insert state; a key that changes the text asks the
// data source to start editing first.
class DBEdit : public MaskEdit, public DataLink
{
    Q_OBJECT
public:
    explicit DBEdit(QWidget* parent = nullptr);
    ~DBEdit() override;

    void setDataSource(DataSource* dataSource);
    DataSource* dataSource() const { return m_dataSource; }
    void setDataField(const QString& fieldName);
    QString dataField() const { return m_dataField; }

    // The bound field, or nullptr without a data source, an open table or a field of that name.
    Field* field() const;

    void dataStateChanged() override;
    void dataRecordsChanged() override;
    void dataFieldChanged(int fieldIndex) override;
    void dataUpdateRequest() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void readField();
    void updateState();
    bool isEditing() const;
    // Auto-edit: true when the table is (now) in edit or insert state and the field can change.
    bool startEditing();
    // Hands a changed text to the field (completeness check first for the date mask).
    void handOver();

    DataSource* m_dataSource = nullptr;
    QString m_dataField;
    bool m_lengthFromField = false;
};
