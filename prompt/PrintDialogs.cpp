#include "prompt/PrintDialogs.h"

#include "prompt/ModalBox.h"
#include "prompt/StandIn.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace PrintDialogs {

bool printerAvailable()
{
    if (StandIn* standIn = StandIn::current()) {
        if (const std::optional<bool> available = standIn->printerAvailable())
            return *available;
    }
    return !QPrinterInfo::availablePrinters().isEmpty();
}

void setUpPrinter(QPrinter& printer, QWidget* parent)
{
    if (StandIn* standIn = StandIn::current()) {
        standIn->setUpPrinter(printer);
        return;
    }
    QPrintDialog dialog(&printer, parent);
    // Made before exec() so that it remembers the window active until then.
    const ModalBox::FocusReturn focusReturn;
    dialog.exec();
}

} // namespace PrintDialogs
