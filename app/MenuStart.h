#pragma once

#include <QString>

#include <optional>

// The start from the desktop menu (registr --menu): the database opened from the menu last time,
// or, when there is none or it is gone, the start dialog's choice: a database file, a new empty or
// demo register made by registr-mkdb, or a server's address. The choice is kept in the user's
// settings (~/.config/registr/registr.conf) for the next menu start. Nothing else in the program
// reads or writes those settings.
namespace MenuStart {

// The settings' key of the database, as a file's absolute name or a server's address.
inline constexpr char DatabaseKey[] = "database";

// The connection string to open, or nothing when the operator left the dialog with Exit.
std::optional<QString> chooseDatabase();

// The folder offered for new registers: registr in the user's data folder ($XDG_DATA_HOME,
// ~/.local/share by default).
QString registerFolder();

} // namespace MenuStart
