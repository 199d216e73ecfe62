/*
 * Forwards a single-shot QTimer, so each repeat needs another start().
 */
#include "window/RepeatTimer.h"

SystemRepeatTimer::SystemRepeatTimer(QObject* parent) : RepeatTimer(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &RepeatTimer::timeout);
}
