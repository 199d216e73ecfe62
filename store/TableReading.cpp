// The table's reading: the rows in parts after the first ones, and the photos, read by key when
// shown (the last few kept).
#include "failure/Error.h"
#include "store/TableImpl.h"

#include <QCryptographicHash>

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

// Fills the held rows part by part from an open cursor while stretches further on may already be
// held, and fetches photos by key through a small cache. While the cursor is open the rows it gave
// come first, then the islands in key order, then the tail; the key bounds of these stretches tell
// which records are still unread. Reading on from one stretch until it meets its neighbour joins
// the two by changing bounds, without moving rows, and endRead() drops this bookkeeping once
// nothing is left between them. A row inserted in front of the current one moves m_current along,
// so the same record stays current.
QByteArray Table::Impl::currentPhoto()
{
    if (!hasCurrentRecord())
        return {};
    // An assigned value wins over the stored photo even when it is empty, so a photo cleared
    // during an edit does not reappear.
    if (const auto& value = m_assigned[PhotoField])
        return value->bytes;
    if (m_state == TableState::Insert)
        return {};
    return storedPhoto(m_current);
}

// The held row carries the photo's length in place of its bytes, so a null or zero length is
// answered without asking the engine. Otherwise the cache is searched by key, since row numbers
// shift as parts are inserted.
QByteArray Table::Impl::storedPhoto(int row)
{
    const CellView length = m_rows.cell(row, PhotoField);
    if (length.isNull() || (length.type == CellType::Integer && length.integer == 0))
        return {};
    const CellView key = m_rows.cell(row, RegistrationRecord::Key);
    for (auto it = m_photoCache.begin(); it != m_photoCache.end(); ++it) {
        if (sameCell(StoredValue::view(it->key), key)) {
            // Moved out before the erase destroys the entry, then put in front: the list runs from
            // the latest used to the longest unused, which is the one dropped from the back.
            CachedPhoto hit = std::move(*it);
            m_photoCache.erase(it);
            m_photoCache.push_front(std::move(hit));
            return m_photoCache.front().bytes;
        }
    }
    // A value the engine does not find becomes an empty photo and is cached like any other.
    const QByteArray bytes = withEngine([&](Engine& db) {
        return db.readValue(m_table.tableName(), m_columnNames[PhotoField], keyCondition(row))
            .value_or(QByteArray());
    });
    m_photoCache.push_front({CellValue::fromView(key), bytes});
    rememberPhoto(row, bytes);
    if (m_photoCache.size() > PhotoCacheSize)
        m_photoCache.pop_back();
    return bytes;
}

// Keeps a SHA-256 digest under the record's key, which outlasts the bytes when the cache drops
// them. An empty photo has no entry, so a missing digest can also mean that the photo was never
// read.
void Table::Impl::rememberPhoto(int row, const QByteArray& bytes)
{
    const qint64 key = m_rows.cell(row, RegistrationRecord::Key).integer;
    if (bytes.isEmpty())
        m_photoDigests.remove(key);
    else
        m_photoDigests.insert(key, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
}

// Both the digest and the cached bytes must go, or storedPhoto() would still answer with the old
// photo.
void Table::Impl::forgetPhoto(int row)
{
    const CellView key = m_rows.cell(row, RegistrationRecord::Key);
    m_photoDigests.remove(key.integer);
    std::erase_if(m_photoCache,
                  [&](const CachedPhoto& p) { return sameCell(StoredValue::view(p.key), key); });
}

void Table::Impl::forgetPhotos()
{
    m_photoCache.clear();
    m_photoDigests.clear();
}

void Table::Impl::readAllRows(RowStore& into)
{
    StoreAppender appender(into);
    withEngine([&](Engine& db) { db.readRows(m_table.tableName(), readColumns(), appender); });
}

namespace {

// Keeps the rows a part hands over, to be placed once the part is read.
class RowKeeper : public RowReceiver
{
public:
    void row(const CellView* cells, int) override { m_rows.append(cells); }
    const RowStore& rows() const { return m_rows; }

private:
    RowStore m_rows{RegistrationRecord::FieldCount};
};

} // namespace

// Gives nothing for a key cell that is not an integer; callers then cannot place the row by key.
std::optional<qint64> Table::Impl::keyOf(const RowStore& rows, int row)
{
    const CellView key = rows.cell(row, RegistrationRecord::Key);
    return key.type == CellType::Integer ? std::optional<qint64>(key.integer) : std::nullopt;
}

// Returns true while the cursor has more to give, so it can drive a loop; without a cursor it
// returns false at once. Any failure closes the table before the error goes on to the caller.
bool Table::Impl::readPart(int rows)
{
    if (!m_cursor)
        return false;
    try {
        // The cursor ends before the table is checked, which a server answers only outside it.
        return withEngine(
            [&](Engine&) {
                bool more = false;
                // m_cursorBehind matters even with no islands left: after a join the cursor still
                // has to pass keys that are held already, and appending its rows directly would
                // hold them twice.
                if (m_tailRows == 0 && !m_tailFromKey && m_addedKeys.empty() && m_islands.empty() && !m_cursorBehind) {
                    // Nothing is held after the rows read (no end rows, no rows added, no islands):
                    // the part goes straight to the held rows.
                    const int before = m_rows.rowCount();
                    StoreAppender part(m_rows);
                    more = m_cursor->read(part, rows);
                    if (m_rows.rowCount() > before)
                        m_lastReadKey = keyOf(m_rows, m_rows.rowCount() - 1);
                } else {
                    more = readPartAmongHeld(rows);
                }
                ++m_access.m_generation;
                if (!more)
                    endRead();
                return more;
            },
            [&] { endRead(); });
    } catch (...) {
        // As when the first rows cannot be read: the table does not stay open on a part of them.
        m_table.close();
        throw;
    }
}

// Places the cursor's rows one by one at the end of the stretch read so far. With rows read up to
// 40 and an island 50 to 60, key 41 is inserted before the island; key 50 joins the island and is
// skipped with the rest up to 60; key 61 then goes in after it.
bool Table::Impl::readPartAmongHeld(int rows)
{
    RowKeeper part;
    bool more = m_cursor->read(part, rows);
    // The rows go before the islands and the tail; an island the cursor reaches is held
    // already, and the cursor has read the rest once it reaches the tail.
    for (int row = 0; row < part.rows().rowCount(); ++row) {
        const std::optional<qint64> key = keyOf(part.rows(), row);
        if (key) {
            // A loop, because one key can lie beyond several islands when their first records are
            // gone from what the cursor gives.
            while (!m_islands.empty() && *key >= m_islands.front().from)
                joinIslandToRead();
            if (m_lastReadKey && *key <= *m_lastReadKey)
                continue;
            // A key past m_lastReadKey shows that the cursor has left the joined island behind.
            m_cursorBehind = false;
        }
        // The first key of the tail or of an added row ends the reading: false goes back to
        // readPart(), which then calls endRead().
        if (key && ((m_tailFromKey && *key >= *m_tailFromKey) ||
                    std::find(m_addedKeys.begin(), m_addedKeys.end(), *key) != m_addedKeys.end())) {
            more = false;
            break;
        }
        m_lastReadKey = key;
        const int at = readEnd();
        m_rows.insert(at, part.rows().cells(row).data());
        // The second test leaves m_current alone when the new row landed at the very end, where no
        // row was pushed down.
        if (m_current >= at && at + 1 < m_rows.rowCount())
            ++m_current;
    }
    return more;
}

// Without a cursor the held rows count as one stretch, so the bounds of tail, islands and added
// rows must not outlive it.
void Table::Impl::endRead()
{
    m_cursor.reset();
    m_tailRows = 0;
    m_tailFromKey.reset();
    m_addedKeys.clear();
    m_islands.clear();
    m_cursorBehind = false;
    m_lastReadKey.reset();
}

// A first-rows setting of zero means no limit of its own, and NextRows applies; a larger setting
// is capped at NextRows.
int Table::Impl::partRows() const
{
    return m_firstRows > 0 ? std::min(m_firstRows, NextRows) : NextRows;
}

// Extends the tail towards the front. The read starts below the tail's first key, or below the
// smallest added key, or at the table's end when there is neither. With a tail from 90 and three
// rows asked for, 89, 88 and 87 arrive in that order and, inserted at the same index, stand as 87,
// 88, 89.
bool Table::Impl::readBeforeTail(int rows)
{
    if (!besideRead())
        return false;
    std::optional<qint64> before = m_tailFromKey;
    if (!before && !m_addedKeys.empty())
        before = *std::min_element(m_addedKeys.begin(), m_addedKeys.end());
    RowKeeper part;
    withEngine([&](Engine& db) { db.readRowsFromEnd(m_table.tableName(), readColumns(), before, rows, part); });
    // Highest key first: each goes in front of the tail, until the rows the cursor gave.
    const int at = tailStart();
    int placed = 0;
    // Fewer rows than asked for means that the table has none further in front.
    bool reachedRead = part.rows().rowCount() < rows;
    for (int row = 0; row < part.rows().rowCount(); ++row) {
        const std::optional<qint64> key = keyOf(part.rows(), row);
        if (key && !m_islands.empty() && *key <= m_islands.back().to) {
            // The tail reaches the last island: one stretch from there on; rows before it remain.
            joinIslandToTail(m_islands.size() - 1);
            // Set back even after a short part: the gap between the cursor's rows and the island
            // is still open, and endRead() would lose it.
            reachedRead = false;
            break;
        }
        if (!key || (m_lastReadKey && *key <= *m_lastReadKey)) {
            reachedRead = true;
            break;
        }
        m_rows.insert(at, part.rows().cells(row).data());
        ++m_tailRows;
        ++placed;
        m_tailFromKey = key;
    }
    // Moved once after the loop, since the insertion index stays the same throughout.
    if (m_current >= at)
        m_current += placed;
    ++m_access.m_generation;
    if (reachedRead)
        endRead(); // every row between is held now
    return true;
}

int Table::Impl::islandRows() const
{
    int rows = 0;
    for (const Island& island : m_islands)
        rows += island.rows;
    return rows;
}

// Passing the number of islands gives the row just behind the last one.
int Table::Impl::islandStart(std::size_t island) const
{
    int row = readEnd();
    for (std::size_t i = 0; i < island; ++i)
        row += m_islands[i].rows;
    return row;
}

// Returns -1 for a row of the cursor's stretch or the tail, and for any row once the cursor is
// gone.
int Table::Impl::islandOf(int row) const
{
    if (!m_cursor)
        return -1;
    int start = readEnd();
    for (std::size_t i = 0; i < m_islands.size(); ++i) {
        if (row >= start && row < start + m_islands[i].rows)
            return int(i);
        start += m_islands[i].rows;
    }
    return -1;
}

// The rows already stand directly before the tail, so just the bounds change. It must be the last
// island, or the islands behind it would fall inside the tail.
void Table::Impl::joinIslandToTail(std::size_t island)
{
    m_tailFromKey = m_islands[island].from;
    m_tailRows += m_islands[island].rows;
    m_islands.erase(m_islands.begin() + std::ptrdiff_t(island));
}

void Table::Impl::joinIslandToRead()
{
    // The cursor passes over the island's keys: its rows are held in their place.
    m_lastReadKey = m_islands.front().to;
    m_cursorBehind = true;
    m_islands.erase(m_islands.begin());
}

// Extends an island towards the end until it meets the next island, the tail or an added row. With
// islands 50 to 60 and 63 to 70, keys 61 and 62 are inserted and 63 joins both into 50 to 70.
void Table::Impl::readAfterIsland(std::size_t island, int rows)
{
    RowKeeper part;
    withEngine([&](Engine& db) {
        db.readRowsAfter(m_table.tableName(), readColumns(), m_islands[island].to, rows, part);
    });
    bool joined = false;
    for (int row = 0; row < part.rows().rowCount() && !joined; ++row) {
        const std::optional<qint64> key = keyOf(part.rows(), row);
        if (!key)
            break;
        // The next island is tested before the tail, because it lies nearer.
        if (island + 1 < m_islands.size() && *key >= m_islands[island + 1].from) {
            Island& next = m_islands[island + 1];
            // The next island takes over the start and the row count before the erase, which
            // invalidates the reference to it.
            next.from = m_islands[island].from;
            next.rows += m_islands[island].rows;
            m_islands.erase(m_islands.begin() + std::ptrdiff_t(island));
            joined = true;
        } else if ((m_tailFromKey && *key >= *m_tailFromKey) ||
                   std::find(m_addedKeys.begin(), m_addedKeys.end(), *key) != m_addedKeys.end()) {
            joinIslandToTail(island);
            joined = true;
        } else {
            const int at = islandEnd(island);
            m_rows.insert(at, part.rows().cells(row).data());
            if (m_current >= at)
                ++m_current;
            ++m_islands[island].rows;
            m_islands[island].to = *key;
        }
    }
    // No row after it: the island reaches the table's end and is its tail.
    if (!joined && part.rows().rowCount() < rows && island + 1 == m_islands.size())
        joinIslandToTail(island);
    ++m_access.m_generation;
}

// Extends an island towards the front until it meets the island before it or, for the first
// island, the rows of the cursor.
void Table::Impl::readBeforeIsland(std::size_t island, int rows)
{
    RowKeeper part;
    withEngine([&](Engine& db) {
        db.readRowsFromEnd(m_table.tableName(), readColumns(), m_islands[island].from, rows, part);
    });
    // Highest key first: each goes in front of the island, until the stretch before it.
    const auto joinBefore = [&] {
        if (island == 0) {
            joinIslandToRead();
            return;
        }
        Island& previous = m_islands[island - 1];
        previous.to = m_islands[island].to;
        previous.rows += m_islands[island].rows;
        m_islands.erase(m_islands.begin() + std::ptrdiff_t(island));
    };
    bool joined = false;
    for (int row = 0; row < part.rows().rowCount() && !joined; ++row) {
        const std::optional<qint64> key = keyOf(part.rows(), row);
        const std::optional<qint64> before = island == 0 ? m_lastReadKey : std::optional(m_islands[island - 1].to);
        if (!key || (before && *key <= *before)) {
            joinBefore();
            joined = true;
        } else {
            // The start is the same at each pass, since the island's own growth does not count in
            // it; lower keys therefore end up in front.
            const int at = islandStart(island);
            m_rows.insert(at, part.rows().cells(row).data());
            if (m_current >= at)
                ++m_current;
            ++m_islands[island].rows;
            m_islands[island].from = *key;
        }
    }
    // No row before it that is not held.
    if (!joined && part.rows().rowCount() < rows)
        joinBefore();
    ++m_access.m_generation;
}

// Returns the row of the key, reading a part from there on if it lies in a gap, or -1 if it is not
// held afterwards. With islands 50 to 60 and 90 to 95, key 75 opens a new island between them.
int Table::Impl::holdKey(qint64 key)
{
    // The held rows stand in ascending order of their keys: the rows read, the islands, the tail.
    const auto keyAt = [&](int row) { return keyOf(m_rows, row).value_or(std::numeric_limits<qint64>::min()); };
    const auto find = [&] {
        int first = 0;
        for (int n = m_rows.rowCount(); n > 0;) {
            const int half = n / 2;
            if (keyAt(first + half) < key) {
                first += half + 1;
                n -= half + 1;
            } else {
                n = half;
            }
        }
        return first < m_rows.rowCount() && keyAt(first) == key ? first : -1;
    };
    if (const int row = find(); row >= 0 || !m_cursor)
        return row;
    // In the part not read yet: a new island from there.
    const auto next = std::find_if(m_islands.begin(), m_islands.end(), [&](const Island& i) { return i.from > key; });
    const bool inGap = (!m_lastReadKey || key > *m_lastReadKey) &&
                       (next == m_islands.begin() || std::prev(next)->to < key) &&
                       (!m_tailFromKey || key < *m_tailFromKey) &&
                       std::find(m_addedKeys.begin(), m_addedKeys.end(), key) == m_addedKeys.end();
    if (!inGap)
        return -1;
    const auto island = std::size_t(next - m_islands.begin());
    // Starts empty, ending one below the key, so that the read after its end begins with the key
    // itself.
    m_islands.insert(next, Island{key, key - 1, 0});
    readAfterIsland(island, partRows());
    // Searched again because the record may no longer exist, although rows after it were read.
    return find();
}

// Has three answers: true when the record was found and made current, false when there is no
// match, and nothing when this way cannot tell and the caller has to search otherwise.
std::optional<bool> Table::Impl::locateBesideRead(int field, const QString& keyText, const LocateOptions& options)
{
    std::optional<Engine::ValueOrder> order;
    try {
        order = m_search->valueOrder(field, keyText, options);
    } catch (...) {
        return false; // the search reports nothing
    }
    if (!order)
        return std::nullopt;
    if (!*order)
        return false;
    std::optional<qint64> key;
    try {
        key = withEngine([&](Engine& db) { return db.firstKeyInOrder(m_table.tableName(), m_columnNames[std::size_t(field)], *order); });
    } catch (const Error&) {
        return std::nullopt; // searched in the rows once they are read
    }
    if (!key)
        return false;
    const int row = holdKey(*key);
    if (row < 0)
        return std::nullopt;
    m_current = row;
    m_bof = m_eof = false;
    notifyRecordsChanged();
    return true;
}

void Table::Impl::readToEnd()
{
    if (!m_cursor)
        return;
    // The destructor reports the end of the wait also when readPart() throws.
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

void Table::setWindowPart(int rows)
{
    m_impl->m_windowPart = std::max(rows, 1);
}

// Negative values become zero, which partRows() takes as not set.
void Table::setFirstRows(int rows)
{
    m_impl->m_firstRows = std::max(rows, 0);
}

// False means that nothing is left to read, including when no reading was under way.
bool Table::readMore(int rows)
{
    return m_impl->readPart(rows);
}

bool Table::isFullyRead() const
{
    return !m_impl->m_cursor;
}

// Called with true and then false around readToEnd(); single parts read through readMore() do not
// report.
void Table::setWaitHandler(std::function<void(bool waiting)> handler)
{
    m_impl->m_waitHandler = std::move(handler);
}
