#include "prompt/ModalBox.h"

#include "prompt/StandIn.h"

#include <QAbstractButton>
#include <QApplication>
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
    const FocusReturn focusReturn;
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

FocusReturn::FocusReturn() : m_window(QApplication::activeWindow()) {}

FocusReturn::~FocusReturn()
{
    // The closed window may still count as the active one until the system's answer comes in.
    const QWidget* active = QApplication::activeWindow();
    if (m_window && m_window->isVisible() && (!active || !active->isVisible()))
        m_window->activateWindow();
}

} // namespace ModalBox
