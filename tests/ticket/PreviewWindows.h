#pragma once

#include "ticket/PrintPreviewWindow.h"

#include <QApplication>
#include <QWidget>

// How many ticket previews are open and visible now.
inline int openPreviewWindows()
{
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<Ticket::PrintPreviewWindow*>(widget) && widget->isVisible())
            ++count;
    }
    return count;
}
