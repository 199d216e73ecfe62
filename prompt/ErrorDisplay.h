#pragma once

#include <QString>

#include <utility>

// The default error display: one message box with the application title as caption, a stop
// icon and OK, for every error that leaves an event handler.
class ErrorDisplay
{
public:
    // The "." rule: a full stop is appended when the last character comes after "." in the
    // Windows-1251 byte order (letters, digits, "/", ":" and the like).
    static QString withFullStop(const QString& message);

    // Shows message (the full stop rule applied). Releases any mouse grab first.
    static void show(const QString& message);
    // Call inside a catch block: shows the current exception; a silent abort shows nothing.
    static void showCurrentException() noexcept;

    static QString caption();
    static void setCaption(const QString& caption);
};

// Runs an event handler's body; whatever it throws goes to the default error display, so no
// exception unwinds through Qt's code.
template <class Handler> void guarded(Handler&& handler) noexcept
{
    try {
        std::forward<Handler>(handler)();
    } catch (...) {
        ErrorDisplay::showCurrentException();
    }
}
