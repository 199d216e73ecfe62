/*
 * Turns text into case-folded characters and packs their start into an integer for quick
 * comparison. appendFolded takes UTF-16 and appendFoldedUtf8 takes stored bytes; both must give
 * the same sequence, so that a key and a stored text can be compared. A character above U+FFFF
 * takes two places in it: its high surrogate, then the folded whole character.
 */
#include "store/FoldedText.h"

#include <QChar>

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

bool appendFoldedUtf8(const char* data, int size, int fieldSize, std::size_t limit, std::vector<char32_t>& out)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const auto* const end = p + size;
    if (size >= 3 && p[0] == 0xef && p[1] == 0xbb && p[2] == 0xbf)
        return false; // a byte order mark: left to QString
    // The least value each sequence length may encode, indexed by extra: the bytes C0 80 decode to
    // 0, below 0x80, and are refused as overlong.
    static constexpr char32_t Least[] = {0, 0x80, 0x800, 0x10000};
    // fieldSize counts whole characters, while limit counts the entries of out, including those
    // there before the call.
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
            // Checked before the continuation bytes are read, so that p[i] stays inside the data.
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

quint64 packedPrefix(std::u32string_view folded, std::size_t* bytes)
{
    quint64 packed = 0;
    std::size_t length = 0;
    const auto put = [&](unsigned byte) {
        // The first byte lands in bits 56 to 63: "ab" packs to 0x6162000000000000. length goes on
        // past eight so that the whole size can be reported.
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
