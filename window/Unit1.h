#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class Connection;
class DBEdit;
class DBImage;
class DBNavigator;
class DataSource;
class DrawnComboBox;
class MaskEdit;
class Panel;
class QComboBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QPushButton;
class QTimer;
class RowReadAhead;
class TForm2;
class Table;

namespace Ui {
class TForm1;
}

// Form1, the main window: the header, the registration card, the search strip and the store
// they all work on. Built from resources/Unit1.ui; the store and the timer are made here.
class TForm1 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    // The store connects through connectionString instead of the definition's "Access.mdb".
    explicit TForm1(const QString& connectionString, QWidget* parent = nullptr);
    ~TForm1() override;

    // Components of the window definition, in its order.
    Panel* Panel1;
    QLabel* Image1;
    Panel* Panel2;
    Panel* Panel3;
    Panel* Panel4;
    Panel* Panel5;
    QGroupBox* GroupBox1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    DBEdit* DBEdit1;
    DBEdit* DBEdit2;
    DBEdit* DBEdit3;
    DBEdit* DBEdit4;
    QGroupBox* GroupBox2;
    QLabel* Label7;
    QComboBox* ComboBox6;
    QComboBox* ComboBox3;
    QLabel* Label8;
    DBEdit* DBEdit9;
    QLabel* Label10;
    DBEdit* DBEdit11;
    QLabel* Label9;
    DBEdit* DBEdit10;
    QLabel* Label17;
    DBEdit* DBEdit13;
    DBNavigator* DBNavigator1;
    Panel* Panel10;
    Panel* Panel6;
    QLabel* Label1;
    QComboBox* ComboBox1;
    DrawnComboBox* ComboBox2;
    QGroupBox* GroupBox3;
    Panel* Panel7;
    QLabel* Label6;
    DBEdit* DBEdit5;
    QLabel* Label13;
    DBEdit* DBEdit6;
    QLabel* Label14;
    DBEdit* DBEdit7;
    QLabel* Label12;
    DBEdit* DBEdit8;
    QLabel* Label11;
    DBEdit* DBEdit12;
    Panel* Panel9;
    DBImage* DBImage1;
    QPushButton* Button1;
    Panel* Panel8;
    QLabel* Label15;
    QLabel* Label16;
    QComboBox* ComboBox4;
    MaskEdit* Edit1;
    QPushButton* Button2;
    QPushButton* Button4;
    QPushButton* Button3;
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

    // Form2, the hidden ticket form; set by the start-up once both windows exist.
    TForm2* ticketForm() const { return m_ticketForm; }
    void setTicketForm(TForm2* form) { m_ticketForm = form; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void takeComponents();
    void createDataComponents(const QString& connectionString);
    void bindControls();
    void connectHandlers();
    void openStore();

    std::unique_ptr<Ui::TForm1> m_ui;
    std::unique_ptr<Connection> m_connection;
    std::unique_ptr<Table> m_table;
    std::unique_ptr<DataSource> m_dataSource;
    // A window of its own, not a child of the form: its labels are not the form's components.
    std::unique_ptr<QFileDialog> m_openDialog;
    TForm2* m_ticketForm = nullptr;
    RowReadAhead* m_readAhead = nullptr; // the rest of the table's rows, read from the event loop
};
