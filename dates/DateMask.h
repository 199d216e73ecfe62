#pragma once

#include <QChar>
#include <QString>

// The date edit mask "!99/99/00;1;_" as plain functions on the shown text, so that the masked
// boxes (the card's date boxes, the search box) and tests share one implementation.
// The shown text has eight positions: day, day, separator, month, month, separator, year, year;
// "_" marks an empty position.
namespace DateMask {

inline constexpr int Length = 8;
inline const QString Definition = QStringLiteral("!99/99/00;1;_");

// The eight positions of an untouched box: "__.__.__" with the given separator.
QString emptyText(QChar separator);

bool isSeparatorPosition(int position);

// A value's text fitted into the mask: cut at the separators, each group right-aligned.
// "15.03.1985" -> "15.03.85"; "5.3.1985" -> "_5._3.85".
QString fitValueText(const QString& valueText, QChar separator);

// The text a changed box hands to its field: every "_" replaced by a blank.
QString handedOverText(const QString& shown);

// The first empty year position (6 or 7), or -1 when both hold a digit.
int firstEmptyYearPosition(const QString& shown);

// Throws Error "Invalid input value.  Use escape key to abandon changes" (kind MaskInputError)
// when a year position is empty. The caller beeps and places the caret.
void checkComplete(const QString& shown);

// Editing: what a key does to the shown text and the caret. Typing overwrites the position under
// the caret and steps over separators; only digits are taken. Deleting empties positions and
// keeps the separators.
struct EditResult
{
    QString text;
    int cursor = 0;
    bool accepted = false; // false: refused, the caller beeps
};
EditResult typeCharacter(const QString& shown, int cursor, QChar character);
// Typing over a selection: its editable positions are emptied first, then the digit goes in at
// its start. A non-digit leaves the text as it was.
EditResult typeCharacter(const QString& shown, int selectionStart, int selectionLength, QChar character);
// Backspace and delete are refused (accepted false, nothing changed) when no position lies
// before, respectively after, the caret.
EditResult backspace(const QString& shown, int cursor, int selectionStart, int selectionLength);
EditResult deleteForward(const QString& shown, int cursor, int selectionStart, int selectionLength);
// Pasted text goes in character by character from the caret, as if typed; non-digits are skipped.
// The result holds whatever went in; accepted is false when the text held no digit or some of its
// digits found no position left (the caller beeps).
EditResult paste(const QString& shown, int cursor, int selectionStart, int selectionLength,
                 const QString& text);

// The search box's mask switching.
// Raw text out of no mask: trailing "_" dropped, every other "_" becomes a blank.
QString rawFromNoMask(const QString& shown);
// Raw text out of the date mask: the 3rd, then the 5th remaining character deleted, leading "_"
// dropped, every other "_" becomes a blank.
QString rawFromDateMask(const QString& shown);
// A raw text put into the date mask: padded on the left with blank to six, then the separator
// inserted before the last two and before the last four characters. Nothing is cut off.
QString putIntoDateMask(const QString& raw, QChar blank, QChar separator);

} // namespace DateMask
