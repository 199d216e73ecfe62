#include "store/RowStore.h"

#include <cstring>

namespace {

constexpr std::size_t BlockSize = 1 << 20;

// Tag byte: high nibble the storage class, low nibble a length.
//   0x00            null
//   0x1n            integer of n bytes (0, 1, 2, 4, 8), little-endian, sign-extended
//   0x20            double, 8 bytes
//   0x3n / 0x4n     text / blob of n < 15 bytes; n = 15: a 4-byte length follows
constexpr std::uint8_t LongLength = 15;

int integerBytes(qint64 v)
{
    if (v == 0)
        return 0;
    if (v >= -128 && v <= 127)
        return 1;
    if (v >= -32768 && v <= 32767)
        return 2;
    if (v >= -2147483648LL && v <= 2147483647LL)
        return 4;
    return 8;
}

std::size_t encodedSize(const CellView& cell)
{
    switch (cell.type) {
    case CellType::Null:
        return 1;
    case CellType::Integer:
        return 1 + integerBytes(cell.integer);
    case CellType::Float:
        return 1 + sizeof(double);
    case CellType::Text:
    case CellType::Blob:
        return 1 + (cell.size < LongLength ? 0 : 4) + std::size_t(cell.size);
    }
    return 1;
}

char* write(char* out, const CellView& cell)
{
    switch (cell.type) {
    case CellType::Null:
        *out++ = 0;
        break;
    case CellType::Integer: {
        const int n = integerBytes(cell.integer);
        *out++ = char(0x10 | n);
        const quint64 bits = quint64(cell.integer);
        for (int i = 0; i < n; ++i)
            *out++ = char((bits >> (8 * i)) & 0xff);
        break;
    }
    case CellType::Float:
        *out++ = 0x20;
        std::memcpy(out, &cell.real, sizeof(double));
        out += sizeof(double);
        break;
    case CellType::Text:
    case CellType::Blob: {
        const std::uint8_t high = cell.type == CellType::Text ? 0x30 : 0x40;
        if (cell.size < LongLength) {
            *out++ = char(high | cell.size);
        } else {
            *out++ = char(high | LongLength);
            const std::uint32_t size = std::uint32_t(cell.size);
            std::memcpy(out, &size, 4);
            out += 4;
        }
        if (cell.size > 0)
            std::memcpy(out, cell.data, std::size_t(cell.size));
        out += cell.size;
        break;
    }
    }
    return out;
}

// Reads the cell at p into cell; returns the position after it.
const char* read(const char* p, CellView& cell)
{
    const std::uint8_t tag = std::uint8_t(*p++);
    const std::uint8_t low = tag & 0x0f;
    switch (tag >> 4) {
    case 0:
        cell = CellView{};
        return p;
    case 1: {
        quint64 bits = 0;
        for (int i = 0; i < low; ++i)
            bits |= quint64(std::uint8_t(p[i])) << (8 * i);
        if (low > 0 && low < 8 && (bits >> (8 * low - 1)) & 1)
            bits |= ~quint64(0) << (8 * low); // sign extension
        cell = CellView{CellType::Integer, qint64(bits), 0, nullptr, 0};
        return p + low;
    }
    case 2: {
        double real;
        std::memcpy(&real, p, sizeof(double));
        cell = CellView{CellType::Float, 0, real, nullptr, 0};
        return p + sizeof(double);
    }
    default: {
        int size = low;
        if (low == LongLength) {
            std::uint32_t longSize;
            std::memcpy(&longSize, p, 4);
            size = int(longSize);
            p += 4;
        }
        cell = CellView{(tag >> 4) == 3 ? CellType::Text : CellType::Blob, 0, 0, p, size};
        return p + size;
    }
    }
}

} // namespace

void RowStore::clear(int columnCount)
{
    m_columnCount = columnCount;
    m_blocks.clear();
    m_free = nullptr;
    m_freeSize = 0;
    m_blockBytes = 0;
    m_rows.clear();
    m_rows.shrink_to_fit();
}

char* RowStore::allocate(std::size_t size)
{
    if (size > m_freeSize) {
        const std::size_t blockSize = size > BlockSize / 4 ? size : BlockSize;
        m_blocks.push_back(std::make_unique<char[]>(blockSize));
        m_blockBytes += blockSize;
        if (blockSize == size) {
            // A very large row gets a block of its own; the current block stays in use.
            return m_blocks.back().get();
        }
        m_free = m_blocks.back().get();
        m_freeSize = blockSize;
    }
    char* result = m_free;
    m_free += size;
    m_freeSize -= size;
    return result;
}

const char* RowStore::encode(const CellView* cells)
{
    std::size_t size = 0;
    for (int i = 0; i < m_columnCount; ++i)
        size += encodedSize(cells[i]);
    char* start = allocate(size);
    char* out = start;
    for (int i = 0; i < m_columnCount; ++i)
        out = write(out, cells[i]);
    return start;
}

void RowStore::append(const CellView* cells)
{
    m_rows.push_back(encode(cells));
}

void RowStore::insert(int row, const CellView* cells)
{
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

CellView RowStore::cell(int row, int column) const
{
    const char* p = m_rows[std::size_t(row)];
    CellView cell;
    for (int i = 0; i <= column; ++i)
        p = read(p, cell);
    return cell;
}

std::size_t RowStore::memoryUsed() const
{
    return m_blockBytes + m_rows.capacity() * sizeof(const char*);
}
