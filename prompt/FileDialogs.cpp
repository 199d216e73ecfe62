#include "prompt/FileDialogs.h"

#include "prompt/StandIn.h"

#include <QFileDialog>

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
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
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
