#include "store/RecordSearch.h"

#include "dates/DateText.h"
#include "failure/Error.h"
#include "dates/IntegerText.h"
#include "dates/RegionalSettings.h"
#include "store/Clock.h"
#include "store/FoldedText.h"
#include "store/RegistrationRecord.h"
#include "store/TextRanking.h"

#include <QStringView>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <limits>
#include <string_view>
#include <type_traits>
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

bool RecordSearch::hasViewOf(const RowAccess& rows, int fieldIndex, const QLocale& locale) const
{
    const bool textField = kindOf(fieldIndex) == FieldKind::WideString;
    return m_hasView && m_viewRows == &rows && m_viewGeneration == rows.generation() &&
           m_viewField == fieldIndex && !(textField && m_viewLocale != locale);
}

bool RecordSearch::isPreparing(const RowAccess& rows, int fieldIndex, const QLocale& locale) const
{
    return m_preparation && m_preparation->rows == &rows && m_preparation->generation == rows.generation() &&
           m_preparation->ranking.isFor(fieldIndex, locale);
}

void RecordSearch::useLocale(const QLocale& locale)
{
    if (m_collatorLocale == locale)
        return;
    m_collator = QCollator(locale);
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    m_collatorLocale = locale;
}

void RecordSearch::prepareView(const RowAccess& rows, int fieldIndex)
{
    const QLocale locale = collationLocale();
    if (hasViewOf(rows, fieldIndex, locale))
        return;
    useLocale(locale);
    // A view being made beforehand is finished once every row has been read for it; one that has
    // only begun is dropped, as the view made anew here uses every core.
    const bool finishPrepared = isPreparing(rows, fieldIndex, locale) && m_preparation->ranking.hasNumberedEveryRow();
    std::unique_ptr<Preparation> preparation = std::move(m_preparation);
    if (!finishPrepared)
        retire(std::move(preparation));

    clearView();
    const int count = rows.rowCount();
    switch (kindOf(fieldIndex)) {
    case FieldKind::WideString:
        setTextView(preparation ? preparation->ranking.finish(rows)
                                : rankTexts(rows, fieldIndex, locale, m_collator));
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
    viewMade(rows, fieldIndex, locale);
}

bool RecordSearch::prepareStep(const RowAccess& rows, int fieldIndex)
{
    letRetiredGo();
    try {
        const QLocale locale = collationLocale();
        if (fieldIndex < 0 || fieldIndex >= RegistrationRecord::FieldCount ||
            kindOf(fieldIndex) != FieldKind::WideString || hasViewOf(rows, fieldIndex, locale)) {
            retire(std::move(m_preparation));
            return false;
        }
        if (!isPreparing(rows, fieldIndex, locale)) {
            retire(std::move(m_preparation));
            m_preparation.reset(new Preparation{
                &rows, rows.generation(),
                SteppedTextRanking(fieldIndex, locale, m_preparationRows, m_preparationTexts)});
        }
        if (m_preparation->ranking.step(rows))
            return true;
        prepareView(rows, fieldIndex); // takes the view made
    } catch (...) {
        // Dropped: the search makes its view when it is asked, as it does without one made before.
        retire(std::move(m_preparation));
    }
    return false;
}

void RecordSearch::retire(std::unique_ptr<Preparation> preparation)
{
    // Kept until its sorting has ended, so that the operator never waits for a sorting nobody wants.
    letRetiredGo();
    if (!preparation)
        return;
    preparation->ranking.stop();
    if (!preparation->ranking.endsAtOnce())
        m_retired.push_back(std::move(preparation));
}

void RecordSearch::letRetiredGo()
{
    std::erase_if(m_retired, [](const auto& retired) { return retired->ranking.endsAtOnce(); });
}

void RecordSearch::clearView()
{
    // Given back to the system, not only emptied: a view of another field may be much smaller.
    m_hasView = false;
    m_view = {};
    m_byFolded = {};
    m_packed = {};
    m_blockLeast = {};
    m_superLeast = {};
    m_integerKeys = {};
    m_dateKeys = {};
}

void RecordSearch::viewMade(const RowAccess& rows, int fieldIndex, const QLocale& locale)
{
#ifdef __GLIBC__
    // The view was made with large passing buffers; the heap gives what they left back to the system.
    malloc_trim(0);
#endif
    m_hasView = true;
    m_viewRows = &rows;
    m_viewGeneration = rows.generation();
    m_viewField = fieldIndex;
    m_viewLocale = locale;
    ++m_viewsSorted;
}

void RecordSearch::setTextView(RankedTexts ranked)
{
    m_view = std::move(ranked.view);
    m_byFolded = std::move(ranked.byFolded);
    m_packed = std::move(ranked.packed);
    m_blockLeast = std::move(ranked.blockLeast);
    m_superLeast = std::move(ranked.superLeast);
}

std::u32string_view RecordSearch::foldedAt(const RowAccess& rows, int fieldIndex, int position,
                                           std::size_t limit) const
{
    const int row = m_view[std::size_t(position)];
    foldedTextOf(fieldIndex, rows.cell(row, fieldIndex), limit, m_scratch);
    return {m_scratch.data(), m_scratch.size()};
}

int RecordSearch::leastInRange(std::size_t first, std::size_t last) const
{
    constexpr std::size_t BlockSize = RankedTexts::LeastBlock;
    constexpr std::size_t Super = BlockSize * BlockSize;
    int least = std::numeric_limits<int>::max();
    std::size_t i = first;
    for (; i < last && i % BlockSize != 0; ++i)
        least = std::min(least, m_byFolded[i]);
    for (; i + BlockSize <= last && i % Super != 0; i += BlockSize)
        least = std::min(least, m_blockLeast[i / BlockSize]);
    for (; i + Super <= last; i += Super)
        least = std::min(least, m_superLeast[i / Super]);
    for (; i + BlockSize <= last; i += BlockSize)
        least = std::min(least, m_blockLeast[i / BlockSize]);
    for (; i < last; ++i)
        least = std::min(least, m_byFolded[i]);
    return least;
}

int RecordSearch::findText(const RowAccess& rows, int fieldIndex, const QString& key,
                           const LocateOptions& options) const
{
    if (!options.caseInsensitive)
        return findTextInAnyOrder(rows, fieldIndex, key, options);
    // The texts whose folded characters begin with the folded key follow one another in the
    // folded order, the one equal to it first. A text is compared by its first characters only:
    // one more than the key has tells every order the search needs.
    std::vector<char32_t> foldedKey;
    appendFolded(key, foldedKey);
    const std::u32string_view wanted(foldedKey.data(), foldedKey.size());
    const std::size_t limit = wanted.size() + 1;
    std::size_t keyBytes = 0;
    const quint64 packedKey = packedPrefix(wanted, &keyBytes);
    const std::size_t size = m_byFolded.size();
    const auto before = [&](std::size_t i) {
        const quint64 packed = m_packed[i];
        if (packed != packedKey)
            return packed < packedKey;
        return foldedAt(rows, fieldIndex, m_byFolded[i], limit) < wanted;
    };
    std::size_t first = 0;
    for (std::size_t n = size; n > 0;) {
        const std::size_t half = n / 2;
        if (before(first + half)) {
            first += half + 1;
            n -= half + 1;
        } else {
            n = half;
        }
    }
    // A key of at most eight bytes begins a text when it begins the text's packed bytes.
    const quint64 keyMask = keyBytes >= 8 ? ~quint64(0) : ~(~quint64(0) >> (8 * keyBytes));
    const auto matches = [&](std::size_t i) {
        const quint64 packed = m_packed[i];
        if (options.partialKey && keyBytes <= 8)
            return (packed & keyMask) == (packedKey & keyMask);
        if (packed != packedKey)
            return false;
        const std::u32string_view text = foldedAt(rows, fieldIndex, m_byFolded[i], limit);
        return options.partialKey ? text.substr(0, wanted.size()) == wanted : text == wanted;
    };
    if (first == size || !matches(first))
        return -1;
    // The end of the matching texts: steps that double from the first, then halves.
    std::size_t good = first + 1; // every text before it matches
    std::size_t bad = size;       // it and every text after it do not
    for (std::size_t step = 1; good + step - 1 < bad; step *= 2) {
        const std::size_t probe = good + step - 1;
        if (!matches(probe)) {
            bad = probe;
            break;
        }
        good = probe + 1;
    }
    while (good < bad) {
        const std::size_t middle = good + (bad - good) / 2;
        if (matches(middle))
            good = middle + 1;
        else
            bad = middle;
    }
    return m_view[std::size_t(leastInRange(first, good))];
}

int RecordSearch::findTextInAnyOrder(const RowAccess& rows, int fieldIndex, const QString& key,
                                     const LocateOptions& options) const
{
    // Not what the search strip asks for: every distinct text is tried, the least view position kept.
    const Qt::CaseSensitivity cs = options.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    int least = std::numeric_limits<int>::max();
    for (const int position : m_byFolded) {
        if (position >= least)
            continue;
        const QString text = rows.text(m_view[std::size_t(position)], fieldIndex);
        if (textMatches(text, key, options.partialKey, cs))
            least = position;
    }
    return least == std::numeric_limits<int>::max() ? -1 : m_view[std::size_t(least)];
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

std::optional<DateTimeValue> RecordSearch::dateKey(int fieldIndex, const QString& keyText)
{
    try {
        const CenturyHint hint{0, fieldIndex == RegistrationRecord::BirthDate};
        return DateText::textToValue(keyText, RegionalSettings::current(), Clock::today(), hint);
    } catch (const Error&) {
        return std::nullopt;
    }
}

int RecordSearch::findDate(const RowAccess&, int fieldIndex, const QString& key) const
{
    const std::optional<DateTimeValue> value = dateKey(fieldIndex, key);
    if (!value)
        return -1;
    const bool wholeDay = value->msecsOfDay == 0;
    const auto it = std::lower_bound(m_dateKeys.begin(), m_dateKeys.end(), *value);
    if (it == m_dateKeys.end())
        return -1;
    const bool matches = wholeDay ? it->julianDay == value->julianDay : *it == *value;
    return matches ? m_view[std::size_t(it - m_dateKeys.begin())] : -1;
}
