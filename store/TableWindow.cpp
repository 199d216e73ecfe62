// The table on a server: the rows near the current record, read by ranges of the key.
#include "failure/Error.h"
#include "dates/IntegerText.h"
#include "store/RecordSearch.h"
#include "store/TableImpl.h"

#include <QStringView>

namespace {

// Keeps a bounded run of neighbouring rows in memory and moves it along the key as the current
// record nears an edge. Each move reads into a separate store and replaces the held rows after the
// reads succeed, so a failed read leaves the window as it was. The position of the first held row
// and the record count are optional: they are set when a short read proves them, and otherwise
// asked of the server when needed. Searches return a key rather than a row, as the match may lie
// outside the window, and windowAround() can then build a window at that key.
constexpr int WindowParts = 4;

// Rows [from, to) of one store appended to another.
void copyRows(const RowStore& from, int first, int last, RowStore& into)
{
    for (int row = first; row < last; ++row)
        into.append(from.cells(row).data());
}

} // namespace

// Appends up to limit rows with keys above the given one, or from the first record when there is
// none. A failure is passed to schemaChanged() before it goes on to the caller.
void Table::Impl::readWindowAfter(std::optional<qint64> after, int limit, RowStore& into)
{
    StoreAppender appender(into);
    try {
        m_keyed->readAfter(after, limit, appender);
    } catch (const Error& failure) {
        schemaChanged(failure);
        throw;
    }
}

// Gives the rows nearest below the key, in ascending order, so callers can put them in front of
// held rows as they come.
void Table::Impl::readWindowBefore(std::optional<qint64> before, int limit, RowStore& into)
{
    StoreAppender appender(into);
    try {
        m_keyed->readBefore(before, limit, appender);
    } catch (const Error& failure) {
        schemaChanged(failure);
        throw;
    }
}

void Table::Impl::windowFirst()
{
    RowStore rows(HeldColumns);
    readWindowAfter(std::nullopt, m_windowPart, rows);
    m_windowStart = 0;
    m_atStart = true;
    // A short part holds the whole table, so the count is known without asking.
    if (rows.rowCount() < m_windowPart)
        m_count = rows.rowCount();
    m_rows = std::move(rows);
    ++m_access.m_generation;
}

// A full part leaves the position open unless the count is known: with 1000 records and a part of
// 100, the window starts at 900.
void Table::Impl::windowLast()
{
    RowStore rows(HeldColumns);
    readWindowBefore(std::nullopt, m_windowPart, rows);
    m_atStart = rows.rowCount() < m_windowPart;
    if (rows.rowCount() < m_windowPart) {
        m_windowStart = 0;
        m_count = rows.rowCount();
    } else if (m_count) {
        m_windowStart = *m_count - rows.rowCount();
    } else {
        m_windowStart.reset();
    }
    m_rows = std::move(rows);
    ++m_access.m_generation;
}

// Adds a part behind the window and drops rows in front beyond four parts. With parts of 100, 400
// rows held and 100 new ones, the first 100 go, the start moves from 0 to 100 and current row 399
// becomes 299. The current row must not be among those dropped, or m_current would turn negative.
bool Table::Impl::windowForward()
{
    const int held = m_rows.rowCount();
    RowStore next(HeldColumns);
    readWindowAfter(held > 0 ? std::optional<qint64>(windowKey(held - 1)) : std::nullopt, m_windowPart, next);
    if (next.rowCount() == 0) {
        // Nothing follows the last held row, so it is the last record and its position gives the
        // count.
        if (m_windowStart)
            m_count = *m_windowStart + held;
        return false;
    }
    const int dropped = std::max(0, held + next.rowCount() - WindowParts * m_windowPart);
    RowStore rows(HeldColumns);
    copyRows(m_rows, dropped, held, rows);
    copyRows(next, 0, next.rowCount(), rows);
    if (dropped > 0)
        m_atStart = false;
    if (m_windowStart) {
        *m_windowStart += dropped;
        if (next.rowCount() < m_windowPart)
            m_count = *m_windowStart + rows.rowCount();
    }
    m_rows = std::move(rows);
    m_current -= dropped;
    ++m_access.m_generation;
    return true;
}

// Adds a part in front and drops rows at the end instead. With parts of 100 and 400 rows held, 100
// new ones leave the first 300 of the old, and m_current grows by 100. Returns false if there was
// nothing in front, but the start of the table is recorded even then.
bool Table::Impl::windowBack()
{
    const int held = m_rows.rowCount();
    RowStore before(HeldColumns);
    readWindowBefore(held > 0 ? std::optional<qint64>(windowKey(0)) : std::nullopt, m_windowPart, before);
    const int added = before.rowCount();
    m_atStart = added < m_windowPart;
    if (m_atStart)
        m_windowStart = 0; // the window now begins with the first record
    else if (m_windowStart)
        *m_windowStart -= added;
    if (added == 0)
        return false;
    const int kept = std::min(held, WindowParts * m_windowPart - added);
    RowStore rows(HeldColumns);
    copyRows(before, 0, added, rows);
    copyRows(m_rows, 0, kept, rows);
    m_rows = std::move(rows);
    m_current += added;
    ++m_access.m_generation;
    return true;
}

// Joins the part below the key with the part from the key on; reading after key - 1 includes the
// key itself. If the record is gone, the next higher one becomes current, or the last row if none
// follows, or -1 in an empty table.
void Table::Impl::windowAround(qint64 key)
{
    RowStore rows(HeldColumns);
    readWindowBefore(key, m_windowPart, rows);
    const int before = rows.rowCount();
    RowStore after(HeldColumns);
    readWindowAfter(key - 1, m_windowPart, after);
    copyRows(after, 0, after.rowCount(), rows);
    m_windowStart.reset();
    m_atStart = before < m_windowPart;
    if (m_atStart) {
        m_windowStart = 0;
        // Short on both sides, the two parts together are the whole table.
        if (after.rowCount() < m_windowPart)
            m_count = rows.rowCount();
    }
    m_rows = std::move(rows);
    m_current = after.rowCount() > 0 ? before : m_rows.rowCount() - 1;
    ++m_access.m_generation;
}

// The cells must not point into the held rows, which are cleared before the append. Neighbours and
// position are unknown afterwards, so m_atStart is false even if this is the first record.
void Table::Impl::windowOfRow(const CellView* cells)
{
    m_rows.clear(HeldColumns);
    m_rows.append(cells);
    m_current = 0;
    m_windowStart.reset();
    m_atStart = false;
    ++m_access.m_generation;
}

void Table::Impl::holdNewRow(const CellView* cells)
{
    if (windowed()) {
        windowOfRow(cells);
        // An unknown count stays unknown; windowCount() will ask for it with the new record
        // included.
        if (m_count)
            ++*m_count;
        return;
    }
    m_rows.append(cells);
    m_current = m_rows.rowCount() - 1;
}

// Asks the server once and keeps the answer until a move or an announced change resets it; an
// empty window is at 0.
qint64 Table::Impl::windowPosition() const
{
    if (!m_windowStart)
        m_windowStart = m_rows.rowCount() > 0 ? m_keyed->countBefore(windowKey(0)) : 0;
    return *m_windowStart;
}

qint64 Table::Impl::windowCount() const
{
    if (!m_count)
        m_count = m_keyed->count();
    return *m_count;
}

// Returns the key of the first match, or nothing for an empty search text, a text that does not
// parse for the field's kind, or a photo field.
std::optional<qint64> Table::Impl::findOnServer(int field, const QString& keyText, const LocateOptions& options)
{
    const FieldDef& def = RegistrationRecord::fields().at(std::size_t(field));
    const QString& column = m_columnNames[std::size_t(field)];
    if (keyText.isEmpty())
        return std::nullopt;
    switch (def.kind) {
    case FieldKind::WideString: {
        // The server orders the texts as the record search does only in Russian with letter case
        // ignored; any other order, or a database without the collation, is searched here.
        const auto* search = dynamic_cast<const RecordSearch*>(m_search.get());
        if (!search || search->collationLocale().language() != QLocale::Russian || !options.caseInsensitive ||
            !m_keyed->hasTextOrder())
            return findInReadColumn(field, keyText, options);
        // Every text that begins with the key in any letter case collates within [key, key + U+FFFF),
        // U+FFFF weighing more than any character; the first of them in that order that really
        // matches is the one the record search finds.
        const int size = def.size;
        return m_keyed->firstText(column, keyText, keyText + QChar(0xFFFF), [&](const CellView& cell) {
            // The stored text is cut to the field's size before the comparison, so characters
            // beyond it cannot decide a match.
            const QString text = StoredValue::cutToSize(StoredValue::readText(cell).value_or(QString()), size);
            return RecordSearch::textMatches(text, keyText, options.partialKey, Qt::CaseInsensitive);
        });
    }
    case FieldKind::AutoInc:
    case FieldKind::Integer: {
        if (!m_search)
            return std::nullopt;
        const auto number = parseInteger(keyText);
        if (!number)
            return std::nullopt;
        return m_keyed->firstEqual(column, CellValue::fromInteger(*number));
    }
    case FieldKind::DateTime: {
        if (!m_search)
            return std::nullopt;
        const std::optional<DateTimeValue> value = RecordSearch::dateKey(field, keyText);
        if (!value)
            return std::nullopt;
        // A key at midnight matches the whole day; one with a time of day that moment only.
        if (value->msecsOfDay != 0)
            return m_keyed->firstEqual(column, StoredValue::fromDateTime(*value));
        const DateTimeValue nextDay{value->julianDay + 1, 0};
        return m_keyed->firstInRange(column, StoredValue::fromDateTime(*value), StoredValue::fromDateTime(nextDay));
    }
    case FieldKind::Blob:
        return std::nullopt;
    }
    return std::nullopt;
}

// The field of every row read (with the key) and searched as the held rows of a file are.
std::optional<qint64> Table::Impl::findInReadColumn(int field, const QString& keyText, const LocateOptions& options)
{
    if (!m_search)
        return std::nullopt;
    class Spread : public RowReceiver
    {
    public:
        Spread(RowStore& store, int field) : m_store(store), m_field(field), m_cells(std::size_t(HeldColumns)) {}
        void row(const CellView* cells, int) override
        {
            // Depends on the column order asked for below: the key first, then the searched field.
            // The other cells stay unset.
            m_cells[RegistrationRecord::Key] = cells[0];
            m_cells[std::size_t(m_field)] = cells[1];
            m_store.append(m_cells.data());
        }

    private:
        RowStore& m_store;
        int m_field;
        std::vector<CellView> m_cells;
    };
    // Cleared here as well as at the end, since a failed read leaves its rows behind.
    m_searchRows.clear(HeldColumns);
    m_searchAccess.m_rows = &m_searchRows;
    ++m_searchAccess.m_generation;
    Spread spread(m_searchRows, field);
    try {
        engine().readRows(m_table.tableName(), {{m_columnNames[RegistrationRecord::Key]}, {m_columnNames[std::size_t(field)]}},
                          spread);
    } catch (const Error& failure) {
        schemaChanged(failure);
        throw;
    }
    // The key is taken out before the rows are cleared, as the row number means nothing after
    // that.
    std::optional<qint64> key;
    const int row = m_search->find(m_searchAccess, field, keyText, options);
    if (row >= 0 && row < m_searchRows.rowCount())
        key = m_searchRows.cell(row, RegistrationRecord::Key).integer;
    m_searchRows.clear(HeldColumns);
    ++m_searchAccess.m_generation;
    return key;
}
