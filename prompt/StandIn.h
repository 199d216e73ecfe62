#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QPrinter;
class QWidget;

// What a file dialog asks for: the program's caption, whether a file is saved or opened, and the
// filters it offers.
struct FileRequest
{
    QString caption;
    bool save = false;
    QStringList filters;
    QString suggestedName; // the name a save dialog offers, "" for none
};

// Stands in for the operator at every box and dialog of the program while one lives: each box,
// dialog and the program's end ask it instead of opening or ending. The program itself never
// makes one; tests answer through theirs (tests/support/TestOperator.h).
class StandIn
{
public:
    // The stand-in living now, or nullptr: the operator answers.
    static StandIn* current();

    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    // A box with only OK (an error, the start-up report) would have opened.
    virtual void showBox(const QString& caption, const QString& text) = 0;
    // The confirm box: true for OK; nothing lets the box itself open.
    virtual std::optional<bool> confirm(const QString& caption, const QString& text) = 0;
    // A file dialog: the chosen file, or an empty name for Cancel.
    virtual QString chooseFile(const FileRequest& request) = 0;
    // Whether a printer is installed; nothing asks the system.
    virtual std::optional<bool> printerAvailable() = 0;
    // The print dialog on printer, answered with OK.
    virtual void setUpPrinter(QPrinter& printer) = 0;
    // A window the program now waits on until it closes (the ticket preview), called once its
    // contents are shown. A stand-in that acts on it closes it when done.
    virtual void waitingOn(QWidget& window) = 0;
    // Exit asked to end the program with exitCode.
    virtual void endProgram(int exitCode) = 0;

protected:
    // The current stand-in from construction to destruction; the one it replaced is current
    // again afterwards.
    StandIn();
    virtual ~StandIn();

private:
    StandIn* m_replaced;
};
