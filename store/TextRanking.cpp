#include "store/TextRanking.h"

#include "store/CollationKeys.h"
#include "store/FoldedText.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <numeric>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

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
        if (2 * (m_texts.size() + 1) > m_slotCount)
            grow();
        const std::size_t mask = m_slotCount - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const int slot = m_slots[i];
            if (slot == Free) {
                m_slots[i] = int(m_texts.size()) + 1;
                m_texts.push_back(bytes);
                m_hashes.push_back(hash);
                return int(m_texts.size()) - 1;
            }
            const std::size_t id = std::size_t(slot - 1);
            if (m_hashes[id] == hash && m_texts[id] == bytes)
                return int(id);
        }
    }
    std::size_t size() const { return m_texts.size(); }
    // Room for so many texts made at once (growing by halves would copy them again and again):
    // in the lists of texts, whose pages are only touched as they fill, and in the table of slots,
    // which is touched all over as it fills and so is made large only for texts that will come.
    void reserveTexts(std::size_t texts)
    {
        m_texts.reserve(texts);
        m_hashes.reserve(texts);
    }
    void reserveSlots(std::size_t texts)
    {
        std::size_t wanted = 1024;
        while (wanted < 2 * texts)
            wanted *= 2;
        if (wanted > m_slotCount)
            grow(wanted);
    }

private:
    struct FreeMemory
    {
        void operator()(int* table) const { std::free(table); }
    };
    static constexpr int Free = 0;

    void grow(std::size_t atLeast = 0)
    {
        const std::size_t count = std::max<std::size_t>({1024, 2 * m_slotCount, atLeast});
        // From calloc, whose large blocks come zeroed from the system: no pass over them first.
        std::unique_ptr<int[], FreeMemory> table(static_cast<int*>(std::calloc(count, sizeof(int))));
        if (!table)
            throw std::bad_alloc();
        const std::size_t mask = count - 1;
        for (std::size_t id = 0; id < m_texts.size(); ++id) {
            std::size_t i = m_hashes[id] & mask;
            while (table[i] != Free)
                i = (i + 1) & mask;
            table[i] = int(id) + 1;
        }
        m_slots = std::move(table);
        m_slotCount = count;
    }

    // Open addressing: one more than a text's number, Free for a free slot.
    std::unique_ptr<int[], FreeMemory> m_slots;
    std::size_t m_slotCount = 0;
    std::vector<std::string_view> m_texts;
    std::vector<std::size_t> m_hashes;
};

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
std::atomic<int> rowsPerPart{100000};

int partsFor(int rows)
{
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    return std::clamp(rows / std::max(rowsPerPart.load(), 1), 1, std::min(cores, 8));
}

constexpr int Empty = -1;

// Thrown out of rankNumbered() when it is asked to stop.
struct RankingStopped
{
};

void stopIfAsked(const std::atomic<bool>* stop)
{
    if (stop && stop->load(std::memory_order_relaxed))
        throw RankingStopped{};
}

// Sorts the values by less on up to parts threads: each part of them sorted on its own, then
// the sorted runs merged two by two; stop, when given, is looked at between the passes.
template <typename T, typename Less>
void sortInParallel(std::vector<T>& values, int parts, const Less& less, const std::atomic<bool>* stop = nullptr)
{
    if (parts <= 1 || values.size() < 64 * std::size_t(parts)) {
        std::sort(values.begin(), values.end(), less);
        return;
    }
    std::vector<std::size_t> bounds(std::size_t(parts) + 1);
    for (int part = 0; part <= parts; ++part)
        bounds[std::size_t(part)] = values.size() * std::size_t(part) / std::size_t(parts);
    const auto at = [&](int part) { return values.begin() + std::ptrdiff_t(bounds[std::size_t(std::min(part, parts))]); };
    inParallel(parts, [&](int part) { std::sort(at(part), at(part + 1), less); });
    std::vector<T> merged(values.size());
    for (int width = 1; width < parts; width *= 2) {
        stopIfAsked(stop);
        const int merges = (parts + 2 * width - 1) / (2 * width);
        inParallel(merges, [&](int merge) {
            const int first = merge * 2 * width;
            std::merge(at(first), at(first + width), at(first + width), at(first + 2 * width),
                       merged.begin() + (at(first) - values.begin()), less);
        });
        values.swap(merged);
    }
}


// Each row's text numbered: the texts told apart by their stored bytes, each part of the threads
// taking the texts of one range of hash values. A text's number is (its number in its part) times
// parts plus the part, so that the parts need no merging; a number no text has has first row Empty.
struct RowTexts
{
    std::vector<int> textOfRow; // Empty for no value
    std::vector<int> firstRow;  // by number
};

// The bytes that tell a cell's text apart: the stored ones, or the shown text of a value stored
// otherwise, kept in converted.
std::string_view textBytes(const RowAccess& rows, int row, int fieldIndex, const CellView& cell,
                           std::deque<std::string>& converted)
{
    if (cell.type == CellType::Text)
        return {cell.data, std::size_t(cell.size)};
    const QByteArray utf8 = rows.text(row, fieldIndex).toUtf8();
    return converted.emplace_back(utf8.constData(), std::size_t(utf8.size()));
}

// The part of the threads that numbers the texts of this hash.
int partOf(quint32 hash, int parts)
{
    return int((quint64(hash) * quint64(parts)) >> 32);
}

RowTexts numberTexts(const RowAccess& rows, int fieldIndex, int parts)
{
    const int count = rows.rowCount();
    RowTexts result;
    result.textOfRow.assign(std::size_t(count), Empty);
    // Each row's hash, worked out once by ranges of rows; a row without a value goes to the last
    // part, which finds it has none.
    std::vector<quint32> hashes(std::size_t(count), ~quint32(0));
    inParallel(parts, [&](int part) {
        std::deque<std::string> converted;
        const int begin = int(qint64(count) * part / parts);
        const int end = int(qint64(count) * (part + 1) / parts);
        for (int row = begin; row < end; ++row) {
            const CellView cell = rows.cell(row, fieldIndex);
            if (!cell.isNull())
                hashes[std::size_t(row)] = quint32(std::hash<std::string_view>()(
                    textBytes(rows, row, fieldIndex, cell, converted)));
            converted.clear();
        }
    });
    std::vector<std::vector<int>> firstRows(static_cast<std::size_t>(parts));
    inParallel(parts, [&](int part) {
        DistinctTexts distinct;
        std::deque<std::string> converted; // of cells not stored as text
        std::vector<int>& first = firstRows[std::size_t(part)];
        for (int row = 0; row < count; ++row) {
            const quint32 hash = hashes[std::size_t(row)];
            if (partOf(hash, parts) != part)
                continue;
            const CellView cell = rows.cell(row, fieldIndex);
            if (cell.isNull())
                continue;
            const int id = distinct.add(textBytes(rows, row, fieldIndex, cell, converted), hash);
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

// The text of number id, whose first row is firstRow, shown into out (left out when empty).
void showText(const RowAccess& rows, int fieldIndex, int id, int firstRow, const CollationKeys& keys,
              ShownTexts& out)
{
    if (firstRow == Empty)
        return;
    const QString text = rows.text(firstRow, fieldIndex);
    if (text.isEmpty())
        return;
    out.ids.push_back(id);
    out.foldedStart.push_back(out.folded.size());
    appendFolded(text, out.folded);
    if (keys.isAvailable()) {
        out.keyStart.push_back(out.keyBytes.size());
        keys.append(text, out.keyBytes);
    } else {
        out.texts.push_back(text);
    }
}

// The texts of numbers from on, shown on parts threads after those shown already (numbers before
// from, without the end of the last one's folded characters); with that end.
ShownTexts showTexts(const RowAccess& rows, int fieldIndex, const std::vector<int>& firstRow,
                     const QLocale& locale, int parts, std::size_t from = 0, ShownTexts all = {})
{
    // Each part takes one range of numbers; the parts are joined in order.
    std::vector<ShownTexts> shown(static_cast<std::size_t>(parts));
    const std::size_t texts = firstRow.size() - std::min(from, firstRow.size());
    inParallel(parts, [&](int part) {
        const CollationKeys keys(locale);
        ShownTexts& out = shown[std::size_t(part)];
        const std::size_t begin = from + texts * std::size_t(part) / std::size_t(parts);
        const std::size_t end = from + texts * std::size_t(part + 1) / std::size_t(parts);
        for (std::size_t id = begin; id < end; ++id)
            showText(rows, fieldIndex, int(id), firstRow[id], keys, out);
    });
    if (parts == 1 && all.ids.empty()) {
        shown[0].foldedStart.push_back(shown[0].folded.size());
        return std::move(shown[0]);
    }
    std::size_t ids = all.ids.size(), folded = all.folded.size(), keyBytes = all.keyBytes.size();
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

// The least of values over every RankedTexts::LeastBlock of them.
void leastOf(const std::vector<int>& values, std::vector<int>& least)
{
    constexpr std::size_t Block = RankedTexts::LeastBlock;
    least.assign((values.size() + Block - 1) / Block, std::numeric_limits<int>::max());
    for (std::size_t i = 0; i < values.size(); ++i)
        least[i / Block] = std::min(least[i / Block], values[i]);
}

// Every row numbered and every text shown: the view, made without reading the rows again. texts
// is how many numbers there are; stop, when given, is looked at between the parts of the work.
RankedTexts rankNumbered(std::vector<int> textOfRow, std::size_t texts, ShownTexts shownTexts,
                         const QCollator& fallback, int parts, const std::atomic<bool>* stop = nullptr)
{
    const auto stopHere = [stop] { stopIfAsked(stop); };
    RankedTexts result;
    const int count = int(textOfRow.size());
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
        sortInParallel(keyed, parts, [&](const Keyed& a, const Keyed& b) { return order(a, b) < 0; }, stop);
        stopHere();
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
            return fallback.compare(fallbackTexts[std::size_t(a)], fallbackTexts[std::size_t(b)]) < 0;
        });
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            if (i > 0 && fallback.compare(fallbackTexts[std::size_t(sorted[i - 1])],
                                            fallbackTexts[std::size_t(sorted[i])]) != 0)
                ++ranks;
            rank[std::size_t(shown[std::size_t(sorted[i])])] = ranks;
        }
        ranks += sorted.empty() ? 0 : 1;
    }
    shownTexts.keyBytes = {};
    shownTexts.keyStart = {};
    shownTexts.texts = {};
    stopHere();

    // Counting sort of the rows by rank; rows of one rank in ascending order. Each text's first
    // row is the first of its rows placed.
    std::vector<int> start(std::size_t(ranks) + 1, 0);
    for (int row = 0; row < count; ++row) {
        if (row % 65536 == 0)
            stopHere();
        const int text = textOfRow[std::size_t(row)];
        if (text != Empty && rank[std::size_t(text)] != Empty)
            ++start[std::size_t(rank[std::size_t(text)]) + 1];
    }
    std::partial_sum(start.begin(), start.end(), start.begin());
    result.view.resize(std::size_t(start.back()));
    std::vector<int> firstPosition(texts, Empty);
    for (int row = 0; row < count; ++row) {
        if (row % 65536 == 0)
            stopHere();
        const int text = textOfRow[std::size_t(row)];
        if (text == Empty || rank[std::size_t(text)] == Empty)
            continue;
        const int position = start[std::size_t(rank[std::size_t(text)])]++;
        result.view[std::size_t(position)] = row;
        if (firstPosition[std::size_t(text)] == Empty)
            firstPosition[std::size_t(text)] = position;
    }
    textOfRow = {};
    start = {};
    rank = {};
    stopHere();

    // The texts in the binary order of their folded characters.
    {
        // (packed first bytes, index in shown)
        std::vector<std::pair<quint64, int>> byFolded(shown.size());
        for (std::size_t i = 0; i < shown.size(); ++i)
            byFolded[i] = {packedPrefix(shownTexts.foldedOf(i)), int(i)};
        sortInParallel(
            byFolded, parts,
            [&](const auto& a, const auto& b) {
                return a.first != b.first ? a.first < b.first
                                          : shownTexts.foldedOf(std::size_t(a.second)) <
                                                shownTexts.foldedOf(std::size_t(b.second));
            },
            stop);
        result.byFolded.resize(byFolded.size());
        result.packed.resize(byFolded.size());
        for (std::size_t i = 0; i < byFolded.size(); ++i) {
            result.packed[i] = byFolded[i].first;
            result.byFolded[i] = firstPosition[std::size_t(shown[std::size_t(byFolded[i].second)])];
        }
    }
    shownTexts = {};
    leastOf(result.byFolded, result.blockLeast);
    leastOf(result.blockLeast, result.superLeast);
    return result;
}

} // namespace

void setRowsPerThread(int rows)
{
    rowsPerPart = rows;
}

RankedTexts rankTexts(const RowAccess& rows, int fieldIndex, const QLocale& locale, const QCollator& fallback)
{
    const int parts = partsFor(rows.rowCount());
    RowTexts numbered = numberTexts(rows, fieldIndex, parts);
    const std::size_t texts = numbered.firstRow.size();
    ShownTexts shown = showTexts(rows, fieldIndex, numbered.firstRow, locale, parts);
    numbered.firstRow = {};
    return rankNumbered(std::move(numbered.textOfRow), texts, std::move(shown), fallback, parts);
}

namespace {

// A step ends after its rows or texts, or after this long, whichever comes first (a mostly
// distinct column takes far longer a row).
constexpr auto StepTime = std::chrono::milliseconds(2);

// The first rows of a column, by which its texts are judged mostly distinct or not.
constexpr int DistinctSampleRows = 1024;

// Whether the step that began at start has had its time; looked at every so many rows or texts.
bool stepTimeIsUp(int done, std::chrono::steady_clock::time_point start)
{
    return done % 256 == 255 && std::chrono::steady_clock::now() - start >= StepTime;
}

} // namespace

struct SteppedTextRanking::Work
{
    Work(int fieldIndex, const QLocale& locale, int rowsPerStep, int textsPerStep)
        : fieldIndex(fieldIndex), locale(locale), fallback(locale), rowsPerStep(std::max(rowsPerStep, 1)),
          textsPerStep(std::max(textsPerStep, 1)), keys(locale)
    {
        fallback.setCaseSensitivity(Qt::CaseInsensitive);
    }

    // Up to limit rows numbered, as numberTexts() numbers them on one thread. Room is made ahead
    // (for as many texts as the first rows promise), so that no step copies what the earlier ones
    // gathered.
    void numberRows(const RowAccess& rows, int limit, bool timed = true)
    {
        const int count = rows.rowCount();
        const auto start = std::chrono::steady_clock::now();
        int done = 0;
        if (nextRow == 0) {
            numbered.textOfRow.reserve(std::size_t(count));
            numbered.firstRow.reserve(std::size_t(count));
            distinct.reserveTexts(std::size_t(count));
            done = numberRowsFrom(rows, std::min(limit, DistinctSampleRows), done, start, timed);
            // Texts that prove mostly distinct in the first rows: slots for nearly every row to
            // have its own text, made once (doubling would place millions again in single steps)
            // and while few texts are placed (each lands on a page of the table not yet touched).
            if (nextRow > 0 && 2 * distinct.size() > std::size_t(nextRow))
                distinct.reserveSlots(std::min<std::size_t>(
                    std::size_t(count), distinct.size() * std::size_t(count) / std::size_t(nextRow) * 5 / 4));
        }
        numberRowsFrom(rows, limit, done, start, timed);
        everyRowNumbered = nextRow >= count;
    }

    // Numbers rows until limit rows are done this step (done of them already), or its time is up.
    int numberRowsFrom(const RowAccess& rows, int limit, int done, std::chrono::steady_clock::time_point start,
                       bool timed)
    {
        const int count = rows.rowCount();
        for (; nextRow < count && done < limit && !(timed && stepTimeIsUp(done, start)); ++nextRow, ++done) {
            const CellView cell = rows.cell(nextRow, fieldIndex);
            if (cell.isNull()) {
                numbered.textOfRow.push_back(Empty);
                continue;
            }
            const std::string_view bytes = textBytes(rows, nextRow, fieldIndex, cell, converted);
            const int id = distinct.add(bytes, std::hash<std::string_view>()(bytes));
            if (std::size_t(id) == numbered.firstRow.size())
                numbered.firstRow.push_back(nextRow);
            numbered.textOfRow.push_back(id);
        }
        return done;
    }

    void showTexts(const RowAccess& rows, int limit)
    {
        const std::size_t texts = numbered.firstRow.size();
        const bool first = nextText == 0;
        if (first) {
            shown.ids.reserve(texts);
            shown.foldedStart.reserve(texts + 1);
            if (keys.isAvailable())
                shown.keyStart.reserve(texts);
        }
        const auto start = std::chrono::steady_clock::now();
        for (int done = 0; nextText < texts && done < limit && !stepTimeIsUp(done, start); ++nextText, ++done)
            showText(rows, fieldIndex, int(nextText), numbered.firstRow[nextText], keys, shown);
        // Room for twice what the first step's texts promise: only what is filled is touched.
        if (first && nextText > 0) {
            const auto ahead = [&](auto& bytes) { bytes.reserve(bytes.size() * texts / nextText * 2); };
            ahead(shown.folded);
            ahead(shown.keyBytes);
        }
    }

    bool isShown() const { return nextText >= numbered.firstRow.size(); }

    // Once every text is shown: the rest on a thread of its own, which also gives back what the
    // numbering held (for millions of texts, freeing it takes longer than a step may).
    void startSorting(int rowCount)
    {
        if (shown.foldedStart.size() == shown.ids.size())
            shown.foldedStart.push_back(shown.folded.size());
        const std::size_t texts = numbered.firstRow.size();
        sorted = std::async(std::launch::async,
                            [this, texts, parts = partsFor(rowCount), textOfRow = std::move(numbered.textOfRow),
                             shownTexts = std::move(shown), gathered = std::move(distinct),
                             firstRow = std::move(numbered.firstRow), held = std::move(converted)]() mutable {
                                gathered = {};
                                firstRow = {};
                                held = {};
                                return rankNumbered(std::move(textOfRow), texts, std::move(shownTexts),
                                                    fallback, parts, &stop);
                            });
    }

    const int fieldIndex;
    const QLocale locale;
    QCollator fallback; // the sorting thread's own: a copy would share its state with the caller's
    const int rowsPerStep;
    const int textsPerStep;
    const CollationKeys keys;
    int nextRow = 0;
    bool everyRowNumbered = false;
    std::size_t nextText = 0;
    DistinctTexts distinct;
    std::deque<std::string> converted; // of cells not stored as text, while distinct refers to them
    RowTexts numbered;
    ShownTexts shown;
    std::atomic<bool> stop{false};
    std::future<RankedTexts> sorted;
};

SteppedTextRanking::SteppedTextRanking(int fieldIndex, const QLocale& locale, int rowsPerStep, int textsPerStep)
    : m_work(std::make_unique<Work>(fieldIndex, locale, rowsPerStep, textsPerStep))
{
}

SteppedTextRanking::~SteppedTextRanking()
{
    if (m_work->sorted.valid()) {
        m_work->stop = true;
        try {
            m_work->sorted.get();
        } catch (...) {
            // stopped, or failed: the view is not wanted any more
        }
    }
}

bool SteppedTextRanking::isFor(int fieldIndex, const QLocale& locale) const
{
    return m_work->fieldIndex == fieldIndex && m_work->locale == locale;
}

bool SteppedTextRanking::step(const RowAccess& rows)
{
    Work& w = *m_work;
    if (w.sorted.valid())
        return w.sorted.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    if (!w.everyRowNumbered) {
        w.numberRows(rows, w.rowsPerStep);
        return true;
    }
    w.showTexts(rows, w.textsPerStep);
    if (w.isShown())
        w.startSorting(rows.rowCount());
    return true;
}

void SteppedTextRanking::stop()
{
    m_work->stop = true;
}

bool SteppedTextRanking::endsAtOnce() const
{
    const Work& w = *m_work;
    return !w.sorted.valid() || w.sorted.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

bool SteppedTextRanking::hasNumberedEveryRow() const
{
    return m_work->everyRowNumbered;
}

RankedTexts SteppedTextRanking::finish(const RowAccess& rows)
{
    Work& w = *m_work;
    if (!w.sorted.valid()) {
        // Asked for now: the texts left are shown on every core.
        w.numberRows(rows, std::numeric_limits<int>::max(), false);
        const std::vector<int>& firstRow = w.numbered.firstRow;
        w.shown = showTexts(rows, w.fieldIndex, firstRow, w.locale, partsFor(int(firstRow.size())),
                            w.nextText, std::move(w.shown));
        w.nextText = firstRow.size();
        w.startSorting(rows.rowCount());
    }
    return w.sorted.get();
}
