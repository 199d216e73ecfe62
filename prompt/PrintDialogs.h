#pragma once

class QPrinter;
class QWidget;

// The printer's side of the program; a stand-in (prompt/StandIn.h) answers when one lives.
namespace PrintDialogs {

// Whether any printer is installed.
bool printerAvailable();

// The print dialog on printer: the choices stay in the printer.
void setUpPrinter(QPrinter& printer, QWidget* parent);

} // namespace PrintDialogs
