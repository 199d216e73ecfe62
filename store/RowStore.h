#pragma once

#include "engines/Engine.h"

#include <cstdint>
#include <memory>
#include <vector>

// The held rows: every row's cells encoded one after another in large byte blocks, one pointer per
// row. A cell is a tag byte (storage class and, for short values, the length), then the integer in
// as few bytes as it needs, the double, or the text/blob length and its bytes (text stays UTF-8 as
// stored). Nothing is converted when rows are read; a cell is decoded when it is asked for.
// Rows are only appended or removed; a changed row is written anew and its old bytes stay unused
// until the store is cleared.
class RowStore
{
public:
    explicit RowStore(int columnCount = 0) : m_columnCount(columnCount) {}

    int columnCount() const { return m_columnCount; }
    int rowCount() const { return int(m_rows.size()); }

    void clear(int columnCount);
    void append(const CellView* cells);
    void insert(int row, const CellView* cells); // before the row of that index
    void replace(int row, const CellView* cells);
    void remove(int row);

    CellView cell(int row, int column) const;

    // Bytes taken by blocks and the row index (for the benchmarks).
    std::size_t memoryUsed() const;

private:
    const char* encode(const CellView* cells);
    char* allocate(std::size_t size);

    int m_columnCount = 0;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    char* m_free = nullptr;
    std::size_t m_freeSize = 0;
    std::size_t m_blockBytes = 0;
    std::vector<const char*> m_rows;
};
