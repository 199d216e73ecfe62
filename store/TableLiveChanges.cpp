// A table on a server that follows other desks' writes as they announce them.
#include "failure/Error.h"
#include "store/Connection.h"
#include "store/TableImpl.h"

namespace {

// Checks this often for announcements; the other desk's change shows well within two seconds.
constexpr int FollowIntervalMs = 250;

} // namespace

int Table::Impl::heldRowOf(qint64 key) const
{
    for (int row = 0; row < m_rows.rowCount(); ++row) {
        if (windowKey(row) == key)
            return row;
    }
    return -1;
}

void Table::Impl::startFollowing()
{
    stopFollowing();
    if (!windowed() || !m_table.connection().followsOtherDesks())
        return;
    m_feed = m_keyed->changeFeed();
    if (!m_feed)
        return;
    m_feedTimer = std::make_unique<QTimer>();
    m_feedTimer->setInterval(FollowIntervalMs);
    m_feedTimer->callOnTimeout([this] {
        // From the event loop: nothing may escape, and a failure is not the operator's business
        // here (what was announced is tried again at the next check).
        try {
            m_table.applyOtherDesksChanges();
        } catch (...) {
        }
    });
    m_feedTimer->start();
}

void Table::Impl::stopFollowing()
{
    m_feedTimer.reset();
    m_feed.reset();
    forgetAnnounced();
    m_goneKey.reset();
}

void Table::Impl::takeAnnounced()
{
    ChangeFeed::Batch batch = m_feed->take();
    for (const AnnouncedChange& change : batch.changes) {
        m_announced[change.key] = change.kind;
        if (change.kind != AnnouncedChange::Kind::Update)
            m_announcedCounts = true;
    }
    if (batch.missed)
        m_announcedMissed = m_announcedCounts = true;
}

bool Table::Impl::applyAnnounced()
{
    if (m_announced.empty() && !m_announcedMissed)
        return false;
    if (m_announcedCounts) {
        m_count.reset();
        m_windowStart.reset();
    }
    bool changed = false;
    bool reread = m_announcedMissed;
    const int held = m_rows.rowCount();
    for (const auto& [key, kind] : m_announced) {
        if (held == 0) {
            // An empty table that got a record: Next and Last find it.
            if (kind == AnnouncedChange::Kind::Insert && m_eof) {
                m_eof = false;
                changed = true;
            }
            continue;
        }
        if (key >= windowKey(0) && key <= windowKey(held - 1)) {
            reread = true;
        } else if (kind == AnnouncedChange::Kind::Insert && key > windowKey(held - 1)) {
            if (m_eof && m_current == held - 1) {
                m_eof = false;
                changed = true;
            }
        } else if (kind == AnnouncedChange::Kind::Insert && key < windowKey(0)) {
            m_atStart = false;
            if (m_bof && m_current == 0) {
                m_bof = false;
                changed = true;
            }
        }
    }
    if (reread && held > 0) {
        rereadHeldRows(); // a failure leaves everything announced for the next check
        changed = true;
    }
    forgetAnnounced();
    return changed;
}

void Table::Impl::forgetAnnounced()
{
    m_announced.clear();
    m_announcedMissed = false;
    m_announcedCounts = false;
}

void Table::Impl::rereadHeldRows()
{
    const int held = m_rows.rowCount();
    const qint64 lastKey = windowKey(held - 1);
    const std::optional<qint64> currentKey =
        m_current >= 0 && m_current < held ? std::optional<qint64>(windowKey(m_current)) : std::nullopt;
    RowStore fresh(HeldColumns);
    readWindowAfter(windowKey(0) - 1, std::max(held, m_windowPart) + m_windowPart, fresh);
    RowStore rows(HeldColumns);
    int current = -1;
    bool currentGone = false;
    for (int row = 0; row < fresh.rowCount(); ++row) {
        const qint64 key = fresh.cell(row, RegistrationRecord::Key).integer;
        if (key > lastKey)
            break;
        if (currentKey && current < 0 && key > *currentKey) {
            current = rows.rowCount();
            currentGone = true;
            rows.append(m_rows.cells(m_current).data());
        }
        if (currentKey && key == *currentKey)
            current = rows.rowCount();
        rows.append(fresh.cells(row).data());
    }
    if (currentKey && current < 0) {
        current = rows.rowCount();
        currentGone = true;
        rows.append(m_rows.cells(m_current).data());
    }
    m_rows = std::move(rows);
    m_current = current;
    if (currentGone)
        m_goneKey = currentKey;
    // As after Refresh: the photos are read again when shown.
    forgetPhotos();
    ++m_access.m_generation;
}

void Table::Impl::dropGoneRow()
{
    if (!m_goneKey)
        return;
    const int row = heldRowOf(*m_goneKey);
    if (row >= 0 && row == m_current)
        return; // still on the card
    m_goneKey.reset();
    if (row < 0)
        return;
    m_rows.remove(row);
    if (row < m_current)
        --m_current;
    ++m_access.m_generation;
}

bool Table::followsOtherDesks() const
{
    return m_impl->m_feed != nullptr;
}

bool Table::applyOtherDesksChanges()
{
    Impl& d = *m_impl;
    if (!d.m_feed || d.m_state == TableState::Inactive)
        return false;
    d.takeAnnounced();
    // An edit is never disturbed: its post checks for other desks' changes itself.
    if (d.m_state != TableState::Browse)
        return false;
    if (!d.applyAnnounced())
        return false;
    d.notifyRecordsChanged();
    return true;
}
