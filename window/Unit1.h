#pragma once

#include "window/ui_Unit1.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class Connection;
class DataSource;
class QFileDialog;
class QTimer;
class RecordHistory;
class TForm2;
namespace Report {
class RegisterReport;
}
class Table;

// Form1, the main window: the header, the registration card, the search strip and the store
// they all work on. Built from resources/Unit1.ui, whose components (Panel1, DBEdit1, ...) it
// inherits under their names there; the store and the timer are made here.
class TForm1 : public QWidget, public Ui::TForm1
{
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    // The store connects through connectionString instead of the definition's "Access.mdb".
    explicit TForm1(const QString& connectionString, QWidget* parent = nullptr);
    ~TForm1() override;

    // Components made in code.
    Connection* ADOConnection1;
    Table* ADOTable1;
    DataSource* DataSource1;
    QTimer* Timer1;
    QFileDialog* OpenDialog1; // the photo file dialog, run by the photo loader

    // Event handlers; each body runs guarded, so errors go to the default error display.
    void FormShow(QObject* sender);
    void Timer1Timer(QObject* sender);
    void ComboBox1Change(QObject* sender);
    void ComboBox2Change(QObject* sender);
    void Button2Click(QObject* sender);
    void Button1Click(QObject* sender);
    void Button3Click(QObject* sender);
    void Button4Click(QObject* sender);
    void ComboBox6Change(QObject* sender);
    void ComboBox3Change(QObject* sender);

    // F8: the change journal's history of the current record in a read-only window of its own
    // (nothing when the database keeps no journal or there is no stored current record).
    void showRecordHistory();
    RecordHistory* recordHistory() const;

    // F9: the register of a period (today by default) in the ticket's preview, after a small
    // dialog; read from the database on a read-only connection of its own.
    void showRegister();
    Report::RegisterReport* registerReport() const { return m_register; }

    // Form2, the hidden ticket form; set by the start-up once both windows exist.
    TForm2* ticketForm() const { return m_ticketForm; }
    void setTicketForm(TForm2* form) { m_ticketForm = form; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void createDataComponents(const QString& connectionString);
    void bindControls();
    void connectHandlers();
    void openStore();

    std::unique_ptr<Connection> m_connection;
    std::unique_ptr<Table> m_table;
    std::unique_ptr<DataSource> m_dataSource;
    // A window of its own, not a child of the form: its labels are not the form's components.
    std::unique_ptr<QFileDialog> m_openDialog;
    TForm2* m_ticketForm = nullptr;
    QPointer<RecordHistory> m_history;
    Report::RegisterReport* m_register = nullptr;
};
