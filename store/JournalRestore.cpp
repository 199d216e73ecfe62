/*
 * Rebuilds a deleted row from the values its journal entry kept. restore picks the newest delete
 * entry of the key, keptValues checks it and reads its values, and the row is inserted along with
 * a new journal entry. The checks here come before the one insertRow call, and each refusal
 * throws, so a restore refused by them has written nothing.
 */
#include "store/JournalRestore.h"

#include "failure/Error.h"
#include "store/RegistrationRecord.h"

#include <QJsonObject>

#include <algorithm>
#include <set>

namespace {

[[noreturn]] void refuse(const QString& message)
{
    throw Error(message);
}

struct RestoredValue
{
    QString field; // as the entry names it
    bool photo = false;
    CellValue value;
};

bool sameName(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

// The values a delete entry kept, every one checked; refuses an entry that does not hold the whole
// record.
std::vector<RestoredValue> keptValues(const ChangeJournal::Entry& entry, qint64 key)
{
    // refuse always throws, so code after a notWhole call may rely on the condition just tested,
    // such as value holding something.
    auto notWhole = [&](const QString& why) {
        refuse(QStringLiteral("The delete entry %1 does not hold the whole record (%2); nothing was changed.")
                   .arg(entry.number)
                   .arg(why));
    };
    const QString photoName = RegistrationRecord::fields()[RegistrationRecord::Photo].name;
    const QString keyName = RegistrationRecord::fields()[RegistrationRecord::Key].name;
    std::vector<RestoredValue> values;
    std::set<QString> seen;
    for (const QJsonValue& item : entry.changes) {
        const QJsonObject field = item.toObject();
        const QString name = field.value(ChangeJournal::FieldKey).toString();
        if (name.isEmpty())
            notWhole(QStringLiteral("an item names no field"));
        // Folded names make the set ignore letter case, so "Код" and "код" count as the same field
        // listed twice.
        if (!seen.insert(name.toCaseFolded()).second)
            notWhole(QStringLiteral("it lists \"%1\" twice").arg(name));
        const QJsonValue before = field.value(ChangeJournal::BeforeKey);
        const bool photo = sameName(name, photoName);
        const std::optional<CellValue> value =
            photo ? ChangeJournal::photoFromJson(before, entry.photo) : ChangeJournal::valueFromJson(before);
        // Tested ahead of the general case so that an unreadable photo gets its own message.
        if (!value && photo)
            refuse(QStringLiteral("The photo kept with the delete entry %1 does not match its length and SHA-256; "
                                  "nothing was changed.")
                       .arg(entry.number));
        if (!value)
            notWhole(QStringLiteral("its value of \"%1\" cannot be read").arg(name));
        if (sameName(name, keyName) && (value->type != CellType::Integer || value->integer != key))
            notWhole(QStringLiteral("its \"%1\" is not %2").arg(keyName).arg(key));
        values.push_back({name, photo, *value});
    }
    // Finds missing fields only. An extra name passes here, and columnOf in restore refuses it if
    // the table has no such column.
    for (const FieldDef& def : RegistrationRecord::fields()) {
        if (!seen.count(def.name.toCaseFolded()))
            notWhole(QStringLiteral("it has no value of \"%1\"").arg(def.name));
    }
    return values;
}

} // namespace

namespace JournalRestore {

void restore(Engine& engine, const ChangeJournal& journal, qint64 key)
{
    const std::vector<ChangeJournal::Entry> entries = journal.read(engine, key);
    // Searching from the back takes the last delete in the order read: of delete, restore, delete,
    // the second delete is used.
    const auto deleted = std::find_if(entries.rbegin(), entries.rend(), [](const ChangeJournal::Entry& e) {
        return e.action == ChangeJournal::actionText(ChangeJournal::Action::Delete);
    });
    if (deleted == entries.rend())
        refuse(QStringLiteral("The journal holds no deleted record with \"Код\" %1; nothing was changed.").arg(key));
    const std::vector<RestoredValue> kept = keptValues(*deleted, key);

    const QString table = RegistrationRecord::TableName;
    const std::vector<ColumnInfo> columns = engine.columns(table);
    // Gives the column name as the table spells it, matched without regard to letter case.
    auto columnOf = [&](const QString& field) {
        const auto found = std::find_if(columns.begin(), columns.end(),
                                        [&](const ColumnInfo& c) { return sameName(c.name, field); });
        if (found == columns.end())
            refuse(QStringLiteral("The table \"%1\" has no column \"%2\"; nothing was changed.").arg(table, field));
        return found->name;
    };
    const QString keyColumn = columnOf(RegistrationRecord::fields()[RegistrationRecord::Key].name);
    if (engine.rowExists(table, {{keyColumn, false, CellValue::fromInteger(key)}}))
        refuse(QStringLiteral("A record with \"Код\" %1 is in the table \"%2\" already; nothing was changed.")
                   .arg(key)
                   .arg(table));

    std::vector<Assignment> values;
    std::vector<ChangeJournal::FieldChange> changes;
    // columnOf can still refuse here, as the insert has not begun. The row takes the table's
    // spelling of the name, the journal change the delete entry's own.
    for (const RestoredValue& v : kept) {
        values.push_back({columnOf(v.field), v.value});
        changes.push_back({v.field, v.photo, std::nullopt, v.value});
    }
    NoRows ignore;
    // The entry goes to insertRow together with the row, so that both are stored in one
    // transaction.
    const CompanionRow entry = journal.entry(ChangeJournal::Action::Restore, key, changes);
    engine.insertRow(table, values, {{keyColumn, false}}, ignore, &entry);
}

} // namespace JournalRestore
