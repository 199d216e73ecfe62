#pragma once

#include "engines/Engine.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <vector>

// One entry of the change journal as read back.
struct JournalEntry
{
    qint64 number = 0;
    QString timeUtc;
    QString localTime;
    QString user;
    QString machine;
    std::optional<qint64> key;
    QString action;
    QJsonArray changes; // [{"поле": ..., "было": ..., "стало": ...}]
    QByteArray photo;
};

// The change journal: the table "журнал" of the same database (docs/database.md). A database that
// holds it gets one entry for every insert, change and delete, written in the change's own
// transaction; a database without it is never written to by this class. The program never creates
// or alters the table (registr-mkdb does).
class ChangeJournal
{
public:
    static const QString TableName; // "журнал"
    // The keys of one field's item in "Изменения": the field's name, its value before and after.
    static const QString FieldKey;  // "поле"
    static const QString BeforeKey; // "было"
    static const QString AfterKey;  // "стало"

    enum class Action
    {
        Insert,  // "вставка"
        Change,  // "изменение"
        Delete,  // "удаление"
        Restore, // "восстановление": a deleted record put back from its delete entry
    };
    static QString actionText(Action action);

    // The journal's columns, by their role.
    enum Column
    {
        Number = 0, // "Номер": the entry's number, given by the database
        TimeUtc,    // "Время UTC": 2026-12-21 03:15:02.123
        LocalTime,  // "Местное время": 2026-12-21 09:15:02 +06:00
        User,       // "Пользователь": the operating system's user name
        Machine,    // "Компьютер": the machine's name
        Key,        // "Код": the record's key
        ActionName, // "Действие"
        Changes,    // "Изменения": the fields with their values before and after, as JSON
        Photo,      // "Фото": a deleted record's photo, byte for byte
        ColumnCount
    };
    static QString columnName(int column);

    // Looks the journal up in a database.
    struct Lookup;
    static Lookup find(Engine& engine);

    // One field of an entry: its value before the change and after it (nullopt: not part of that
    // side: an insert has no before, a delete no after). A photo is written as its length and
    // SHA-256, not its bytes.
    struct FieldChange
    {
        QString field; // the field's declared name
        bool photo = false;
        std::optional<CellValue> before;
        std::optional<CellValue> after;
    };

    // The entry as a row for the engine to write with the change. key: the record's key, or none
    // for an insert, whose key the database gives (newKeySource names that column of the changed
    // table). deletedPhoto: a delete's photo bytes, kept whole so that the record can be restored.
    CompanionRow entry(Action action, std::optional<qint64> key, const std::vector<FieldChange>& changes,
                       const QString& newKeySource = {}, const QByteArray& deletedPhoto = {}) const;

    // Who makes the changes: read once from the operating system.
    static QString userName();
    static QString machineName();

    using Entry = JournalEntry;
    // Every entry, or those of one record and/or from a UTC date on.
    std::vector<Entry> read(Engine& engine, std::optional<qint64> key = std::nullopt,
                            std::optional<QDate> since = std::nullopt) const;

    // Stored values in the "Изменения" JSON, each of its kind and bytes exactly: UTF-8 text as a
    // string, other text as {"text base64": "..."}, an integer as a number, null as null; a real as
    // {"real": x} ("inf", "-inf" or "nan" for those); a blob as {"base64": "..."}; a photo as
    // {"байт": n, "sha256": "hex"}, with "kind": "text" when it was stored as text.
    static QJsonValue valueToJson(const CellValue& value, bool photo);
    // nullopt for a photo, and for anything this journal does not write.
    static std::optional<CellValue> valueFromJson(const QJsonValue& json);
    // A photo's value from its JSON and the bytes the entry kept: nullopt unless they match the
    // length and SHA-256 (null with no bytes kept).
    static std::optional<CellValue> photoFromJson(const QJsonValue& json, const QByteArray& kept);
    // How a value in an entry reads for a person: the text, the number, "" for null, and for a
    // photo "фото, N байт, SHA-256 …".
    static QString valueText(const QJsonValue& json);

private:
    ChangeJournal() = default;
    QString m_table;                // "журнал" as the database spells it
    QString m_columns[ColumnCount]; // the names as the table spells them
};

struct ChangeJournal::Lookup
{
    bool present = false;
    QString problem; // set when the table is there but cannot be written: the message to show
    std::optional<ChangeJournal> journal;
};
