#pragma once

#include "store/Field.h"
#include "store/RegistrationRecord.h"
#include "store/RowAccess.h"
#include "store/TableObserver.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class ChangeJournal;
struct JournalEntry;
class Connection;

enum class TableState
{
    Inactive,
    Browse,
    Edit,
    Insert
};

// ADOTable1: the table "база" read whole into memory when it opens and navigated there.
// Photos are not held with the rows; the current record's photo is read by its key.
// Every operation runs on the caller's thread and throws Error on failure; table messages carry
// the "ADOTable1: " prefix.
class Table
{
public:
    explicit Table(Connection& connection, QString tableName = RegistrationRecord::TableName,
                   QString objectName = QStringLiteral("ADOTable1"));
    ~Table(); // drops unposted changes; tells the observers left (tableDestroyed), nothing else
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    const QString& objectName() const { return m_objectName; }
    const QString& tableName() const { return m_tableName; }
    Connection& connection() const { return *m_connection; }

    void open();  // connects on the way when needed
    // How many rows open() reads before it stands on the first record: 0 (the default) reads them
    // all. Otherwise the rest is read by readMore(), or by the first operation that needs every
    // row (last, next past the rows read, insert, post, delete, refresh, locate, the record count),
    // which reads the rest first; every part comes from the snapshot the first rows came from, so
    // the table behaves as if it had read them all at once.
    void setFirstRows(int rows);
    // On a server the table holds only the records near the current one, read by ranges of the key
    // this many at a time (128; the table holds at most four times as many), and counts the
    // records when the count or a position is asked for. What another desk commits shows as the
    // records are read. The rest of this section is about a file.
    void setWindowPart(int rows);
    // With "Live Changes=True" in the connection string, a table on a server follows the other
    // desks' writes as they announce them: while it browses, the records it holds are read again
    // when another desk changed, added or deleted one of them (checked four times a second from the
    // event loop), and the current record stays current. A current record that another desk
    // deleted stays on the card until the operator moves. While the table edits nothing changes;
    // what was announced meanwhile is applied once it browses again. Counts and positions are
    // counted again when next asked for.
    bool followsOtherDesks() const;
    // What other desks announced since the last check, applied now (as the table does from the
    // event loop); true when what the table holds, or its at-start or at-end flag, changed.
    bool applyOtherDesksChanges();
    // Reads up to rows more of the rows still to read; false once every row is read (or the table
    // is closed). A failure to read closes the table and is thrown.
    bool readMore(int rows);
    bool isFullyRead() const;
    // Told true before an operation waits for the rest of the rows to be read, false after.
    void setWaitHandler(std::function<void(bool waiting)> handler);
    void close(); // never posts
    bool isActive() const;

    void first();
    void prior();
    void next();
    void last();
    void insert();
    void edit();
    void post();
    void cancel();
    void deleteRecord();
    void refresh();
    // Pending-edit check, then the search; true when a record was found and made current.
    bool locate(const QString& fieldName, const QString& keyText, LocateOptions options = {});

    Field& field(int index);
    Field& fieldByName(const QString& name); // "Field '%s' not found" as a table message

    TableState state() const;
    bool isEditing() const;  // in edit or insert state
    bool bof() const;        // at-start
    bool eof() const;        // at-end
    bool isEmpty() const;    // no current record (a record being inserted is a current record)
    bool canModify() const;  // open, and the file accepts changes
    int recordCount() const; // held records, and the one being inserted
    int recNo() const;       // 0-based position of the current record, -1 when none; in insert
                             // state the position the new record stands at
    bool isModified() const; // a field was assigned since edit or insert began

    void addObserver(TableObserver* observer);
    void removeObserver(TableObserver* observer);

    // The held rows, for the search (see RowAccess). Empty while the table is closed.
    const RowAccess& rows() const;
    // The search that locate() runs: the record search by default; without one, locate finds
    // nothing.
    void setRowSearch(std::shared_ptr<RowSearch> search);
    RowSearch* rowSearch() const;
    // One step of making ready what a search by this field will need (see RowSearch::prepareStep),
    // for the event loop to run while the operator does nothing; true while steps remain. Nothing
    // to do while rows are still to be read, on a server, or for a field the search sorts when
    // asked. Changes nothing the table shows and tells its observers nothing.
    bool prepareSearch(const QString& fieldName);
    // The current record's row index among the held rows; -1 when none or in insert state.
    int currentRow() const;

    // The change journal found when the table opened; nullptr when there is none (or it cannot be
    // written: then posts and deletes are refused with its problem).
    const ChangeJournal* journal() const;
    bool hasJournalTable() const; // the database holds "журнал", usable or not
    // The journal's entries of the current record, oldest first; none without a journal or a
    // current record that is stored.
    std::vector<JournalEntry> currentRecordHistory() const;

    class Impl;

private:
    friend class Field;
    QString m_tableName;
    QString m_objectName;
    Connection* m_connection;
    std::unique_ptr<Impl> m_impl;
};
