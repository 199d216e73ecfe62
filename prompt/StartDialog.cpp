/*
 * Lets the operator choose which database to work with: an existing file, a new register or a
 * server. Each route gathers one string, a file name or an address, and passes it with its Choice
 * to finish(), which stores both and accepts the dialog. A cancelled file dialog or a blank
 * address leaves this dialog open for another try. Nothing is opened, created or connected here
 * apart from the register folder; the result is only recorded.
 */
#include "prompt/StartDialog.h"

#include "prompt/ErrorDisplay.h"
#include "prompt/FileDialogs.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString DatabaseFilter = QStringLiteral("База данных (*.mdb);;Все файлы (*)");

QPushButton* addButton(QVBoxLayout* layout, const char* objectName, const QString& text)
{
    auto* button = new QPushButton(text);
    button->setObjectName(QLatin1String(objectName));
    // In a dialog, Enter presses an auto-default button. Turning that off keeps Enter in the
    // address line from also setting off one of these buttons.
    button->setAutoDefault(false);
    layout->addWidget(button);
    return button;
}

} // namespace

StartDialog::StartDialog(const QString& registerFolder, const QString& missing, QWidget* parent)
    : QDialog(parent), m_registerFolder(registerFolder), m_address(new QLineEdit), m_connect(nullptr)
{
    setObjectName(QStringLiteral("StartDialog"));
    setWindowTitle(ErrorDisplay::caption());
    auto* layout = new QVBoxLayout(this);
    // An empty name means no database was looked for in vain, so the plain invitation is shown;
    // otherwise the text names the missing file with the platform's separators.
    auto* intro = new QLabel(missing.isEmpty()
                                 ? QStringLiteral("Выберите базу данных реестра.")
                                 : QStringLiteral("База данных «%1» не найдена.\nВыберите другую.")
                                       .arg(QDir::toNativeSeparators(missing)));
    intro->setObjectName(QStringLiteral("intro"));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    connect(addButton(layout, "open", QStringLiteral("Открыть файл базы данных…")), &QPushButton::clicked, this,
            &StartDialog::openFile);
    connect(addButton(layout, "makeEmpty", QStringLiteral("Создать новый пустой реестр…")), &QPushButton::clicked,
            this, [this] { makeRegister(Choice::MakeEmpty); });
    connect(addButton(layout, "makeDemo", QStringLiteral("Создать демонстрационный реестр…")),
            &QPushButton::clicked, this, [this] { makeRegister(Choice::MakeDemo); });

    auto* addressLabel = new QLabel(QStringLiteral("Адрес сервера PostgreSQL (postgresql://… или service=…):"));
    addressLabel->setBuddy(m_address);
    addressLabel->setWordWrap(true);
    layout->addWidget(addressLabel);
    m_address->setObjectName(QStringLiteral("address"));
    layout->addWidget(m_address);
    m_connect = addButton(layout, "connect", QStringLiteral("Подключиться к серверу"));
    // The address line starts empty, so the button starts disabled; the handler below enables it
    // once the text holds more than spaces.
    m_connect->setEnabled(false);
    connect(m_address, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_connect->setEnabled(!text.trimmed().isEmpty()); });
    // Enter works even while the button is disabled, which is why connectToServer() checks for an
    // empty address itself.
    connect(m_address, &QLineEdit::returnPressed, this, &StartDialog::connectToServer);
    connect(m_connect, &QPushButton::clicked, this, &StartDialog::connectToServer);

    layout->addSpacing(8);
    connect(addButton(layout, "exit", QStringLiteral("Выход")), &QPushButton::clicked, this, &QDialog::reject);
}

void StartDialog::openFile()
{
    const QString file = FileDialogs::askOpenName(this, QStringLiteral("Открыть базу данных"), DatabaseFilter);
    if (!file.isEmpty())
        finish(Choice::Open, file);
}

void StartDialog::makeRegister(Choice kind)
{
    // The folder is made when it is offered, so that the dialog can show it.
    QDir().mkpath(m_registerFolder);
    // The full path makes the save dialog start in the register folder: with "/data" and MakeEmpty
    // it offers "/data/Access.mdb".
    const QString suggested = QDir(m_registerFolder)
                                  .filePath(kind == Choice::MakeDemo ? QStringLiteral("Демо.mdb")
                                                                     : QStringLiteral("Access.mdb"));
    const QString caption = kind == Choice::MakeDemo ? QStringLiteral("Создать демонстрационный реестр")
                                                     : QStringLiteral("Создать новый реестр");
    // A name typed without a suffix comes back with one: "new" becomes "new.mdb".
    const QString file = FileDialogs::askSaveName(this, caption, DatabaseFilter, suggested, QStringLiteral("mdb"));
    if (!file.isEmpty())
        finish(kind, file);
}

void StartDialog::connectToServer()
{
    // Trimmed as in the button's check, so spaces around a pasted address do not reach the result.
    const QString address = m_address->text().trimmed();
    if (!address.isEmpty())
        finish(Choice::Server, address);
}

void StartDialog::finish(Choice choice, const QString& database)
{
    // Both results are stored before accept(), which ends the dialog and notifies whoever waits
    // for it.
    m_choice = choice;
    m_database = database;
    accept();
}
