/*
 * Plays the operator for a test: boxes and dialogs are answered from queues, defaults and hooks
 * that the test fills in beforehand. The overrides append to public lists, and the const queries
 * filter those lists while keeping their order. Queued answers are used up from the front, so a
 * test queues them in the order the program will ask.
 */
#include "tests/support/TestOperator.h"

#include <QWidget>

QStringList TestOperator::texts() const
{
    QStringList result;
    for (const auto& [caption, text] : shown)
        result << text;
    return result;
}

QStringList TestOperator::texts(const QString& caption) const
{
    QStringList result;
    for (const auto& [boxCaption, text] : shown) {
        if (boxCaption == caption)
            result << text;
    }
    return result;
}

QStringList TestOperator::confirmTexts() const
{
    QStringList result;
    for (const auto& [caption, text] : confirmations)
        result << text;
    return result;
}

QList<TestOperator::CaptionAndText> TestOperator::shownExcept(const QString& caption) const
{
    QList<CaptionAndText> result;
    for (const CaptionAndText& box : shown) {
        if (box.first != caption)
            result << box;
    }
    return result;
}

void TestOperator::showBox(const QString& caption, const QString& text)
{
    // Recorded before the hook runs, so onBox already finds this box at the end of shown.
    shown.append({caption, text});
    if (onBox)
        onBox(caption, text);
}

std::optional<bool> TestOperator::confirm(const QString& caption, const QString& text)
{
    // This path records nothing and leaves the queued answers untouched.
    if (openConfirmBoxes)
        return std::nullopt;
    confirmations.append({caption, text});
    // With {false} queued and confirmDefault true, the first box gets false and the second gets
    // true.
    return confirmAnswers.isEmpty() ? confirmDefault : confirmAnswers.takeFirst();
}

QString TestOperator::chooseFile(const FileRequest& request)
{
    fileRequests.append(request);
    return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
}

std::optional<bool> TestOperator::printerAvailable()
{
    return printerInstalled;
}

void TestOperator::setUpPrinter(QPrinter& printer)
{
    ++printDialogs;
    if (onPrintDialog)
        onPrintDialog(printer);
}

void TestOperator::waitingOn(QWidget& window)
{
    if (!onWaitingWindow)
        return; // the test closes it another way
    // The hook may close the window but must not destroy it, as its visibility is read afterwards.
    onWaitingWindow(window);
    // A test never waits on the window it is done with.
    if (window.isVisible())
        window.close();
}

void TestOperator::endProgram(int exitCode)
{
    endings.append(exitCode);
}
