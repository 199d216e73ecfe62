#pragma once

#include <QString>

#include <functional>

class QWidget;

// The confirmation box: caption "Confirm", a question icon, OK (default, Enter) and Cancel (Esc),
// centred on the screen. Tests answer it with a hook.
namespace ConfirmBox {

inline const QString Caption = QStringLiteral("Confirm");

// True when the operator pressed OK.
bool ask(const QString& text);

// While set, ask() calls the hook with the caption and the text instead of opening a box.
using Hook = std::function<bool(const QString& caption, const QString& text)>;
void setHook(Hook hook);

} // namespace ConfirmBox
