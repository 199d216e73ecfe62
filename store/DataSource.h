#pragma once

#include "store/TableObserver.h"

#include <vector>

class Table;

class DataSource;

// A bound view's side of the data source: the notices it follows. A link belongs to at most one
// data source and leaves it when either of them goes.
class DataLink
{
public:
    DataLink() = default;
    DataLink(const DataLink&) = delete;
    DataLink& operator=(const DataLink&) = delete;
    virtual ~DataLink();

    DataSource* dataSource() const { return m_dataSource; }
    // Leaves the present data source and joins dataSource; false when it was that one already.
    bool setDataSource(DataSource* dataSource);
    // The data source's table, or nullptr.
    Table* table() const;
    // The table is in edit or insert state.
    bool isEditing() const;

    virtual void dataStateChanged() {}
    virtual void dataRecordsChanged() {}
    virtual void dataFieldChanged(int /*fieldIndex*/) {}
    virtual void dataUpdateRequest() {}

private:
    friend class DataSource;
    DataSource* m_dataSource = nullptr;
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
