#include "window/RowReadAhead.h"

#include "prompt/ErrorDisplay.h"
#include "store/Table.h"

RowReadAhead::RowReadAhead(Table& table, QObject* parent) : QObject(parent), m_table(table)
{
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &RowReadAhead::readPart);
}

void RowReadAhead::start()
{
    if (!m_table.isActive())
        return;
    if (!m_table.isFullyRead())
        m_timer.start();
    else if (m_whenRead)
        m_whenRead();
}

void RowReadAhead::readPart()
{
    // Stopped while a part is read, so that an error box's own event loop does not read on.
    m_timer.stop();
    guarded([this] { m_table.readMore(PartRows); });
    start();
}
