#pragma once

#include "prompt/StandIn.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QPrinter;
class QWidget;

// The operator as a test plays them, while this lives: every box and dialog of the program and
// its end are answered from here, and what they showed is recorded. The newest one living
// answers:
//     TestOperator user;
//     user.confirmAnswers << false;           // the next confirm box: Cancel
//     user.fileNames << photoFile;            // the next file dialog chooses photoFile
//     ...
//     QCOMPARE(user.texts(), QStringList{...}); // the boxes shown
class TestOperator : public StandIn
{
public:
    using CaptionAndText = QPair<QString, QString>;

    TestOperator() = default;
    ~TestOperator() override = default;

    // What the program showed or asked, in order.
    QList<CaptionAndText> shown;         // boxes with OK: errors and the start-up report
    QList<CaptionAndText> confirmations; // confirm boxes
    QList<FileRequest> fileRequests;     // file dialogs
    QList<int> endings;                  // exit codes Exit asked for
    int printDialogs = 0;

    // Called as each box with OK is shown, for a test that looks at the program at that moment.
    std::function<void(const QString& caption, const QString& text)> onBox;

    // The answers. A confirm box takes the next queued answer, else confirmDefault.
    QList<bool> confirmAnswers;
    bool confirmDefault = true;
    // Lets the confirm box itself open, for a test that answers it with its own keys.
    bool openConfirmBoxes = false;
    // A file dialog takes the next name; an empty name, or none left, is Cancel.
    QStringList fileNames;
    // Whether a printer is installed; nothing asks the system.
    std::optional<bool> printerInstalled;
    // The print dialog, answered with OK: what the operator changed in the printer.
    std::function<void(QPrinter& printer)> onPrintDialog;
    // A window the program waits on (the ticket preview): the test's hand on it; the window is
    // closed afterwards when left open.
    std::function<void(QWidget& window)> onWaitingWindow;

    // The texts of the boxes shown, in order; with a caption, only those of boxes with it.
    QStringList texts() const;
    QStringList texts(const QString& caption) const;
    // The texts of the confirm boxes asked, in order.
    QStringList confirmTexts() const;
    // The boxes shown other than those with caption, e.g. the errors beside the start-up report.
    QList<CaptionAndText> shownExcept(const QString& caption) const;

private:
    void showBox(const QString& caption, const QString& text) override;
    std::optional<bool> confirm(const QString& caption, const QString& text) override;
    QString chooseFile(const FileRequest& request) override;
    std::optional<bool> printerAvailable() override;
    void setUpPrinter(QPrinter& printer) override;
    void waitingOn(QWidget& window) override;
    void endProgram(int exitCode) override;
};
