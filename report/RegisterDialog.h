#pragma once

#include "report/RegisterQuery.h"

#include <QDialog>

#include <optional>

class QDateEdit;
class QLineEdit;
class QPushButton;

namespace Report {

// "Реестр заявлений": the period and the filters of a register, today by default.
class RegisterDialog : public QDialog
{
    Q_OBJECT
public:
    RegisterDialog(QDate today, QWidget* parent = nullptr);

    RegisterQuery query() const;

    QDateEdit* fromEdit() const { return m_from; }
    QDateEdit* toEdit() const { return m_to; }
    QLineEdit* pointEdit() const { return m_point; }
    QLineEdit* centreEdit() const { return m_centre; }
    QLineEdit* operatorEdit() const { return m_operator; }
    QPushButton* showButton() const { return m_show; }

    // Asks the operator (a stand-in gets its hand on the dialog while it waits); nullopt for
    // Cancel.
    static std::optional<RegisterQuery> ask(QWidget* parent, QDate today);

private:
    QDateEdit* m_from;
    QDateEdit* m_to;
    QLineEdit* m_point;
    QLineEdit* m_centre;
    QLineEdit* m_operator;
    QPushButton* m_show;
};

} // namespace Report
