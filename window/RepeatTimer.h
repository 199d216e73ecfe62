#pragma once

#include <QObject>
#include <QTimer>

// The timer behind the navigator's repeat on Prior and Next. Tests put in one that they advance
// by hand, so a held button can be followed step by step without waiting.
class RepeatTimer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void start(int intervalMs) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

signals:
    void timeout();
};

// The timer of the event loop.
class SystemRepeatTimer : public RepeatTimer
{
    Q_OBJECT
public:
    explicit SystemRepeatTimer(QObject* parent = nullptr);

    void start(int intervalMs) override { m_timer.start(intervalMs); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};
