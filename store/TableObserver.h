#pragma once

// What the table tells those who follow it (the data source, and through it the bound views).
// Plain virtual calls rather than Qt signals: an error raised in updateRequest() must travel
// back to the operation that sent it, and exceptions must not unwind through Qt's code.
class TableObserver
{
public:
    virtual ~TableObserver() = default;

    virtual void stateChanged() {}
    virtual void recordsChanged() {}
    virtual void fieldChanged(int /*fieldIndex*/) {}
    // A view still holding typed input hands it over now; an error aborts the operation.
    virtual void updateRequest() {}
    // The table is being destroyed: forget it (no other notice follows).
    virtual void tableDestroyed() {}
};
