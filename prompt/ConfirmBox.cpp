#include "prompt/ConfirmBox.h"

#include "prompt/ModalBox.h"
#include "prompt/StandIn.h"

bool ConfirmBox::ask(const QString& text)
{
    ModalBox::releaseMouseGrab();
    if (StandIn* standIn = StandIn::current()) {
        // An empty optional falls through to the box; a false is returned.
        if (const std::optional<bool> answer = standIn->confirm(Caption, text))
            return *answer;
    }
    return ModalBox::run(QMessageBox::Question, Caption, text, QMessageBox::Ok | QMessageBox::Cancel,
                         QMessageBox::Ok, QMessageBox::Cancel) == QMessageBox::Ok;
}
