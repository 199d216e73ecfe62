#pragma once

#include <QLineEdit>

// A text box with an edit mask: none, or the date edit mask "!99/99/00;1;_".
// (Placeholder: the card gives it its behaviour.)
class MaskEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit MaskEdit(QWidget* parent = nullptr);

    QString editMask() const { return m_editMask; }
    void setEditMask(const QString& mask);

private:
    QString m_editMask;
};
