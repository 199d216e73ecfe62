#include "window/ClickNeedsFocus.h"

#include <QAbstractButton>
#include <QEvent>

ClickNeedsFocus::ClickNeedsFocus(QObject* parent) : QObject(parent) {}

void ClickNeedsFocus::watch(QAbstractButton* button)
{
    button->installEventFilter(this);
}

bool ClickNeedsFocus::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        // The application has handed out the focus for this press before the button sees it.
        auto* button = static_cast<QAbstractButton*>(watched);
        if (button->window()->focusWidget() != button)
            return true;
    }
    return QObject::eventFilter(watched, event);
}
