/*
 * Adds, updates or deletes one row and, when the caller passes a companion row, inserts that too,
 * so that both are kept or neither is. Each method opens its Transaction before any Statement, so
 * a throw or an early return resets the statements first and then rolls back. The caller's
 * receiver gets the row before the commit, so what it was handed counts only once the method has
 * returned without throwing and, for an update, returned 1.
 */
#include "engines/SqliteEngine.h"

#include "engines/SqliteParts.h"
#include "engines/SqlText.h"
#include "engines/WriteMessages.h"
#include "failure/Error.h"

#include <sqlite3.h>

// Writes: each in a transaction of its own that takes the write lock first, the changed row read
// back, and the journal's entry written in the same transaction.

using SqliteParts::CountingReceiver;

void SqliteEngine::writeCompanion(const CompanionRow& row, const QString& changedTable, qint64 newRowid)
{
    // The new row's key is read from the row itself, inside the statement.
    const CellValue rowid = CellValue::fromInteger(newRowid);
    // The key holds the address of rowid, so rowid must live until the values are bound. For rowid
    // 7 the two texts enclose the value 7, which makes a subselect on row 7 of the changed table.
    const SqlText::Computed key{row.newKeyColumn, &rowid,
                                QStringLiteral("(SELECT %1 FROM %2 WHERE rowid = ")
                                    .arg(quoted(row.newKeySource), quoted(changedTable)),
                                QStringLiteral(")")};
    // Updates and deletes pass 0 and so get no computed key.
    const bool withKey = !row.newKeyColumn.isEmpty() && newRowid != 0;
    SqlText sql(SqlDialect::sqlite());
    const QString text = sql.insertInto(quoted(row.table), row.values, withKey ? &key : nullptr);
    try {
        Statement insert(*this, text);
        insert.bind(sql.values());
        insert.step();
    } catch (const Error& e) {
        // A lock or a file that takes no writes is the same for the change itself: keep those
        // messages as they are.
        if (e.reason() == FailureReason::Locked || e.reason() == FailureReason::ReadOnly)
            throw;
        // The exception leaves through the caller's transaction, which rolls back, so the
        // message's claim that nothing was changed holds.
        throw Error(WriteMessages::journalNotWritten(row.table, e.message()), ErrorKind::Engine);
    }
}

void SqliteEngine::insertRow(const QString& table, const std::vector<Assignment>& values,
                             const std::vector<ReadColumn>& readBack, RowReceiver& receiver,
                             const CompanionRow* companion)
{
    SqlText sql(SqlDialect::sqlite());
    const QString text = sql.insertInto(quoted(table), values);
    Transaction transaction(*this);
    {
        Statement insert(*this, text);
        insert.bind(sql.values());
        insert.step();
    }
    // Read before writeCompanion, whose own insert on this connection would replace the value.
    const qint64 rowid = sqlite3_last_insert_rowid(m_db);
    Statement select(*this, QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                                .arg(SqlText(SqlDialect::sqlite()).selectList(readBack), quoted(table)));
    select.bind(CellValue::fromInteger(rowid));
    std::vector<CellView> cells;
    CountingReceiver counted(receiver);
    select.readInto(counted, cells);
    // A rowid is unique, so the count is 1 or 0; 0 can come from a trigger that removed the row
    // again.
    if (counted.rows() != 1)
        throw Error(WriteMessages::newRowNotReadBack(), ErrorKind::Engine);
    if (companion)
        writeCompanion(*companion, table, rowid);
    transaction.commit();
}

int SqliteEngine::updateRow(const QString& table, const std::vector<Assignment>& values,
                            const std::vector<Condition>& where, const std::vector<Condition>& readBackKey,
                            const std::vector<ReadColumn>& readBack, RowReceiver& receiver,
                            const CompanionRow* companion)
{
    SqlText sql(SqlDialect::sqlite());
    const QString text = sql.update(quoted(table), values, where);
    Transaction transaction(*this);
    int changed = 0;
    {
        Statement update(*this, text);
        update.bind(sql.values());
        update.step();
        // Rows changed by triggers are not counted. Taken before the companion's insert, which
        // would overwrite the count.
        changed = sqlite3_changes(m_db);
    }
    if (changed != 1)
        return changed; // the transaction undoes whatever happened
    CountingReceiver counted(receiver);
    // Looked up by readBackKey and not by where, since the update may have changed a column that
    // where tests.
    readRowsWhere(table, readBack, readBackKey, counted);
    if (counted.rows() != 1)
        throw Error(WriteMessages::severalRowsMatch(), ErrorKind::Engine);
    if (companion)
        writeCompanion(*companion, table, 0);
    transaction.commit();
    return changed;
}

int SqliteEngine::deleteRow(const QString& table, const std::vector<Condition>& where,
                            const CompanionRow* companion)
{
    Transaction transaction(*this);
    int changed = 0;
    {
        SqlText sql(SqlDialect::sqlite());
        Statement remove(*this, sql.deleteFrom(quoted(table), where));
        remove.bind(sql.values());
        remove.step();
        changed = sqlite3_changes(m_db);
    }
    // With two matches both deletions are rolled back and 2 is returned; with none the result is 0
    // and no companion row is written.
    if (changed == 1) {
        if (companion)
            writeCompanion(*companion, table, 0);
        transaction.commit();
    }
    return changed;
}
