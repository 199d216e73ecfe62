// The table's reading: the rows in parts after the first ones, and the photos, read by key when
// shown (the last few kept).
#include "failure/Error.h"
#include "store/TableImpl.h"

#include <QCryptographicHash>

#include <algorithm>
#include <utility>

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

void Table::Impl::readAllRows(RowStore& into)
{
    StoreAppender appender(into);
    withEngine([&](Engine& db) { db.readRows(m_table.tableName(), readColumns(), appender); });
}

namespace {

// Appends the rows a part hands over straight to the held rows, noting the last one's key: while
// no rows are held after the ones read (nothing read from the table's end, nothing added).
class PartAppender : public RowReceiver
{
public:
    explicit PartAppender(RowStore& rows) : m_rows(rows) {}
    void row(const CellView* cells, int) override
    {
        m_rows.append(cells);
        ++m_placed;
    }
    int placed() const { return m_placed; }

private:
    RowStore& m_rows;
    int m_placed = 0;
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

std::vector<CellView> cellsOf(const RowStore& rows, int row)
{
    std::vector<CellView> cells;
    for (int i = 0; i < rows.columnCount(); ++i)
        cells.push_back(rows.cell(row, i));
    return cells;
}

} // namespace

std::optional<qint64> Table::Impl::keyOf(const RowStore& rows, int row)
{
    const CellView key = rows.cell(row, RegistrationRecord::Key);
    return key.type == CellType::Integer ? std::optional<qint64>(key.integer) : std::nullopt;
}

bool Table::Impl::readPart(int rows)
{
    if (!m_cursor)
        return false;
    try {
        // The cursor ends before the table is checked, which a server answers only outside it.
        return withEngine(
            [&](Engine&) {
                if (m_tailRows == 0 && !m_tailFromKey && m_addedKeys.empty()) {
                    PartAppender part(m_rows);
                    const bool more = m_cursor->read(part, rows);
                    if (part.placed() > 0)
                        m_lastReadKey = keyOf(m_rows, m_rows.rowCount() - 1);
                    ++m_access.m_generation;
                    if (!more)
                        endRead();
                    return more;
                }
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
            },
            [&] { endRead(); });
    } catch (...) {
        // As when the first rows cannot be read: the table does not stay open on a part of them.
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
    withEngine([&](Engine& db) { db.readRowsFromEnd(m_table.tableName(), readColumns(), before, rows, part); });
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

void Table::setWindowPart(int rows)
{
    m_impl->m_windowPart = std::max(rows, 1);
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
