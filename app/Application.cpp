/*
 * Wraps event delivery in a catch-all, so an exception from a handler is shown and the event loop
 * goes on, and rereads the regional settings on a locale change.
 */
#include "app/Application.h"

#include "dates/RegionalSettings.h"
#include "prompt/ErrorDisplay.h"

#include <QEvent>

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ErrorDisplay::showCurrentException();
        // False reports the event as not handled, since delivery broke off midway.
        return false;
    }
}

bool Application::event(QEvent* event)
{
    if (event->type() == QEvent::LocaleChange)
        guarded([] { RegionalSettings::reload(); });
    return QApplication::event(event);
}
