#pragma once

#include "engines/BulkWriter.h"

struct sqlite3;
struct sqlite3_stmt;

// Bulk writing into an SQLite file: a new file made for it, or a file that is there, to add
// tables to. Messages are those of registr-mkdb: the step, then SQLite's own reason.
class SqliteBulkWriter : public BulkWriter
{
public:
    // Makes fileName (SQLite creates it), written without a rollback journal and unsynced: a
    // failure leaves a file that the caller removes. The transaction is open.
    static std::unique_ptr<SqliteBulkWriter> createFile(const QString& fileName);
    // Opens fileName, which must be there, and reads its schema (a file that is no database
    // refuses here); beginImmediate() then takes the write lock.
    static std::unique_ptr<SqliteBulkWriter> openFile(const QString& fileName);
    ~SqliteBulkWriter() override;
    SqliteBulkWriter(const SqliteBulkWriter&) = delete;
    SqliteBulkWriter& operator=(const SqliteBulkWriter&) = delete;

    // Takes the write lock before anything is read for the change; throws when another program
    // holds it past the busy wait, or the file cannot be written.
    void beginImmediate();
    // What the file holds under a name (letter case ignored, as the program matches it): "table",
    // "view", another kind, or "" for nothing.
    QString kindOf(const QString& name);

    QString name() const override { return m_fileName; }
    bool createTable(const char* sql) override;
    void execute(const QString& sql, const QString& what = {}) override;
    void beginRows(const QString& table, const QStringList& columns,
                   const QString& what = QStringLiteral("the rows")) override;
    void addRow(const CellView* cells) override;
    void endRows() override;
    void commit() override;

private:
    SqliteBulkWriter(const QString& fileName, bool create);
    [[noreturn]] void fail(const QString& what) const;

    QString m_fileName;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_insert = nullptr;
    int m_columns = 0;
};
