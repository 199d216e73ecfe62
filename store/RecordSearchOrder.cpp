// The record search as an order of stored values, for the rows a table has not read yet: it keeps
// exactly the values find() matches and orders them as find()'s view does, so that the engine's
// first row in that order is the record find() gives once every row is held.
#include "store/RecordSearch.h"

#include "dates/IntegerText.h"
#include "store/CollationKeys.h"
#include "store/FoldedText.h"
#include "store/RegistrationRecord.h"
#include "store/StoredValue.h"

#include <QtEndian>

#include <memory>

namespace {

// Every kept value in the same place: the rows are then in the order of their keys.
const QByteArray Equal = QByteArray("");

Engine::ValueOrder textOrder(int fieldIndex, const QString& key, const LocateOptions& options,
                             const QLocale& locale)
{
    auto keys = std::make_shared<const CollationKeys>(locale);
    if (!keys->isAvailable())
        return {};
    auto foldedKey = std::make_shared<std::vector<char32_t>>();
    appendFolded(key, *foldedKey);
    return [=, scratch = std::make_shared<std::vector<char32_t>>()](
               const CellView& cell) -> std::optional<QByteArray> {
        if (cell.isNull())
            return std::nullopt;
        QString text;
        if (options.caseInsensitive) {
            // The folded characters as find() compares them: one more than the key has tells.
            text = foldedTextOf(fieldIndex, cell, foldedKey->size() + 1, *scratch);
            const std::u32string_view folded(scratch->data(), scratch->size());
            const std::u32string_view wanted(foldedKey->data(), foldedKey->size());
            const bool matches =
                options.partialKey ? folded.substr(0, wanted.size()) == wanted : folded == wanted;
            if (!matches || folded.empty())
                return std::nullopt;
            if (text.isNull())
                text = displayTextOf(fieldIndex, cell);
        } else {
            text = displayTextOf(fieldIndex, cell);
            if (!RecordSearch::textMatches(text, key, options.partialKey, Qt::CaseSensitive))
                return std::nullopt;
        }
        if (text.isEmpty())
            return std::nullopt;
        std::vector<char> bytes;
        keys->append(text, bytes);
        return QByteArray(bytes.data(), qsizetype(bytes.size()));
    };
}

Engine::ValueOrder integerOrder(const QString& key)
{
    const std::optional<qint32> number = parseInteger(key);
    if (!number)
        return {};
    return [wanted = *number](const CellView& cell) -> std::optional<QByteArray> {
        const std::optional<qint32> value = StoredValue::readInteger(cell);
        return value && *value == wanted ? std::optional<QByteArray>(Equal) : std::nullopt;
    };
}

Engine::ValueOrder dateOrder(int fieldIndex, const QString& key)
{
    const std::optional<DateTimeValue> wanted = RecordSearch::dateKey(fieldIndex, key);
    if (!wanted)
        return {};
    // A key at midnight matches its whole day, the earliest moment first.
    const bool wholeDay = wanted->msecsOfDay == 0;
    return [wholeDay, wanted = *wanted](const CellView& cell) -> std::optional<QByteArray> {
        const std::optional<DateTimeValue> value = StoredValue::readDateTime(cell);
        if (!value)
            return std::nullopt;
        if (!wholeDay)
            return *value == wanted ? std::optional<QByteArray>(Equal) : std::nullopt;
        if (value->julianDay != wanted.julianDay)
            return std::nullopt;
        QByteArray bytes(4, Qt::Uninitialized);
        qToBigEndian(quint32(value->msecsOfDay) ^ 0x80000000u, bytes.data());
        return bytes;
    };
}

} // namespace

std::optional<Engine::ValueOrder> RecordSearch::valueOrder(int fieldIndex, const QString& keyText,
                                                           const LocateOptions& options)
{
    if (fieldIndex < 0 || fieldIndex >= RegistrationRecord::FieldCount || keyText.isEmpty())
        return Engine::ValueOrder();
    switch (RegistrationRecord::fields().at(std::size_t(fieldIndex)).kind) {
    case FieldKind::WideString:
        if (Engine::ValueOrder order = textOrder(fieldIndex, keyText, options, collationLocale()))
            return order;
        return std::nullopt; // ordered by QCollator alone: only find() can say
    case FieldKind::AutoInc:
    case FieldKind::Integer:
        return integerOrder(keyText);
    case FieldKind::DateTime:
        return dateOrder(fieldIndex, keyText);
    case FieldKind::Blob:
        break;
    }
    return Engine::ValueOrder();
}
