#include "store/RowStore.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// A store's first block is small (a window of a server's rows, a part being read); each further
// one twice the size before, up to the largest.
constexpr std::size_t FirstBlockSize = std::size_t(64) << 10;
constexpr std::size_t LargestBlockSize = std::size_t(4) << 20;

// Tag byte:
//   0x00            null
//   0x01 .. 0x09    integer of tag - 1 bytes (0 to 8), little-endian, sign-extended
//   0x0a            double, 8 bytes
//   0x0b / 0x0c     text / blob, its length in 7-bit groups (low first, high bit: more), then it
//   0x0d .. 0x0f    a text the column keeps once: its number in tag - 0x0c bytes (1 to 3)
//   0x10 .. 0xdf    text of tag - 0x10 bytes (0 to 207)
//   0xe0 .. 0xff    blob of tag - 0xe0 bytes (0 to 31)
// Every text the table's columns hold fits in its tag byte; a longer one costs a byte or two more.
constexpr std::uint8_t NullTag = 0x00;
constexpr std::uint8_t IntegerTag = 0x01;
constexpr std::uint8_t FloatTag = 0x0a;
constexpr std::uint8_t LongTextTag = 0x0b;
constexpr std::uint8_t LongBlobTag = 0x0c;
constexpr std::uint8_t SharedTag = 0x0c; // + the number's bytes
constexpr std::uint8_t ShortTextTag = 0x10;
constexpr std::uint8_t ShortBlobTag = 0xe0;
constexpr int ShortTextLimit = ShortBlobTag - ShortTextTag; // lengths below it fit in the tag
constexpr int ShortBlobLimit = 0x100 - ShortBlobTag;

// Which texts a column may keep once: long enough that the number is shorter, short enough to be
// a name or a date rather than a note.
constexpr int SharedMinSize = 4;
constexpr int SharedMaxSize = 64;
// A column keeps at most this many texts; one that has more (a surname, a birth date) stops
// keeping them, the ones kept stay. Few enough that finding one stays in the processor's caches:
// a larger table is found slower than the saved bytes are worth.
constexpr std::size_t SharedLimit = 4096;

int sharedBytes(std::size_t index)
{
    return index < 0x100 ? 1 : index < 0x10000 ? 2 : 3;
}

std::uint64_t load64(const char* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

std::uint32_t load32(const char* p)
{
    std::uint32_t word;
    std::memcpy(&word, p, 4);
    return word;
}

std::uint64_t mix(std::uint64_t h, std::uint64_t word)
{
    h = (h ^ word) * 0xff51afd7ed558ccdULL;
    return h ^ (h >> 32);
}

// A hash of a text of SharedMinSize or more bytes: its 8-byte words, the last one overlapping
// the one before when the length is not a multiple of 8.
std::uint32_t textHash(const char* data, int size)
{
    std::uint64_t h = std::uint64_t(size) * 0x9e3779b97f4a7c15ULL;
    if (size < 8)
        return std::uint32_t(mix(h, load32(data) | std::uint64_t(load32(data + size - 4)) << 32));
    int i = 0;
    for (; i + 8 < size; i += 8)
        h = mix(h, load64(data + i));
    h = mix(h, load64(data + size - 8));
    h *= 0xc4ceb9fe1a85ec53ULL;
    return std::uint32_t(h ^ (h >> 29));
}

int integerBytes(qint64 v)
{
    if (v == 0)
        return 0;
    // The fewest bytes whose sign extension gives v back.
    int n = 1;
    while (n < 8 && (v < -(qint64(1) << (8 * n - 1)) || v >= (qint64(1) << (8 * n - 1))))
        ++n;
    return n;
}

int lengthBytes(std::uint32_t size)
{
    int n = 1;
    while (size >= 0x80) {
        size >>= 7;
        ++n;
    }
    return n;
}

bool isShort(const CellView& cell)
{
    return cell.size < (cell.type == CellType::Text ? ShortTextLimit : ShortBlobLimit);
}

std::size_t encodedSize(const CellView& cell)
{
    switch (cell.type) {
    case CellType::Null:
        return 1;
    case CellType::Integer:
        return 1 + std::size_t(integerBytes(cell.integer));
    case CellType::Float:
        return 1 + sizeof(double);
    case CellType::Text:
    case CellType::Blob:
        return 1 + (isShort(cell) ? 0 : std::size_t(lengthBytes(std::uint32_t(cell.size)))) +
               std::size_t(cell.size);
    }
    return 1;
}

char* write(char* out, const CellView& cell)
{
    switch (cell.type) {
    case CellType::Null:
        *out++ = char(NullTag);
        break;
    case CellType::Integer: {
        const int n = integerBytes(cell.integer);
        *out++ = char(IntegerTag + n);
        const quint64 bits = quint64(cell.integer);
        for (int i = 0; i < n; ++i)
            *out++ = char((bits >> (8 * i)) & 0xff);
        break;
    }
    case CellType::Float:
        *out++ = char(FloatTag);
        std::memcpy(out, &cell.real, sizeof(double));
        out += sizeof(double);
        break;
    case CellType::Text:
    case CellType::Blob: {
        const bool text = cell.type == CellType::Text;
        if (isShort(cell)) {
            *out++ = char((text ? ShortTextTag : ShortBlobTag) + cell.size);
        } else {
            *out++ = char(text ? LongTextTag : LongBlobTag);
            std::uint32_t size = std::uint32_t(cell.size);
            while (size >= 0x80) {
                *out++ = char(0x80 | (size & 0x7f));
                size >>= 7;
            }
            *out++ = char(size);
        }
        if (cell.size > 0)
            std::memcpy(out, cell.data, std::size_t(cell.size));
        out += cell.size;
        break;
    }
    }
    return out;
}

const char* readLength(const char* p, int& size)
{
    std::uint32_t value = 0;
    int shift = 0;
    std::uint8_t byte;
    do {
        byte = std::uint8_t(*p++);
        value |= std::uint32_t(byte & 0x7f) << shift;
        shift += 7;
    } while (byte & 0x80);
    size = int(value);
    return p;
}

// The position after the cell at p.
const char* skip(const char* p)
{
    const std::uint8_t tag = std::uint8_t(*p++);
    if (tag >= ShortBlobTag)
        return p + (tag - ShortBlobTag);
    if (tag >= ShortTextTag)
        return p + (tag - ShortTextTag);
    if (tag == NullTag)
        return p;
    if (tag < FloatTag)
        return p + (tag - IntegerTag);
    if (tag == FloatTag)
        return p + sizeof(double);
    if (tag > LongBlobTag)
        return p + (tag - SharedTag);
    int size;
    p = readLength(p, size);
    return p + size;
}

CellView read(const char* p)
{
    const std::uint8_t tag = std::uint8_t(*p++);
    if (tag >= ShortBlobTag)
        return CellView{CellType::Blob, 0, 0, p, tag - ShortBlobTag};
    if (tag >= ShortTextTag)
        return CellView{CellType::Text, 0, 0, p, tag - ShortTextTag};
    if (tag == NullTag)
        return CellView{};
    if (tag < FloatTag) {
        const int n = tag - IntegerTag;
        quint64 bits = 0;
        for (int i = 0; i < n; ++i)
            bits |= quint64(std::uint8_t(p[i])) << (8 * i);
        if (n > 0 && n < 8 && (bits >> (8 * n - 1)) & 1)
            bits |= ~quint64(0) << (8 * n); // sign extension
        return CellView{CellType::Integer, qint64(bits), 0, nullptr, 0};
    }
    if (tag == FloatTag) {
        double real;
        std::memcpy(&real, p, sizeof(double));
        return CellView{CellType::Float, 0, real, nullptr, 0};
    }
    int size;
    p = readLength(p, size);
    return CellView{tag == LongTextTag ? CellType::Text : CellType::Blob, 0, 0, p, size};
}

std::size_t pageRounded(std::size_t size)
{
    static const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    return (size + page - 1) / page * page;
}

} // namespace

// Blocks mapped from the system, written from the start one allocation after another.
class RowStore::Blocks
{
public:
    char* allocate(std::size_t size)
    {
        m_usedBytes += size;
        if (size > m_freeSize) {
            const std::size_t next =
                m_blocks.empty() ? FirstBlockSize : std::min(m_blocks.back().get_deleter().size * 2, LargestBlockSize);
            // A very large row gets a block of its own; the current block stays in use.
            const bool ownBlock = size > next / 4;
            const std::size_t blockSize = ownBlock ? pageRounded(size) : next;
            void* mapped = mmap(nullptr, blockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (mapped == MAP_FAILED)
                throw std::bad_alloc();
            m_blocks.emplace_back(static_cast<char*>(mapped), Unmap{blockSize});
            if (ownBlock)
                return m_blocks.back().get();
            m_free = m_blocks.back().get();
            m_freeSize = blockSize;
        }
        char* result = m_free;
        m_free += size;
        m_freeSize -= size;
        return result;
    }

    std::size_t usedBytes() const { return m_usedBytes; }

private:
    struct Unmap
    {
        std::size_t size = 0;
        void operator()(char* block) const { munmap(block, size); }
    };
    std::vector<std::unique_ptr<char[], Unmap>> m_blocks;
    char* m_free = nullptr;
    std::size_t m_freeSize = 0;
    std::size_t m_usedBytes = 0;
};

// The texts one column keeps once, each encoded as a cell in blocks of their own (close together,
// so that finding one is quick), found by an open-addressing table of their hashes.
class RowStore::SharedTexts
{
public:
    // The number of the cell's text, kept from now on if it was not yet; -1 when the column does
    // not keep it.
    int find(const CellView& cell)
    {
        if (!m_on || cell.type != CellType::Text || cell.size < SharedMinSize || cell.size > SharedMaxSize)
            return -1;
        if (m_slots.empty())
            m_slots.resize(1024);
        const std::uint32_t hash = textHash(cell.data, cell.size);
        std::size_t mask = m_slots.size() - 1;
        std::size_t slot = hash & mask;
        for (; m_slots[slot] != 0; slot = (slot + 1) & mask) {
            if (std::uint32_t(m_slots[slot] >> 32) != hash)
                continue;
            const int index = int(std::uint32_t(m_slots[slot]) - 1);
            const CellView kept = read(m_entries[std::size_t(index)]);
            if (kept.size == cell.size && std::memcmp(kept.data, cell.data, std::size_t(cell.size)) == 0)
                return index;
        }
        const std::size_t index = m_entries.size();
        char* kept = m_texts.allocate(encodedSize(cell));
        write(kept, cell);
        m_entries.push_back(kept);
        m_slots[slot] = (std::uint64_t(hash) << 32) | std::uint64_t(index + 1);
        if (m_entries.size() >= SharedLimit) {
            // Mostly distinct: the texts kept so far stay, the table to find them goes.
            m_on = false;
            std::vector<std::uint64_t>().swap(m_slots);
        } else if (m_entries.size() * 2 > m_slots.size()) {
            grow();
        }
        return int(index);
    }

    const char* entry(std::size_t index) const { return m_entries[index]; }

    std::size_t memoryUsed() const
    {
        return m_texts.usedBytes() + m_entries.capacity() * sizeof(const char*) +
               m_slots.capacity() * sizeof(std::uint64_t);
    }

private:
    void grow()
    {
        std::vector<std::uint64_t> wider(m_slots.size() * 2);
        const std::size_t mask = wider.size() - 1;
        for (const std::uint64_t value : m_slots) {
            if (value == 0)
                continue;
            std::size_t slot = std::uint32_t(value >> 32) & mask;
            while (wider[slot] != 0)
                slot = (slot + 1) & mask;
            wider[slot] = value;
        }
        m_slots.swap(wider);
    }

    bool m_on = true;
    Blocks m_texts;
    std::vector<const char*> m_entries;
    std::vector<std::uint64_t> m_slots; // hash << 32 | number + 1; 0 when free
};

RowStore::RowStore(int columnCount) : m_columnCount(columnCount) {}
RowStore::~RowStore() = default;
RowStore::RowStore(RowStore&&) noexcept = default;
RowStore& RowStore::operator=(RowStore&&) noexcept = default;

void RowStore::clear(int columnCount)
{
    m_columnCount = columnCount;
    m_blocks.reset();
    m_shared.clear();
    m_shared.shrink_to_fit();
    m_rows.clear();
    m_rows.shrink_to_fit();
}

const char* RowStore::encode(const CellView* cells)
{
    if (m_shared.empty() && m_rows.size() >= std::size_t(SharingFrom))
        m_shared.resize(std::size_t(m_columnCount));
    const bool sharing = !m_shared.empty();
    m_plan.resize(std::size_t(m_columnCount));
    std::size_t size = 0;
    for (std::size_t i = 0; i < std::size_t(m_columnCount); ++i) {
        const int index = sharing ? m_shared[i].find(cells[i]) : -1;
        m_plan[i] = index;
        size += index >= 0 ? 1 + std::size_t(sharedBytes(std::size_t(index))) : encodedSize(cells[i]);
    }
    if (!m_blocks)
        m_blocks = std::make_unique<Blocks>();
    char* start = m_blocks->allocate(size);
    char* out = start;
    for (std::size_t i = 0; i < std::size_t(m_columnCount); ++i) {
        if (m_plan[i] < 0) {
            out = write(out, cells[i]);
            continue;
        }
        const auto index = std::uint32_t(m_plan[i]);
        const int n = sharedBytes(index);
        *out++ = char(SharedTag + n);
        for (int b = 0; b < n; ++b)
            *out++ = char((index >> (8 * b)) & 0xff);
    }
    return start;
}

void RowStore::makeRoomForRow()
{
    // A quarter more at a time instead of twice: the index of millions of rows is large, and the
    // part reserved but never used stays with the process.
    if (m_rows.size() == m_rows.capacity())
        m_rows.reserve(std::max<std::size_t>(64, m_rows.size() + m_rows.size() / 4));
}

void RowStore::append(const CellView* cells)
{
    makeRoomForRow();
    m_rows.push_back(encode(cells));
}

void RowStore::insert(int row, const CellView* cells)
{
    makeRoomForRow();
    m_rows.insert(m_rows.begin() + row, encode(cells));
}

void RowStore::replace(int row, const CellView* cells)
{
    m_rows[std::size_t(row)] = encode(cells);
}

void RowStore::remove(int row)
{
    m_rows.erase(m_rows.begin() + row);
}

std::vector<CellView> RowStore::cells(int row) const
{
    std::vector<CellView> cells;
    cells.reserve(std::size_t(m_columnCount));
    const char* p = m_rows[std::size_t(row)];
    for (int c = 0; c < m_columnCount; ++c, p = skip(p))
        cells.push_back(cellAt(p, c));
    return cells;
}

CellView RowStore::cell(int row, int column) const
{
    const char* p = m_rows[std::size_t(row)];
    for (int i = 0; i < column; ++i)
        p = skip(p);
    return cellAt(p, column);
}

CellView RowStore::cellAt(const char* p, int column) const
{
    const std::uint8_t tag = std::uint8_t(*p);
    if (tag > LongBlobTag && tag < ShortTextTag) {
        std::uint32_t index = 0;
        for (int b = 0; b < tag - SharedTag; ++b)
            index |= std::uint32_t(std::uint8_t(p[1 + b])) << (8 * b);
        return read(m_shared[std::size_t(column)].entry(index));
    }
    return read(p);
}

std::size_t RowStore::memoryUsed() const
{
    std::size_t shared = 0;
    for (const SharedTexts& texts : m_shared)
        shared += texts.memoryUsed();
    return (m_blocks ? m_blocks->usedBytes() : 0) + shared + m_rows.capacity() * sizeof(const char*);
}
