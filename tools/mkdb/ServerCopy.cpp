#include "tools/mkdb/ServerCopy.h"

#include "engines/BulkWriter.h"
#include "engines/SqliteEngine.h"
#include "failure/Error.h"
#include "store/ChangeJournal.h"
#include "store/Field.h"
#include "store/RegistrationRecord.h"
#include "store/StoredValue.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <exception>
#include <limits>
#include <vector>

namespace {

const QString& RecordsTable = RegistrationRecord::TableName;
const QString& JournalTable = ChangeJournal::TableName;

QStringList journalColumns()
{
    QStringList names;
    for (int c = 0; c < ChangeJournal::ColumnCount; ++c)
        names << ChangeJournal::columnName(c);
    return names;
}
const QStringList JournalColumns = journalColumns();
constexpr int JournalPhoto = ChangeJournal::Photo;

// A value as SQLite gives it as text: a number written out, a text or blob as its bytes.
QByteArray storedText(const CellView& cell)
{
    switch (cell.type) {
    case CellType::Null:
        return {};
    case CellType::Integer:
        return QByteArray::number(cell.integer);
    case CellType::Float: {
        QByteArray text = QByteArray::number(cell.real, 'g', 15);
        if (!text.contains('.') && !text.contains('e') && !text.contains('n') && !text.contains('i'))
            text += ".0";
        return text;
    }
    case CellType::Text:
    case CellType::Blob:
        return QByteArray(cell.data, cell.size);
    }
    return {};
}

// Why a text of the file cannot go to the server as it is: bytes that are not UTF-8, or a NUL
// character, which the server's text does not hold. Empty when it can.
QString textProblem(const QByteArray& text)
{
    if (text.contains('\0'))
        return QStringLiteral("holds a NUL character, which the server's text cannot hold");
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(text);
    if (decoder.hasError())
        return QStringLiteral("holds bytes that are not UTF-8 text");
    return {};
}

CellView viewOf(const QByteArray& bytes, CellType type)
{
    CellView view;
    view.type = type;
    view.data = bytes.constData();
    view.size = int(bytes.size());
    return view;
}

// Hands the rows it receives to the server, each value as the server's column takes it. A failure
// of its own (a refusal, or the server's) is marked, so that it is told apart from the file's.
class Forward : public RowReceiver
{
public:
    explicit Forward(BulkWriter& server) : m_server(server) {}
    bool failedHere() const { return m_failedHere; }

    void row(const CellView* cells, int count) override
    {
        try {
            m_out.assign(std::size_t(count), CellView());
            m_storage.resize(std::size_t(count));
            convert(cells, count);
            m_server.addRow(m_out.data());
        } catch (...) {
            m_failedHere = true;
            throw;
        }
    }

protected:
    virtual void convert(const CellView* cells, int count) = 0;
    // Keeps bytes for the row being sent and points the cell at them.
    void keep(int column, QByteArray bytes, CellType type)
    {
        m_storage[std::size_t(column)] = std::move(bytes);
        m_out[std::size_t(column)] = viewOf(m_storage[std::size_t(column)], type);
    }

    BulkWriter& m_server;
    std::vector<CellView> m_out;
    std::vector<QByteArray> m_storage;

private:
    bool m_failedHere = false;
};

class ForwardRecords : public Forward
{
public:
    using Forward::Forward;
    long long count = 0;
    qint64 largestKey = 0;

private:
    void convert(const CellView* cells, int columns) override
    {
        const qint64 key = cells[0].type == CellType::Integer ? cells[0].integer : storedText(cells[0]).toLongLong();
        for (int i = 0; i < columns; ++i)
            convertValue(cells[i], i, key);
        largestKey = std::max(largestKey, key);
        ++count;
    }

    void convertValue(const CellView& cell, int column, qint64 key)
    {
        const FieldDef& def = RegistrationRecord::fields()[std::size_t(column)];
        const auto refuse = [&](const QString& what) {
            throw Error(QStringLiteral("the record with \"Код\" %1: \"%2\" %3; nothing was copied")
                            .arg(key)
                            .arg(def.name, what));
        };
        if (cell.type == CellType::Null)
            return; // m_out's cell is null already
        const QByteArray text = storedText(cell);
        switch (def.kind) {
        case FieldKind::AutoInc:
        case FieldKind::Integer:
            if (cell.type != CellType::Integer || cell.integer < std::numeric_limits<qint32>::min() ||
                cell.integer > std::numeric_limits<qint32>::max())
                refuse(QStringLiteral("holds '%1', not a whole number within 32 bits").arg(QString::fromUtf8(text)));
            m_out[std::size_t(column)] = cell;
            return;
        case FieldKind::DateTime: {
            const auto value =
                cell.type == CellType::Text ? StoredValue::readDateTime(cell.data, cell.size) : std::nullopt;
            if (!value)
                refuse(QStringLiteral("holds '%1', not a date").arg(QString::fromUtf8(text)));
            keep(column, StoredValue::dateTimeText(*value).toUtf8(), CellType::Text);
            return;
        }
        case FieldKind::WideString: {
            if (cell.type == CellType::Blob)
                refuse(QStringLiteral("holds bytes, not a text"));
            if (const QString problem = textProblem(text); !problem.isEmpty())
                refuse(problem);
            // The server's varchar(n) counts characters (code points), not UTF-16 units.
            const qsizetype characters = QString::fromUtf8(text).toUcs4().size();
            if (characters > def.size)
                refuse(QStringLiteral("holds %1 characters; the column takes %2").arg(characters).arg(def.size));
            keep(column, text, CellType::Text);
            return;
        }
        case FieldKind::Blob:
            keep(column, text, CellType::Blob);
            return;
        }
    }
};

class ForwardJournal : public Forward
{
public:
    using Forward::Forward;

private:
    void convert(const CellView* cells, int columns) override
    {
        const qint64 number = cells[0].type == CellType::Integer ? cells[0].integer : storedText(cells[0]).toLongLong();
        for (int c = 0; c < columns; ++c) {
            const CellView& cell = cells[c];
            if (cell.type == CellType::Null)
                continue;
            if (c == JournalPhoto) {
                keep(c, storedText(cell), CellType::Blob);
            } else if (cell.type == CellType::Integer) {
                m_out[std::size_t(c)] = cell;
            } else {
                QByteArray text = storedText(cell);
                if (const QString problem = textProblem(text); !problem.isEmpty())
                    throw Error(QStringLiteral("the journal's entry %1: \"%2\" %3; nothing was copied")
                                    .arg(number)
                                    .arg(JournalColumns[c], problem));
                keep(c, std::move(text), CellType::Text);
            }
        }
    }
};

std::vector<ReadColumn> readColumns(const QStringList& names)
{
    std::vector<ReadColumn> columns;
    for (const QString& name : names)
        columns.push_back({name, false});
    return columns;
}

// The largest key the file's counter has given (SQLite's AUTOINCREMENT keeps it, also one of a
// record deleted since); 0 when the file keeps no counter for the table.
qint64 fileCounter(SqliteEngine& file)
{
    class Sequence : public RowReceiver
    {
    public:
        qint64 largest = 0;
        void row(const CellView* cells, int) override
        {
            if (QByteArray(cells[0].data, cells[0].size) == RecordsTable.toUtf8() && cells[1].type == CellType::Integer)
                largest = std::max(largest, cells[1].integer);
        }
    } sequence;
    try {
        file.readRows(QStringLiteral("sqlite_sequence"), readColumns({QStringLiteral("name"), QStringLiteral("seq")}),
                      sequence);
    } catch (const Error&) {
        return 0; // no table declared with AUTOINCREMENT
    }
    return sequence.largest;
}

// The server's next key goes on after the file's counter or after the largest key.
void continueCounter(BulkWriter& server, SqliteEngine& file, qint64 largestKey)
{
    const qint64 next = std::max<qint64>({1, largestKey + 1, fileCounter(file) + 1});
    if (next > std::numeric_limits<qint32>::max())
        throw Error(QStringLiteral("the file %1 has given the key %2, the largest the server's column "
                                   "\"Код\" holds: the server could give no new record a key; nothing was "
                                   "copied")
                        .arg(file.fileName())
                        .arg(next - 1));
    server.execute(QStringLiteral("SELECT setval(pg_get_serial_sequence('\"база\"', 'Код'), %1, false)").arg(next),
                   QStringLiteral("cannot set the server's counter of new keys"));
}

// The file's change journal, entry by entry with its numbers; the server's journal counter then
// goes on after the last entry. A file without a journal copies none.
void copyJournal(BulkWriter& server, SqliteEngine& file)
{
    const std::optional<Engine::Named> named = file.findNamed(JournalTable);
    if (!named || !named->table)
        return;
    server.beginRows(JournalTable, JournalColumns, QStringLiteral("the journal's entries"));
    ForwardJournal forward(server);
    try {
        file.readRows(JournalTable, readColumns(JournalColumns), forward);
    } catch (const Error& e) {
        if (forward.failedHere())
            throw;
        if (e.kind() == ErrorKind::Schema)
            return; // a table of that name with other columns is not the change journal
        throw Error(QStringLiteral("cannot read the journal of %1: %2").arg(file.fileName(), e.message()));
    }
    server.endRows();
    server.execute(QStringLiteral("SELECT setval(pg_get_serial_sequence('\"журнал\"', 'Номер'), "
                                  "coalesce(max(\"Номер\"), 0) + 1, false) FROM \"журнал\""),
                   QStringLiteral("cannot set the journal's counter"));
}

} // namespace

long long copyFileToServer(BulkWriter& server, const QString& fileName, bool journal)
{
    const QString path = QFileInfo(fileName).absoluteFilePath();
    if (!QFileInfo(fileName).isFile())
        throw Error(QStringLiteral("cannot open ") + path);
    std::unique_ptr<SqliteEngine> file;
    try {
        file = std::make_unique<SqliteEngine>(path, 0, true);
    } catch (const Error&) {
        throw Error(QStringLiteral("cannot open ") + path);
    }
    QStringList names;
    for (const FieldDef& def : RegistrationRecord::fields())
        names << def.name;
    server.beginRows(RecordsTable, names);
    ForwardRecords forward(server);
    try {
        file->readRows(RecordsTable, readColumns(names), forward);
    } catch (const Error& e) {
        if (forward.failedHere())
            throw;
        if (e.kind() == ErrorKind::Schema)
            throw Error(QStringLiteral("%1 has no table \"база\" with the program's columns (%2)").arg(path, e.message()));
        throw Error(QStringLiteral("cannot read %1: %2").arg(path, e.message()));
    }
    server.endRows();
    continueCounter(server, *file, forward.largestKey);
    if (journal)
        copyJournal(server, *file);
    return forward.count;
}
