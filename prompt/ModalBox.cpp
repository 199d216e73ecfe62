#include "prompt/ModalBox.h"

#include "prompt/StandIn.h"

#include <QAbstractButton>
#include <QWidget>

#include <utility>

namespace ModalBox {

QMessageBox::StandardButton run(QMessageBox::Icon icon, const QString& caption, const QString& text,
                                QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton,
                                QMessageBox::StandardButton escapeButton)
{
    QMessageBox box(icon, caption, text, buttons);
    // The buttons' captions are the program's own; Qt's translation of its standard buttons
    // (loaded for the dialogs Qt makes) does not apply to them.
    const std::pair<QMessageBox::StandardButton, const char*> captions[] = {{QMessageBox::Ok, "OK"},
                                                                             {QMessageBox::Cancel, "Cancel"}};
    for (const auto& [button, buttonCaption] : captions) {
        if (QAbstractButton* shown = box.button(button))
            shown->setText(QString::fromLatin1(buttonCaption));
    }
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    if (escapeButton != QMessageBox::NoButton)
        box.setEscapeButton(escapeButton);
    box.setWindowModality(Qt::ApplicationModal);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void inform(QMessageBox::Icon icon, const QString& caption, const QString& text)
{
    if (StandIn* standIn = StandIn::current()) {
        standIn->showBox(caption, text);
        return;
    }
    run(icon, caption, text, QMessageBox::Ok);
}

void releaseMouseGrab()
{
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
}

} // namespace ModalBox
