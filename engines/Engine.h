#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

#include <cstdint>
#include <memory>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// The storage classes of a stored value (SQLite's numbers, except null).
enum class CellType : std::uint8_t
{
    Null = 0,
    Integer = 1,
    Float = 2,
    Text = 3,
    Blob = 4
};

// A stored value as the engine hands it over: no copy, valid only during the call that hands it.
// Text is UTF-8 as stored.
struct CellView
{
    CellType type = CellType::Null;
    qint64 integer = 0;
    double real = 0;
    const char* data = nullptr;
    int size = 0;

    bool isNull() const { return type == CellType::Null; }
};

// A value owned by the caller, for binding: to write, or to compare with what is stored.
struct CellValue
{
    CellType type = CellType::Null;
    qint64 integer = 0;
    double real = 0;
    QByteArray bytes; // text (UTF-8) or blob

    static CellValue null() { return {}; }
    static CellValue fromInteger(qint64 v) { return {CellType::Integer, v, 0, {}}; }
    static CellValue fromText(const QString& text) { return {CellType::Text, 0, 0, text.toUtf8()}; }
    static CellValue fromBlob(const QByteArray& bytes) { return {CellType::Blob, 0, 0, bytes}; }
    static CellValue fromView(const CellView& view)
    {
        return {view.type, view.integer, view.real,
                (view.type == CellType::Text || view.type == CellType::Blob)
                    ? QByteArray(view.data, view.size)
                    : QByteArray()};
    }
};

struct ColumnInfo
{
    QString name;
    QString declaredType; // as written in the table's definition, "VARCHAR(20)"
    bool primaryKey = false;
    bool autoIncrement = false; // an INTEGER PRIMARY KEY of a table declared with AUTOINCREMENT
    // The database gives a row added without this column a value of its own and keeps the values
    // unique: only such a column can find a record again after it was added or changed.
    bool generatedKey = false;
};

// One column read with the rows: the column's value, or only the length of its value
// (for the photo, which is not held with the rows).
struct ReadColumn
{
    QString name;
    bool lengthOnly = false;
};

// "column IS value", or "length(column) IS value"; with asBytes, the column's bytes (text or blob
// alike) are compared with the value's bytes; with digest, the SHA-256 of the column's bytes is
// (the value then holds the 32 bytes of the digest).
struct Condition
{
    QString column;
    bool lengthOnly = false;
    CellValue value;
    bool asBytes = false;
    bool digest = false;
};

struct Assignment
{
    QString column;
    CellValue value;
};

// A row added to another table in the same transaction as a change, after the change and before
// the commit, so that both are kept or neither (the change journal's entry).
struct CompanionRow
{
    QString table;
    std::vector<Assignment> values;
    // For an insert: when set, this column of the companion row takes the value that the column
    // newKeySource has in the row just added (its key, given by the database).
    QString newKeyColumn;
    QString newKeySource;
};

// Receives the rows being read, one call per row with one cell per read column.
class RowReceiver
{
public:
    virtual ~RowReceiver() = default;
    virtual void row(const CellView* cells, int count) = 0;
};

// Takes the rows and keeps none: for a statement whose rows are not wanted.
class NoRows : public RowReceiver
{
public:
    void row(const CellView*, int) override {}
};

// Reads a table's rows a part at a time, every part from the one snapshot the first part came
// from: what other programs commit meanwhile is not seen. Destroying it ends the reading.
class RowCursor
{
public:
    virtual ~RowCursor() = default;
    // Hands up to maxRows further rows to the receiver; false once the last row has been handed.
    virtual bool read(RowReceiver& receiver, int maxRows) = 0;
};

class KeyedRows;

// The store's one way to the database. Table and column names are always quoted and values always
// bound, whatever their content; a name that does not exist is an error, never read as a text.
// Every write is its own transaction (with its companion row when one is given), and everything that can refuse it is decided before the
// commit: a write that fails (its companion row included), or whose read-back does not find exactly one row, changes nothing.
// Failures throw Error with the engine's message (kind ErrorKind::Engine; ErrorKind::Schema when a
// statement names a table or column the database does not have).
class Engine
{
public:
    virtual ~Engine() = default;

    // "name" with every " doubled: an identifier as the SQL of every engine writes it.
    static QString quoted(const QString& identifier)
    {
        QString result = identifier;
        result.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return QLatin1Char('"') + result + QLatin1Char('"');
    }

    virtual QString fileName() const = 0;
    virtual bool isReadOnly() const = 0;
    // Why the database may only be read, in one sentence for the operator; empty when the engine
    // gives no reason of its own (a write-protected file) or it may be written.
    virtual QString readOnlyReason() const { return {}; }
    virtual void setBusyTimeoutMs(int ms) = 0;

    // Whether the database holds a table of that name (letter case ignored).
    virtual bool hasTable(const QString& table) = 0;

    // What the database holds under a name (letter case ignored, as the program compares names):
    // nothing (nullopt), a table, or something else (a view); and the name as the database spells
    // it, which every statement about it must use.
    struct Named
    {
        QString name;
        bool table = false;
    };
    virtual std::optional<Named> findNamed(const QString& name)
    {
        return hasTable(name) ? std::optional<Named>(Named{name, true}) : std::nullopt;
    }

    // The table's columns in their order; throws when there is no such table.
    virtual std::vector<ColumnInfo> columns(const QString& table) = 0;

    // Every row of the table, in the order the engine returns them.
    virtual void readRows(const QString& table, const std::vector<ReadColumn>& columns,
                          RowReceiver& receiver) = 0;

    // The rows of readRows() through a cursor. This one reads them all at the first call; an engine
    // that can keep one snapshot open while the program goes on hands them over part by part.
    virtual std::unique_ptr<RowCursor> openRowCursor(const QString& table, const std::vector<ReadColumn>& columns);

    // A reader of the rows by ranges of the key column, for an engine on which that is cheap and a
    // table whose key is a whole number; nullptr (this one): the table reads every row.
    virtual std::unique_ptr<KeyedRows> keyedRows(const QString& table, const QString& keyColumn,
                                                 const std::vector<ReadColumn>& columns);
    // Whether, while a cursor of openRowCursor() reads, the engine can read rows from the table's
    // other end (readRowsFromEnd) and write a row, both on the cursor's snapshot: its cursor hands
    // the rows over in ascending order of the table's generated key, and a write that finds the
    // snapshot outdated (another program wrote since) fails as Locked, changing nothing.
    virtual bool worksBesideCursor() const { return false; }
    // With worksBesideCursor(): up to maxRows rows whose generated key is below beforeKey (none:
    // from the very end), the highest key first, from the open cursor's snapshot.
    virtual void readRowsFromEnd(const QString& table, const std::vector<ReadColumn>& columns,
                                 std::optional<qint64> beforeKey, int maxRows, RowReceiver& receiver)
    {
        (void)table, (void)columns, (void)beforeKey, (void)maxRows, (void)receiver;
    }

    // With worksBesideCursor(): up to maxRows rows whose generated key is above afterKey, the
    // lowest key first, from the open cursor's snapshot.
    virtual void readRowsAfter(const QString& table, const std::vector<ReadColumn>& columns, qint64 afterKey,
                               int maxRows, RowReceiver& receiver)
    {
        (void)table, (void)columns, (void)afterKey, (void)maxRows, (void)receiver;
    }
    // For each value of a column: bytes whose plain byte order is an order of the values, or none
    // for a value that is to be left out.
    using ValueOrder = std::function<std::optional<QByteArray>(const CellView& value)>;
    // With worksBesideCursor(): the generated key of the row whose value order gives the least
    // bytes (of equal bytes the lowest key), among the rows it does not leave out; none when it
    // leaves out every row. Read on the open cursor's snapshot, with this program's own writes
    // made beside it.
    virtual std::optional<qint64> firstKeyInOrder(const QString& table, const QString& column,
                                                  const ValueOrder& order)
    {
        (void)table, (void)column, (void)order;
        return std::nullopt;
    }

    // The rows matching every condition (none: all rows).
    virtual void readRowsWhere(const QString& table, const std::vector<ReadColumn>& columns,
                               const std::vector<Condition>& where, RowReceiver& receiver) = 0;

    // The rows whose date column holds a moment on one of the days from first to last, in the
    // order of that column and then of orderColumn. The engine selects them itself, from an index
    // on the column where the database has one. On a file the column's stored text is compared, so
    // a row whose text there is no date may come along, and dates stored in other text forms ("T"
    // for the blank) may come out of order: the caller drops and orders those.
    virtual void readRowsOnDays(const QString& table, const std::vector<ReadColumn>& columns,
                                const QString& dateColumn, QDate first, QDate last,
                                const QString& orderColumn, RowReceiver& receiver) = 0;

    // One column of the first row matching the conditions; nullopt when no row matches.
    virtual std::optional<QByteArray> readValue(const QString& table, const QString& column,
                                                const std::vector<Condition>& where) = 0;

    // Adds a row with the given values (none: every column its default) and, in the same
    // transaction, reads the new row back into the receiver; throws (adding nothing) unless the
    // read-back finds exactly the one new row.
    virtual void insertRow(const QString& table, const std::vector<Assignment>& values,
                           const std::vector<ReadColumn>& readBack, RowReceiver& receiver,
                           const CompanionRow* companion = nullptr) = 0;

    // Changes the rows matching every condition. When exactly one row changed, it is read back into
    // the receiver (matched by readBackKey, a condition on the new values) and the change is kept;
    // otherwise the change is undone. Returns the number of rows that matched; throws (changing
    // nothing) when the read-back does not find exactly one row.
    virtual int updateRow(const QString& table, const std::vector<Assignment>& values,
                          const std::vector<Condition>& where, const std::vector<Condition>& readBackKey,
                          const std::vector<ReadColumn>& readBack, RowReceiver& receiver,
                          const CompanionRow* companion = nullptr) = 0;

    // Deletes the rows matching every condition if there is exactly one; otherwise deletes nothing.
    // Returns the number of rows that matched.
    virtual int deleteRow(const QString& table, const std::vector<Condition>& where,
                          const CompanionRow* companion = nullptr) = 0;

    // Whether a row matches every condition.
    virtual bool rowExists(const QString& table, const std::vector<Condition>& where) = 0;

    // After a write failed with FailureReason::OutcomeUnknown (the connection was lost while it was
    // being committed): whether that write was kept; nullopt when the database cannot tell (yet)
    // or no such write is pending. Throws the connection's failure while the database is still out
    // of reach. After a yes or no the write is no longer pending.
    virtual std::optional<bool> lostWriteKept() { return std::nullopt; }
};

inline std::unique_ptr<RowCursor> Engine::openRowCursor(const QString& table,
                                                        const std::vector<ReadColumn>& columns)
{
    class WholeRead : public RowCursor
    {
    public:
        WholeRead(Engine& engine, QString table, std::vector<ReadColumn> columns)
            : m_engine(engine), m_table(std::move(table)), m_columns(std::move(columns))
        {
        }
        bool read(RowReceiver& receiver, int) override
        {
            m_engine.readRows(m_table, m_columns, receiver);
            return false;
        }

    private:
        Engine& m_engine;
        QString m_table;
        std::vector<ReadColumn> m_columns;
    };
    return std::make_unique<WholeRead>(*this, table, columns);
}
