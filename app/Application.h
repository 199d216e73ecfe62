#pragma once

#include <QApplication>

// The application object: the backstop that keeps exceptions from unwinding through Qt, and the
// re-reading of the regional settings when the system announces a change.
class Application : public QApplication
{
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

protected:
    bool event(QEvent* event) override;
};
