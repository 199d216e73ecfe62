#pragma once

#include "store/TableObserver.h"

#include <vector>

class Table;

// A bound view's side of the data source: the notices it follows.
class DataLink
{
public:
    virtual ~DataLink() = default;

    virtual void dataStateChanged() {}
    virtual void dataRecordsChanged() {}
    virtual void dataFieldChanged(int /*fieldIndex*/) {}
    virtual void dataUpdateRequest() {}
};

// DataSource1: how bound views see ADOTable1. Passes every notice to every link and, with
// auto-edit on, starts editing on a view's behalf.
class DataSource : public TableObserver
{
public:
    explicit DataSource(Table* table);
    ~DataSource() override;
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    Table* dataSet() const { return m_table; }
    bool autoEdit() const { return m_autoEdit; }
    void setAutoEdit(bool autoEdit) { m_autoEdit = autoEdit; }

    // Called by a view before it changes its field: in browse state with auto-edit the table
    // performs edit (on an empty table, insert). True when the table is in edit or insert state
    // afterwards; false for a closed table. Errors of edit are thrown.
    bool edit();

    void addLink(DataLink* link);
    void removeLink(DataLink* link);

    void stateChanged() override;
    void recordsChanged() override;
    void fieldChanged(int fieldIndex) override;
    void updateRequest() override;
    void tableDestroyed() override;

private:
    Table* m_table;
    bool m_autoEdit = true;
    std::vector<DataLink*> m_links;
};
