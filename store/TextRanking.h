#pragma once

#include "store/RowAccess.h"

#include <QCollator>
#include <QLocale>

#include <memory>
#include <vector>

// The search's view of a text field: the held rows ranked by the collation of their shown text,
// made from each distinct text once. A register holds the same surnames, names and places many
// times over: each distinct text is decoded, folded and given its collation key once, and the
// rows are then placed by the rank of their text. A large table is worked on several threads.
struct RankedTexts
{
    // The rows with a non-empty shown text, in collation order (letter case ignored), rows of
    // texts that collate equal in ascending order.
    std::vector<int> view;
    // Each distinct text, in the binary order of its folded characters: the view position of its
    // first row, and beside it the packed first bytes of those characters (packedPrefix).
    std::vector<int> byFolded;
    std::vector<quint64> packed;
    // The least of byFolded over every LeastBlock entries (blockLeast), and the least of those
    // over every LeastBlock blocks (superLeast): the least view position of a range of texts in a
    // few looks.
    static constexpr std::size_t LeastBlock = 64;
    std::vector<int> blockLeast;
    std::vector<int> superLeast;
};

// fallback orders the texts where the locale has no collation keys (the C locale).
RankedTexts rankTexts(const RowAccess& rows, int fieldIndex, const QLocale& locale, const QCollator& fallback);

// Rows a thread takes at least when a view is made on several threads: 100,000 (fewer in tests).
void setRowsPerThread(int rows);

// The same view made a step at a time between other work, for rows that stay as they are while
// it is made (whoever steps it starts again when they change). The steps read the rows on the
// calling thread, a bounded number of rows or texts each; the sorting, which needs only what the
// steps gathered, then runs on a thread of its own.
class SteppedTextRanking
{
public:
    // A step numbers up to rowsPerStep rows or shows up to textsPerStep distinct texts. Where the
    // locale has no collation keys, the texts are ordered by its QCollator, letter case ignored.
    SteppedTextRanking(int fieldIndex, const QLocale& locale, int rowsPerStep, int textsPerStep);
    ~SteppedTextRanking(); // stops the sorting and waits for its thread
    SteppedTextRanking(const SteppedTextRanking&) = delete;
    SteppedTextRanking& operator=(const SteppedTextRanking&) = delete;

    // Whether this makes the view of that field under that locale.
    bool isFor(int fieldIndex, const QLocale& locale) const;
    // One step; false once the view is made (finish() then gives it at once).
    bool step(const RowAccess& rows);
    // Every row has been read once: what is left takes less than making the view anew.
    bool hasNumberedEveryRow() const;
    // The view is not wanted: the sorting ends at its next pause.
    void stop();
    // No sorting is left running: destroying this waits for nothing.
    bool endsAtOnce() const;
    // The view, the steps left made now and the sorting waited for.
    RankedTexts finish(const RowAccess& rows);

private:
    struct Work;
    std::unique_ptr<Work> m_work;
};
