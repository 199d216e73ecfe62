#pragma once

#include <QLocale>
#include <QStringView>

#include <vector>

struct UCollator;

// Sort keys under a locale's collation with letter case ignored, as QCollator with
// Qt::CaseInsensitive orders texts: byte strings whose plain byte order is the collation order,
// so that many texts are ranked with one key each and no collation call per comparison. Each key
// is appended to one block of bytes, ending in a zero byte (the only zero in it).
class CollationKeys
{
public:
    explicit CollationKeys(const QLocale& locale);
    ~CollationKeys();
    CollationKeys(const CollationKeys&) = delete;
    CollationKeys& operator=(const CollationKeys&) = delete;

    // False for the C locale (QCollator orders it by character codes, not by a collation) and when
    // the locale's collation cannot be opened: then QCollator has to order the texts itself.
    bool isAvailable() const { return m_collator != nullptr; }

    void append(QStringView text, std::vector<char>& out) const;

private:
    UCollator* m_collator = nullptr;
};
