#include "store/RecordSearch.h"

#include "store/Clock.h"
#include "store/DateText.h"
#include "store/Error.h"
#include "store/RegionalSettings.h"
#include "store/RegistrationRecord.h"
#include "store/Table.h"

#include <QCollatorSortKey>
#include <QStringView>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

FieldKind kindOf(int fieldIndex)
{
    return RegistrationRecord::fields().at(std::size_t(fieldIndex)).kind;
}

// The key text as the whole-number fields read typed text: optional leading blanks, an optional
// sign, then decimal digits only, within 32 bits. "12a", "1 2" and "12 " read as nothing.
std::optional<qint32> keyNumber(const QString& key)
{
    QStringView text(key);
    while (!text.isEmpty() && (text.front() == u' ' || text.front() == u'\t'))
        text = text.mid(1);
    const QStringView digits =
        (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) ? text.mid(1) : text;
    if (digits.isEmpty() ||
        !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok || value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}

// Sorts (value, row) pairs by value, equal values by row, and keeps the rows.
template <typename Value> std::vector<int> rowsInOrder(std::vector<std::pair<Value, int>>& keyed)
{
    std::sort(keyed.begin(), keyed.end());
    std::vector<int> order;
    order.reserve(keyed.size());
    for (const auto& entry : keyed)
        order.push_back(entry.second);
    return order;
}

} // namespace

RecordSearch::RecordSearch(const QLocale& collationLocale) : m_fixedLocale(collationLocale) {}

QLocale RecordSearch::defaultCollationLocale()
{
    const QLocale system = QLocale::system();
    if (system.language() == QLocale::C)
        return QLocale(QLocale::Russian, QLocale::Russia);
    return system;
}

QLocale RecordSearch::collationLocale() const
{
    return m_fixedLocale.value_or(defaultCollationLocale());
}

int RecordSearch::find(const RowAccess& rows, int fieldIndex, const QString& keyText,
                       const LocateOptions& options)
{
    if (fieldIndex < 0 || fieldIndex >= RegistrationRecord::FieldCount || keyText.isEmpty())
        return -1;
    switch (kindOf(fieldIndex)) {
    case FieldKind::WideString:
        prepareView(rows, fieldIndex);
        return findText(rows, fieldIndex, keyText, options);
    case FieldKind::AutoInc:
    case FieldKind::Integer:
        prepareView(rows, fieldIndex);
        return findInteger(rows, fieldIndex, keyText);
    case FieldKind::DateTime:
        prepareView(rows, fieldIndex);
        return findDate(rows, fieldIndex, keyText);
    case FieldKind::Blob:
        return -1; // a photo is no text, number or date
    }
    return -1;
}

void RecordSearch::prepareView(const RowAccess& rows, int fieldIndex)
{
    const QLocale locale = collationLocale();
    const bool localeChanged = !m_collatorLocale || *m_collatorLocale != locale;
    const bool textField = kindOf(fieldIndex) == FieldKind::WideString;
    if (m_hasView && m_viewRows == &rows && m_viewGeneration == rows.generation() &&
        m_viewField == fieldIndex && !(textField && localeChanged))
        return;
    if (localeChanged) {
        m_collator = QCollator(locale);
        m_collator.setCaseSensitivity(Qt::CaseInsensitive);
        m_collatorLocale = locale;
    }

    m_view.clear();
    switch (kindOf(fieldIndex)) {
    case FieldKind::WideString:
        sortTexts(rows, fieldIndex);
        break;
    case FieldKind::AutoInc:
    case FieldKind::Integer:
        sortIntegers(rows, fieldIndex);
        break;
    case FieldKind::DateTime:
        sortDates(rows, fieldIndex);
        break;
    case FieldKind::Blob:
        break;
    }
    m_hasView = true;
    m_viewRows = &rows;
    m_viewGeneration = rows.generation();
    m_viewField = fieldIndex;
    ++m_viewsSorted;
}

void RecordSearch::sortTexts(const RowAccess& rows, int fieldIndex)
{
    // Sort keys make the sort cheap; they are dropped afterwards and the searches compare texts.
    std::vector<std::pair<QCollatorSortKey, int>> keyed;
    const int count = rows.rowCount();
    keyed.reserve(std::size_t(count));
    for (int row = 0; row < count; ++row) {
        const QString text = rows.text(row, fieldIndex);
        if (!text.isEmpty())
            keyed.emplace_back(m_collator.sortKey(text), row);
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        const int order = a.first.compare(b.first);
        return order != 0 ? order < 0 : a.second < b.second;
    });
    m_view.reserve(keyed.size());
    for (const auto& entry : keyed)
        m_view.push_back(entry.second);
}

void RecordSearch::sortIntegers(const RowAccess& rows, int fieldIndex)
{
    std::vector<std::pair<qint32, int>> keyed;
    const int count = rows.rowCount();
    for (int row = 0; row < count; ++row) {
        if (const auto value = rows.integer(row, fieldIndex))
            keyed.emplace_back(*value, row);
    }
    m_view = rowsInOrder(keyed);
}

void RecordSearch::sortDates(const RowAccess& rows, int fieldIndex)
{
    std::vector<std::pair<DateTimeValue, int>> keyed;
    const int count = rows.rowCount();
    for (int row = 0; row < count; ++row) {
        if (const auto value = rows.dateTime(row, fieldIndex))
            keyed.emplace_back(*value, row);
    }
    m_view = rowsInOrder(keyed);
}

int RecordSearch::findText(const RowAccess& rows, int fieldIndex, const QString& key,
                           const LocateOptions& options) const
{
    const auto textBefore = [&](int row, const QString& bound) {
        return m_collator.compare(rows.text(row, fieldIndex), bound) < 0;
    };
    const auto boundBefore = [&](const QString& bound, int row) {
        return m_collator.compare(bound, rows.text(row, fieldIndex)) < 0;
    };
    // Every text that begins with the key, in any letter case, collates at or after the key and
    // before the key followed by U+FFFF, which the collation places after every character. The
    // texts between the two bounds are the candidates; those that differ from the key only in
    // accents (е and ё) are among them, so the first candidate that really matches is taken.
    const auto first = std::lower_bound(m_view.begin(), m_view.end(), key, textBefore);
    const auto last = options.partialKey
                          ? std::lower_bound(first, m_view.end(), key + QChar(0xFFFF), textBefore)
                          : std::upper_bound(first, m_view.end(), key, boundBefore);
    const Qt::CaseSensitivity cs = options.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (auto it = first; it != last; ++it) {
        const QString text = rows.text(*it, fieldIndex);
        const bool matches = options.partialKey ? QStringView(text).startsWith(key, cs)
                                                : QStringView(text).compare(key, cs) == 0;
        if (matches)
            return *it;
    }
    return -1;
}

int RecordSearch::findInteger(const RowAccess& rows, int fieldIndex, const QString& key) const
{
    const auto number = keyNumber(key);
    if (!number)
        return -1;
    const auto it = std::lower_bound(m_view.begin(), m_view.end(), *number, [&](int row, qint32 value) {
        return *rows.integer(row, fieldIndex) < value;
    });
    return (it != m_view.end() && *rows.integer(*it, fieldIndex) == *number) ? *it : -1;
}

int RecordSearch::findDate(const RowAccess& rows, int fieldIndex, const QString& key) const
{
    std::optional<DateTimeValue> value;
    try {
        const CenturyHint hint{0, fieldIndex == RegistrationRecord::BirthDate};
        value = DateText::textToValue(key, RegionalSettings::current(), Clock::today(), hint);
    } catch (const Error&) {
        return -1;
    }
    if (!value)
        return -1;
    const bool wholeDay = value->msecsOfDay == 0;
    const auto it =
        std::lower_bound(m_view.begin(), m_view.end(), *value, [&](int row, const DateTimeValue& v) {
            return *rows.dateTime(row, fieldIndex) < v;
        });
    if (it == m_view.end())
        return -1;
    const DateTimeValue found = *rows.dateTime(*it, fieldIndex);
    const bool matches = wholeDay ? found.julianDay == value->julianDay : found == *value;
    return matches ? *it : -1;
}
