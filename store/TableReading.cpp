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

bool Table::Impl::readPart(int rows)
{
    if (!m_cursor)
        return false;
    try {
        // The cursor ends before the table is checked, which a server answers only outside it.
        return withEngine(
            [&](Engine&) {
                StoreAppender appender(m_rows);
                const bool more = m_cursor->read(appender, rows);
                ++m_access.m_generation;
                if (!more)
                    m_cursor.reset();
                return more;
            },
            [&] { m_cursor.reset(); });
    } catch (...) {
        // As when the first rows cannot be read: the table does not stay open on a part of them.
        m_table.close();
        throw;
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
