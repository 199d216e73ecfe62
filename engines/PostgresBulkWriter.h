#pragma once

#include "engines/BulkWriter.h"
#include "engines/PostgresEngine.h"

// Bulk writing on a PostgreSQL server: the rows go in by COPY, in the one transaction the writer
// opens, which is rolled back unless commit() is reached. The writer waits for the server as long
// as that takes (a copy of a million rows runs past the program's bound of a statement). Messages
// name the step and the database; the server's own words stay out of them.
class PostgresBulkWriter : public BulkWriter
{
public:
    // Connects as the program does (PostgresEngine: no password in the address) and begins.
    explicit PostgresBulkWriter(const QString& address);
    ~PostgresBulkWriter() override;

    QString name() const override { return m_engine.fileName(); }
    bool createTable(const char* sql) override;
    void execute(const QString& sql, const QString& what = {}) override;
    void beginRows(const QString& table, const QStringList& columns,
                   const QString& what = QStringLiteral("the rows")) override;
    void addRow(const CellView* cells) override;
    void endRows() override;
    void commit() override;

private:
    void run(const char* sql, const QString& what);
    void appendText(const char* data, int size);
    [[noreturn]] void fail(const QString& what);

    PostgresEngine m_engine;
    pg_conn* m_conn;
    QByteArray m_line;
    int m_columns = 0;
    QString m_rowsWhat;
    bool m_copying = false;
    bool m_committed = false;
};
