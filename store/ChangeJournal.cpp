/*
 * Turns changes to database rows into rows of a journal table, and reads those rows back. find
 * checks the table's shape and yields a journal holding the table's own names; entry then builds a
 * row for the caller to store, and read returns the stored entries in number order. Field values
 * travel as JSON: valueToJson encodes them so that their type survives, valueFromJson and
 * photoFromJson rebuild cell values or refuse what they cannot rebuild exactly, and valueText
 * renders them for people. Nothing here writes to the database.
 */
#include "store/ChangeJournal.h"

#include "failure/Error.h"
#include "store/Clock.h"
#include "store/ColumnKind.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>

#include <algorithm>
#include <cmath>
#include <limits>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>

#include <vector>
#endif

const QString ChangeJournal::TableName = QStringLiteral("журнал");
const QString ChangeJournal::FieldKey = QStringLiteral("поле");
const QString ChangeJournal::BeforeKey = QStringLiteral("было");
const QString ChangeJournal::AfterKey = QStringLiteral("стало");

namespace {

// Stored values are recognised by these keys when they are read back, so changing one would make
// entries already written unreadable.
const QString PhotoLengthKey = QStringLiteral("байт");
const QString PhotoHashKey = QStringLiteral("sha256");
const QString RealKey = QStringLiteral("real");
const QString BlobKey = QStringLiteral("base64");
const QString TextBytesKey = QStringLiteral("text base64"); // text that is not UTF-8, byte for byte
const QString KindKey = QStringLiteral("kind");

// Formats an offset from UTC as sign, hours and minutes: 10800 gives "+03:00". The sign is taken
// before the division, so -1800 still gives "-00:30" although its hours are zero.
QString offsetText(int seconds)
{
    const QChar sign = seconds < 0 ? QLatin1Char('-') : QLatin1Char('+');
    const int minutes = std::abs(seconds) / 60;
    return QStringLiteral("%1%2:%3")
        .arg(sign)
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

bool kindIn(const QString& kind, std::initializer_list<const char*> kinds)
{
    return std::any_of(kinds.begin(), kinds.end(), [&](const char* k) { return kind == QLatin1String(k); });
}

// The column kinds each journal column accepts.
bool acceptsKind(int column, const QString& kind)
{
    // The integer kinds serve the two numeric columns and the binary kinds the photo; every other
    // column is held as text.
    switch (column) {
    case ChangeJournal::Number:
    case ChangeJournal::Key:
        return kindIn(kind, {"AutoInc", "Integer", "SmallInt", "Word", "LargeInt"});
    case ChangeJournal::Photo:
        return kindIn(kind, {"Blob", "Graphic", "Bytes", "VarBytes"});
    default:
        return kindIn(kind, {"WideString", "String", "Memo", "WideMemo"});
    }
}

// Collects rows into the caller's vector, which must outlive the reader. Cells are picked by the
// journal's column constants, so the query must ask for the columns in exactly that order, as read
// does.
class EntryReader : public RowReceiver
{
public:
    explicit EntryReader(std::vector<ChangeJournal::Entry>& into) : m_into(into) {}
    void row(const CellView* cells, int) override
    {
        auto text = [&](int i) {
            return cells[i].type == CellType::Text ? QString::fromUtf8(cells[i].data, cells[i].size)
                                                   : QString();
        };
        ChangeJournal::Entry e;
        e.number = cells[ChangeJournal::Number].integer;
        e.timeUtc = text(ChangeJournal::TimeUtc);
        e.localTime = text(ChangeJournal::LocalTime);
        e.user = text(ChangeJournal::User);
        e.machine = text(ChangeJournal::Machine);
        // A key that is not an integer, NULL among them, leaves e.key unset, so such an entry
        // stays distinct from one with key 0.
        if (cells[ChangeJournal::Key].type == CellType::Integer)
            e.key = cells[ChangeJournal::Key].integer;
        e.action = text(ChangeJournal::ActionName);
        // Text that does not parse gives an empty document and so an empty array: the entry is
        // still listed, without changes.
        e.changes = QJsonDocument::fromJson(text(ChangeJournal::Changes).toUtf8()).array();
        const CellView& photo = cells[ChangeJournal::Photo];
        // Text is accepted beside a blob because a photo may be stored as either; the bytes are
        // copied into the entry.
        if (photo.type == CellType::Blob || photo.type == CellType::Text)
            e.photo = QByteArray(photo.data, photo.size);
        m_into.push_back(std::move(e));
    }

private:
    std::vector<ChangeJournal::Entry>& m_into;
};

} // namespace

QString ChangeJournal::actionText(Action action)
{
    switch (action) {
    case Action::Insert:
        return QStringLiteral("вставка");
    case Action::Change:
        return QStringLiteral("изменение");
    case Action::Delete:
        return QStringLiteral("удаление");
    case Action::Restore:
        return QStringLiteral("восстановление");
    }
    return {};
}

// The names stand in the order of the column constants, and the index is not checked: it must be
// from 0 to ColumnCount - 1.
QString ChangeJournal::columnName(int column)
{
    static const char* const names[ColumnCount] = {"Номер",        "Время UTC", "Местное время",
                                                   "Пользователь", "Компьютер", "Код",
                                                   "Действие",     "Изменения", "Фото"};
    return QString::fromUtf8(names[column]);
}

// Has three outcomes: no such table leaves present false; an unsuitable table sets present and a
// problem text; a suitable one sets present and the journal. Callers must tell the first two
// apart, since a database without a journal is not reported as a problem. The check stops at the
// first column that does not fit.
ChangeJournal::Lookup ChangeJournal::find(Engine& engine)
{
    Lookup result;
    const std::optional<Engine::Named> named = engine.findNamed(TableName);
    if (!named)
        return result;
    result.present = true;
    const QString prefix = QStringLiteral("The change journal of this database (table \"%1\") cannot be "
                                          "written: ")
                               .arg(TableName);
    const QString suffix = QStringLiteral(" Nothing was changed; the journal must have the shape that "
                                          "registr-mkdb gives it.");
    if (!named->table) {
        // A view of that name would take no entry, and the changes would go unjournalled.
        result.problem = prefix + QStringLiteral("\"%1\" is a view, not a table.").arg(named->name) + suffix;
        return result;
    }
    ChangeJournal journal;
    journal.m_table = named->name;
    const std::vector<ColumnInfo> columns = engine.columns(journal.m_table);
    for (int c = 0; c < ColumnCount; ++c) {
        const QString name = columnName(c);
        const auto column = std::find_if(columns.begin(), columns.end(), [&](const ColumnInfo& info) {
            return QString::compare(info.name, name, Qt::CaseInsensitive) == 0;
        });
        if (column == columns.end()) {
            result.problem = prefix + QStringLiteral("it has no column \"%1\".").arg(name) + suffix;
            return result;
        }
        const QString kind = ColumnKind::kindName(*column);
        if (!acceptsKind(c, kind)) {
            result.problem =
                prefix + QStringLiteral("its column \"%1\" is of the kind %2.").arg(name, kind) + suffix;
            return result;
        }
        // The match ignores letter case, so the table's own spelling is kept for the later reads
        // and entries.
        journal.m_columns[c] = column->name;
    }
    result.journal = journal;
    return result;
}

// Builds the row without storing it and gives no value for the number column. The key is either
// known and written as a value, or absent, in which case the row names the key column and
// newKeySource for it to be filled from.
CompanionRow ChangeJournal::entry(Action action, std::optional<qint64> key,
                                  const std::vector<FieldChange>& changes, const QString& newKeySource,
                                  const QByteArray& deletedPhoto) const
{
    QJsonArray fields;
    for (const FieldChange& change : changes) {
        QJsonObject field;
        field.insert(FieldKey, change.field);
        // A side that is not given is left out of the object, while a given NULL is written as
        // JSON null, so "no value recorded" and "the value was NULL" remain distinct.
        if (change.before)
            field.insert(BeforeKey, valueToJson(*change.before, change.photo));
        if (change.after)
            field.insert(AfterKey, valueToJson(*change.after, change.photo));
        fields.append(field);
    }
    // Both time columns come from this one reading of the clock and so name the same moment: at an
    // offset of +03:00, "2026-01-05 09:00:00.000" goes with "2026-01-05 12:00:00 +03:00".
    const QDateTime when = Clock::localDateTime();
    const QDateTime local = when.toLocalTime();
    CompanionRow row;
    row.table = m_table;
    auto add = [&](int column, CellValue value) {
        row.values.push_back({m_columns[column], std::move(value)});
    };
    add(TimeUtc, CellValue::fromText(when.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))));
    add(LocalTime, CellValue::fromText(local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) +
                                       offsetText(local.offsetFromUtc())));
    add(User, CellValue::fromText(userName()));
    add(Machine, CellValue::fromText(machineName()));
    if (key) {
        add(Key, CellValue::fromInteger(*key));
    } else {
        row.newKeyColumn = m_columns[Key];
        row.newKeySource = newKeySource;
    }
    add(ActionName, CellValue::fromText(actionText(action)));
    add(Changes,
        CellValue::fromText(QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact))));
    // An empty photo adds no cell at all, rather than an empty blob.
    if (!deletedPhoto.isEmpty())
        add(Photo, CellValue::fromBlob(deletedPhoto));
    return row;
}

// The name is worked out on the first call and kept for the life of the process.
QString ChangeJournal::userName()
{
    static const QString name = [] {
#ifdef Q_OS_UNIX
        // The account the process runs as, not what the environment claims.
        long size = sysconf(_SC_GETPW_R_SIZE_MAX);
        // sysconf returns -1 when the system states no limit, hence the fallback size. The strings
        // of the passwd entry lie in this buffer, so the name is converted to a QString before the
        // buffer goes.
        std::vector<char> buffer(std::size_t(size > 0 ? size : 16384));
        passwd entry{};
        passwd* found = nullptr;
        // getpwuid_r returns 0 also when the account has no entry and then leaves found null, so
        // both are tested; the numeric id then stands in for the name.
        if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
            found->pw_name && *found->pw_name)
            return QString::fromLocal8Bit(found->pw_name);
        return QStringLiteral("uid %1").arg(geteuid());
#else
        return qEnvironmentVariable("USERNAME");
#endif
    }();
    return name;
}

QString ChangeJournal::machineName()
{
    static const QString name = QSysInfo::machineHostName();
    return name;
}

// The key is filtered by the engine, the date here after the rows have arrived, so a read by date
// alone still fetches the whole table.
std::vector<ChangeJournal::Entry> ChangeJournal::read(Engine& engine, std::optional<qint64> key,
                                                      std::optional<QDate> since) const
{
    std::vector<ReadColumn> columns;
    for (int c = 0; c < ColumnCount; ++c)
        columns.push_back({m_columns[c], false});
    std::vector<Condition> where;
    if (key)
        where.push_back({m_columns[Key], false, CellValue::fromInteger(*key)});
    std::vector<Entry> entries;
    EntryReader reader(entries);
    engine.readRowsWhere(m_table, columns, where, reader);
    if (since) {
        const QString from = since->toString(QStringLiteral("yyyy-MM-dd"));
        // The times start with yyyy-MM-dd, so comparing text compares dates. Against "2026-03-01",
        // "2026-02-28 23:59:59.999" is smaller and dropped, while "2026-03-01 00:00:00.000" is
        // longer, hence greater, and kept. The day is thus a UTC day, and an entry without a time
        // is dropped.
        std::erase_if(entries, [&](const Entry& e) { return e.timeUtc < from; });
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.number < b.number; });
    return entries;
}

namespace {

// Text whose bytes are UTF-8 (the program's own, and most others'), so that a JSON string gives
// back the very bytes.
bool isUtf8(const QByteArray& bytes)
{
    // fromUtf8 puts a replacement character in place of invalid bytes, so these do not survive the
    // way back and the comparison fails.
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

QJsonValue realToJson(double value)
{
    // JSON has no infinity and no NaN: those are written as text.
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    return value;
}

// The inverse of realToJson: takes a number or one of its three words, and gives nothing for
// anything else.
std::optional<double> realFromJson(const QJsonValue& json)
{
    if (json.isDouble())
        return json.toDouble();
    const QString text = json.toString();
    if (text == QLatin1String("inf"))
        return std::numeric_limits<double>::infinity();
    if (text == QLatin1String("-inf"))
        return -std::numeric_limits<double>::infinity();
    if (text == QLatin1String("nan"))
        return std::numeric_limits<double>::quiet_NaN();
    return std::nullopt;
}

std::optional<QByteArray> base64FromJson(const QJsonValue& json)
{
    if (!json.isString())
        return std::nullopt;
    // Decoding aborts at the first invalid character; without that option such characters would be
    // skipped and damaged data would pass as a value.
    const auto decoded =
        QByteArray::fromBase64Encoding(json.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

} // namespace

// NULL is settled first, for photos too. A photo is recorded only by its length and SHA-256, so
// its bytes have to be kept elsewhere if it is to be restored. Other values keep their type by
// their JSON form: the integer 3 becomes 3, the real 3.0 becomes {"real":3}, and a blob is an
// object with base64 text.
QJsonValue ChangeJournal::valueToJson(const CellValue& value, bool photo)
{
    if (value.type == CellType::Null)
        return QJsonValue(QJsonValue::Null);
    if (photo) {
        QJsonObject object;
        object.insert(PhotoLengthKey, qint64(value.bytes.size()));
        object.insert(
            PhotoHashKey,
            QString::fromLatin1(QCryptographicHash::hash(value.bytes, QCryptographicHash::Sha256).toHex()));
        // Another program may keep a photo as text; a restore puts it back as text.
        if (value.type == CellType::Text)
            object.insert(KindKey, QStringLiteral("text"));
        return object;
    }
    switch (value.type) {
    case CellType::Integer:
        return QJsonValue(value.integer);
    case CellType::Float:
        return QJsonObject{{RealKey, realToJson(value.real)}};
    case CellType::Text:
        if (isUtf8(value.bytes))
            return QString::fromUtf8(value.bytes);
        return QJsonObject{{TextBytesKey, QString::fromLatin1(value.bytes.toBase64())}};
    case CellType::Blob:
        return QJsonObject{{BlobKey, QString::fromLatin1(value.bytes.toBase64())}};
    case CellType::Null:
        break;
    }
    return QJsonValue(QJsonValue::Null);
}

// Gives nothing for JSON that valueToJson would not have written for an ordinary field, which is
// different from a cell holding NULL.
std::optional<CellValue> ChangeJournal::valueFromJson(const QJsonValue& json)
{
    if (json.isNull())
        return CellValue::null();
    if (json.isString())
        return CellValue::fromText(json.toString());
    if (json.isDouble()) {
        // A whole number; another program's 1.5 is not a value this journal writes.
        const qint64 integer = json.toInteger();
        // toInteger gives 0 for a number that is not whole, so 1.5 turns into 0, differs from the
        // original and is refused, while 5 comes back as 5.
        if (QJsonValue(integer) != json)
            return std::nullopt;
        return CellValue::fromInteger(integer);
    }
    const QJsonObject object = json.toObject();
    // Booleans and arrays become an empty object here and are refused by their size. So is a
    // photo's record, which has at least two keys and belongs to photoFromJson.
    if (object.size() != 1)
        return std::nullopt;
    if (object.contains(RealKey)) {
        const std::optional<double> real = realFromJson(object.value(RealKey));
        if (!real)
            return std::nullopt;
        return CellValue{CellType::Float, 0, *real, {}};
    }
    const bool text = object.contains(TextBytesKey);
    if (text || object.contains(BlobKey)) {
        const std::optional<QByteArray> bytes = base64FromJson(object.value(text ? TextBytesKey : BlobKey));
        if (!bytes)
            return std::nullopt;
        return CellValue{text ? CellType::Text : CellType::Blob, 0, 0, *bytes};
    }
    return std::nullopt;
}

// Rebuilds a photo cell from the kept bytes, provided that they are the ones the record describes.
// A recorded NULL agrees only with no bytes kept.
std::optional<CellValue> ChangeJournal::photoFromJson(const QJsonValue& json, const QByteArray& kept)
{
    if (json.isNull())
        return kept.isEmpty() ? std::optional<CellValue>(CellValue::null()) : std::nullopt;
    const QJsonObject object = json.toObject();
    const QString kind = object.value(KindKey).toString();
    if (!kind.isEmpty() && kind != QLatin1String("text"))
        return std::nullopt;
    CellValue value{kind.isEmpty() ? CellType::Blob : CellType::Text, 0, 0, kept};
    // Encoding the candidate again and comparing the whole value checks length, hash and kind in
    // one step; a record with a further key, or one that is not an object, also fails.
    if (valueToJson(value, true) != json)
        return std::nullopt;
    return value;
}

// This form is for display and cannot be turned back into a value: a blob is reduced to its size
// and a photo to its length and hash. NULL and an absent value both give an empty text.
QString ChangeJournal::valueText(const QJsonValue& json)
{
    if (json.isNull() || json.isUndefined())
        return {};
    if (json.isString())
        return json.toString();
    if (json.isDouble())
        return QString::number(json.toInteger());
    const QJsonObject object = json.toObject();
    if (object.contains(PhotoHashKey))
        return QStringLiteral("фото, %1 байт, SHA-256 %2")
            .arg(object.value(PhotoLengthKey).toInteger())
            .arg(object.value(PhotoHashKey).toString());
    if (object.contains(RealKey)) {
        const std::optional<double> real = realFromJson(object.value(RealKey));
        // Fifteen significant digits hide binary rounding: the sum of 0.1 and 0.2 shows as 0.3,
        // while the JSON keeps the full value.
        return real ? QString::number(*real, 'g', 15) : QString();
    }
    // Bytes that were not UTF-8 are shown with replacement characters; the exact bytes come from
    // valueFromJson.
    if (object.contains(TextBytesKey))
        return QString::fromUtf8(QByteArray::fromBase64(object.value(TextBytesKey).toString().toLatin1()));
    if (object.contains(BlobKey))
        return QStringLiteral("%1 байт").arg(
            QByteArray::fromBase64(object.value(BlobKey).toString().toLatin1()).size());
    return {};
}

