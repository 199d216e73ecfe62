#pragma once

#include "store/FieldDataLink.h"
#include "window/MaskEdit.h"

#include <QString>

class Field;

// A bound edit box: shows and edits one field of the current record through the data source.
// Read-only until the table is in edit or insert state; a key that changes the text asks the
// data source to start editing first.
class DBEdit : public MaskEdit, public FieldDataLink
{
    Q_OBJECT
public:
    explicit DBEdit(QWidget* parent = nullptr);
    ~DBEdit() override;

    void dataStateChanged() override;
    void dataRecordsChanged() override;
    void dataFieldChanged(int fieldIndex) override;
    void dataUpdateRequest() override;

    // The most characters (code points) the box takes; 0 when only QLineEdit's maxLength limits it.
    int maxCharacters() const { return m_maxCharacters; }
    // Whether a key can change the box: an open table and a field that can change (the box starts
    // editing on the key). Assistive software reads the box as read only otherwise.
    bool takesTyping() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void readField();
    void updateState();
    // Auto-edit: true when the table is (now) in edit or insert state and the field can change.
    bool startEditing();
    // Hands a changed text to the field (completeness check first for the date mask).
    void handOver();

    bool m_tookTyping = false;
    bool m_lengthFromField = false;
    int m_maxCharacters = 0;
};
