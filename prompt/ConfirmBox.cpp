#include "prompt/ConfirmBox.h"

#include <QMessageBox>
#include <QWidget>

#include <utility>

namespace {
ConfirmBox::Hook g_hook;
} // namespace

bool ConfirmBox::ask(const QString& text)
{
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    if (g_hook)
        return g_hook(Caption, text);
    // No parent: the box is centred on the screen rather than on the window.
    QMessageBox box(QMessageBox::Question, Caption, text, QMessageBox::Ok | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec() == QMessageBox::Ok;
}

void ConfirmBox::setHook(Hook hook)
{
    g_hook = std::move(hook);
}
