// The table's writes: the post and the delete, each with a condition that the row is still as
// it was read, and with the journal's entry of the change in the same transaction.
#include "engines/WriteMessages.h"
#include "failure/Error.h"
#include "store/TableImpl.h"

#include <algorithm>
#include <utility>

namespace {

const QString ChangedOnSaveMessage =
    QStringLiteral("The record was changed by another program after it was read. It was not saved; cancel "
                   "the change and press Refresh to see the other program's values.");
const QString DeletedOnSaveMessage =
    QStringLiteral("The record was deleted by another program after it was read. It was not saved; cancel "
                   "the change and press Refresh to see the records as they are now.");
const QString ChangedOnDeleteMessage =
    QStringLiteral("The record was changed by another program after it was read. It was not deleted; cancel "
                   "any change and press Refresh to see the other program's values.");
const QString DeletedOnDeleteMessage =
    QStringLiteral("The record was already deleted by another program. Cancel any change and press Refresh "
                   "to see the records as they are now.");
const QString SavedBeforeLossMessage = QStringLiteral(
    "The change had been saved before the connection was lost; it was not saved a second time. "
    "The record is shown as it was saved.");
const QString OutcomeStillUnknownMessage = QStringLiteral(
    "The database cannot tell yet whether the change sent before the connection was lost was saved; "
    "nothing more was sent. Try again in a moment, or cancel the change and press Refresh.");
const QString EmptyMessage = QStringLiteral("Cannot perform this operation on an empty dataset");

// Keeps the one row an insert or update reads back, to be held only once the write has succeeded.
class RowCollector : public RowReceiver
{
public:
    void row(const CellView* cells, int count) override
    {
        m_cells.clear();
        for (int i = 0; i < count; ++i)
            m_cells.push_back(CellValue::fromView(cells[i]));
        ++m_rows;
    }
    int rowsRead() const { return m_rows; }
    const std::vector<CellValue>& values() const { return m_cells; }
    std::vector<CellView> views() const
    {
        std::vector<CellView> result;
        for (const CellValue& v : m_cells)
            result.push_back(StoredValue::view(v));
        return result;
    }

private:
    std::vector<CellValue> m_cells;
    int m_rows = 0;
};

} // namespace

std::vector<Condition> Table::Impl::keyCondition(int row) const
{
    return {{m_columnNames[RegistrationRecord::Key], false,
             CellValue::fromView(m_rows.cell(row, RegistrationRecord::Key))}};
}

// The row as it was read: the key, every held column, and the photo's length.
std::vector<Condition> Table::Impl::unchangedConditions(int row) const
{
    std::vector<Condition> where;
    for (int i = 0; i < HeldColumns; ++i)
        where.push_back(
            {m_columnNames[std::size_t(i)], i == PhotoField, CellValue::fromView(m_rows.cell(row, i))});
    const auto digest = m_photoDigests.constFind(m_rows.cell(row, RegistrationRecord::Key).integer);
    if (digest != m_photoDigests.cend())
        where.push_back({m_columnNames[PhotoField], false, CellValue::fromBlob(*digest), false, true});
    return where;
}

void Table::Impl::requireJournalWritable() const
{
    if (!m_journalProblem.isEmpty())
        throw Error(m_journalProblem, ErrorKind::Engine);
}

ChangeJournal::FieldChange Table::Impl::fieldChange(int field, std::optional<CellValue> before,
                                                    std::optional<CellValue> after) const
{
    return {RegistrationRecord::fields()[std::size_t(field)].name, field == PhotoField, std::move(before),
            std::move(after)};
}

CompanionRow Table::Impl::deleteEntry(int row, std::vector<Condition>& where)
{
    Engine& db = engine();
    const QString& table = m_table.tableName();
    std::vector<ReadColumn> all;
    for (const ColumnInfo& column : db.columns(table))
        all.push_back({column.name, false});
    RowCollector stored;
    db.readRowsWhere(table, all, keyCondition(row), stored);
    if (stored.rowsRead() != 1)
        throw Error(stored.rowsRead() == 0 ? DeletedOnDeleteMessage : WriteMessages::severalRowsMatch(),
                    ErrorKind::Engine);
    const std::vector<CellView> cells = stored.views();
    std::vector<ChangeJournal::FieldChange> fields;
    QByteArray photo;
    for (std::size_t c = 0; c < all.size(); ++c) {
        const auto field = std::find(m_columnNames.begin(), m_columnNames.end(), all[c].name);
        CellValue value = CellValue::fromView(cells[c]);
        if (field == m_columnNames.end()) {
            where.push_back({all[c].name, false, value});
            fields.push_back({all[c].name, false, std::move(value), std::nullopt});
            continue;
        }
        const int i = int(field - m_columnNames.begin());
        if (i == PhotoField)
            photo = value.bytes;
        fields.push_back(fieldChange(i, std::move(value), std::nullopt));
    }
    const qint64 key = m_rows.cell(row, RegistrationRecord::Key).integer;
    return m_journal->entry(ChangeJournal::Action::Delete, key, fields, {}, photo);
}

// The assigned fields with their new values; withBefore: only those whose value changes, each
// with the value it had (the photo's old bytes read by key).
std::vector<ChangeJournal::FieldChange> Table::Impl::assignedChanges(bool withBefore)
{
    std::vector<ChangeJournal::FieldChange> changes;
    for (int i = 0; i < RegistrationRecord::FieldCount; ++i) {
        const auto& value = m_assigned[std::size_t(i)];
        if (!value)
            continue;
        if (!withBefore) {
            changes.push_back(fieldChange(i, std::nullopt, *value));
            continue;
        }
        CellValue before;
        if (i == PhotoField) {
            const QByteArray bytes = storedPhoto(m_current);
            before = bytes.isEmpty() ? CellValue::null() : CellValue::fromBlob(bytes);
            if (before.type == value->type && before.bytes == value->bytes)
                continue;
        } else {
            const CellView held = m_rows.cell(m_current, i);
            if (sameCell(held, StoredValue::view(*value)))
                continue;
            before = CellValue::fromView(held);
        }
        changes.push_back(fieldChange(i, std::move(before), *value));
    }
    return changes;
}

void Table::Impl::settleLostPost()
{
    if (!m_lostPost)
        return;
    const std::optional<bool> kept = withEngine([](Engine& db) { return db.lostWriteKept(); });
    if (!kept)
        throw Error(OutcomeStillUnknownMessage, ErrorKind::Engine);
    LostPost post = std::move(*m_lostPost);
    m_lostPost.reset();
    if (!*kept || post.state != m_state)
        return; // sent again below
    std::vector<CellView> cells;
    for (const CellValue& value : post.row)
        cells.push_back(StoredValue::view(value));
    if (m_state == TableState::Insert) {
        holdNewRow(cells.data());
    } else {
        forgetPhoto(m_current);
        m_rows.replace(m_current, cells.data());
    }
    ++m_access.m_generation;
    clearBuffer();
    setFlagsAfterChange();
    setState(TableState::Browse);
    notifyRecordsChanged();
    throw Error(SavedBeforeLossMessage, ErrorKind::Engine);
}

template <typename Write> void Table::Impl::writeBesideRead(const Write& write)
{
    if (!m_cursor) {
        write();
        return;
    }
    try {
        write();
    } catch (const Error& failure) {
        if (failure.reason() != FailureReason::Locked || !m_cursor)
            throw;
        readToEnd();
        write();
    }
}

void Table::Impl::postPending()
{
    requireJournalWritable();
    settleLostPost();
    // A new record goes after every row (after the tail while the rest is read), and a write
    // meets the open snapshot only where the engine works beside its cursor.
    if (!besideRead())
        readToEnd();
    std::vector<Assignment> values;
    for (int i = 0; i < RegistrationRecord::FieldCount; ++i) {
        if (const auto& value = m_assigned[std::size_t(i)])
            values.push_back({m_columnNames[std::size_t(i)], *value});
    }
    const QString& table = m_table.tableName();
    RowCollector collector;
    withEngine([&](Engine& db) {
        try {
            if (m_state == TableState::Insert) {
                // The engine refuses (adding nothing) unless it reads the new row back.
                writeBesideRead([&] {
                    collector = RowCollector();
                    std::optional<CompanionRow> entry;
                    if (m_journal)
                        entry = m_journal->entry(ChangeJournal::Action::Insert, std::nullopt,
                                                 assignedChanges(false), m_columnNames[RegistrationRecord::Key]);
                    db.insertRow(table, values, readColumns(), collector, entry ? &*entry : nullptr);
                });
                holdNewRow(collector.views().data());
                if (m_cursor) {
                    // After the tail: the cursor, should it hand this row over too, has read the rest.
                    ++m_tailRows;
                    if (const std::optional<qint64> key = keyOf(m_rows, m_current))
                        m_addedKeys.push_back(*key);
                }
            } else if (!values.empty()) {
                writeBesideRead([&] {
                    collector = RowCollector();
                    std::optional<CompanionRow> entry;
                    if (m_journal) {
                        // The entry names the photo it replaces (read now if it was not): the write
                        // must find those very bytes.
                        const qint64 key = m_rows.cell(m_current, RegistrationRecord::Key).integer;
                        entry = m_journal->entry(ChangeJournal::Action::Change, key, assignedChanges(true));
                    }
                    const std::vector<Condition> where = unchangedConditions(m_current);
                    const int matched = db.updateRow(table, values, where, keyCondition(m_current),
                                                     readColumns(), collector, entry ? &*entry : nullptr);
                    if (matched == 0)
                        throw Error(db.rowExists(table, keyCondition(m_current)) ? ChangedOnSaveMessage
                                                                                 : DeletedOnSaveMessage,
                                    ErrorKind::Engine);
                    if (matched > 1)
                        throw Error(WriteMessages::severalRowsMatch(), ErrorKind::Engine);
                });
                forgetPhoto(m_current);
                m_rows.replace(m_current, collector.views().data());
                if (isAssigned(PhotoField))
                    rememberPhoto(m_current, m_assigned[PhotoField]->bytes);
            }
        } catch (const Error& failure) {
            if (failure.reason() == FailureReason::OutcomeUnknown && collector.rowsRead() == 1)
                m_lostPost = LostPost{m_state, collector.values()};
            throw;
        }
    });
    ++m_access.m_generation;
    clearBuffer();
    setFlagsAfterChange();
    setState(TableState::Browse);
    notifyRecordsChanged();
}

void Table::Impl::cancelPending()
{
    m_lostPost.reset(); // Refresh shows whether it was kept
    // After an insert m_current still names the record that was current before it.
    clearBuffer();
    setFlagsAfterChange();
    setState(TableState::Browse);
    notifyRecordsChanged();
}

void Table::deleteRecord()
{
    Impl& d = *m_impl;
    d.requireOpen();
    if (d.m_state == TableState::Insert) {
        d.cancelPending();
        return;
    }
    if (!d.besideRead())
        d.readToEnd();
    if (d.m_current < 0)
        d.tableError(EmptyMessage);
    d.requireJournalWritable();
    d.withEngine([&](Engine& db) {
        d.writeBesideRead([&] {
            // With the journal the photo is read now if it was not: the entry keeps the bytes the
            // delete must find.
            if (d.m_journal)
                d.storedPhoto(d.m_current);
            std::vector<Condition> where = d.unchangedConditions(d.m_current);
            std::optional<CompanionRow> entry;
            if (d.m_journal) {
                // The whole row goes into the entry, so that it can be restored.
                entry = d.deleteEntry(d.m_current, where);
            }
            const int matched = db.deleteRow(m_tableName, where, entry ? &*entry : nullptr);
            if (matched == 0)
                throw Error(db.rowExists(m_tableName, d.keyCondition(d.m_current)) ? ChangedOnDeleteMessage
                                                                                   : DeletedOnDeleteMessage,
                            ErrorKind::Engine);
            if (matched > 1)
                throw Error(WriteMessages::severalRowsMatch(), ErrorKind::Engine);
        });
    });
    d.forgetPhoto(d.m_current);
    if (d.windowed()) {
        // The record after the deleted one becomes current, else the one before: read now, while the
        // deleted one still marks the place. The record is gone whatever happens here, so a
        // failure to read is not told; the next move reads again.
        try {
            if (d.m_current + 1 >= d.m_rows.rowCount() && !d.windowForward() && d.m_current == 0)
                d.windowBack();
        } catch (const Error&) {
        }
        if (d.m_count)
            --*d.m_count;
    }
    const int removed = d.m_current;
    const bool fromRead = !d.m_cursor || removed < d.readEnd();
    const bool fromTail = d.m_cursor && removed >= d.tailStart();
    const int island = d.islandOf(removed);
    d.m_rows.remove(removed);
    if (fromTail)
        --d.m_tailRows;
    if (island >= 0)
        --d.m_islands[std::size_t(island)].rows;
    ++d.m_access.m_generation;
    // The record after it becomes current, or the one before when it was the last; while the
    // rest is read, either may be in the part not read yet.
    if (d.m_cursor && fromRead && removed == d.readEnd()) {
        d.m_current = removed - 1;
        while (d.m_cursor && removed == d.readEnd() && d.readPart(d.partRows())) {
        }
        d.m_current = removed;
    }
    if (island >= 0 && d.m_cursor &&
        removed == d.islandEnd(std::size_t(island))) {
        d.m_current = removed - 1;
        d.readAfterIsland(std::size_t(island), d.partRows());
        d.m_current = removed;
    }
    // The last held row removed, with none of the tail before it (an island that reached the
    // table's end is its tail now): the record before is in the part not read yet.
    if ((fromTail || island >= 0) && d.m_cursor && d.m_tailRows == 0 && removed == d.m_rows.rowCount() &&
        !d.readBeforeTail(d.partRows()))
        d.readToEnd();
    if (d.m_current >= d.m_rows.rowCount())
        d.m_current = d.m_rows.rowCount() - 1;
    d.clearBuffer();
    d.setFlagsAfterChange();
    d.setState(TableState::Browse);
    d.notifyRecordsChanged();
}
