#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <utility>

class Table;

// Reads the rest of an opened table's rows from the event loop, a part at a time, so that the
// window shows the first record at once and stays usable while the rest comes in. A failure to
// read is shown by the default error display (the table then closes itself).
class RowReadAhead : public QObject
{
public:
    RowReadAhead(Table& table, QObject* parent);

    // Starts reading when rows are still to be read; once every row is read, calls what was set
    // with setWhenRead().
    void start();
    void setWhenRead(std::function<void()> whenRead) { m_whenRead = std::move(whenRead); }

    // Rows read at a time: a few milliseconds' work, so that a key or a click waits no longer.
    static constexpr int PartRows = 2000;

private:
    void readPart();

    Table& m_table;
    QTimer m_timer;
    std::function<void()> m_whenRead;
};
