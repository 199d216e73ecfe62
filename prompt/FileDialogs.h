#pragma once

#include <QString>

#include <optional>

class QFileDialog;
class QWidget;

// The program's file dialogs; a stand-in (prompt/StandIn.h) answers them when one lives.
namespace FileDialogs {

// Runs a dialog the caller has set up: the chosen file, or nothing for Cancel.
std::optional<QString> run(QFileDialog& dialog);

// Qt's own open dialog with caption and filter: the chosen file, or empty for Cancel.
QString askOpenName(QWidget* parent, const QString& caption, const QString& filter);

// Qt's save dialog offering suggestedName in the current folder; a name typed without a suffix
// gets defaultSuffix (before the dialog asks whether to replace an existing file). The chosen
// file, or empty for Cancel.
QString askSaveName(QWidget* parent, const QString& caption, const QString& filter, const QString& suggestedName,
                    const QString& defaultSuffix);

} // namespace FileDialogs
