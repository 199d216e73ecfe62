#pragma once

#include "store/TableObserver.h"

#include <QObject>
#include <QTimer>

class QComboBox;
class Table;

// Makes the search strip's category ready from the event loop while the operator does nothing,
// so that the first search by it, and the first after the records change, finds their order
// made: once every row is read, and again after a change, when the window has had a moment with
// nothing happening, one short step at a time between the operator's keys and clicks. A move,
// an edit or another category puts it off for another moment. With no category chosen in the
// strip, the surname (the strip's first).
class SearchOrderAhead : public QObject, private TableObserver
{
public:
    SearchOrderAhead(Table& table, QComboBox& categories, QObject* parent);
    ~SearchOrderAhead() override;

    // Starts after the moment of quiet (again, when it was counting).
    void start();

    // The moment of quiet before the first step, in milliseconds.
    static constexpr int QuietMs = 300;

private:
    void step();
    QString fieldName() const;

    void stateChanged() override { start(); }
    void recordsChanged() override { start(); }
    void tableDestroyed() override;

    Table* m_table;
    QComboBox& m_categories;
    QTimer m_timer;
};
