#include "store/RecordSearch.h"

#include "dates/DateText.h"
#include "failure/Error.h"
#include "dates/IntegerText.h"
#include "dates/RegionalSettings.h"
#include "store/Clock.h"
#include "store/CollationKeys.h"
#include "store/RegistrationRecord.h"

#include <QStringView>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <numeric>
#include <string>
#include <string_view>
#include <type_traits>
#include <functional>
#include <iterator>
#include <thread>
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

    // Given back to the system, not only emptied: a view of another field may be much smaller.
    m_view = {};
    m_byFolded = {};
    m_packed = {};
    m_blockLeast = {};
    m_superLeast = {};
    m_integerKeys = {};
    m_dateKeys = {};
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
#ifdef __GLIBC__
    // The view was made with large passing buffers; the heap gives what they left back to the system.
    malloc_trim(0);
#endif
    m_hasView = true;
    m_viewRows = &rows;
    m_viewGeneration = rows.generation();
    m_viewField = fieldIndex;
    ++m_viewsSorted;
}

namespace {

// The distinct stored texts of a column, each told apart by its bytes (which stay in place while
// the view is made) and numbered in the order of its first row.
class DistinctTexts
{
public:
    // The number of the text with these bytes (hash: their std::hash); the next number when they
    // are new.
    int add(std::string_view bytes, std::size_t hash)
    {
        if (2 * (m_texts.size() + 1) > m_slots.size())
            grow();
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const int id = m_slots[i];
            if (id < 0) {
                m_slots[i] = int(m_texts.size());
                m_texts.push_back(bytes);
                m_hashes.push_back(hash);
                return m_slots[i];
            }
            if (m_hashes[std::size_t(id)] == hash && m_texts[std::size_t(id)] == bytes)
                return id;
        }
    }
    std::size_t size() const { return m_texts.size(); }

private:
    void grow()
    {
        m_slots.assign(std::max<std::size_t>(1024, 2 * m_slots.size()), -1);
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t id = 0; id < m_texts.size(); ++id) {
            std::size_t i = m_hashes[id] & mask;
            while (m_slots[i] >= 0)
                i = (i + 1) & mask;
            m_slots[i] = int(id);
        }
    }

    std::vector<int> m_slots; // open addressing: text numbers, -1 for a free slot
    std::vector<std::string_view> m_texts;
    std::vector<std::size_t> m_hashes;
};

// The folded characters (as appendFolded gives them) of the text a field shows for stored UTF-8
// bytes: its first fieldSize characters (0: all), at most limit of them. False when the bytes are
// not plain well-formed UTF-8 (QString would put replacement characters in): the caller decodes.
bool appendFoldedUtf8(const char* data, int size, int fieldSize, std::size_t limit, std::vector<char32_t>& out)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const auto* const end = p + size;
    if (size >= 3 && p[0] == 0xef && p[1] == 0xbb && p[2] == 0xbf)
        return false; // a byte order mark: left to QString
    static constexpr char32_t Least[] = {0, 0x80, 0x800, 0x10000};
    for (int characters = 0; p < end && out.size() < limit && (fieldSize <= 0 || characters < fieldSize);
         ++characters) {
        char32_t c = *p;
        int extra = 0;
        if (c >= 0x80) {
            if ((c & 0xe0) == 0xc0) {
                c &= 0x1f;
                extra = 1;
            } else if ((c & 0xf0) == 0xe0) {
                c &= 0x0f;
                extra = 2;
            } else if ((c & 0xf8) == 0xf0) {
                c &= 0x07;
                extra = 3;
            } else {
                return false;
            }
            if (end - p <= extra)
                return false;
            for (int i = 1; i <= extra; ++i) {
                if ((p[i] & 0xc0) != 0x80)
                    return false;
                c = (c << 6) | (p[i] & 0x3f);
            }
            if (c < Least[extra] || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
                return false;
        }
        p += extra + 1;
        if (c >= 0x10000) {
            out.push_back(QChar::highSurrogate(c)); // folds to itself
            if (out.size() >= limit)
                break;
        }
        out.push_back(QChar::toCaseFolded(c));
    }
    return true;
}

// Entries a block minimum covers, and blocks a block of blocks covers.
constexpr std::size_t BlockSize = 64;

// The first eight bytes of folded characters written as UTF-8 (surrogates as three bytes), the
// first the highest, zeros after the end: UTF-8 keeps the order of the characters, so when two of
// these differ, the texts are in the same order; only when they are equal must the texts be read.
// bytes: how many bytes the whole text takes.
quint64 packedPrefix(std::u32string_view folded, std::size_t* bytes = nullptr)
{
    quint64 packed = 0;
    std::size_t length = 0;
    const auto put = [&](unsigned byte) {
        if (length < 8)
            packed |= quint64(byte & 0xff) << (56 - 8 * length);
        ++length;
    };
    for (const char32_t c : folded) {
        if (length >= 8 && !bytes)
            break;
        if (c < 0x80) {
            put(c);
        } else if (c < 0x800) {
            put(0xc0 | (c >> 6));
            put(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            put(0xe0 | (c >> 12));
            put(0x80 | ((c >> 6) & 0x3f));
            put(0x80 | (c & 0x3f));
        } else {
            put(0xf0 | (c >> 18));
            put(0x80 | ((c >> 12) & 0x3f));
            put(0x80 | ((c >> 6) & 0x3f));
            put(0x80 | (c & 0x3f));
        }
    }
    if (bytes)
        *bytes = length;
    return packed;
}


// Runs work(part) for each of parts parts at once, part 0 on the calling thread.
template <typename Work> void inParallel(int parts, const Work& work)
{
#ifdef __GLIBC__
    // A thread's heap keeps what is freed at its top up to a threshold that glibc raises to 64 MiB
    // after large buffers: the buffers a view is made with would stay resident after it.
    static const bool trimmed = mallopt(M_TRIM_THRESHOLD, 1 << 20) != 0;
    (void)trimmed;
#endif
    std::vector<std::thread> threads;
    for (int part = 1; part < parts; ++part)
        threads.emplace_back([&work, part] { work(part); });
    work(0);
    for (std::thread& thread : threads)
        thread.join();
}

// How many threads make a view of so many rows: one for a small table.
int partsFor(int rows)
{
    constexpr int RowsPerPart = 100000;
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    return std::clamp(rows / RowsPerPart, 1, std::min(cores, 8));
}

constexpr int Empty = -1;

// Each row's text numbered: the texts told apart by their stored bytes, each part of the threads
// taking the texts of one range of hash values. A text's number is (its number in its part) times
// parts plus the part, so that the parts need no merging; a number no text has has first row Empty.
struct RowTexts
{
    std::vector<int> textOfRow; // Empty for no value
    std::vector<int> firstRow;  // by number
};

RowTexts numberTexts(const RowAccess& rows, int fieldIndex, int parts)
{
    const int count = rows.rowCount();
    RowTexts result;
    result.textOfRow.assign(std::size_t(count), Empty);
    std::vector<std::vector<int>> firstRows(static_cast<std::size_t>(parts));
    inParallel(parts, [&](int part) {
        DistinctTexts distinct;
        std::deque<std::string> converted; // of cells not stored as text
        std::vector<int>& first = firstRows[std::size_t(part)];
        for (int row = 0; row < count; ++row) {
            const CellView cell = rows.cell(row, fieldIndex);
            if (cell.isNull())
                continue;
            std::string_view bytes;
            if (cell.type == CellType::Text) {
                bytes = std::string_view(cell.data, std::size_t(cell.size));
            } else {
                const QByteArray utf8 = rows.text(row, fieldIndex).toUtf8();
                bytes = converted.emplace_back(utf8.constData(), std::size_t(utf8.size()));
            }
            const std::size_t hash = std::hash<std::string_view>()(bytes);
            // The high bits choose the part: the low ones place the text in its part's table.
            if (int((hash >> 40) % unsigned(parts)) != part)
                continue;
            const int id = distinct.add(bytes, hash);
            if (std::size_t(id) == first.size())
                first.push_back(row);
            result.textOfRow[std::size_t(row)] = id * parts + part;
        }
    });
    std::size_t most = 0;
    for (const auto& first : firstRows)
        most = std::max(most, first.size());
    result.firstRow.assign(most * std::size_t(parts), Empty);
    for (int part = 0; part < parts; ++part) {
        const auto& first = firstRows[std::size_t(part)];
        for (std::size_t id = 0; id < first.size(); ++id)
            result.firstRow[id * std::size_t(parts) + std::size_t(part)] = first[id];
    }
    return result;
}

// The texts shown, each once: its number, its folded characters and (when the locale has them)
// its collation key, or else the text itself for QCollator; an empty text is left out.
struct ShownTexts
{
    std::vector<int> ids;
    std::vector<char32_t> folded;
    std::vector<std::size_t> foldedStart; // by index in ids, and one after the last
    std::vector<char> keyBytes;
    std::vector<std::size_t> keyStart; // by index in ids
    std::vector<QString> texts;        // without keys

    std::u32string_view foldedOf(std::size_t i) const
    {
        return {folded.data() + foldedStart[i], foldedStart[i + 1] - foldedStart[i]};
    }
};

ShownTexts showTexts(const RowAccess& rows, int fieldIndex, const std::vector<int>& firstRow,
                     const QLocale& locale, int parts)
{
    // Each part takes one range of numbers; the parts are joined in order.
    std::vector<ShownTexts> shown(static_cast<std::size_t>(parts));
    const std::size_t texts = firstRow.size();
    inParallel(parts, [&](int part) {
        const CollationKeys keys(locale);
        ShownTexts& out = shown[std::size_t(part)];
        const std::size_t begin = texts * std::size_t(part) / std::size_t(parts);
        const std::size_t end = texts * std::size_t(part + 1) / std::size_t(parts);
        for (std::size_t id = begin; id < end; ++id) {
            if (firstRow[id] == Empty)
                continue;
            const QString text = rows.text(firstRow[id], fieldIndex);
            if (text.isEmpty())
                continue;
            out.ids.push_back(int(id));
            out.foldedStart.push_back(out.folded.size());
            appendFolded(text, out.folded);
            if (keys.isAvailable()) {
                out.keyStart.push_back(out.keyBytes.size());
                keys.append(text, out.keyBytes);
            } else {
                out.texts.push_back(text);
            }
        }
    });
    if (parts == 1) {
        shown[0].foldedStart.push_back(shown[0].folded.size());
        return std::move(shown[0]);
    }
    ShownTexts all;
    std::size_t ids = 0, folded = 0, keyBytes = 0;
    for (const ShownTexts& part : shown) {
        ids += part.ids.size();
        folded += part.folded.size();
        keyBytes += part.keyBytes.size();
    }
    all.ids.reserve(ids);
    all.folded.reserve(folded);
    all.foldedStart.reserve(ids + 1);
    all.keyBytes.reserve(keyBytes);
    all.keyStart.reserve(ids);
    for (ShownTexts& part : shown) {
        for (std::size_t i = 0; i < part.ids.size(); ++i) {
            all.foldedStart.push_back(all.folded.size() + part.foldedStart[i]);
            if (i < part.keyStart.size())
                all.keyStart.push_back(all.keyBytes.size() + part.keyStart[i]);
        }
        all.ids.insert(all.ids.end(), part.ids.begin(), part.ids.end());
        all.folded.insert(all.folded.end(), part.folded.begin(), part.folded.end());
        all.keyBytes.insert(all.keyBytes.end(), part.keyBytes.begin(), part.keyBytes.end());
        std::move(part.texts.begin(), part.texts.end(), std::back_inserter(all.texts));
        part = {};
    }
    all.foldedStart.push_back(all.folded.size());
    return all;
}

} // namespace

void RecordSearch::sortTexts(const RowAccess& rows, int fieldIndex)
{
    // A register holds the same surnames, names and places many times over: each distinct text is
    // decoded, folded and ranked once, and the rows are then placed by the rank of their text.
    const int count = rows.rowCount();
    const int parts = partsFor(count);
    RowTexts numbered = numberTexts(rows, fieldIndex, parts);
    std::vector<int>& textOfRow = numbered.textOfRow;
    const std::size_t texts = numbered.firstRow.size();
    ShownTexts shownTexts = showTexts(rows, fieldIndex, numbered.firstRow, collationLocale(), parts);
    numbered.firstRow = {};
    const bool hasKeys = !shownTexts.keyStart.empty() || shownTexts.texts.empty();
    std::vector<int>& shown = shownTexts.ids;
    const std::vector<char>& keyBytes = shownTexts.keyBytes;
    const std::vector<std::size_t>& keyStart = shownTexts.keyStart;
    const std::vector<QString>& fallbackTexts = shownTexts.texts;

    // Ranks in collation order; texts that collate equal share a rank.
    std::vector<int> rank(texts, Empty);
    int ranks = 0;
    if (hasKeys) {
        struct Keyed
        {
            quint64 prefix; // the key's first eight bytes, the first the highest
            int index;      // in shown
        };
        std::vector<Keyed> keyed(shown.size());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            quint64 prefix = 0;
            const char* key = keyBytes.data() + keyStart[i];
            for (std::size_t b = 0, ended = 0; b < 8; ++b) {
                ended = ended || key[b] == 0;
                prefix = (prefix << 8) | (ended ? 0 : quint8(key[b]));
            }
            keyed[i] = {prefix, int(i)};
        }
        const auto keyOf = [&](const Keyed& k) { return keyBytes.data() + keyStart[std::size_t(k.index)]; };
        const auto order = [&](const Keyed& a, const Keyed& b) {
            return a.prefix != b.prefix ? (a.prefix < b.prefix ? -1 : 1) : std::strcmp(keyOf(a), keyOf(b));
        };
        std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) { return order(a, b) < 0; });
        for (std::size_t i = 0; i < keyed.size(); ++i) {
            if (i > 0 && order(keyed[i - 1], keyed[i]) != 0)
                ++ranks;
            rank[std::size_t(shown[std::size_t(keyed[i].index)])] = ranks;
        }
        ranks += keyed.empty() ? 0 : 1;
    } else {
        std::vector<int> sorted(shown.size());
        std::iota(sorted.begin(), sorted.end(), 0);
        std::sort(sorted.begin(), sorted.end(), [&](int a, int b) {
            return m_collator.compare(fallbackTexts[std::size_t(a)], fallbackTexts[std::size_t(b)]) < 0;
        });
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            if (i > 0 && m_collator.compare(fallbackTexts[std::size_t(sorted[i - 1])],
                                            fallbackTexts[std::size_t(sorted[i])]) != 0)
                ++ranks;
            rank[std::size_t(shown[std::size_t(sorted[i])])] = ranks;
        }
        ranks += sorted.empty() ? 0 : 1;
    }
    shownTexts.keyBytes = {};
    shownTexts.keyStart = {};
    shownTexts.texts = {};

    // Counting sort of the rows by rank; rows of one rank in ascending order. Each text's first
    // row is the first of its rows placed.
    std::vector<int> start(std::size_t(ranks) + 1, 0);
    for (int text : textOfRow) {
        if (text != Empty && rank[std::size_t(text)] != Empty)
            ++start[std::size_t(rank[std::size_t(text)]) + 1];
    }
    std::partial_sum(start.begin(), start.end(), start.begin());
    m_view.resize(std::size_t(start.back()));
    std::vector<int> firstPosition(texts, Empty);
    for (int row = 0; row < count; ++row) {
        const int text = textOfRow[std::size_t(row)];
        if (text == Empty || rank[std::size_t(text)] == Empty)
            continue;
        const int position = start[std::size_t(rank[std::size_t(text)])]++;
        m_view[std::size_t(position)] = row;
        if (firstPosition[std::size_t(text)] == Empty)
            firstPosition[std::size_t(text)] = position;
    }
    textOfRow = {};
    start = {};
    rank = {};

    // The texts in the binary order of their folded characters.
    {
        // (packed first bytes, index in shown)
        std::vector<std::pair<quint64, int>> byFolded(shown.size());
        for (std::size_t i = 0; i < shown.size(); ++i)
            byFolded[i] = {packedPrefix(shownTexts.foldedOf(i)), int(i)};
        std::sort(byFolded.begin(), byFolded.end(), [&](const auto& a, const auto& b) {
            return a.first != b.first ? a.first < b.first
                                      : shownTexts.foldedOf(std::size_t(a.second)) <
                                            shownTexts.foldedOf(std::size_t(b.second));
        });
        m_byFolded.resize(byFolded.size());
        m_packed.resize(byFolded.size());
        for (std::size_t i = 0; i < byFolded.size(); ++i) {
            m_packed[i] = byFolded[i].first;
            m_byFolded[i] = firstPosition[std::size_t(shown[std::size_t(byFolded[i].second)])];
        }
    }
    shownTexts = {};

    // The least view position of every block, and of every block of blocks.
    const auto leastOf = [](const std::vector<int>& values, std::vector<int>& least) {
        least.assign((values.size() + BlockSize - 1) / BlockSize, std::numeric_limits<int>::max());
        for (std::size_t i = 0; i < values.size(); ++i)
            least[i / BlockSize] = std::min(least[i / BlockSize], values[i]);
    };
    leastOf(m_byFolded, m_blockLeast);
    leastOf(m_blockLeast, m_superLeast);
}

std::u32string_view RecordSearch::foldedAt(const RowAccess& rows, int fieldIndex, int position,
                                           std::size_t limit) const
{
    const int row = m_view[std::size_t(position)];
    const CellView cell = rows.cell(row, fieldIndex);
    m_scratch.clear();
    const int fieldSize = RegistrationRecord::fields().at(std::size_t(fieldIndex)).size;
    if (cell.type != CellType::Text || !appendFoldedUtf8(cell.data, cell.size, fieldSize, limit, m_scratch)) {
        m_scratch.clear();
        appendFolded(rows.text(row, fieldIndex), m_scratch);
        if (m_scratch.size() > limit)
            m_scratch.resize(limit);
    }
    return {m_scratch.data(), m_scratch.size()};
}

int RecordSearch::leastInRange(std::size_t first, std::size_t last) const
{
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
        const bool matches = options.partialKey ? QStringView(text).startsWith(key, cs)
                                                : QStringView(text).compare(key, cs) == 0;
        if (matches)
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
