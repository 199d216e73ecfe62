#pragma once

#include <QString>

#include <optional>

class DataSource;
class QFileDialog;

// The photo loader behind "Загрузить фото": the photo file dialog, then the load sequence
// (edit, the file's bytes into "Фото", post).
namespace PhotoLoader {

inline const QString PhotoField = QStringLiteral("Фото");
inline const QString Filter = QStringLiteral("All (Bitmap Files) (*.bmp)");

// Makes dialog the photo file dialog (OpenDialog1): the one bitmap filter, resizable, typed names
// not checked for existence, and a preview of the selected picture beside the file list.
void setUpDialog(QFileDialog& dialog);

// Runs the dialog; the chosen file's full name, or nothing when cancelled.
std::optional<QString> chooseFile(QFileDialog& dialog);

// The load sequence on the data source's table. A file that cannot be opened stops it before
// post, leaving the table in edit or insert state.
void load(DataSource& dataSource, const QString& fileName);

// Button1Click: choose a file, then load it. Errors are thrown to the caller.
void run(QFileDialog& dialog, DataSource& dataSource);

} // namespace PhotoLoader
