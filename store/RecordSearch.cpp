#include "store/RecordSearch.h"

#include "dates/DateText.h"
#include "dates/Error.h"
#include "dates/IntegerText.h"
#include "dates/RegionalSettings.h"
#include "store/Clock.h"
#include "store/RegistrationRecord.h"
#include "store/Table.h"

#include <QCollatorSortKey>
#include <QStringView>

#include <algorithm>
#include <deque>
#include <limits>
#include <numeric>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace {

FieldKind kindOf(int fieldIndex)
{
    return RegistrationRecord::fields().at(std::size_t(fieldIndex)).kind;
}

// The rows whose value reads (read(row) gives an optional value) with their values, in ascending
// order of the values by compare (negative, zero or positive), equal values by row.
template <typename Read, typename Compare> auto sortedRows(int rowCount, Read read, Compare compare)
{
    using Value = typename std::invoke_result_t<Read, int>::value_type;
    std::vector<std::pair<Value, int>> keyed;
    for (int row = 0; row < rowCount; ++row) {
        if (auto value = read(row))
            keyed.emplace_back(std::move(*value), row);
    }
    std::sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        const int order = compare(a.first, b.first);
        return order != 0 ? order < 0 : a.second < b.second;
    });
    return keyed;
}

// The sorted rows into the view, their values beside it.
template <typename Value>
void split(const std::vector<std::pair<Value, int>>& keyed, std::vector<int>& view,
           std::vector<Value>& values)
{
    view.reserve(keyed.size());
    values.reserve(keyed.size());
    for (const auto& [value, row] : keyed) {
        values.push_back(value);
        view.push_back(row);
    }
}

const auto threeWay = [](const auto& a, const auto& b) { return a < b ? -1 : (b < a ? 1 : 0); };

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
    m_textKeys.clear();
    m_textKeyStart.clear();
    m_integerKeys.clear();
    m_dateKeys.clear();
    const int count = rows.rowCount();
    switch (kindOf(fieldIndex)) {
    case FieldKind::WideString:
        sortTexts(rows, fieldIndex);
        break;
    case FieldKind::AutoInc:
    case FieldKind::Integer:
        split(sortedRows(
                  count, [&](int row) { return rows.integer(row, fieldIndex); }, threeWay),
              m_view, m_integerKeys);
        break;
    case FieldKind::DateTime:
        split(sortedRows(
                  count, [&](int row) { return rows.dateTime(row, fieldIndex); }, threeWay),
              m_view, m_dateKeys);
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
    // A register holds the same surnames, names and places many times over: each distinct text
    // gets its sort key once, and the rows are then placed by the rank of their text. Texts are
    // told apart by their stored bytes, which stay in place while the view is made.
    const int count = rows.rowCount();
    std::unordered_map<std::string_view, int> idOfText;
    std::deque<std::string> convertedTexts; // texts of cells not stored as text
    std::vector<QString> texts;
    std::vector<int> textOfRow(std::size_t(count), -1);
    // When most texts of the first rows differ, telling them apart would cost more than it
    // saves: from there on every row counts as a text of its own (equal ones still share a rank).
    constexpr int SampleRows = 4096;
    bool distinctOnly = true;
    for (int row = 0; row < count; ++row) {
        if (distinctOnly && row == SampleRows && texts.size() * 2 > std::size_t(SampleRows)) {
            distinctOnly = false;
            idOfText = {};
            convertedTexts.clear();
        }
        if (!distinctOnly) {
            QString text = rows.text(row, fieldIndex);
            if (!text.isEmpty()) {
                textOfRow[std::size_t(row)] = int(texts.size());
                texts.push_back(std::move(text));
            }
            continue;
        }
        const CellView cell = rows.cell(row, fieldIndex);
        if (cell.isNull())
            continue;
        std::string_view bytes;
        if (cell.type == CellType::Text) {
            bytes = std::string_view(cell.data, std::size_t(cell.size));
        } else {
            const QByteArray utf8 = rows.text(row, fieldIndex).toUtf8();
            bytes = convertedTexts.emplace_back(utf8.constData(), std::size_t(utf8.size()));
        }
        auto it = idOfText.find(bytes);
        if (it == idOfText.end()) {
            QString text = rows.text(row, fieldIndex);
            if (text.isEmpty())
                continue;
            it = idOfText.emplace(bytes, int(texts.size())).first;
            texts.push_back(std::move(text));
        }
        textOfRow[std::size_t(row)] = it->second;
    }

    std::vector<std::pair<QCollatorSortKey, int>> keyed;
    keyed.reserve(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        keyed.emplace_back(m_collator.sortKey(texts[i]), int(i));
    texts.clear();
    std::sort(keyed.begin(), keyed.end(),
              [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });

    // Texts that collate equal share a rank: their rows stay in the table's order among themselves.
    std::vector<int> rankOfText(keyed.size());
    for (const auto& [key, text] : keyed) {
        if (m_textKeys.empty() || m_textKeys.back().compare(key) != 0)
            m_textKeys.push_back(key);
        rankOfText[std::size_t(text)] = int(m_textKeys.size()) - 1;
    }

    // Counting sort of the rows by rank; rows of one rank in ascending order.
    m_textKeyStart.assign(m_textKeys.size() + 1, 0);
    for (int text : textOfRow) {
        if (text >= 0)
            ++m_textKeyStart[std::size_t(rankOfText[std::size_t(text)]) + 1];
    }
    std::partial_sum(m_textKeyStart.begin(), m_textKeyStart.end(), m_textKeyStart.begin());
    m_view.resize(std::size_t(m_textKeyStart.back()));
    std::vector<int> next(m_textKeyStart.begin(), m_textKeyStart.end() - 1);
    for (int row = 0; row < count; ++row) {
        const int text = textOfRow[std::size_t(row)];
        if (text >= 0)
            m_view[std::size_t(next[std::size_t(rankOfText[std::size_t(text)])]++)] = row;
    }
}

int RecordSearch::findText(const RowAccess& rows, int fieldIndex, const QString& key,
                           const LocateOptions& options) const
{
    // Every text that begins with the key, in any letter case, collates at or after the key and
    // before the key followed by U+FFFF, which the collation places after every character. The
    // texts between the two bounds are the candidates; those that differ from the key only in
    // accents (е and ё) are among them, so the first candidate that really matches is taken.
    const auto keyBefore = [](const QCollatorSortKey& a, const QCollatorSortKey& b) {
        return a.compare(b) < 0;
    };
    const QCollatorSortKey low = m_collator.sortKey(key);
    const auto firstKey = std::lower_bound(m_textKeys.begin(), m_textKeys.end(), low, keyBefore);
    const auto lastKey =
        options.partialKey
            ? std::lower_bound(firstKey, m_textKeys.end(), m_collator.sortKey(key + QChar(0xFFFF)), keyBefore)
            : std::upper_bound(firstKey, m_textKeys.end(), low, keyBefore);
    const auto first = m_view.begin() + m_textKeyStart[std::size_t(firstKey - m_textKeys.begin())];
    const auto last = m_view.begin() + m_textKeyStart[std::size_t(lastKey - m_textKeys.begin())];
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

int RecordSearch::findInteger(const RowAccess&, int, const QString& key) const
{
    const auto number = parseInteger(key);
    if (!number)
        return -1;
    const auto it = std::lower_bound(m_integerKeys.begin(), m_integerKeys.end(), *number);
    return (it != m_integerKeys.end() && *it == *number) ? m_view[std::size_t(it - m_integerKeys.begin())]
                                                         : -1;
}

int RecordSearch::findDate(const RowAccess&, int fieldIndex, const QString& key) const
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
    const auto it = std::lower_bound(m_dateKeys.begin(), m_dateKeys.end(), *value);
    if (it == m_dateKeys.end())
        return -1;
    const bool matches = wholeDay ? it->julianDay == value->julianDay : *it == *value;
    return matches ? m_view[std::size_t(it - m_dateKeys.begin())] : -1;
}
