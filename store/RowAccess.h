#pragma once

#include "dates/DateTimeValue.h"
#include "engines/Engine.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

class RowStore;

// How Table::locate() compares the key text.
struct LocateOptions
{
    bool caseInsensitive = true;
    bool partialKey = true;
};

// Read access to the rows the table holds, by row index (0 .. rowCount()-1, the order of the
// table's records) and field index (RegistrationRecord::FieldIndex). For the search, which keeps
// its own sorted view: generation() changes whenever the held rows change (open, close, post,
// delete, refresh), so a view built for one generation is stale once it differs.
// The record being inserted is not a held row until it is posted. Values being edited are not
// seen here either: they are in the table's edit buffer until post.
class RowAccess
{
public:
    int rowCount() const;
    quint64 generation() const { return m_generation; }

    // The stored value as read; for "Фото" the length of the stored photo (or null).
    CellView cell(int row, int fieldIndex) const;
    // The value read as the field's kind; a stored value that does not read as it is null.
    bool isNull(int row, int fieldIndex) const;
    // What the field shows for that row: its display text.
    QString text(int row, int fieldIndex) const;
    std::optional<qint32> integer(int row, int fieldIndex) const;
    std::optional<DateTimeValue> dateTime(int row, int fieldIndex) const;

private:
    friend class Table;
    const RowStore* m_rows = nullptr;
    quint64 m_generation = 0;
};

// The search behind Table::locate(). The table runs the pending-edit check first, then calls
// find(); the row it returns (or -1) becomes current. Whatever find() throws counts as not found.
class RowSearch
{
public:
    virtual ~RowSearch() = default;
    virtual int find(const RowAccess& rows, int fieldIndex, const QString& keyText,
                     const LocateOptions& options) = 0;
    // The same search as an order of stored values, for rows the table does not hold yet: the
    // record find() would give is the first in that order among the values it keeps, equal ones
    // by row (see Engine::firstKeyInOrder). nullopt when this search cannot say (the table then
    // reads every row first); an empty function when nothing can match.
    virtual std::optional<Engine::ValueOrder> valueOrder(int fieldIndex, const QString& keyText,
                                                         const LocateOptions& options)
    {
        (void)fieldIndex, (void)keyText, (void)options;
        return std::nullopt;
    }
    // One step of making ready what a search of this field will need, while the program has
    // nothing else to do; true while steps remain. A step is a few milliseconds' work at most.
    virtual bool prepareStep(const RowAccess& rows, int fieldIndex)
    {
        (void)rows, (void)fieldIndex;
        return false;
    }
};

// The display text of a stored value as the field of that index shows it.
QString displayTextOf(int fieldIndex, const CellView& cell);
// That text case-folded as the search compares texts (store/FoldedText.h), at most limit
// characters, into out (cleared first). Stored UTF-8 is folded as it stands; otherwise the
// display text is made and returned (else a null string), for a caller that needs it too.
QString foldedTextOf(int fieldIndex, const CellView& cell, std::size_t limit, std::vector<char32_t>& out);
// Whether a stored value reads as the field's kind.
bool readsAsValue(int fieldIndex, const CellView& cell);
