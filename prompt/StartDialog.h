#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

// The dialog of a start from the desktop menu when no database was opened that way before, or the
// last one is gone: open a database file, make a new empty register or a demo register (a file
// the operator names, offered in the register folder), or connect to a server's address. The
// file dialogs ask from here; the dialog ends with the choice, and Exit or Esc ends it with none.
class StartDialog : public QDialog
{
    Q_OBJECT
public:
    enum class Choice { None, Open, MakeEmpty, MakeDemo, Server };

    // registerFolder: where a new register is offered; missing: the last database, no longer
    // there ("" for a first start).
    StartDialog(const QString& registerFolder, const QString& missing, QWidget* parent = nullptr);

    Choice choice() const { return m_choice; }
    // The file chosen, or the server's address.
    QString database() const { return m_database; }

private:
    void openFile();
    void makeRegister(Choice kind);
    void connectToServer();
    void finish(Choice choice, const QString& database);

    QString m_registerFolder;
    QLineEdit* m_address;
    QPushButton* m_connect;
    Choice m_choice = Choice::None;
    QString m_database;
};
