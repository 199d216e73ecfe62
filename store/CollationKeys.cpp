#include "store/CollationKeys.h"

#include <unicode/ucol.h>

CollationKeys::CollationKeys(const QLocale& locale)
{
    if (locale.language() == QLocale::C)
        return;
    // The collator QCollator opens for the locale: normalization on, secondary strength (letter
    // case ignored), no numeric ordering, punctuation not ignored.
    QByteArray name = locale.bcp47Name().toLatin1();
    name.replace('-', '_');
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open(name.constData(), &status);
    if (U_FAILURE(status)) {
        ucol_close(collator);
        return;
    }
    ucol_setAttribute(collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    ucol_setAttribute(collator, UCOL_STRENGTH, UCOL_SECONDARY, &status);
    ucol_setAttribute(collator, UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
    ucol_setAttribute(collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    if (U_FAILURE(status)) {
        ucol_close(collator);
        return;
    }
    m_collator = collator;
}

CollationKeys::~CollationKeys()
{
    if (m_collator)
        ucol_close(m_collator);
}

void CollationKeys::append(QStringView text, std::vector<char>& out) const
{
    const auto* source = reinterpret_cast<const UChar*>(text.utf16());
    const auto length = int32_t(text.size());
    // Most keys fit here; a longer one is asked for again with the size ICU gives.
    uint8_t key[256];
    const int32_t needed = ucol_getSortKey(m_collator, source, length, key, int32_t(sizeof key));
    if (needed <= int32_t(sizeof key)) {
        out.insert(out.end(), key, key + needed); // the key with its ending zero
        return;
    }
    std::vector<uint8_t> longKey(static_cast<std::size_t>(needed));
    ucol_getSortKey(m_collator, source, length, longKey.data(), needed);
    out.insert(out.end(), longKey.begin(), longKey.end());
}
