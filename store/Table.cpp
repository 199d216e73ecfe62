/*
 * Keeps a current record over the rows held from one database table and switches between closed,
 * browsing, editing and inserting. open() checks the table's columns against the record
 * definition, then reads a window by key, a first part with a cursor for the rest, or every row.
 * The moves, insert(), refresh() and locate() first settle a pending edit, which fails on a closed
 * table, then read the rows they lack and tell the observers once position and flags are set.
 * Assigned values lie in m_assigned over the held row until they are posted or dropped.
 */
#include "store/Table.h"

#include "engines/WriteMessages.h"
#include "failure/Error.h"
#include "store/RecordSearch.h"
#include "store/TableImpl.h"

#include <algorithm>
#include <utility>

namespace {

const QString ClosedMessage = QStringLiteral("Cannot perform this operation on a closed dataset");
const QString NotEditingMessage = QStringLiteral("Dataset not in edit or insert mode");
const QString ReadOnlyMessage = QStringLiteral("Cannot modify a read-only dataset");
const QString FieldNotFoundMessage = QStringLiteral("Field '%1' not found");
const QString TypeMismatchMessage = QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3");

const QString NotAKeyMessage =
    QStringLiteral("Field '%1' is not a key that the database assigns to new records and keeps unique (in a "
                   "database file the table's INTEGER PRIMARY KEY, on a server an identity or serial primary "
                   "key); the table was not opened, so that no record is saved or shown under a wrong key");
const QString TableChangedMessage =
    QStringLiteral("The table was changed by another program after it was opened; nothing was written. Close "
                   "the program and start it again");

} // namespace

// ---- Impl ----

Table::Impl::Impl(Table& table) : m_table(table), m_rows(HeldColumns)
{
    m_fields.reserve(RegistrationRecord::FieldCount);
    for (int i = 0; i < RegistrationRecord::FieldCount; ++i)
        m_fields.emplace_back(table, i);
    // m_access keeps the address of m_rows, so later reads replace the rows by assigning into
    // m_rows.
    m_access.m_rows = &m_rows;
}

void Table::Impl::tableError(const QString& message, FailureReason reason) const
{
    throw Error(m_table.objectName() + QStringLiteral(": ") + message, ErrorKind::Database, reason);
}

void Table::Impl::requireOpen() const
{
    if (m_state == TableState::Inactive)
        tableError(ClosedMessage);
}

void Table::Impl::requireEditing() const
{
    if (!isEditing())
        tableError(NotEditingMessage);
}

// An assigned value hides the held one even when it is null, because the test is whether the field
// was assigned at all, not what it holds.
CellView Table::Impl::currentCell(int field) const
{
    if (const auto& value = m_assigned[std::size_t(field)])
        return StoredValue::view(*value);
    return storedCell(field);
}

CellView Table::Impl::storedCell(int field) const
{
    // In insert state m_current still points at the stored record before which the new one stands;
    // without this test the new record would show that neighbour's values.
    if (m_state == TableState::Insert || m_state == TableState::Inactive || m_current < 0)
        return {};
    return m_rows.cell(m_current, field);
}

// Any assignment marks the record modified, even one that repeats the stored value, since
// isModified() only asks whether a slot is filled.
void Table::Impl::assign(int field, CellValue value)
{
    m_assigned[std::size_t(field)] = std::move(value);
    notifyFieldChanged(field);
}

void Table::Impl::notifyStateChanged()
{
    const auto observers = m_observers;
    for (TableObserver* o : observers)
        o->stateChanged();
}

void Table::Impl::notifyRecordsChanged()
{
    const auto observers = m_observers;
    for (TableObserver* o : observers)
        o->recordsChanged();
}

void Table::Impl::notifyFieldChanged(int field)
{
    const auto observers = m_observers;
    for (TableObserver* o : observers)
        o->fieldChanged(field);
}

void Table::Impl::sendUpdateRequest()
{
    const auto observers = m_observers;
    for (TableObserver* o : observers)
        o->updateRequest();
}

void Table::Impl::setState(TableState state)
{
    if (m_state == state)
        return;
    // The state changes before the notice, so an observer that asks for state() while being told
    // gets the new one.
    m_state = state;
    notifyStateChanged();
}

void Table::Impl::clearBuffer()
{
    for (auto& value : m_assigned)
        value.reset();
}

void Table::Impl::setFlagsAfterChange()
{
    // Both flags are set on an empty table and both cleared otherwise, whichever row is current.
    m_bof = m_eof = m_rows.rowCount() == 0;
}

std::vector<ReadColumn> Table::Impl::readColumns() const
{
    std::vector<ReadColumn> columns;
    for (int i = 0; i < HeldColumns; ++i)
        columns.push_back({m_columnNames[std::size_t(i)], i == PhotoField});
    return columns;
}

// Matches names without regard to case but returns them as the database spells them, for use in
// later reads. Columns of the table that have no field are ignored; the first field that is
// missing, of the wrong kind or an unsuitable key throws.
std::array<QString, RegistrationRecord::FieldCount>
Table::Impl::matchColumns(const std::vector<ColumnInfo>& columns) const
{
    std::array<QString, RegistrationRecord::FieldCount> names;
    const auto& defs = RegistrationRecord::fields();
    for (int i = 0; i < RegistrationRecord::FieldCount; ++i) {
        const FieldDef& def = defs[std::size_t(i)];
        const auto column = std::find_if(columns.begin(), columns.end(), [&](const ColumnInfo& c) {
            return QString::compare(c.name, def.name, Qt::CaseInsensitive) == 0;
        });
        if (column == columns.end())
            tableError(FieldNotFoundMessage.arg(def.name));
        const QString kind = ColumnKind::kindName(*column);
        if (!ColumnKind::isCompatible(def.kind, kind))
            tableError(TypeMismatchMessage.arg(def.name, fieldKindName(def.kind), kind));
        // Posts and the photo find a record by its key: a key the database neither fills in nor
        // keeps unique would save new records without one and change or show the wrong record.
        if (i == RegistrationRecord::Key && !column->generatedKey)
            tableError(NotAKeyMessage.arg(def.name));
        names[std::size_t(i)] = column->name;
    }
    return names;
}

void Table::Impl::schemaChanged(const Error& failure) const
{
    if (failure.reason() != FailureReason::SchemaChanged)
        return;
    // Throws the message of the check made at open (a column or the table gone); a table that
    // still fits leaves the engine's own failure to be reported. Either way the reason stays.
    std::array<QString, RegistrationRecord::FieldCount> names;
    try {
        names = matchColumns(engine().columns(m_table.tableName()));
    } catch (const Error& check) {
        // matchColumns() reports a misfit with the reason Other, which is rethrown below with the
        // same message as SchemaChanged. Any other reason comes from asking the engine for the
        // columns and passes unchanged.
        if (check.reason() != FailureReason::Other)
            throw;
        throw Error(check.message(), check.kind(), FailureReason::SchemaChanged);
    }
    // The table can still fit and yet differ from what was opened: a column respelled from "Name"
    // to "NAME" matches its field, but the spelling remembered at open is out of date.
    if (names != m_columnNames)
        tableError(TableChangedMessage, FailureReason::SchemaChanged);
}

// Leaves edit or insert state before another operation goes on: a modified record is posted, an
// untouched one cancelled. An error thrown by the post also stops the caller, so the move or
// search does not happen.
void Table::Impl::pendingEditCheck()
{
    requireOpen();
    if (!isEditing())
        return;
    // Has to come before isModified(): observers may assign values in answer, and these decide
    // between posting and cancelling.
    sendUpdateRequest();
    if (m_table.isModified())
        postPending();
    else
        cancelPending();
}

// ---- Table ----

Table::Table(Connection& connection, QString tableName, QString objectName)
    : m_tableName(std::move(tableName)), m_objectName(std::move(objectName)), m_connection(&connection),
      m_impl(std::make_unique<Impl>(*this))
{
    m_impl->m_search = std::make_shared<RecordSearch>();
}

Table::~Table()
{
    const auto observers = m_impl->m_observers;
    for (TableObserver* o : observers)
        o->tableDestroyed();
}

void Table::open()
{
    Impl& d = *m_impl;
    if (d.m_state != TableState::Inactive)
        return;
    m_connection->open();
    Engine& db = m_connection->engine();
    // Checked before any row is read, so a table that does not fit throws while the state is still
    // Inactive.
    d.m_columnNames = d.matchColumns(db.columns(m_tableName));
    ChangeJournal::Lookup journal = ChangeJournal::find(db);
    d.m_journal = journal.journal;
    d.m_journalProblem = journal.problem;

    // Rows are gathered here and moved into m_rows only after the read has succeeded.
    RowStore rows(Impl::HeldColumns);
    std::unique_ptr<RowCursor> rest;
    // A null result means the engine offers no reading by key; windowed() tests just this pointer,
    // and it picks the branch below.
    d.m_keyed = db.keyedRows(m_tableName, d.m_columnNames[RegistrationRecord::Key], d.readColumns());
    d.m_count.reset();
    d.m_windowStart = 0;
    d.m_atStart = true;
    if (d.windowed()) {
        d.readWindowAfter(std::nullopt, d.m_windowPart, rows);
        // Fewer rows than asked for means the table ended: with a part of 128 and 90 rows
        // returned, the count is 90. A full 128 leaves the count unknown, as more rows may follow.
        if (rows.rowCount() < d.m_windowPart)
            d.m_count = rows.rowCount();
    } else if (d.m_firstRows > 0) {
        d.withEngine([&](Engine& engine) {
            rest = engine.openRowCursor(m_tableName, d.readColumns());
            StoreAppender appender(rows);
            // A false result means there is nothing left to read, so the cursor is dropped and the
            // table counts as fully read.
            if (!rest->read(appender, d.m_firstRows))
                rest.reset();
        });
    } else {
        d.readAllRows(rows);
    }
    d.m_rows = std::move(rows);
    // Clears what an earlier read left, so it must run before the new cursor is stored on the next
    // line, or it would end that one too.
    d.endRead();
    d.m_cursor = std::move(rest);
    if (d.m_cursor && d.m_rows.rowCount() > 0)
        d.m_lastReadKey = Impl::keyOf(d.m_rows, d.m_rows.rowCount() - 1);
    ++d.m_access.m_generation;
    d.forgetPhotos();
    d.m_lostPost.reset();
    d.clearBuffer();
    d.m_readOnly = db.isReadOnly();
    d.m_current = d.m_rows.rowCount() > 0 ? 0 : -1;
    d.m_bof = true;
    d.m_eof = d.m_rows.rowCount() == 0;
    // Set only once rows, position and flags are in place, because the state observers are told
    // inside this call.
    d.setState(TableState::Browse);
    d.startFollowing();
    d.notifyRecordsChanged();
}

// Drops unposted values without asking the observers for theirs. The rows are gone before the
// state turns Inactive, and both flags end up false, unlike on an open empty table, where both are
// true.
void Table::close()
{
    Impl& d = *m_impl;
    if (d.m_state == TableState::Inactive)
        return;
    d.endRead();
    d.stopFollowing();
    d.m_keyed.reset();
    d.clearBuffer();
    d.m_rows.clear(Impl::HeldColumns);
    ++d.m_access.m_generation;
    d.forgetPhotos();
    d.m_lostPost.reset();
    d.m_current = -1;
    d.m_bof = d.m_eof = false;
    d.setState(TableState::Inactive);
    d.notifyRecordsChanged();
}

bool Table::isActive() const
{
    return m_impl->m_state != TableState::Inactive;
}

void Table::first()
{
    Impl& d = *m_impl;
    d.pendingEditCheck();
    if (d.windowed() && !d.m_atStart)
        d.windowFirst();
    const int count = d.m_rows.rowCount();
    d.m_current = count > 0 ? 0 : -1;
    d.dropGoneRow();
    d.m_bof = true;
    // Counted anew, since dropGoneRow() may just have taken the only row away.
    d.m_eof = d.m_rows.rowCount() == 0;
    d.notifyRecordsChanged();
}

void Table::last()
{
    Impl& d = *m_impl;
    d.pendingEditCheck();
    if (d.windowed())
        d.windowLast();
    // The table's last rows from its end, when the engine can read them beside the rest.
    if (d.m_cursor && !d.m_tailFromKey && !d.readBeforeTail(d.partRows()))
        d.readToEnd();
    // Stand on the last row first, so that dropGoneRow() sees the move, then set the position
    // again from the new count: with 5 rows and one dropped, m_current goes from 4 to 3.
    d.m_current = d.m_rows.rowCount() - 1;
    d.dropGoneRow();
    const int count = d.m_rows.rowCount();
    d.m_current = count - 1;
    d.m_eof = true;
    d.m_bof = count == 0;
    d.notifyRecordsChanged();
}

// Rows still to come are placed before the islands and the tail, so the step off the last row read
// must fetch them first. With 384 rows held, 128 of them tail and no island, readEnd() is 256:
// from row 255 a part is read, while from row 256 on the cursor is left alone. The loop repeats
// because one part may add no row after the current one.
void Table::next()
{
    Impl& d = *m_impl;
    d.pendingEditCheck();
    if (d.windowed()) {
        if (d.m_current + 1 >= d.m_rows.rowCount())
            d.windowForward();
    }
    // Past the rows read, the next part; the tail follows once the cursor reaches it.
    while (d.m_cursor && d.m_current + 1 >= d.readEnd() && d.m_current < d.readEnd() && d.readPart(d.partRows())) {
    }
    // At the end of an island, the rows after it.
    if (const int island = d.islandOf(d.m_current);
        island >= 0 && d.m_current + 1 == d.islandEnd(std::size_t(island)))
        d.readAfterIsland(std::size_t(island), d.partRows());
    // At the last row the position stays and only the at-end flag is raised: with 3 rows, a step
    // from row 2 leaves row 2 current with eof() true.
    if (d.m_current + 1 < d.m_rows.rowCount()) {
        ++d.m_current;
        d.m_bof = d.m_eof = false;
    } else {
        d.m_eof = true;
    }
    d.dropGoneRow();
    d.notifyRecordsChanged();
}

// The record before may be missing in three places: at the start of the window, of the tail and of
// an island. Each is filled before m_current is tested, since rows placed before the current one
// change the answer.
void Table::prior()
{
    Impl& d = *m_impl;
    d.pendingEditCheck();
    if (d.windowed() && d.m_current == 0)
        d.windowBack();
    // At the first row of the tail, the record before is in the part not read yet.
    if (d.m_cursor && d.m_tailRows > 0 && d.m_current == d.tailStart() && !d.readBeforeTail(d.partRows()))
        d.readToEnd();
    // At the start of an island, the rows before it.
    if (const int island = d.islandOf(d.m_current); island >= 0 && d.m_current == d.islandStart(std::size_t(island)))
        d.readBeforeIsland(std::size_t(island), d.partRows());
    if (d.m_current > 0) {
        --d.m_current;
        d.m_bof = d.m_eof = false;
    } else {
        d.m_bof = true;
    }
    d.dropGoneRow();
    d.notifyRecordsChanged();
}

void Table::insert()
{
    Impl& d = *m_impl;
    d.pendingEditCheck();
    // Also true of a table already read to its end, where readToEnd() has nothing left to do; the
    // wait is for engines that cannot write beside an open cursor.
    if (!d.besideRead())
        d.readToEnd();
    if (d.m_readOnly)
        d.tableError(ReadOnlyMessage);
    // Emptied before the state changes, so observers told of the insert find isModified() false.
    // m_current is kept, as it marks where the new record stands.
    d.clearBuffer();
    d.setState(TableState::Insert);
    d.notifyRecordsChanged();
}

void Table::edit()
{
    Impl& d = *m_impl;
    if (d.isEditing())
        return;
    if (!d.hasCurrentRecord()) {
        insert(); // a closed table fails here with its message
        return;
    }
    d.pendingEditCheck();
    if (d.m_readOnly)
        d.tableError(ReadOnlyMessage);
    d.clearBuffer();
    d.setState(TableState::Edit);
    d.notifyRecordsChanged();
}

// Unlike the check made before a move, this goes on to post even when no field was assigned.
void Table::post()
{
    Impl& d = *m_impl;
    d.requireEditing();
    d.sendUpdateRequest();
    d.postPending();
}

void Table::cancel()
{
    Impl& d = *m_impl;
    if (d.isEditing())
        d.cancelPending();
}

void Table::refresh()
{
    Impl& d = *m_impl;
    d.pendingEditCheck();
    d.endRead(); // every row is read again below
    const bool hadRecord = d.m_current >= 0;
    // A copy of the key rather than a view, because the rows it comes from are replaced before it
    // is looked up.
    const CellValue key =
        hadRecord ? CellValue::fromView(d.m_rows.cell(d.m_current, RegistrationRecord::Key)) : CellValue();
    if (d.windowed()) {
        // Only the window is read again, around the current record.
        d.m_count.reset();
        d.forgetAnnounced();
        d.m_goneKey.reset();
        if (hadRecord)
            d.windowAround(key.integer);
        else
            d.windowFirst();
        d.forgetPhotos();
        d.m_lostPost.reset();
        if (d.m_current < 0 && d.m_rows.rowCount() > 0)
            d.m_current = 0;
        d.setFlagsAfterChange();
        d.notifyRecordsChanged();
        return;
    }
    // The old rows stay in m_rows until the new ones are complete, so a failed read does not leave
    // half a table.
    RowStore rows(Impl::HeldColumns);
    d.readAllRows(rows);
    d.m_rows = std::move(rows);
    ++d.m_access.m_generation;
    d.forgetPhotos();
    d.m_lostPost.reset();
    const int count = d.m_rows.rowCount();
    int found = -1;
    if (hadRecord) {
        const CellView keyView = StoredValue::view(key);
        // sameCell() compares the storage class too, so an integer key 5 does not match a text
        // "5".
        for (int row = 0; row < count && found < 0; ++row) {
            if (sameCell(d.m_rows.cell(row, RegistrationRecord::Key), keyView))
                found = row;
        }
    }
    // When the record is gone, the one now at its position (or the last) is current.
    d.m_current = found >= 0 ? found : std::min(d.m_current, count - 1);
    // Needed when there was no current record: min(-1, 2) for 3 rows gives -1, so the first row is
    // taken. A record gone from row 4 with 4 rows left gives min(4, 3) = 3, the last row.
    if (d.m_current < 0 && count > 0)
        d.m_current = 0;
    d.setFlagsAfterChange();
    d.notifyRecordsChanged();
}

// Failures of the search itself count as not found, but errors from posting the pending edit, from
// reading the remaining rows or from reading the window are thrown.
bool Table::locate(const QString& fieldName, const QString& keyText, LocateOptions options)
{
    Impl& d = *m_impl;
    d.pendingEditCheck();
    const int field = RegistrationRecord::indexOf(fieldName);
    // While the rest is read, the engine searches the open snapshot, when the search can say how.
    if (field >= 0 && d.m_search && d.besideRead()) {
        if (const std::optional<bool> found = d.locateBesideRead(field, keyText, options))
            return *found;
    }
    d.readToEnd();
    if (field < 0 || !d.m_search)
        return false;
    if (d.windowed()) {
        std::optional<qint64> key;
        try {
            key = d.findOnServer(field, keyText, options);
        } catch (...) {
            return false; // the search reports nothing
        }
        if (!key)
            return false;
        d.windowAround(*key);
        // windowAround() settles on the next or the last record when the key is gone: for key 40
        // deleted since the search it may stand on 41, which must not pass for a find.
        if (d.m_current < 0 || d.windowKey(d.m_current) != *key)
            return false; // deleted meanwhile
        d.m_bof = d.m_eof = false;
        d.notifyRecordsChanged();
        return true;
    }
    int row = -1;
    try {
        row = d.m_search->find(d.m_access, field, keyText, options);
    } catch (...) {
        return false; // the search reports nothing
    }
    // The search can be replaced through setRowSearch(), so its row is checked against the held
    // rows before it becomes current.
    if (row < 0 || row >= d.m_rows.rowCount())
        return false;
    d.m_current = row;
    d.m_bof = d.m_eof = false;
    d.notifyRecordsChanged();
    return true;
}

Field& Table::field(int index)
{
    // An index out of range throws std::out_of_range here, not the table's Error.
    return m_impl->m_fields.at(std::size_t(index));
}

Field& Table::fieldByName(const QString& name)
{
    const int index = RegistrationRecord::indexOf(name);
    if (index < 0)
        m_impl->tableError(FieldNotFoundMessage.arg(name));
    return field(index);
}

TableState Table::state() const
{
    return m_impl->m_state;
}

bool Table::isEditing() const
{
    return m_impl->isEditing();
}

bool Table::bof() const
{
    return m_impl->m_bof;
}

bool Table::eof() const
{
    return m_impl->m_eof;
}

bool Table::isEmpty() const
{
    return !m_impl->hasCurrentRecord();
}

bool Table::canModify() const
{
    return isActive() && !m_impl->m_readOnly;
}

int Table::recordCount() const
{
    if (!isActive())
        return 0;
    // Reads all remaining rows although the method is const, so asking for the count can take long
    // and can throw.
    m_impl->readToEnd();
    const qint64 held = m_impl->windowed() ? m_impl->windowCount() : m_impl->m_rows.rowCount();
    return int(held) + (m_impl->m_state == TableState::Insert ? 1 : 0);
}

int Table::recNo() const
{
    // A row of the tail has its number once the rows before it are read.
    if (m_impl->inTail(m_impl->m_current))
        m_impl->readToEnd();
    const Impl& d = *m_impl;
    // The window's place in the table is added to the row: a window starting at 300 with row 5
    // current gives 305. It is asked for only when there is a current row.
    const int start = d.windowed() && d.m_current >= 0 ? int(d.windowPosition()) : 0;
    // On an empty table m_current is -1, and a new record there gets position 0.
    if (d.m_state == TableState::Insert)
        return start + std::max(d.m_current, 0);
    return isActive() ? (d.m_current >= 0 ? start + d.m_current : -1) : -1;
}

// An index into the held rows, so on a server it counts from the window's first row, not from the
// table's as recNo() does.
int Table::currentRow() const
{
    if (m_impl->inTail(m_impl->m_current))
        m_impl->readToEnd();
    const Impl& d = *m_impl;
    return (d.m_state == TableState::Insert || !isActive()) ? -1 : d.m_current;
}

bool Table::isModified() const
{
    const auto& assigned = m_impl->m_assigned;
    return std::any_of(assigned.begin(), assigned.end(), [](const auto& v) { return v.has_value(); });
}

void Table::addObserver(TableObserver* observer)
{
    auto& list = m_impl->m_observers;
    // An observer added twice is kept once and so told once.
    if (std::find(list.begin(), list.end(), observer) == list.end())
        list.push_back(observer);
}

void Table::removeObserver(TableObserver* observer)
{
    std::erase(m_impl->m_observers, observer);
}

const RowAccess& Table::rows() const
{
    // Every row is read first, so a search walking these rows cannot miss some; on a server they
    // are still only the window.
    m_impl->readToEnd();
    return m_impl->m_access;
}

void Table::setRowSearch(std::shared_ptr<RowSearch> search)
{
    m_impl->m_search = std::move(search);
}

RowSearch* Table::rowSearch() const
{
    return m_impl->m_search.get();
}

bool Table::prepareSearch(const QString& fieldName)
{
    Impl& d = *m_impl;
    // An open cursor ends the step here, so that idle preparation does not set off the reading of
    // all remaining rows.
    if (!isActive() || !d.m_search || d.m_cursor || d.windowed())
        return false;
    return d.m_search->prepareStep(d.m_access, RegistrationRecord::indexOf(fieldName));
}

const ChangeJournal* Table::journal() const
{
    const Impl& d = *m_impl;
    // Points into the table's own m_journal, so the caller must not keep it beyond the table; a
    // journal found by an earlier open is not offered once the table is closed.
    return isActive() && d.m_journal ? &*d.m_journal : nullptr;
}

std::vector<JournalEntry> Table::currentRecordHistory() const
{
    const Impl& d = *m_impl;
    if (!journal() || d.m_state == TableState::Insert || d.m_current < 0)
        return {};
    const CellView key = d.m_rows.cell(d.m_current, RegistrationRecord::Key);
    // Entries are looked up by an integer key, so a record whose key cell holds anything else has
    // no history.
    if (key.type != CellType::Integer)
        return {};
    return d.m_journal->read(d.engine(), key.integer);
}

bool Table::hasJournalTable() const
{
    // A journal that is there but cannot be written leaves only its problem text, which is why
    // either one counts.
    return isActive() && (m_impl->m_journal || !m_impl->m_journalProblem.isEmpty());
}
