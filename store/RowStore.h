#pragma once

#include "engines/Engine.h"

#include <cstdint>
#include <memory>
#include <vector>

// The held rows: every row's cells encoded one after another in large byte blocks, one pointer per
// row. A cell is a tag byte (storage class and, for most values, the length), then the integer in
// as few bytes as it needs, the double, or the text/blob bytes (text stays UTF-8 as stored), a
// longer one after its length. Nothing is converted when rows are read; a cell is decoded when it
// is asked for.
// A column whose texts repeat (a city, an operator, a date) keeps each of its texts once: its
// cells then hold the number of their text. A column turns this off for its further rows once its
// texts prove mostly distinct.
// Rows are only appended or removed; a changed row is written anew and its old bytes stay unused
// until the store is cleared, so a cell's bytes stay where they are while the store holds them.
// The blocks are mapped from the system on their own, so that a cleared store gives its memory
// back at once and the pages of a block not yet written take none.
class RowStore
{
public:
    explicit RowStore(int columnCount = 0);
    ~RowStore();
    RowStore(RowStore&&) noexcept;
    RowStore& operator=(RowStore&&) noexcept;

    int columnCount() const { return m_columnCount; }
    int rowCount() const { return int(m_rows.size()); }

    void clear(int columnCount);
    void append(const CellView* cells);
    void insert(int row, const CellView* cells); // before the row of that index
    void replace(int row, const CellView* cells);
    void remove(int row);

    CellView cell(int row, int column) const;
    // Every cell of a row, to append or insert into another store.
    std::vector<CellView> cells(int row) const;

    // Bytes written to blocks, and the row index (for the benchmarks).
    std::size_t memoryUsed() const;

    // Rows held before a column starts keeping its repeated texts once: a small store (a window
    // of a server's rows, a part being read) never does.
    static constexpr int SharingFrom = 1024;

private:
    class Blocks;
    class SharedTexts;

    const char* encode(const CellView* cells);
    // The cell whose encoding starts at p, of this column (a shared text is looked up there).
    CellView cellAt(const char* p, int column) const;
    void makeRoomForRow();

    int m_columnCount = 0;
    std::unique_ptr<Blocks> m_blocks;
    std::vector<SharedTexts> m_shared; // by column, once the store is large enough
    std::vector<int> m_plan;           // while a row is encoded: each cell's shared text, or -1
    std::vector<const char*> m_rows;
};
