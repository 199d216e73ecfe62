#pragma once

#include <QString>

#include <exception>

// The report of an error that escapes start-up: a task-modal box captioned "Application Error"
// with a stop icon and OK. The program then ends with exit code 1.
class StartupReport
{
public:
    static inline const QString Caption = QStringLiteral("Application Error");

    // "Exception <kind> in module <module> at <position>.\r\n<message>[.]\r\n"; the position as
    // eight upper-case hex digits, the "." only when the message is not empty and lacks one.
    static QString text(const QString& kind, const QString& moduleName, quintptr position,
                        const QString& message);

    // The text for the current exception (call inside a catch block); faultAddress is a code
    // address inside the module where start-up stopped, reported relative to the module's start.
    static QString textForCurrentException(const void* faultAddress);

    static void show(const QString& text);
};
