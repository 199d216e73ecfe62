#pragma once

#include "store/ChangeJournal.h"
#include "store/ColumnKind.h"
#include "store/Connection.h"
#include "failure/Error.h"
#include "engines/Engine.h"
#include "engines/KeyedRows.h"
#include "store/RowStore.h"
#include "store/StoredValue.h"
#include "store/Table.h"

#include <QHash>
#include <QTimer>

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// Whether two stored values are the same: the same storage class and the same value or bytes.
inline bool sameCell(const CellView& a, const CellView& b)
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

// Appends each row handed over to the held rows.
class StoreAppender : public RowReceiver
{
public:
    explicit StoreAppender(RowStore& store) : m_store(store) {}
    void row(const CellView* cells, int) override { m_store.append(cells); }

private:
    RowStore& m_store;
};

// The table's working parts, shared with Field. Table.cpp holds the states and the moves,
// TableReading.cpp the reading in parts and the photos, TableWrites.cpp the writes with their
// journal entries.
class Table::Impl
{
public:
    // Held columns: the 17 fields before "Фото" as stored, then the stored length of "Фото".
    static constexpr int HeldColumns = RegistrationRecord::FieldCount;
    static constexpr int PhotoField = RegistrationRecord::Photo;
    // Rows read on when a move steps past the rows read so far.
    static constexpr int NextRows = 256;

    explicit Impl(Table& table);

    [[noreturn]] void tableError(const QString& message, FailureReason reason = FailureReason::Other) const;
    void requireOpen() const;
    void requireEditing() const; // "Dataset not in edit or insert mode"

    Engine& engine() const { return m_table.connection().engine(); }
    // The table's one way to the engine: call(engine()), where a failure because a table or column
    // is gone becomes what the check made at open says of the table now (schemaChanged). cleanup,
    // when given, runs first on any failure.
    template <class Call> decltype(auto) withEngine(Call&& call) { return withEngine(call, [] {}); }
    template <class Call, class Cleanup> decltype(auto) withEngine(Call&& call, Cleanup&& cleanup)
    {
        try {
            return call(engine());
        } catch (const Error& failure) {
            cleanup();
            schemaChanged(failure);
            throw;
        } catch (...) {
            cleanup();
            throw;
        }
    }
    bool isEditing() const { return m_state == TableState::Edit || m_state == TableState::Insert; }
    bool hasCurrentRecord() const
    {
        return m_state == TableState::Insert || (m_state != TableState::Inactive && m_current >= 0);
    }

    // The current record's value of a field: the assigned one, else the held one (for "Фото" the
    // held cell is the photo's stored length).
    CellView currentCell(int field) const;
    // The current record's value of a field as read from the file (none for a new record).
    CellView storedCell(int field) const;
    bool isAssigned(int field) const { return m_assigned[std::size_t(field)].has_value(); }
    void assign(int field, CellValue value);
    QByteArray currentPhoto();
    QByteArray storedPhoto(int row); // as stored, read by key (a few are cached)

    // Notices, each to a copy of the list so that an observer may leave while being told.
    void notifyStateChanged();
    void notifyRecordsChanged();
    void notifyFieldChanged(int field);
    void sendUpdateRequest();

    void setState(TableState state);
    void pendingEditCheck();
    void postPending();
    void cancelPending();
    void readAllRows(RowStore& into);
    // The column of each field; throws the table's message when the table does not fit.
    std::array<QString, RegistrationRecord::FieldCount> matchColumns(const std::vector<ColumnInfo>& columns) const;
    // When an engine call failed because a table or column is gone, throws what the check made at
    // open says of the table now; otherwise returns, and the caller rethrows the failure.
    void schemaChanged(const Error& failure) const;
    bool readPart(int rows); // from m_cursor; false once it is done
    // A part of m_cursor placed before the islands and the tail held meanwhile; false once done.
    bool readPartAmongHeld(int rows);
    void readToEnd();
    // While the rest is read, on an engine that works beside its cursor: the table's last rows
    // are read from its end, and rows are written, without reading the rows between first.
    bool besideRead() const { return m_cursor && engine().worksBesideCursor(); }
    int tailStart() const { return m_rows.rowCount() - m_tailRows; }
    int readEnd() const { return tailStart() - islandRows(); } // where the cursor's rows go
    // Whether the row comes after the rows read (in an island or the tail): it has no number yet.
    bool inTail(int row) const { return m_cursor && row >= readEnd(); }
    // Islands: stretches of the table's rows between the rows read and the tail, read around a
    // record a search found there, in ascending order of their keys; each covers the keys from
    // `from` to `to` (its rows that this desk deleted included).
    struct Island
    {
        qint64 from;
        qint64 to;
        int rows;
    };
    int islandRows() const;
    int islandStart(std::size_t island) const;
    int islandEnd(std::size_t island) const { return islandStart(island) + m_islands[island].rows; }
    int islandOf(int row) const; // -1: in no island
    // Reads the rows that follow the island (rows: up to so many), or those before it; the island
    // joins the stretch it reaches (the next island, the tail, the rows read).
    void readAfterIsland(std::size_t island, int rows);
    void readBeforeIsland(std::size_t island, int rows);
    void joinIslandToTail(std::size_t island);
    void joinIslandToRead(); // the first island
    // The held row of the key, read into a new island when it is in the part not read yet; -1
    // when it is not where the held rows say it should be.
    int holdKey(qint64 key);
    // A search made while the rest is read, by the engine on the open snapshot; nullopt when it
    // has to wait for every row.
    std::optional<bool> locateBesideRead(int field, const QString& keyText, const LocateOptions& options);
    // Up to rows of the rows just before the tail, read from the table's end; false when the
    // engine cannot (nothing was read).
    bool readBeforeTail(int rows);
    void endRead(); // the cursor and the tail are done with: every row is held in order
    static std::optional<qint64> keyOf(const RowStore& rows, int row);
    // A write during the read is made on the open snapshot; when another program has written
    // since, the rest is read first and the write made again, as after a whole read.
    template <typename Write> void writeBesideRead(const Write& write);
    int partRows() const;
    void setFlagsAfterChange();
    std::vector<ReadColumn> readColumns() const;
    std::vector<Condition> keyCondition(int row) const;
    std::vector<Condition> unchangedConditions(int row) const;
    // Keeps the SHA-256 of a photo as this desk read or wrote it (none for no bytes).
    void rememberPhoto(int row, const QByteArray& bytes);
    void forgetPhoto(int row);
    void forgetPhotos(); // every photo and digest read since the rows were read
    void clearBuffer();
    // Journal entries of the change about to be written (nothing without a journal); throws the
    // journal's problem when it cannot be written, before anything is written.
    void requireJournalWritable() const;
    std::vector<ChangeJournal::FieldChange> assignedChanges(bool withBefore);
    ChangeJournal::FieldChange fieldChange(int field, std::optional<CellValue> before,
                                           std::optional<CellValue> after) const;
    // The delete entry of a row: every column of it as stored (the further ones too), the photo
    // byte for byte in its own kind; adds to where what the delete must still find (the further
    // columns as read), so that the entry holds exactly the row deleted.
    CompanionRow deleteEntry(int row, std::vector<Condition>& where);

    // On a server the table holds only the rows near the current record (TableWindow.cpp): m_rows
    // is that window, m_current its row, and the window is read anew by ranges of the key.
    bool windowed() const { return m_keyed != nullptr; }
    void readWindowAfter(std::optional<qint64> after, int limit, RowStore& into);
    void readWindowBefore(std::optional<qint64> before, int limit, RowStore& into);
    void windowFirst();
    void windowLast();
    bool windowForward(); // false at the end of the table
    bool windowBack();    // false at its start
    // The window read anew around the key: current its record, or the next after it, or the last.
    void windowAround(qint64 key);
    // The window of the one row the desk has just written (nothing read).
    void windowOfRow(const CellView* cells);
    // The record just inserted held and made current: after every row on a file, alone in the
    // window on a server (nothing is read, so that a saved record is never reported as a failure;
    // the moves from it read its neighbours).
    void holdNewRow(const CellView* cells);
    qint64 windowPosition() const; // the table position of the window's first row
    qint64 windowCount() const;
    // The key of the record locate() finds, asked of the server.
    std::optional<qint64> findOnServer(int field, const QString& keyText, const LocateOptions& options);
    std::optional<qint64> findInReadColumn(int field, const QString& keyText, const LocateOptions& options);
    qint64 windowKey(int row) const { return m_rows.cell(row, RegistrationRecord::Key).integer; }
    int heldRowOf(qint64 key) const; // -1 when the window does not hold it

    // Other desks' writes as they announce them (TableLiveChanges.cpp): on a server, with
    // "Live Changes=True" in the connection string.
    void startFollowing();
    void stopFollowing();
    void takeAnnounced();
    void forgetAnnounced(); // what other desks announced, once applied or read again anyway
    bool applyAnnounced(); // true when what the table holds or its flags changed
    // The held rows read again by their key range, the current record staying current (and held
    // as it was when another desk deleted it).
    void rereadHeldRows();
    // The current record deleted by another desk stays on the card until the operator moves:
    // after a move, its row leaves the window.
    void dropGoneRow();

    Table& m_table;
    std::vector<Field> m_fields;
    TableState m_state = TableState::Inactive;
    RowStore m_rows;
    RowAccess m_access;
    std::array<QString, RegistrationRecord::FieldCount> m_columnNames;
    std::array<std::optional<CellValue>, RegistrationRecord::FieldCount> m_assigned;
    int m_current = -1; // row index of the current record; in insert state the record before which
                        // the new one stands (-1 on an empty table)
    bool m_bof = false;
    bool m_eof = false;
    bool m_readOnly = true;
    std::vector<TableObserver*> m_observers;
    std::shared_ptr<RowSearch> m_search;
    // The rows still to read after open(), while there are any.
    std::unique_ptr<RowCursor> m_cursor;
    int m_firstRows = 0;
    std::unique_ptr<KeyedRows> m_keyed;
    int m_windowPart = 128; // rows read at a time; the window holds at most four parts
    mutable std::optional<qint64> m_windowStart; // known once counted or met
    mutable std::optional<qint64> m_count;
    // The window's first row is the table's first, as the reads found (not as counted: counts
    // may be off by other desks' writes).
    bool m_atStart = true;
    std::unique_ptr<ChangeFeed> m_feed;
    std::unique_ptr<QTimer> m_feedTimer;
    std::map<qint64, AnnouncedChange::Kind> m_announced; // by key, not yet applied
    bool m_announcedMissed = false;
    bool m_announcedCounts = false; // an insert or delete: counts and positions are out of date
    std::optional<qint64> m_goneKey;
    RowStore m_searchRows; // one column of every row, for a search the server cannot order
    RowAccess m_searchAccess;
    // While the rest is read: the rows that come after it, at the end of m_rows: the table's last
    // rows read from its end (from the key m_tailFromKey up), then the rows added meanwhile.
    int m_tailRows = 0;
    std::optional<qint64> m_tailFromKey;
    std::vector<qint64> m_addedKeys;
    std::vector<Island> m_islands;
    // An island joined the rows read before the cursor passed its rows: the cursor's next rows up
    // to m_lastReadKey are held already.
    bool m_cursorBehind = false;
    std::optional<qint64> m_lastReadKey; // the last key the cursor handed over
    std::function<void(bool)> m_waitHandler;
    std::optional<ChangeJournal> m_journal; // found when the table opened
    QString m_journalProblem;               // a journal that is there but cannot be written

    struct CachedPhoto
    {
        CellValue key;
        QByteArray bytes;
    };
    std::deque<CachedPhoto> m_photoCache;
    QHash<qint64, QByteArray> m_photoDigests; // by key: the photos this desk has read since it read the rows

    // A post whose commit got no answer (the connection was lost while it was being saved): the
    // row it read back, to be held if the database says it was kept after all.
    struct LostPost
    {
        TableState state;
        std::vector<CellValue> row;
    };
    std::optional<LostPost> m_lostPost;
    // Before the post is sent again: applies the lost post when it was kept (and says so).
    void settleLostPost();
    static constexpr std::size_t PhotoCacheSize = 4;
};
