#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>

// Installed as an event filter on a field: puts the focus back into it whenever it leaves, while
// refusing is set — a stand-in for a field that refuses its typed text.
class RefuseFocusOut : public QObject
{
public:
    bool refusing = true;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (refusing && event->type() == QEvent::FocusOut)
            static_cast<QWidget*>(watched)->setFocus();
        return false;
    }
};
