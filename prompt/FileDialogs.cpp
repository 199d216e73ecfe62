#include "prompt/FileDialogs.h"

#include "prompt/StandIn.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>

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
            {dialog.windowTitle(), dialog.acceptMode() == QFileDialog::AcceptSave, dialog.nameFilters()});
        if (fileName.isEmpty())
            return std::nullopt;
        return fileName;
    }
    const int result = dialog.exec();
    closeCompletionLists(dialog);
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

QString askFileName(QWidget* parent, bool save, const QString& caption, const QString& filter)
{
    if (StandIn* standIn = StandIn::current())
        return standIn->chooseFile({caption, save, QStringList{filter}});
    return save ? QFileDialog::getSaveFileName(parent, caption, QString(), filter)
                : QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

} // namespace FileDialogs
