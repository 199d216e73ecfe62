#include "store/RecordSearch.h"

#include "dates/DateText.h"
#include "failure/Error.h"
#include "dates/IntegerText.h"
#include "dates/RegionalSettings.h"
#include "store/Clock.h"
#include "store/RegistrationRecord.h"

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

// The text's characters case-folded one by one, as Qt compares texts with letter case ignored (a
// low surrogate stands for its whole character): a text begins with a key in any letter case
// exactly when its folded characters begin with the key's.
void appendFolded(QStringView text, std::vector<char32_t>& out)
{
    char32_t last = 0;
    for (const QChar c : text) {
        char32_t ucs4 = c.unicode();
        if (QChar::isLowSurrogate(ucs4) && QChar::isHighSurrogate(last))
            ucs4 = QChar::surrogateToUcs4(char16_t(last), char16_t(ucs4));
        last = c.unicode();
        out.push_back(QChar::toCaseFolded(ucs4));
    }
}

quint64 rankAndRow(int rank, int row)
{
    return (quint64(quint32(rank)) << 32) | quint32(row);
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
    m_textRank.clear();
    m_textFirstRow.clear();
    m_folded.clear();
    m_foldedStart.clear();
    m_byFolded.clear();
    m_minTree.clear();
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
    // A register holds the same surnames, names and places many times over: each distinct text is
    // decoded, folded and ranked once, and the rows are then placed by the rank of their text.
    // Texts are told apart by their stored bytes, which stay in place while the view is made.
    const int count = rows.rowCount();
    constexpr int Empty = -1;
    std::unordered_map<std::string_view, int> idOfBytes;
    std::deque<std::string> convertedBytes; // of cells not stored as text
    std::vector<QString> texts;
    std::vector<int> textOfRow(std::size_t(count), Empty);
    for (int row = 0; row < count; ++row) {
        const CellView cell = rows.cell(row, fieldIndex);
        if (cell.isNull())
            continue;
        std::string_view bytes;
        if (cell.type == CellType::Text) {
            bytes = std::string_view(cell.data, std::size_t(cell.size));
        } else {
            const QByteArray utf8 = rows.text(row, fieldIndex).toUtf8();
            bytes = convertedBytes.emplace_back(utf8.constData(), std::size_t(utf8.size()));
        }
        auto it = idOfBytes.find(bytes);
        if (it == idOfBytes.end()) {
            QString text = rows.text(row, fieldIndex);
            const int id = text.isEmpty() ? Empty : int(texts.size());
            it = idOfBytes.emplace(bytes, id).first;
            if (id != Empty) {
                texts.push_back(std::move(text));
                m_textFirstRow.push_back(row);
            }
        }
        textOfRow[std::size_t(row)] = it->second;
    }
    idOfBytes = {};
    convertedBytes.clear();
    const std::size_t distinct = texts.size();

    // Ranks in collation order; texts that collate equal share a rank.
    {
        std::vector<std::pair<QCollatorSortKey, int>> keyed;
        keyed.reserve(distinct);
        for (std::size_t id = 0; id < distinct; ++id)
            keyed.emplace_back(m_collator.sortKey(texts[id]), int(id));
        std::sort(keyed.begin(), keyed.end(),
                  [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
        m_textRank.assign(distinct, 0);
        int rank = -1;
        for (std::size_t i = 0; i < keyed.size(); ++i) {
            if (i == 0 || keyed[i - 1].first.compare(keyed[i].first) != 0)
                ++rank;
            m_textRank[std::size_t(keyed[i].second)] = rank;
        }
    }

    // The folded texts and their binary order.
    m_foldedStart.reserve(distinct + 1);
    for (const QString& text : texts) {
        m_foldedStart.push_back(int(m_folded.size()));
        appendFolded(text, m_folded);
    }
    m_foldedStart.push_back(int(m_folded.size()));
    texts = {};
    m_byFolded.resize(distinct);
    std::iota(m_byFolded.begin(), m_byFolded.end(), 0);
    std::sort(m_byFolded.begin(), m_byFolded.end(),
              [this](int a, int b) { return foldedText(a) < foldedText(b); });

    // Range minimums of (rank, first row) over the folded order: leaves at distinct + i.
    m_minTree.assign(2 * distinct, 0);
    for (std::size_t i = 0; i < distinct; ++i) {
        const auto id = std::size_t(m_byFolded[i]);
        m_minTree[distinct + i] = rankAndRow(m_textRank[id], m_textFirstRow[id]);
    }
    for (std::size_t i = distinct; i-- > 1;)
        m_minTree[i] = std::min(m_minTree[2 * i], m_minTree[2 * i + 1]);

    // Counting sort of the rows by rank; rows of one rank in ascending order.
    const int ranks = distinct ? *std::max_element(m_textRank.begin(), m_textRank.end()) + 1 : 0;
    std::vector<int> start(std::size_t(ranks) + 1, 0);
    for (int text : textOfRow) {
        if (text != Empty)
            ++start[std::size_t(m_textRank[std::size_t(text)]) + 1];
    }
    std::partial_sum(start.begin(), start.end(), start.begin());
    m_view.resize(std::size_t(start.back()));
    for (int row = 0; row < count; ++row) {
        const int text = textOfRow[std::size_t(row)];
        if (text != Empty)
            m_view[std::size_t(start[std::size_t(m_textRank[std::size_t(text)])]++)] = row;
    }
}

std::u32string_view RecordSearch::foldedText(int id) const
{
    const int begin = m_foldedStart[std::size_t(id)];
    return {m_folded.data() + begin, std::size_t(m_foldedStart[std::size_t(id) + 1] - begin)};
}

quint64 RecordSearch::leastInRange(std::size_t first, std::size_t last) const
{
    quint64 least = std::numeric_limits<quint64>::max();
    const std::size_t n = m_byFolded.size();
    for (first += n, last += n; first < last; first /= 2, last /= 2) {
        if (first & 1)
            least = std::min(least, m_minTree[first++]);
        if (last & 1)
            least = std::min(least, m_minTree[--last]);
    }
    return least;
}

int RecordSearch::findText(const RowAccess& rows, int fieldIndex, const QString& key,
                           const LocateOptions& options) const
{
    if (!options.caseInsensitive)
        return findTextInAnyOrder(rows, fieldIndex, key, options);
    // The texts whose folded characters begin with the folded key follow one another in the
    // folded order, the one equal to it first.
    std::vector<char32_t> foldedKey;
    appendFolded(key, foldedKey);
    const std::u32string_view wanted(foldedKey.data(), foldedKey.size());
    const auto first = std::partition_point(m_byFolded.begin(), m_byFolded.end(),
                                            [&](int id) { return foldedText(id) < wanted; });
    const auto last = std::partition_point(first, m_byFolded.end(), [&](int id) {
        const std::u32string_view text = foldedText(id);
        return options.partialKey ? text.substr(0, wanted.size()) == wanted : text == wanted;
    });
    if (first == last)
        return -1;
    const quint64 least =
        leastInRange(std::size_t(first - m_byFolded.begin()), std::size_t(last - m_byFolded.begin()));
    return int(least & 0xffffffffu);
}

int RecordSearch::findTextInAnyOrder(const RowAccess& rows, int fieldIndex, const QString& key,
                                     const LocateOptions& options) const
{
    // Not what the search strip asks for: every distinct text is tried, the least (rank, row) kept.
    const Qt::CaseSensitivity cs = options.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    quint64 least = std::numeric_limits<quint64>::max();
    for (std::size_t id = 0; id < m_textRank.size(); ++id) {
        const quint64 candidate = rankAndRow(m_textRank[id], m_textFirstRow[id]);
        if (candidate >= least)
            continue;
        const QString text = rows.text(m_textFirstRow[id], fieldIndex);
        const bool matches = options.partialKey ? QStringView(text).startsWith(key, cs)
                                                : QStringView(text).compare(key, cs) == 0;
        if (matches)
            least = candidate;
    }
    return least == std::numeric_limits<quint64>::max() ? -1 : int(least & 0xffffffffu);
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
