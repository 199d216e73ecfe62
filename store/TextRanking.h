#pragma once

#include "store/RowAccess.h"

#include <QCollator>
#include <QLocale>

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
};

// fallback orders the texts where the locale has no collation keys (the C locale).
RankedTexts rankTexts(const RowAccess& rows, int fieldIndex, const QLocale& locale, const QCollator& fallback);

// Rows a thread takes at least when a view is made on several threads: 100,000 (fewer in tests).
void setRowsPerThread(int rows);
