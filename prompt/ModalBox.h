#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

// The one message box routine behind the error display, the start-up report and the confirm
// box: the box has no parent (centred on the screen) and is application modal. Returns the
// button pressed.
namespace ModalBox {

QMessageBox::StandardButton run(QMessageBox::Icon icon, const QString& caption, const QString& text,
                                QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
                                QMessageBox::StandardButton escapeButton = QMessageBox::NoButton);

// A box with only OK that tells the operator something; a test's stand-in, when one is there,
// records it instead.
void inform(QMessageBox::Icon icon, const QString& caption, const QString& text);

// A control that grabbed the mouse (a pressed button, an open list) lets it go, so that the box
// gets the clicks.
void releaseMouseGrab();

// While one lives a modal window runs; once it has closed, the window that was active before gets
// the focus back when no window has it. A window manager does that by itself; without one (a bare X
// server, as on a kiosk desk) the operator's next keys would go to no window at all.
class FocusReturn
{
public:
    FocusReturn();
    ~FocusReturn();
    FocusReturn(const FocusReturn&) = delete;
    FocusReturn& operator=(const FocusReturn&) = delete;

private:
    QPointer<QWidget> m_window;
};

} // namespace ModalBox
