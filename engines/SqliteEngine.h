#pragma once

#include "engines/Engine.h"

#include "engines/SqliteOnlineCopy.h"

#include <QHash>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// The engine over an SQLite 3 file, opened for reading and writing (read-only when the file is
// write-protected), never created.
class SqliteEngine : public Engine
{
public:
    // Throws Error: "Could not find file '<path>'." for a missing file, or the reason the file
    // cannot be used as a database. A file that fails is left as it was.
    SqliteEngine(const QString& fileName, int busyTimeoutMs, bool readOnly = false);
    ~SqliteEngine() override;
    SqliteEngine(const SqliteEngine&) = delete;
    SqliteEngine& operator=(const SqliteEngine&) = delete;

    QString fileName() const override { return m_fileName; }
    bool isReadOnly() const override;
    void setBusyTimeoutMs(int ms) override;

    bool hasTable(const QString& table) override;
    std::optional<Named> findNamed(const QString& name) override;
    std::vector<ColumnInfo> columns(const QString& table) override;
    void readRows(const QString& table, const std::vector<ReadColumn>& columns,
                  RowReceiver& receiver) override;
    // Part by part from one statement: SQLite keeps its read snapshot while the statement runs.
    std::unique_ptr<RowCursor> openRowCursor(const QString& table, const std::vector<ReadColumn>& columns) override;
    // The cursor's statement holds the connection's read transaction: another statement on the
    // connection reads the same snapshot, and a write made meanwhile upgrades it (in WAL mode it
    // is refused when another program has committed since, and changes nothing).
    bool worksBesideCursor() const override { return true; }
    void readRowsFromEnd(const QString& table, const std::vector<ReadColumn>& columns,
                         std::optional<qint64> beforeKey, int maxRows, RowReceiver& receiver) override;
    void readRowsAfter(const QString& table, const std::vector<ReadColumn>& columns, qint64 afterKey, int maxRows,
                       RowReceiver& receiver) override;
    // One pass over the table's rows, keeping only the first in the order so far: no sort.
    std::optional<qint64> firstKeyInOrder(const QString& table, const QString& column,
                                          const ValueOrder& order) override;
    void readRowsWhere(const QString& table, const std::vector<ReadColumn>& columns,
                       const std::vector<Condition>& where, RowReceiver& receiver) override;
    void readRowsOnDays(const QString& table, const std::vector<ReadColumn>& columns,
                        const QString& dateColumn, QDate first, QDate last, const QString& orderColumn,
                        RowReceiver& receiver) override;
    std::optional<QByteArray> readValue(const QString& table, const QString& column,
                                        const std::vector<Condition>& where) override;
    void insertRow(const QString& table, const std::vector<Assignment>& values,
                   const std::vector<ReadColumn>& readBack, RowReceiver& receiver,
                   const CompanionRow* companion = nullptr) override;
    int updateRow(const QString& table, const std::vector<Assignment>& values,
                  const std::vector<Condition>& where, const std::vector<Condition>& readBackKey,
                  const std::vector<ReadColumn>& readBack, RowReceiver& receiver,
                  const CompanionRow* companion = nullptr) override;
    int deleteRow(const QString& table, const std::vector<Condition>& where,
                  const CompanionRow* companion = nullptr) override;
    bool rowExists(const QString& table, const std::vector<Condition>& where) override;

    sqlite3* handle() const { return m_db; }

    // A copy of the file from this connection, stepped by the thread that uses it (see
    // SqliteOnlineCopy::SteppedCopy). Throws Error.
    std::unique_ptr<SqliteOnlineCopy::SteppedCopy> steppedCopyTo(const QString& destination) const;

private:
    class Statement;
    class Transaction;
    class Cursor;

    [[noreturn]] void fail(int code) const;
    void execute(const char* sql);
    // Inside the open transaction; newRowid names the row an insert added (0: none).
    void writeCompanion(const CompanionRow& row, const QString& changedTable, qint64 newRowid);
    // Throws unless the file held open is still the file at its path.
    void requireSameFile() const;
    QString movedMessage() const;

    QString m_fileName;
    int m_busyTimeoutMs;
    sqlite3* m_db = nullptr;
    // The file's identity when it was opened.
    quint64 m_device = 0;
    quint64 m_inode = 0;
    // Statements prepared before, reset, by their text: a post's few statements are made once.
    mutable QHash<QString, sqlite3_stmt*> m_kept;
    // What a stepped copy reads from; cleared when the file is closed.
    std::shared_ptr<SqliteOnlineCopy::Source> m_copySource;
};
