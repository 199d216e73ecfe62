// The date edit mask: any sequence of typing, deleting and pasting keeps the box's eight positions
// (digits or "_", the separators in their places) and the caret inside them; the text helpers take
// any text without crashing.

#include "dates/DateMask.h"
#include "failure/Error.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

bool wellFormed(const QString& shown, QChar separator)
{
    if (shown.size() != DateMask::Length)
        return false;
    for (int i = 0; i < shown.size(); ++i) {
        if (DateMask::isSeparatorPosition(i) ? shown[i] != separator
                                             : !(shown[i].isDigit() || shown[i] == QLatin1Char('_')))
            return false;
    }
    return true;
}

// A refused paste may still have taken some of its digits; every other refused edit changes nothing.
void checkResult(const DateMask::EditResult& result, const QString& before, QChar separator, const char* what,
                 bool mayChangeWhenRefused)
{
    if (!wellFormed(result.text, separator))
        Fuzz::fail(what, before + QStringLiteral(" -> ") + result.text);
    if (result.cursor < 0 || result.cursor > DateMask::Length)
        Fuzz::fail(what, QStringLiteral("caret %1").arg(result.cursor));
    if (!result.accepted && !mayChangeWhenRefused && result.text != before)
        Fuzz::fail(what,
                   QStringLiteral("refused but changed: ") + before + QStringLiteral(" -> ") + result.text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::Input input(data, size);
    static const QChar separators[] = {QLatin1Char('.'), QLatin1Char('/'), QLatin1Char('-')};
    const QChar separator = separators[input.byte() % 3];

    // Free text through the helpers that take any text.
    const QString free = input.text(input.byte() % 32);
    DateMask::fitValueText(free, separator);
    DateMask::handedOverText(free);
    DateMask::rawFromNoMask(free);
    DateMask::rawFromDateMask(free);
    const QString put = DateMask::putIntoDateMask(free, QLatin1Char(' '), separator);
    if (put.size() < free.size())
        Fuzz::fail("putIntoDateMask cut text off", free + QStringLiteral(" -> ") + put);
    DateMask::firstEmptyYearPosition(free);
    try {
        DateMask::checkComplete(free);
    } catch (const Error&) {
    }

    // An edit session on a box that starts empty.
    QString shown = DateMask::emptyText(separator);
    while (!input.empty()) {
        const uint8_t op = input.byte();
        // What a line edit can report: a caret within the text, no selection as -1 and 0.
        const int cursor = int(input.byte() % (DateMask::Length + 1));
        int selectionStart = int(input.byte() % (DateMask::Length + 2)) - 1;
        int selectionLength =
            selectionStart < 0 ? 0 : int(input.byte() % (DateMask::Length + 1 - selectionStart));
        if (selectionLength == 0)
            selectionStart = -1;
        const QString before = shown;
        DateMask::EditResult result;
        switch (op % 5) {
        case 0:
            result = DateMask::typeCharacter(shown, cursor, input.text(1).append(QLatin1Char(0x7f)).at(0));
            break;
        case 4: {
            const QChar typed = input.text(1).append(QLatin1Char(0x7f)).at(0);
            result = selectionStart < 0
                         ? DateMask::typeCharacter(shown, cursor, typed)
                         : DateMask::typeCharacter(shown, selectionStart, selectionLength, typed);
            break;
        }
        case 1:
            result = DateMask::backspace(shown, cursor, selectionStart, selectionLength);
            break;
        case 2:
            result = DateMask::deleteForward(shown, cursor, selectionStart, selectionLength);
            break;
        default:
            result = DateMask::paste(shown, cursor, selectionStart, selectionLength,
                                     input.text(input.byte() % 16));
            break;
        }
        static const char* const names[] = {"type", "backspace", "delete", "paste", "type over selection"};
        const QByteArray what = QStringLiteral("%1 at %2, selection %3+%4")
                                    .arg(QLatin1String(names[op % 5]))
                                    .arg(cursor)
                                    .arg(selectionStart)
                                    .arg(selectionLength)
                                    .toUtf8();
        checkResult(result, before, separator, what.constData(), op % 5 == 3);
        shown = result.text;

        const int emptyYear = DateMask::firstEmptyYearPosition(shown);
        bool complete = true;
        try {
            DateMask::checkComplete(shown);
        } catch (const Error& error) {
            complete = false;
            if (error.message() != QStringLiteral("Invalid input value.  Use escape key to abandon changes"))
                Fuzz::fail("completeness message", error.message());
        }
        if (complete != (emptyYear == -1))
            Fuzz::fail("completeness and first empty year disagree", shown);
        const QString handed = DateMask::handedOverText(shown);
        if (handed.size() != DateMask::Length || handed.contains(QLatin1Char('_')))
            Fuzz::fail("handed over text", shown + QStringLiteral(" -> ") + handed);
        // The shown text survives being taken out of the mask and put back in.
        const QString back =
            DateMask::putIntoDateMask(DateMask::rawFromDateMask(shown), QLatin1Char(' '), separator);
        DateMask::fitValueText(back, separator);
    }
    return 0;
}
