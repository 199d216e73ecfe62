/*
 * Passes the text to ModalBox::inform, with the caption read afresh at each call.
 */
#include "prompt/NoticeBox.h"

#include "prompt/ErrorDisplay.h"
#include "prompt/ModalBox.h"

namespace NoticeBox {

void show(const QString& text)
{
    ModalBox::inform(QMessageBox::Warning, ErrorDisplay::caption(), text);
}

} // namespace NoticeBox
