/*
 * Inserts, updates or deletes one row, with an optional companion row and an optional notice in
 * the same transaction. Each write builds its text and parameters with SqlText, starts them
 * through Transaction::begin(), checks that one row was hit and ends in commitWith(); insert and
 * update first hand the returned row to the receiver. The parameters are addresses, so the values
 * behind them must live until the commit is over. An update or delete that hits any other number
 * of rows returns that number without committing.
 */
#include "engines/PostgresEngine.h"

#include "engines/PostgresParts.h"
#include "engines/SqlText.h"
#include "engines/WriteMessages.h"
#include "failure/Error.h"

#include <libpq-fe.h>

#include <algorithm>

// Writes: each in a transaction of its own, the changed row read back by the statement itself,
// and the journal's entry sent with the commit.

using PostgresParts::readBackInteger;
using PostgresParts::RowConverter;

// The statement keeps addresses into row.values and storage, so both must outlive its execution;
// the local SqlText need not, because the list of addresses is copied out of it.
PostgresEngine::Statement PostgresEngine::companionStatement(const CompanionRow& row,
                                                             const std::optional<CellValue>& newKey,
                                                             std::vector<CellValue>& storage)
{
    SqlText sql(SqlDialect::postgres());
    SqlText::Computed key;
    // Updates and deletes pass no new key, and the companion row is then written without that
    // column.
    const bool withKey = !row.newKeyColumn.isEmpty() && newKey;
    if (withKey) {
        // Copied into the caller's storage to get an address that is still good after this call.
        // With two values in the row, the key becomes $3.
        storage.push_back(*newKey);
        key = {row.newKeyColumn, &storage.back(), {}, {}};
    }
    Statement statement;
    statement.sql = sql.insertInto(found(row.table).qualifiedName, row.values, withKey ? &key : nullptr).toUtf8();
    statement.params = sql.values();
    return statement;
}

void PostgresEngine::commitWith(Transaction& transaction, const CompanionRow* companion,
                                const std::optional<CellValue>& newKey, const std::optional<Notice>& notice)
{
    std::vector<Statement> with;
    std::vector<CellValue> storage;
    // Room for the one key that companionStatement() may add, so that adding it does not move the
    // storage.
    storage.reserve(1);
    if (companion)
        with.push_back(companionStatement(*companion, newKey, storage));
    // PostgreSQL delivers a notification only when its transaction commits, so a change that is
    // undone announces nothing. It goes after the companion, which must stay at index 0 for the
    // check below.
    if (notice)
        with.push_back({"SELECT pg_notify($1, $2)", {&notice->channel, &notice->payload}, false});
    try {
        transaction.commit(with);
    } catch (const Error& e) {
        // With a companion, index 0 is its insert, and only that failure is reworded as a journal
        // entry not written. Any other error goes on unchanged.
        if (!companion || m_failedStatement != 0)
            throw;
        throw Error(WriteMessages::journalNotWritten(companion->table, e.message()), ErrorKind::Engine);
    }
}

void PostgresEngine::insertRow(const QString& table, const std::vector<Assignment>& values,
                               const std::vector<ReadColumn>& readBack, RowReceiver& receiver,
                               const CompanionRow* companion)
{
    // The journal's entry takes the new row's key from the row read back.
    const QString keySource = companion ? companion->newKeySource : QString();
    if (!keySource.isEmpty()) {
        // A column read as its length only returns a number that is not the key, so it does not
        // count. The check runs before any statement is sent.
        const bool readBackHasKey = std::any_of(readBack.begin(), readBack.end(), [&](const ReadColumn& c) {
            return !c.lengthOnly && c.name == keySource;
        });
        if (!readBackHasKey)
            throw Error(QStringLiteral("The journal's entry needs the column '%1' read back.").arg(companion->newKeySource),
                        ErrorKind::Engine);
    }
    withConnection([&] {
        SqlText sql(SqlDialect::postgres());
        Statement insert;
        insert.sql = (sql.insertInto(found(table).qualifiedName, values) + QStringLiteral(" RETURNING ") +
                      sql.selectList(readBack))
                         .toUtf8();
        insert.params = sql.values();
        // Looked up before the transaction begins: a missing companion table throws before the row
        // is written, and companionStatement() then finds the table in the cache.
        if (companion)
            found(companion->table);
        Transaction transaction(*this);
        std::vector<Result> results = transaction.begin({insert});
        const Result& row = results.front();
        // A trigger can suppress an insert without an error, which leaves no row to return.
        // Throwing here skips the commit.
        if (row.rows() != 1)
            throw Error(WriteMessages::newRowNotReadBack(), ErrorKind::Engine);
        // Stays empty when no integer key is read back, and the companion is then written without
        // its key column.
        std::optional<CellValue> key;
        if (const std::optional<qint64> newKey = readBackInteger(readBack, keySource, row.get()))
            key = CellValue::fromInteger(*newKey);
        // Delivered before the commit, so a commit that fails throws after the receiver already
        // has the row.
        RowConverter(row.get()).deliver(row.get(), receiver);
        commitWith(transaction, companion, key,
                   notice(table, AnnouncedChange::Kind::Insert, keyReadBack(table, readBack, row.get())));
    });
}

int PostgresEngine::updateRow(const QString& table, const std::vector<Assignment>& values,
                              const std::vector<Condition>& where, const std::vector<Condition>& /*readBackKey*/,
                              const std::vector<ReadColumn>& readBack, RowReceiver& receiver,
                              const CompanionRow* companion)
{
    int changed = 0;
    withConnection([&] {
        SqlText sql(SqlDialect::postgres());
        const FoundTable& target = found(table);
        // The changed row comes back from the statement itself, inside the transaction.
        Statement update;
        // Conditions on fineTimes columns are compared cut to milliseconds: a stored
        // 12:00:00.123456 matches a bound 12:00:00.123, which plain equality would miss.
        update.sql = (sql.update(target.qualifiedName, values, where, target.fineTimes) + QStringLiteral(" RETURNING ") +
                      sql.selectList(readBack))
                         .toUtf8();
        update.params = sql.values();
        if (companion)
            found(companion->table);
        Transaction transaction(*this);
        std::vector<Result> results = transaction.begin({update});
        const Result& rows = results.front();
        // Kept outside the lambda so the caller can tell 0 (no row met the conditions) from 2 or
        // more (they were not unique).
        changed = rows.changed();
        if (changed != 1 || rows.rows() != 1)
            return; // the transaction undoes whatever happened
        RowConverter(rows.get()).deliver(rows.get(), receiver);
        commitWith(transaction, companion, std::nullopt,
                   notice(table, AnnouncedChange::Kind::Update, keyReadBack(table, readBack, rows.get())));
    });
    return changed;
}

int PostgresEngine::deleteRow(const QString& table, const std::vector<Condition>& where,
                              const CompanionRow* companion)
{
    int changed = 0;
    withConnection([&] {
        SqlText sql(SqlDialect::postgres());
        const FoundTable& target = found(table);
        Statement remove;
        remove.sql = sql.deleteFrom(target.qualifiedName, where, target.fineTimes).toUtf8();
        remove.params = sql.values();
        if (companion)
            found(companion->table);
        Transaction transaction(*this);
        changed = transaction.begin({remove}).front().changed();
        // No row is read back here, so the notice takes its key from the conditions.
        if (changed == 1)
            commitWith(transaction, companion, std::nullopt,
                       notice(table, AnnouncedChange::Kind::Delete, keyMatched(table, where)));
    });
    return changed;
}
