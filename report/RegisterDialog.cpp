/*
 * Builds the dialog that asks for a register's period and name filters, and turns the operator's
 * answers into a RegisterQuery. ask runs the whole exchange: it shows the dialog, waits for it to
 * end and reads the boxes through query only when it was accepted.
 */
#include "report/RegisterDialog.h"

#include "prompt/StandIn.h"
#include "store/RegistrationRecord.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace Report {

namespace {

QDateEdit* dateEdit(QDate date, const QString& name, QWidget* parent)
{
    auto* edit = new QDateEdit(date, parent);
    edit->setObjectName(name);
    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edit->setCalendarPopup(true);
    return edit;
}

// A name box as long as the field it is compared with.
QLineEdit* nameEdit(RegistrationRecord::FieldIndex field, const QString& name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    // A longer name could not equal a value that keeps to the field's size.
    edit->setMaxLength(RegistrationRecord::fields()[std::size_t(field)].size);
    // The placeholder tells the operator that an empty box filters nothing, which is how
    // Register::read takes an empty name.
    edit->setPlaceholderText(QStringLiteral("все"));
    return edit;
}

} // namespace

RegisterDialog::RegisterDialog(QDate today, QWidget* parent)
    : QDialog(parent), m_from(dateEdit(today, QStringLiteral("FromDate"), this)),
      m_to(dateEdit(today, QStringLiteral("ToDate"), this)),
      m_point(nameEdit(RegistrationRecord::RegistrationPoint, QStringLiteral("PointEdit"), this)),
      m_centre(nameEdit(RegistrationRecord::ServiceCentre, QStringLiteral("CentreEdit"), this)),
      m_operator(nameEdit(RegistrationRecord::Operator, QStringLiteral("OperatorEdit"), this))
{
    setObjectName(QStringLiteral("RegisterDialog"));
    setWindowTitle(QStringLiteral("Реестр заявлений"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("С"), m_from);
    form->addRow(QStringLiteral("По"), m_to);
    form->addRow(QStringLiteral("Регистрационный пункт"), m_point);
    form->addRow(QStringLiteral("ЦОН"), m_centre);
    form->addRow(QStringLiteral("Оператор"), m_operator);

    auto* buttons = new QDialogButtonBox(this);
    m_show = buttons->addButton(QStringLiteral("Показать"), QDialogButtonBox::AcceptRole);
    m_show->setObjectName(QStringLiteral("ShowButton"));
    // Enter shows the register, as long as the period is valid and the button enabled.
    m_show->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // A period that ends before it begins cannot be shown.
    const auto check = [this] { m_show->setEnabled(m_from->date() <= m_to->date()); };
    // The check runs only when a date changes. That is enough, because both boxes start at the
    // same day and the button starts enabled; a period of a single day is valid.
    connect(m_from, &QDateEdit::dateChanged, this, check);
    connect(m_to, &QDateEdit::dateChanged, this, check);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    m_from->setFocus();
}

// Names are trimmed, so a box holding only blanks counts as empty.
RegisterQuery RegisterDialog::query() const
{
    return {m_from->date(), m_to->date(), m_point->text().trimmed(), m_centre->text().trimmed(),
            m_operator->text().trimmed()};
}

std::optional<RegisterQuery> RegisterDialog::ask(QWidget* parent, QDate today)
{
    RegisterDialog dialog(today, parent);
    if (StandIn::current()) {
        QTimer::singleShot(0, &dialog, [&dialog] {
            if (StandIn* standIn = StandIn::current())
                standIn->waitingOn(dialog);
        });
    }
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.query();
}

} // namespace Report
