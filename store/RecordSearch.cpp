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
#include <deque>
#include <limits>
#include <numeric>
#include <string>
#include <string_view>
#include <unordered_map>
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

// Sorts (value, row) pairs by value, equal values by row; the rows go to order, the values to values.
template <typename Value>
void sortByValue(std::vector<std::pair<Value, int>>& keyed, std::vector<int>& order,
                 std::vector<Value>& values)
{
    std::sort(keyed.begin(), keyed.end());
    order.reserve(keyed.size());
    values.reserve(keyed.size());
    for (const auto& entry : keyed) {
        values.push_back(entry.first);
        order.push_back(entry.second);
    }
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
    m_textKeys.clear();
    m_textKeyStart.clear();
    m_integerKeys.clear();
    m_dateKeys.clear();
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

void RecordSearch::sortIntegers(const RowAccess& rows, int fieldIndex)
{
    std::vector<std::pair<qint32, int>> keyed;
    const int count = rows.rowCount();
    for (int row = 0; row < count; ++row) {
        if (const auto value = rows.integer(row, fieldIndex))
            keyed.emplace_back(*value, row);
    }
    sortByValue(keyed, m_view, m_integerKeys);
}

void RecordSearch::sortDates(const RowAccess& rows, int fieldIndex)
{
    std::vector<std::pair<DateTimeValue, int>> keyed;
    const int count = rows.rowCount();
    for (int row = 0; row < count; ++row) {
        if (const auto value = rows.dateTime(row, fieldIndex))
            keyed.emplace_back(*value, row);
    }
    sortByValue(keyed, m_view, m_dateKeys);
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
    const auto number = keyNumber(key);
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
