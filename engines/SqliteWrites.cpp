#include "engines/SqliteEngine.h"

#include "engines/SqliteParts.h"
#include "engines/WriteMessages.h"
#include "failure/Error.h"

#include <QStringList>

#include <sqlite3.h>

// Writes: each in a transaction of its own that takes the write lock first, the changed row read
// back, and the journal's entry written in the same transaction.

using SqliteParts::CountingReceiver;
using SqliteParts::selectList;
using SqliteParts::whereClause;

void SqliteEngine::writeCompanion(const CompanionRow& row, const QString& changedTable, qint64 newRowid)
{
    QStringList names;
    QStringList marks;
    for (const Assignment& a : row.values) {
        names << quoted(a.column);
        marks << QStringLiteral("?");
    }
    const bool withKey = !row.newKeyColumn.isEmpty() && newRowid != 0;
    if (withKey) {
        names << quoted(row.newKeyColumn);
        marks << QStringLiteral("(SELECT %1 FROM %2 WHERE rowid = ?)")
                     .arg(quoted(row.newKeySource), quoted(changedTable));
    }
    try {
        Statement insert(*this, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                    .arg(quoted(row.table), names.join(QStringLiteral(", ")),
                                         marks.join(QStringLiteral(", "))));
        for (const Assignment& a : row.values)
            insert.bind(a.value);
        if (withKey)
            insert.bind(CellValue::fromInteger(newRowid));
        insert.step();
    } catch (const Error& e) {
        // A lock or a file that takes no writes is the same for the change itself: keep those
        // messages as they are.
        if (e.reason() == FailureReason::Locked || e.reason() == FailureReason::ReadOnly)
            throw;
        throw Error(WriteMessages::journalNotWritten(row.table, e.message()), ErrorKind::Engine);
    }
}

void SqliteEngine::insertRow(const QString& table, const std::vector<Assignment>& values,
                             const std::vector<ReadColumn>& readBack, RowReceiver& receiver,
                             const CompanionRow* companion)
{
    QString sql;
    if (values.empty()) {
        sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(table));
    } else {
        QStringList names;
        QStringList marks;
        for (const Assignment& a : values) {
            names << quoted(a.column);
            marks << QStringLiteral("?");
        }
        sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(quoted(table), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    }
    Transaction transaction(*this);
    {
        Statement insert(*this, sql);
        for (const Assignment& a : values)
            insert.bind(a.value);
        insert.step();
    }
    const qint64 rowid = sqlite3_last_insert_rowid(m_db);
    Statement select(
        *this, QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(selectList(readBack), quoted(table)));
    select.bind(CellValue::fromInteger(rowid));
    std::vector<CellView> cells;
    CountingReceiver counted(receiver);
    select.readInto(counted, cells);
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
    QStringList sets;
    for (const Assignment& a : values)
        sets << QStringLiteral("%1 = ?").arg(quoted(a.column));
    Transaction transaction(*this);
    int changed = 0;
    {
        Statement update(*this, QStringLiteral("UPDATE %1 SET %2%3")
                                    .arg(quoted(table), sets.join(QStringLiteral(", ")), whereClause(where)));
        for (const Assignment& a : values)
            update.bind(a.value);
        update.bind(where);
        update.step();
        changed = sqlite3_changes(m_db);
    }
    if (changed != 1)
        return changed; // the transaction undoes whatever happened
    CountingReceiver counted(receiver);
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
        Statement remove(*this, QStringLiteral("DELETE FROM %1%2").arg(quoted(table), whereClause(where)));
        remove.bind(where);
        remove.step();
        changed = sqlite3_changes(m_db);
    }
    if (changed == 1) {
        if (companion)
            writeCompanion(*companion, table, 0);
        transaction.commit();
    }
    return changed;
}
