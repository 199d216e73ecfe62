#include "prompt/NoticeBox.h"

#include "prompt/ErrorDisplay.h"
#include "prompt/ModalBox.h"
#include "prompt/StandIn.h"

namespace NoticeBox {

void show(const QString& text)
{
    if (StandIn* standIn = StandIn::current()) {
        standIn->showBox(ErrorDisplay::caption(), text);
        return;
    }
    ModalBox::run(QMessageBox::Warning, ErrorDisplay::caption(), text, QMessageBox::Ok);
}

} // namespace NoticeBox
