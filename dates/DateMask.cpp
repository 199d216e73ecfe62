/*
 * Edits and converts the text of a date field with eight positions, three pairs of digits between
 * two separators, where an underscore marks an empty position. The functions keep no state: an
 * edit takes the shown text with the cursor or selection and returns the new text, the new cursor
 * and whether the input was accepted. Typing overwrites positions instead of inserting, so the
 * separators stay in place. The remaining functions turn a shown text into a raw value and back.
 */
#include "dates/DateMask.h"

#include "failure/Error.h"

#include <QStringList>

namespace {

const QChar Empty = QLatin1Char('_');

// Only 0 to 9 count; QChar::isDigit would also take the digits of other scripts.
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The separator a shown text carries, for repairing a text of the wrong length.
QChar separatorOf(const QString& shown)
{
    for (const int position : {2, 5}) {
        if (position < shown.size() && !isDigit(shown.at(position)) && shown.at(position) != Empty)
            return shown.at(position);
    }
    return QLatin1Char('/');
}

// The eight positions, whatever the caller passed in.
QString normalized(const QString& shown)
{
    // A text of the right length is taken as it is, without a check of its characters.
    if (shown.size() == DateMask::Length)
        return shown;
    // Other lengths are laid over an empty mask, position by position: "12.3" becomes "12.3_.__",
    // and characters past the eighth are dropped.
    QString text = DateMask::emptyText(separatorOf(shown));
    for (int i = 0; i < DateMask::Length && i < shown.size(); ++i) {
        if (!DateMask::isSeparatorPosition(i))
            text[i] = shown.at(i);
    }
    return text;
}

// The group fitted into width positions from the right: surplus dropped on the left, missing
// positions empty on the left; a character no digit position takes stays empty.
QString fitGroup(QStringView group, int width)
{
    group = group.trimmed();
    // Keeping the right end turns the year "2024" into "24", while "5" is later padded to "_5".
    if (group.size() > width)
        group = group.right(width);
    QString fitted(width - group.size(), Empty);
    for (const QChar c : group)
        fitted += isDigit(c) ? c : Empty;
    return fitted;
}

// Empties the selected digit positions, leaves separators alone and puts the cursor at the start.
// On "12/34/56" a selection of 3 from position 1 gives "1_/_4/56".
DateMask::EditResult emptied(const QString& shown, int selectionStart, int selectionLength)
{
    QString text = normalized(shown);
    const int start = qBound(0, selectionStart, DateMask::Length);
    const int end = qBound(start, selectionStart + selectionLength, DateMask::Length);
    for (int i = start; i < end; ++i) {
        if (!DateMask::isSeparatorPosition(i))
            text[i] = Empty;
    }
    return {text, start, true};
}

// One step is enough, because the two separators are never next to each other.
int stepOverSeparator(int position)
{
    return DateMask::isSeparatorPosition(position) ? position + 1 : position;
}

} // namespace

QString DateMask::emptyText(QChar separator)
{
    return QStringLiteral("__%1__%1__").arg(separator);
}

bool DateMask::isSeparatorPosition(int position)
{
    return position == 2 || position == 5;
}

// With "/" as separator, "5/12/2024 10:30" becomes "_5/12/24". Groups that are missing come out
// empty, so an empty text gives an empty mask.
QString DateMask::fitValueText(const QString& valueText, QChar separator)
{
    const QStringList groups = valueText.split(separator);
    const auto group = [&groups](int index) {
        return index < groups.size() ? QStringView(groups.at(index)) : QStringView();
    };
    // The year group ends where a time of day begins.
    QStringView year = group(2).trimmed();
    // The group is trimmed first, so a blank in front of the year is not taken for the start of
    // the time.
    if (const qsizetype blank = year.indexOf(QLatin1Char(' ')); blank >= 0)
        year = year.left(blank);
    return fitGroup(group(0), 2) + separator + fitGroup(group(1), 2) + separator + fitGroup(year, 2);
}

QString DateMask::handedOverText(const QString& shown)
{
    QString text = shown;
    text.replace(Empty, QLatin1Char(' '));
    return text;
}

// A position beyond the end of a short text counts as empty. "12/34/5_" gives 7, and -1 means both
// year digits are there.
int DateMask::firstEmptyYearPosition(const QString& shown)
{
    for (const int position : {6, 7}) {
        if (position >= shown.size() || !isDigit(shown.at(position)))
            return position;
    }
    return -1;
}

// Only the year is required here; empty positions in the first two groups pass.
void DateMask::checkComplete(const QString& shown)
{
    if (firstEmptyYearPosition(shown) >= 0)
        throw Error(QStringLiteral("Invalid input value.  Use escape key to abandon changes"),
                    ErrorKind::MaskInput);
}

// At cursor 2 of "12/__/__" a typed 3 skips the separator and gives "12/3_/__" with the cursor at
// 4. Refused input leaves the cursor where it was, held within the mask.
DateMask::EditResult DateMask::typeCharacter(const QString& shown, int cursor, QChar character)
{
    QString text = normalized(shown);
    const int position = stepOverSeparator(qMax(0, cursor));
    if (!isDigit(character) || position >= Length)
        return {text, qBound(0, cursor, Length), false};
    text[position] = character;
    return {text, stepOverSeparator(position + 1), true};
}

DateMask::EditResult DateMask::typeCharacter(const QString& shown, int selectionStart, int selectionLength,
                                             QChar character)
{
    if (selectionLength <= 0)
        return typeCharacter(shown, selectionStart, character);
    // Checked before the selection is emptied, so a refused character does not cost the selected
    // digits.
    if (!isDigit(character))
        return {normalized(shown), qBound(0, selectionStart, Length), false};
    const EditResult cleared = emptied(shown, selectionStart, selectionLength);
    return typeCharacter(cleared.text, cleared.cursor, character);
}

DateMask::EditResult DateMask::backspace(const QString& shown, int cursor, int selectionStart,
                                         int selectionLength)
{
    if (selectionLength > 0)
        return emptied(shown, selectionStart, selectionLength);
    QString text = normalized(shown);
    int position = qMin(cursor, Length) - 1;
    // From cursor 3 the position to the left is a separator, so the digit before it, at 1, is
    // emptied and the cursor goes there.
    if (isSeparatorPosition(position))
        --position;
    if (position < 0)
        return {text, qBound(0, cursor, Length), false};
    text[position] = Empty;
    return {text, position, true};
}

DateMask::EditResult DateMask::deleteForward(const QString& shown, int cursor, int selectionStart,
                                             int selectionLength)
{
    if (selectionLength > 0)
        return emptied(shown, selectionStart, selectionLength);
    QString text = normalized(shown);
    const int position = stepOverSeparator(qMax(0, cursor));
    if (position >= Length)
        return {text, qBound(0, cursor, Length), false};
    // The position is emptied, not removed, so the digits to its right do not move up.
    text[position] = Empty;
    return {text, position, true};
}

// Types the digits of the text one after another and skips everything else, so "12/34/56" and
// "123456" paste alike.
DateMask::EditResult DateMask::paste(const QString& shown, int cursor, int selectionStart,
                                     int selectionLength, const QString& text)
{
    EditResult result = selectionLength > 0 ? emptied(shown, selectionStart, selectionLength)
                                            : EditResult{normalized(shown), qBound(0, cursor, Length), true};
    bool anyDigit = false;
    bool allFitted = true;
    for (const QChar c : text) {
        if (!isDigit(c))
            continue;
        anyDigit = true;
        const EditResult typed = typeCharacter(result.text, result.cursor, c);
        // The character is known to be a digit, so a refusal means the mask is full.
        if (!typed.accepted) {
            allFitted = false;
            break;
        }
        result.text = typed.text;
        result.cursor = typed.cursor;
    }
    // A result that is not accepted still carries the digits that fitted and the emptied
    // selection.
    result.accepted = anyDigit && allFitted;
    return result;
}

// Trailing empty positions are cut, those further in become blanks, and separators stay:
// "12/3_/__" gives "12/3 /".
QString DateMask::rawFromNoMask(const QString& shown)
{
    QString raw = shown;
    while (raw.endsWith(Empty))
        raw.chop(1);
    raw.replace(Empty, QLatin1Char(' '));
    return raw;
}

QString DateMask::rawFromDateMask(const QString& shown)
{
    QString raw = shown;
    if (raw.size() > 2)
        raw.remove(2, 1);
    // The second separator stood at 5 and has moved to 4 with the first one gone.
    if (raw.size() > 4)
        raw.remove(4, 1);
    qsizetype leading = 0;
    while (leading < raw.size() && raw.at(leading) == Empty)
        ++leading;
    // Empty positions in front are dropped, not turned into blanks: "_5/12/24" gives "51224".
    raw.remove(0, leading);
    raw.replace(Empty, QLatin1Char(' '));
    return raw;
}

QString DateMask::putIntoDateMask(const QString& raw, QChar blank, QChar separator)
{
    QString text = raw;
    if (text.size() < 6)
        text.prepend(QString(6 - text.size(), blank));
    // Both separators are placed by counting from the right. "51224" with a blank is padded to "
    // 51224", then becomes " 512/24" and " 5/12/24". A raw text longer than six widens the first
    // group.
    text.insert(text.size() - 2, separator);
    text.insert(text.size() - 5, separator);
    return text;
}
