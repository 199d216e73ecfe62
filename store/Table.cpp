#include "store/Table.h"

#include "engines/WriteMessages.h"
#include "failure/Error.h"
#include "store/RecordSearch.h"
#include "store/TableImpl.h"

#include <QCryptographicHash>

#include <algorithm>
#include <utility>

namespace {

// Rows read on when next steps past the rows read so far.
constexpr int NextRows = 256;

const QString ClosedMessage = QStringLiteral("Cannot perform this operation on a closed dataset");
const QString NotEditingMessage = QStringLiteral("Dataset not in edit or insert mode");
const QString EmptyMessage = QStringLiteral("Cannot perform this operation on an empty dataset");
const QString ReadOnlyMessage = QStringLiteral("Cannot modify a read-only dataset");
const QString FieldNotFoundMessage = QStringLiteral("Field '%1' not found");
const QString TypeMismatchMessage = QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3");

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
const QString NotAKeyMessage =
    QStringLiteral("Field '%1' is not a key that the database assigns to new records and keeps unique (in a "
                   "database file the table's INTEGER PRIMARY KEY, on a server an identity or serial primary "
                   "key); the table was not opened, so that no record is saved or shown under a wrong key");
const QString SavedBeforeLossMessage =
    QStringLiteral("The change had been saved before the connection was lost; it was not saved a second time. "
                   "The record is shown as it was saved.");
const QString OutcomeStillUnknownMessage =
    QStringLiteral("The database cannot tell yet whether the change sent before the connection was lost was saved; "
                   "nothing more was sent. Try again in a moment, or cancel the change and press Refresh.");
const QString TableChangedMessage =
    QStringLiteral("The table was changed by another program after it was opened; nothing was written. Close "
                   "the program and start it again");

bool sameCell(const CellView& a, const CellView& b)
{
    if (a.type != b.type)
        return false;
    switch (a.type) {
    case CellType::Null:
        return true;
    case CellType::Integer:
        return a.integer == b.integer;
    case CellType::Float:
        return a.real == b.real;
    default:
        return a.size == b.size && std::equal(a.data, a.data + a.size, b.data);
    }
}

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

class StoreAppender : public RowReceiver
{
public:
    explicit StoreAppender(RowStore& store) : m_store(store) {}
    void row(const CellView* cells, int) override { m_store.append(cells); }

private:
    RowStore& m_store;
};

// Keeps the rows a part hands over, to be placed once the part is read.
class RowKeeper : public RowReceiver
{
public:
    void row(const CellView* cells, int) override { m_rows.append(cells); }
    const RowStore& rows() const { return m_rows; }

private:
    RowStore m_rows{RegistrationRecord::FieldCount};
};

std::optional<qint64> keyOf(const RowStore& rows, int row)
{
    const CellView key = rows.cell(row, RegistrationRecord::Key);
    return key.type == CellType::Integer ? std::optional<qint64>(key.integer) : std::nullopt;
}

std::vector<CellView> cellsOf(const RowStore& rows, int row)
{
    std::vector<CellView> cells;
    for (int i = 0; i < rows.columnCount(); ++i)
        cells.push_back(rows.cell(row, i));
    return cells;
}

} // namespace

// ---- Impl ----

Table::Impl::Impl(Table& table) : m_table(table), m_rows(HeldColumns)
{
    m_fields.reserve(RegistrationRecord::FieldCount);
    for (int i = 0; i < RegistrationRecord::FieldCount; ++i)
        m_fields.emplace_back(table, i);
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

CellView Table::Impl::currentCell(int field) const
{
    if (const auto& value = m_assigned[std::size_t(field)])
        return StoredValue::view(*value);
    return storedCell(field);
}

CellView Table::Impl::storedCell(int field) const
{
    if (m_state == TableState::Insert || m_state == TableState::Inactive || m_current < 0)
        return {};
    return m_rows.cell(m_current, field);
}

void Table::Impl::assign(int field, CellValue value)
{
    m_assigned[std::size_t(field)] = std::move(value);
    notifyFieldChanged(field);
}

QByteArray Table::Impl::currentPhoto()
{
    if (!hasCurrentRecord())
        return {};
    if (const auto& value = m_assigned[PhotoField])
        return value->bytes;
    if (m_state == TableState::Insert)
        return {};
    return storedPhoto(m_current);
}

QByteArray Table::Impl::storedPhoto(int row)
{
    const CellView length = m_rows.cell(row, PhotoField);
    if (length.isNull() || (length.type == CellType::Integer && length.integer == 0))
        return {};
    const CellView key = m_rows.cell(row, RegistrationRecord::Key);
    for (auto it = m_photoCache.begin(); it != m_photoCache.end(); ++it) {
        if (sameCell(StoredValue::view(it->key), key)) {
            CachedPhoto hit = std::move(*it);
            m_photoCache.erase(it);
            m_photoCache.push_front(std::move(hit));
            return m_photoCache.front().bytes;
        }
    }
    QByteArray bytes;
    try {
        bytes = engine()
                    .readValue(m_table.tableName(), m_columnNames[PhotoField], keyCondition(row))
                    .value_or(QByteArray());
    } catch (const Error& failure) {
        schemaChanged(failure);
        throw;
    }
    m_photoCache.push_front({CellValue::fromView(key), bytes});
    rememberPhoto(row, bytes);
    if (m_photoCache.size() > PhotoCacheSize)
        m_photoCache.pop_back();
    return bytes;
}

void Table::Impl::rememberPhoto(int row, const QByteArray& bytes)
{
    const qint64 key = m_rows.cell(row, RegistrationRecord::Key).integer;
    if (bytes.isEmpty())
        m_photoDigests.remove(key);
    else
        m_photoDigests.insert(key, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
}

void Table::Impl::forgetPhoto(int row)
{
    const CellView key = m_rows.cell(row, RegistrationRecord::Key);
    m_photoDigests.remove(key.integer);
    std::erase_if(m_photoCache,
                  [&](const CachedPhoto& p) { return sameCell(StoredValue::view(p.key), key); });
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
    m_bof = m_eof = m_rows.rowCount() == 0;
}

std::vector<ReadColumn> Table::Impl::readColumns() const
{
    std::vector<ReadColumn> columns;
    for (int i = 0; i < HeldColumns; ++i)
        columns.push_back({m_columnNames[std::size_t(i)], i == PhotoField});
    return columns;
}

std::vector<Condition> Table::Impl::keyCondition(int row) const
{
    return {{m_columnNames[RegistrationRecord::Key], false,
             CellValue::fromView(m_rows.cell(row, RegistrationRecord::Key))}};
}

// The row as it was read: the key, every held column, the photo's length, and the photo's bytes
// (by their SHA-256) when this desk has read them: a photo replaced by another program is a change
// whatever its length.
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
        if (check.reason() != FailureReason::Other)
            throw;
        throw Error(check.message(), check.kind(), FailureReason::SchemaChanged);
    }
    if (names != m_columnNames)
        tableError(TableChangedMessage, FailureReason::SchemaChanged);
}

void Table::Impl::readAllRows(RowStore& into)
{
    StoreAppender appender(into);
    try {
        engine().readRows(m_table.tableName(), readColumns(), appender);
    } catch (const Error& failure) {
        schemaChanged(failure);
        throw;
    }
}

bool Table::Impl::readPart(int rows)
{
    if (!m_cursor)
        return false;
    try {
        RowKeeper part;
        bool more = m_cursor->read(part, rows);
        // The rows go before the tail; the cursor has read the rest once it reaches the tail.
        const int at = readEnd();
        int placed = 0;
        for (int row = 0; row < part.rows().rowCount(); ++row) {
            const std::optional<qint64> key = keyOf(part.rows(), row);
            if (key && ((m_tailFromKey && *key >= *m_tailFromKey) ||
                        std::find(m_addedKeys.begin(), m_addedKeys.end(), *key) != m_addedKeys.end())) {
                more = false;
                break;
            }
            m_lastReadKey = key;
            m_rows.insert(at + placed++, cellsOf(part.rows(), row).data());
        }
        if (m_current >= at && m_tailRows > 0)
            m_current += placed;
        ++m_access.m_generation;
        if (!more)
            endRead();
        return more;
    } catch (const Error& failure) {
        // As when the first rows cannot be read: the table does not stay open on a part of them.
        endRead();
        try {
            schemaChanged(failure);
        } catch (...) {
            m_table.close();
            throw;
        }
        m_table.close();
        throw;
    } catch (...) {
        endRead();
        m_table.close();
        throw;
    }
}

void Table::Impl::endRead()
{
    m_cursor.reset();
    m_tailRows = 0;
    m_tailFromKey.reset();
    m_addedKeys.clear();
    m_lastReadKey.reset();
}

int Table::Impl::partRows() const
{
    return m_firstRows > 0 ? std::min(m_firstRows, NextRows) : NextRows;
}

bool Table::Impl::readBeforeTail(int rows)
{
    if (!besideRead())
        return false;
    std::optional<qint64> before = m_tailFromKey;
    if (!before && !m_addedKeys.empty())
        before = *std::min_element(m_addedKeys.begin(), m_addedKeys.end());
    RowKeeper part;
    try {
        engine().readRowsFromEnd(m_table.tableName(), readColumns(), before, rows, part);
    } catch (const Error& failure) {
        schemaChanged(failure);
        throw;
    }
    // Highest key first: each goes in front of the tail, until the rows the cursor gave.
    const int at = readEnd();
    int placed = 0;
    bool reachedRead = part.rows().rowCount() < rows;
    for (int row = 0; row < part.rows().rowCount(); ++row) {
        const std::optional<qint64> key = keyOf(part.rows(), row);
        if (!key || (m_lastReadKey && *key <= *m_lastReadKey)) {
            reachedRead = true;
            break;
        }
        m_rows.insert(at, cellsOf(part.rows(), row).data());
        ++m_tailRows;
        ++placed;
        m_tailFromKey = key;
    }
    if (m_current >= at)
        m_current += placed;
    ++m_access.m_generation;
    if (reachedRead)
        endRead(); // every row between is held now
    return true;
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

void Table::Impl::readToEnd()
{
    if (!m_cursor)
        return;
    struct Waiting
    {
        explicit Waiting(const std::function<void(bool)>& handler) : m_handler(handler)
        {
            if (m_handler)
                m_handler(true);
        }
        ~Waiting()
        {
            if (m_handler)
                m_handler(false);
        }
        const std::function<void(bool)>& m_handler;
    } waiting(m_waitHandler);
    constexpr int Part = 1 << 16;
    while (readPart(Part)) {
    }
}

void Table::Impl::pendingEditCheck()
{
    requireOpen();
    if (!isEditing())
        return;
    sendUpdateRequest();
    if (m_table.isModified())
        postPending();
    else
        cancelPending();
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
    const std::optional<bool> kept = engine().lostWriteKept();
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
        m_rows.append(cells.data());
        m_current = m_rows.rowCount() - 1;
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
    Engine& db = engine();
    const QString& table = m_table.tableName();
    RowCollector collector;
    try {
        if (m_state == TableState::Insert) {
            // The engine refuses (adding nothing) unless it reads the new row back.
            writeBesideRead([&] {
                collector = RowCollector();
                std::optional<CompanionRow> entry;
                if (m_journal)
                    entry = m_journal->entry(ChangeJournal::Action::Insert, std::nullopt, assignedChanges(false),
                                             m_columnNames[RegistrationRecord::Key]);
                db.insertRow(table, values, readColumns(), collector, entry ? &*entry : nullptr);
            });
            m_rows.append(collector.views().data());
            m_current = m_rows.rowCount() - 1;
            if (m_cursor) {
                // After the tail: the cursor, should it hand this row over too, has read the rest.
                ++m_tailRows;
                if (const std::optional<qint64> key = keyOf(m_rows, m_current))
                    m_addedKeys.push_back(*key);
            }
        } else if (!values.empty()) {
            writeBesideRead([&] {
                collector = RowCollector();
                updateCurrent(values, collector);
            });
            forgetPhoto(m_current);
            m_rows.replace(m_current, collector.views().data());
            if (isAssigned(PhotoField))
                rememberPhoto(m_current, m_assigned[PhotoField]->bytes);
        }
    } catch (const Error& failure) {
        if (failure.reason() == FailureReason::OutcomeUnknown && collector.rowsRead() == 1)
            m_lostPost = LostPost{m_state, collector.values()};
        schemaChanged(failure);
        throw;
    }
    ++m_access.m_generation;
    clearBuffer();
    setFlagsAfterChange();
    setState(TableState::Browse);
    notifyRecordsChanged();
}

// The conditional update of the current row, its new values read back into the receiver.
void Table::Impl::updateCurrent(const std::vector<Assignment>& values, RowReceiver& readBack)
{
    Engine& db = engine();
    const QString& table = m_table.tableName();
    std::optional<CompanionRow> entry;
    if (m_journal) {
        // The entry names the photo it replaces (read now if it was not): the write must find
        // those very bytes.
        const qint64 key = m_rows.cell(m_current, RegistrationRecord::Key).integer;
        entry = m_journal->entry(ChangeJournal::Action::Change, key, assignedChanges(true));
    }
    const std::vector<Condition> where = unchangedConditions(m_current);
    const int matched = db.updateRow(table, values, where, keyCondition(m_current), readColumns(), readBack,
                                     entry ? &*entry : nullptr);
    if (matched == 0)
        throw Error(db.rowExists(table, keyCondition(m_current)) ? ChangedOnSaveMessage : DeletedOnSaveMessage,
                    ErrorKind::Engine);
    if (matched > 1)
        throw Error(WriteMessages::severalRowsMatch(), ErrorKind::Engine);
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
    d.m_columnNames = d.matchColumns(db.columns(m_tableName));
    ChangeJournal::Lookup journal = ChangeJournal::find(db);
    d.m_journal = journal.journal;
    d.m_journalProblem = journal.problem;

    RowStore rows(Impl::HeldColumns);
    std::unique_ptr<RowCursor> rest;
    if (d.m_firstRows > 0) {
        try {
            rest = db.openRowCursor(m_tableName, d.readColumns());
            StoreAppender appender(rows);
            if (!rest->read(appender, d.m_firstRows))
                rest.reset();
        } catch (const Error& failure) {
            d.schemaChanged(failure);
            throw;
        }
    } else {
        d.readAllRows(rows);
    }
    d.m_rows = std::move(rows);
    d.endRead();
    d.m_cursor = std::move(rest);
    if (d.m_cursor && d.m_rows.rowCount() > 0)
        d.m_lastReadKey = keyOf(d.m_rows, d.m_rows.rowCount() - 1);
    ++d.m_access.m_generation;
    d.m_photoCache.clear();
    d.m_photoDigests.clear();
    d.m_lostPost.reset();
    d.clearBuffer();
    d.m_readOnly = db.isReadOnly();
    d.m_current = d.m_rows.rowCount() > 0 ? 0 : -1;
    d.m_bof = true;
    d.m_eof = d.m_rows.rowCount() == 0;
    d.setState(TableState::Browse);
    d.notifyRecordsChanged();
}

void Table::close()
{
    Impl& d = *m_impl;
    if (d.m_state == TableState::Inactive)
        return;
    d.endRead();
    d.clearBuffer();
    d.m_rows.clear(Impl::HeldColumns);
    ++d.m_access.m_generation;
    d.m_photoCache.clear();
    d.m_photoDigests.clear();
    d.m_lostPost.reset();
    d.m_current = -1;
    d.m_bof = d.m_eof = false;
    d.setState(TableState::Inactive);
    d.notifyRecordsChanged();
}

void Table::setFirstRows(int rows)
{
    m_impl->m_firstRows = std::max(rows, 0);
}

bool Table::readMore(int rows)
{
    return m_impl->readPart(rows);
}

bool Table::isFullyRead() const
{
    return !m_impl->m_cursor;
}

void Table::setWaitHandler(std::function<void(bool waiting)> handler)
{
    m_impl->m_waitHandler = std::move(handler);
}

bool Table::isActive() const
{
    return m_impl->m_state != TableState::Inactive;
}

void Table::first()
{
    Impl& d = *m_impl;
    d.pendingEditCheck();
    const int count = d.m_rows.rowCount();
    d.m_current = count > 0 ? 0 : -1;
    d.m_bof = true;
    d.m_eof = count == 0;
    d.notifyRecordsChanged();
}

void Table::last()
{
    Impl& d = *m_impl;
    d.pendingEditCheck();
    // The table's last rows from its end, when the engine can read them beside the rest.
    if (d.m_cursor && (d.m_tailFromKey || !d.readBeforeTail(d.partRows())))
        d.readToEnd();
    const int count = d.m_rows.rowCount();
    d.m_current = count - 1;
    d.m_eof = true;
    d.m_bof = count == 0;
    d.notifyRecordsChanged();
}

void Table::next()
{
    Impl& d = *m_impl;
    d.pendingEditCheck();
    // Past the rows read, the next part; the tail follows once the cursor reaches it.
    while (d.m_cursor && d.m_current + 1 >= d.readEnd() && d.m_current < d.readEnd() && d.readPart(d.partRows())) {
    }
    if (d.m_current + 1 < d.m_rows.rowCount()) {
        ++d.m_current;
        d.m_bof = d.m_eof = false;
    } else {
        d.m_eof = true;
    }
    d.notifyRecordsChanged();
}

void Table::prior()
{
    Impl& d = *m_impl;
    d.pendingEditCheck();
    // At the first row of the tail, the record before is in the part not read yet.
    if (d.m_cursor && d.m_tailRows > 0 && d.m_current == d.readEnd() && !d.readBeforeTail(d.partRows()))
        d.readToEnd();
    if (d.m_current > 0) {
        --d.m_current;
        d.m_bof = d.m_eof = false;
    } else {
        d.m_bof = true;
    }
    d.notifyRecordsChanged();
}

void Table::insert()
{
    Impl& d = *m_impl;
    d.pendingEditCheck();
    if (!d.besideRead())
        d.readToEnd();
    if (d.m_readOnly)
        d.tableError(ReadOnlyMessage);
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
    Engine& db = d.engine();
    try {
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
    } catch (const Error& failure) {
        d.schemaChanged(failure);
        throw;
    }
    d.forgetPhoto(d.m_current);
    const int removed = d.m_current;
    const bool fromTail = d.inTail(removed);
    d.m_rows.remove(removed);
    if (fromTail)
        --d.m_tailRows;
    ++d.m_access.m_generation;
    // The record after it becomes current, or the one before when it was the last; while the
    // rest is read, either may be in the part not read yet.
    if (d.m_cursor && !fromTail && removed == d.readEnd()) {
        d.m_current = removed - 1;
        while (d.m_cursor && removed == d.readEnd() && d.readPart(d.partRows())) {
        }
        d.m_current = removed;
    }
    if (fromTail && d.m_cursor && d.m_tailRows == 0 && removed == d.m_rows.rowCount() &&
        !d.readBeforeTail(d.partRows()))
        d.readToEnd();
    if (d.m_current >= d.m_rows.rowCount())
        d.m_current = d.m_rows.rowCount() - 1;
    d.clearBuffer();
    d.setFlagsAfterChange();
    d.setState(TableState::Browse);
    d.notifyRecordsChanged();
}

void Table::refresh()
{
    Impl& d = *m_impl;
    d.pendingEditCheck();
    d.endRead(); // every row is read again below
    const bool hadRecord = d.m_current >= 0;
    const CellValue key =
        hadRecord ? CellValue::fromView(d.m_rows.cell(d.m_current, RegistrationRecord::Key)) : CellValue();
    RowStore rows(Impl::HeldColumns);
    d.readAllRows(rows);
    d.m_rows = std::move(rows);
    ++d.m_access.m_generation;
    d.m_photoCache.clear();
    d.m_photoDigests.clear();
    d.m_lostPost.reset();
    const int count = d.m_rows.rowCount();
    int found = -1;
    if (hadRecord) {
        const CellView keyView = StoredValue::view(key);
        for (int row = 0; row < count && found < 0; ++row) {
            if (sameCell(d.m_rows.cell(row, RegistrationRecord::Key), keyView))
                found = row;
        }
    }
    // When the record is gone, the one now at its position (or the last) is current.
    d.m_current = found >= 0 ? found : std::min(d.m_current, count - 1);
    if (d.m_current < 0 && count > 0)
        d.m_current = 0;
    d.setFlagsAfterChange();
    d.notifyRecordsChanged();
}

bool Table::locate(const QString& fieldName, const QString& keyText, LocateOptions options)
{
    Impl& d = *m_impl;
    d.pendingEditCheck();
    d.readToEnd();
    const int field = RegistrationRecord::indexOf(fieldName);
    if (field < 0 || !d.m_search)
        return false;
    int row = -1;
    try {
        row = d.m_search->find(d.m_access, field, keyText, options);
    } catch (...) {
        return false; // the search reports nothing
    }
    if (row < 0 || row >= d.m_rows.rowCount())
        return false;
    d.m_current = row;
    d.m_bof = d.m_eof = false;
    d.notifyRecordsChanged();
    return true;
}

Field& Table::field(int index)
{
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
    m_impl->readToEnd();
    return m_impl->m_rows.rowCount() + (m_impl->m_state == TableState::Insert ? 1 : 0);
}

int Table::recNo() const
{
    // A row of the tail has its number once the rows before it are read.
    if (m_impl->inTail(m_impl->m_current))
        m_impl->readToEnd();
    const Impl& d = *m_impl;
    if (d.m_state == TableState::Insert)
        return std::max(d.m_current, 0);
    return isActive() ? d.m_current : -1;
}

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
    if (std::find(list.begin(), list.end(), observer) == list.end())
        list.push_back(observer);
}

void Table::removeObserver(TableObserver* observer)
{
    std::erase(m_impl->m_observers, observer);
}

const RowAccess& Table::rows() const
{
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

const ChangeJournal* Table::journal() const
{
    const Impl& d = *m_impl;
    return isActive() && d.m_journal ? &*d.m_journal : nullptr;
}

std::vector<JournalEntry> Table::currentRecordHistory() const
{
    const Impl& d = *m_impl;
    if (!journal() || d.m_state == TableState::Insert || d.m_current < 0)
        return {};
    const CellView key = d.m_rows.cell(d.m_current, RegistrationRecord::Key);
    if (key.type != CellType::Integer)
        return {};
    return d.m_journal->read(d.engine(), key.integer);
}

bool Table::hasJournalTable() const
{
    return isActive() && (m_impl->m_journal || !m_impl->m_journalProblem.isEmpty());
}
