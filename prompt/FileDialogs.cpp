#include "prompt/FileDialogs.h"

#include "prompt/ModalBox.h"
#include "prompt/StandIn.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QFileInfo>

namespace {

// The file name's completion list is a window of its own: one the operator's Enter or Esc did not
// close would stay over the program after the dialog and swallow the next click.
void closeCompletionLists(QFileDialog& dialog)
{
    for (QCompleter* completer : dialog.findChildren<QCompleter*>()) {
        if (QAbstractItemView* list = completer->popup())
            list->hide();
    }
}

} // namespace

namespace FileDialogs {

std::optional<QString> run(QFileDialog& dialog)
{
    if (StandIn* standIn = StandIn::current()) {
        const QString fileName = standIn->chooseFile(
            {dialog.windowTitle(), dialog.acceptMode() == QFileDialog::AcceptSave, dialog.nameFilters(), {}});
        if (fileName.isEmpty())
            return std::nullopt;
        return fileName;
    }
    const ModalBox::FocusReturn focusReturn;
    const int result = dialog.exec();
    closeCompletionLists(dialog);
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

QString askOpenName(QWidget* parent, const QString& caption, const QString& filter)
{
    if (StandIn* standIn = StandIn::current())
        return standIn->chooseFile({caption, false, QStringList{filter}, {}});
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

QString askSaveName(QWidget* parent, const QString& caption, const QString& filter, const QString& suggestedName,
                    const QString& defaultSuffix)
{
    QString fileName;
    if (StandIn* standIn = StandIn::current()) {
        fileName = standIn->chooseFile({caption, true, QStringList{filter}, suggestedName});
    } else {
        QFileDialog dialog(parent, caption, QString(), filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(defaultSuffix);
        dialog.selectFile(suggestedName);
        fileName = run(dialog).value_or(QString());
    }
    // The dialog adds the suffix itself; an answer from elsewhere gets it here.
    if (!fileName.isEmpty() && !defaultSuffix.isEmpty() && QFileInfo(fileName).suffix().isEmpty())
        fileName += QLatin1Char('.') + defaultSuffix;
    return fileName;
}

} // namespace FileDialogs
