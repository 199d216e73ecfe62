#pragma once

#include <QString>

// The confirmation box: caption "Confirm", a question icon, OK (default, Enter) and Cancel (Esc),
// centred on the screen.
namespace ConfirmBox {

inline const QString Caption = QStringLiteral("Confirm");

// True when the operator pressed OK.
bool ask(const QString& text);

} // namespace ConfirmBox
