// Date text reading: any text either gives a date that exists, or the conversion message with the
// whole text; a date read back from its own text is the same date.

#include "dates/DateText.h"
#include "failure/Error.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::Input input(data, size);
    const RegionalSettings settings = Fuzz::settings(input.byte());
    const QDate today = Fuzz::today(input.byte());
    const uint8_t hintByte = input.byte();
    CenturyHint hint;
    hint.storedYear = (hintByte & 1) ? 1900 + hintByte : 0;
    hint.noFutureDates = hintByte & 2;
    const QString text = input.rest();

    std::optional<DateTimeValue> value;
    try {
        value = DateText::textToValue(text, settings, today, hint);
    } catch (const Error& error) {
        const QString expected = QStringLiteral("'%1' is not a valid date and time").arg(text);
        if (error.message() != expected)
            Fuzz::fail("message", error.message() + QStringLiteral(" for ") + text);
        return 0;
    }
    if (!value) {
        if (!text.isEmpty())
            Fuzz::fail("no value from text", text);
        return 0;
    }
    const QDate date = value->date();
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        Fuzz::fail("date out of range", text);
    if (value->msecsOfDay < 0 || value->msecsOfDay >= 24 * 3600 * 1000)
        Fuzz::fail("time out of range", text);

    // Shown and read again: the same day (and second) when the format keeps all four year digits.
    const QString shown = DateText::valueToText(*value, settings);
    if (settings.effectiveShortDateFormat().contains(QStringLiteral("yyyy"))) {
        try {
            const auto again = DateText::textToValue(shown, settings, today);
            if (!again || again->julianDay != value->julianDay ||
                again->msecsOfDay / 1000 != value->msecsOfDay / 1000)
                Fuzz::fail("round trip", text + QStringLiteral(" -> ") + shown);
        } catch (const Error& error) {
            Fuzz::fail("own text refused",
                       text + QStringLiteral(" -> ") + shown + QStringLiteral(": ") + error.message());
        }
    }
    return 0;
}
