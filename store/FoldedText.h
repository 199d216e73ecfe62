#pragma once

#include <QStringView>
#include <QtGlobal>

#include <cstddef>
#include <string_view>
#include <vector>

// The case-folded form of texts that the search compares: a text begins with a key in any letter
// case exactly when its folded characters begin with the key's.

// The text's characters case-folded one by one, as Qt compares texts with letter case ignored (a
// low surrogate stands for its whole character).
void appendFolded(QStringView text, std::vector<char32_t>& out);

// The folded characters (as appendFolded gives them) of the text a field shows for stored UTF-8
// bytes: its first fieldSize characters (0: all), at most limit of them. False when the bytes are
// not plain well-formed UTF-8 (QString would put replacement characters in): the caller decodes.
bool appendFoldedUtf8(const char* data, int size, int fieldSize, std::size_t limit, std::vector<char32_t>& out);

// The first eight bytes of folded characters written as UTF-8 (surrogates as three bytes), the
// first the highest, zeros after the end: UTF-8 keeps the order of the characters, so when two of
// these differ, the texts are in the same order; only when they are equal must the texts be read.
// bytes: how many bytes the whole text takes.
quint64 packedPrefix(std::u32string_view folded, std::size_t* bytes = nullptr);
