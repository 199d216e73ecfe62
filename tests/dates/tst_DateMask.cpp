/*
 * Pins down the rules of an eight-character date box: two digits, separator, two digits,
 * separator, two digits, with an underscore for an empty position. The functions under test take
 * the shown text and caret and return a new state, so the tests need no widget. The tables follow
 * a date through the box: a stored value is fitted in, keys and pastes edit it, and the result is
 * handed over as text that DateText reads. The last tests cover the search box, where text typed
 * without a mask is put into one.
 */
#include "DateTestSettings.h"
#include "dates/DateMask.h"
#include "dates/DateText.h"
#include "failure/Error.h"

#include <QTest>

using DateMask::EditResult;

class TestDateMask : public QObject
{
    Q_OBJECT

private slots:
    void emptyText();
    void fitValueText_data();
    void fitValueText();
    void fittedStoredDate_data();
    void fittedStoredDate();
    void handedOverText_data();
    void handedOverText();
    void completeness_data();
    void completeness();
    void handedOverTextReads_data();
    void handedOverTextReads();

    void typeCharacter_data();
    void typeCharacter();
    void typeOverSelection();
    void typingFillsTheBox();
    void backspace_data();
    void backspace();
    void deleteForward_data();
    void deleteForward();
    void paste_data();
    void paste();

    void searchMaskSwitching_data();
    void searchMaskSwitching();
    void rawText_data();
    void rawText();
    void searchKeyReads_data();
    void searchKeyReads();
};

void TestDateMask::emptyText()
{
    // The separator changes with the settings, but the length stays 8, so positions such as 6 and
    // 7 for the year hold for both.
    QCOMPARE(DateMask::emptyText(QChar('.')), QStringLiteral("__.__.__"));
    QCOMPARE(DateMask::emptyText(QChar('/')), QStringLiteral("__/__/__"));
    QCOMPARE(DateMask::emptyText(QChar('.')).size(), DateMask::Length);
}

// A group keeps its last two characters and is right-aligned, with an underscore in front when it
// has just one. So 1985 becomes 85, 003 becomes 03 and 5 becomes _5.
void TestDateMask::fitValueText_data()
{
    QTest::addColumn<QString>("valueText");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("shown");

    // clang-format off
    QTest::newRow("year cut to two digits") << "15.03.1985" << QChar('.') << "15.03.85";
    QTest::newRow("short groups right-aligned") << "5.3.1985" << QChar('.') << "_5._3.85";
    QTest::newRow("month first") << "3/15/85" << QChar('/') << "_3/15/85";
    QTest::newRow("one-digit group") << "15.03.5" << QChar('.') << "15.03._5";
    QTest::newRow("surplus dropped on the left") << "0015.003.01985" << QChar('.') << "15.03.85";
    // The year group ends at the blank, so the time cannot push its digits into the box.
    QTest::newRow("time of day left out") << "15.03.1985 10:30:00" << QChar('.') << "15.03.85";
    QTest::newRow("no value") << "" << QChar('.') << "__.__.__";
    // clang-format on
}

void TestDateMask::fitValueText()
{
    QFETCH(QString, valueText);
    QFETCH(QChar, separator);
    QTEST(DateMask::fitValueText(valueText, separator), "shown");
}

// The same stored day under three date formats. With d.M.yyyy the month is a single 3 and lands as
// _3; with M/d/yy the month comes first and the separator is a slash.
void TestDateMask::fittedStoredDate_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("shown");
    // clang-format off
    QTest::newRow("dd.MM.yyyy") << "ru_RU" << "15.03.85";
    QTest::newRow("d.M.yyyy") << "h24-nozero" << "15._3.85";
    QTest::newRow("M/d/yy") << "en_US" << "_3/15/85";
    // clang-format on
}

// A stored date shown in its box: the value's text fitted in, whatever the time of day.
void TestDateMask::fittedStoredDate()
{
    QFETCH(QString, settings);
    const RegionalSettings regional = dateTestSettings(settings);
    const auto value = DateTimeValue::fromDateTime(QDate(1985, 3, 15), QTime(14, 45, 10));
    // Text and mask take their separator from the same settings; otherwise the groups would not
    // line up.
    QTEST(DateMask::fitValueText(DateText::valueToText(value, regional), regional.effectiveDateSeparator()),
          "shown");
}

void TestDateMask::handedOverText_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("handedOver");
    // clang-format off
    QTest::newRow("full") << "15.03.85" << "15.03.85";
    // An underscore becomes a blank in place and the separators stay, so the text keeps its eight
    // characters and its columns.
    QTest::newRow("one day digit") << "5_.03.85" << "5 .03.85";
    QTest::newRow("untouched") << "__.__.__" << "  .  .  ";
    // clang-format on
}

void TestDateMask::handedOverText()
{
    QFETCH(QString, shown);
    QTEST(DateMask::handedOverText(shown), "handedOver");
}

// Completeness concerns the year alone. The result is the position of the first empty year digit,
// 6 or 7, or -1 when both are filled.
void TestDateMask::completeness_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("firstEmptyYear");
    // clang-format off
    QTest::newRow("complete") << "15.03.85" << -1;
    // Passes here although it is no date; reading the text refuses it later, as the rows of
    // handedOverTextReads() show.
    QTest::newRow("day and month not checked") << "__.__.85" << -1;
    QTest::newRow("first year digit empty") << "15.03._5" << 6;
    QTest::newRow("second year digit empty") << "15.03.8_" << 7;
    QTest::newRow("untouched") << "__.__.__" << 6;
    // clang-format on
}

void TestDateMask::completeness()
{
    QFETCH(QString, shown);
    QFETCH(int, firstEmptyYear);
    QCOMPARE(DateMask::firstEmptyYearPosition(shown), firstEmptyYear);
    if (firstEmptyYear < 0) {
        // For a complete box, returning without an exception is the check.
        DateMask::checkComplete(shown);
        return;
    }
    try {
        DateMask::checkComplete(shown);
        QFAIL("no error");
    } catch (const Error& error) {
        // The comparison is exact, including the two blanks after the full stop.
        QCOMPARE(error.message(), QStringLiteral("Invalid input value.  Use escape key to abandon changes"));
        QCOMPARE(error.kind(), ErrorKind::MaskInput);
    }
}

void TestDateMask::handedOverTextReads_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QDate>("date"); // invalid: the text does not read as a date
    // clang-format off
    QTest::newRow("full") << "15.03.85" << QDate(1985, 3, 15);
    // A lone day digit counts as the day on either side of its blank: "5 .03.85" and " 5. 3.85"
    // both give 5 March 1985.
    QTest::newRow("day digit left") << "5_.03.85" << QDate(1985, 3, 5);
    QTest::newRow("day digit right") << "_5._3.85" << QDate(1985, 3, 5);
    QTest::newRow("complete but no day and month") << "__.__.85" << QDate();
    // clang-format on
}

// What a changed box hands over, read as the field reads it.
void TestDateMask::handedOverTextReads()
{
    QFETCH(QString, shown);
    QFETCH(QDate, date);
    const QString text = DateMask::handedOverText(shown);
    const RegionalSettings regional = dateTestSettings(QStringLiteral("ru_RU"));
    if (date.isValid()) {
        // The fixed day in June 2024 keeps the reading of two-digit years independent of the day
        // the test runs.
        const auto value = DateText::textToValue(text, regional, QDate(2024, 6, 1));
        // Stops the test on an empty optional before the next line dereferences it.
        QVERIFY(value.has_value());
        QCOMPARE(value->date(), date);
    } else {
        QVERIFY_THROWS_EXCEPTION(Error, DateText::textToValue(text, regional, QDate(2024, 6, 1)));
    }
}

// Typing overwrites and shifts nothing. After a digit the caret skips a separator: a digit at 1
// would leave it on 2, so it moves on to 3. A refused character leaves text and caret as they
// were.
void TestDateMask::typeCharacter_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QChar>("character");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("newCursor");
    QTest::addColumn<bool>("accepted");

    // clang-format off
    QTest::newRow("first digit") << "__.__.__" << 0 << QChar('1') << "1_.__.__" << 1 << true;
    QTest::newRow("caret steps over the separator")
        << "1_.__.__" << 1 << QChar('2') << "12.__.__" << 3 << true;
    QTest::newRow("typed on a separator goes after it")
        << "12.__.__" << 2 << QChar('0') << "12.0_.__" << 4 << true;
    QTest::newRow("overwrites a digit") << "15.03.85" << 0 << QChar('2') << "25.03.85" << 1 << true;
    QTest::newRow("last position") << "15.03.8_" << 7 << QChar('5') << "15.03.85" << 8 << true;
    QTest::newRow("refused at the end") << "15.03.85" << 8 << QChar('1') << "15.03.85" << 8 << false;
    QTest::newRow("letter refused") << "__.__.__" << 0 << QChar('a') << "__.__.__" << 0 << false;
    QTest::newRow("blank refused") << "__.__.__" << 0 << QChar(' ') << "__.__.__" << 0 << false;
    QTest::newRow("separator refused") << "12.__.__" << 3 << QChar('.') << "12.__.__" << 3 << false;
    // U+0665 is an Arabic-Indic five. QChar::isDigit() accepts it, so the mask needs a narrower
    // test for 0 to 9.
    QTest::newRow("non-Latin digit refused") << "__.__.__" << 0 << QChar(0x0665) << "__.__.__" << 0 << false;
    // clang-format on
}

void TestDateMask::typeCharacter()
{
    QFETCH(QString, shown);
    QFETCH(int, cursor);
    QFETCH(QChar, character);
    const EditResult result = DateMask::typeCharacter(shown, cursor, character);
    QTEST(result.text, "text");
    QTEST(result.cursor, "newCursor");
    QTEST(result.accepted, "accepted");
}

void TestDateMask::typeOverSelection()
{
    // The first five characters, 15.03, are emptied to __.__ before the 1 goes in at the start,
    // and the year is left alone.
    EditResult result = DateMask::typeCharacter(QStringLiteral("15.03.85"), 0, 5, QChar('1'));
    QCOMPARE(result.text, QStringLiteral("1_.__.85"));
    QCOMPARE(result.cursor, 1);
    QVERIFY(result.accepted);

    // A refused character must not empty the selection, so the character has to be checked before
    // anything is cleared.
    result = DateMask::typeCharacter(QStringLiteral("15.03.85"), 0, 5, QChar('x'));
    QCOMPARE(result.text, QStringLiteral("15.03.85"));
    QVERIFY(!result.accepted);
}

// Six digits typed one after the other into an untouched box fill it; a seventh is refused.
void TestDateMask::typingFillsTheBox()
{
    EditResult state{DateMask::emptyText(QChar('.')), 0, true};
    // Text and caret are fed back after each digit; the caret runs through 1, 3, 4, 6, 7 and 8,
    // passing both separators.
    for (const QChar digit : QStringLiteral("150385")) {
        state = DateMask::typeCharacter(state.text, state.cursor, digit);
        QVERIFY(state.accepted);
    }
    QCOMPARE(state.text, QStringLiteral("15.03.85"));
    QCOMPARE(state.cursor, 8);
    QVERIFY(!DateMask::typeCharacter(state.text, state.cursor, QChar('1')).accepted);
    DateMask::checkComplete(state.text);
}

// Clears the nearest digit position left of the caret and puts the caret there. From 3 that is
// position 1, since 2 holds a separator. Digits to the right stay where they are.
void TestDateMask::backspace_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("selectionStart");
    QTest::addColumn<int>("selectionLength");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("newCursor");
    QTest::addColumn<bool>("accepted");

    // clang-format off
    QTest::newRow("at the end") << "15.03.85" << 8 << 8 << 0 << "15.03.8_" << 7 << true;
    QTest::newRow("after a separator: the digit before it")
        << "15.03.85" << 3 << 3 << 0 << "1_.03.85" << 1 << true;
    QTest::newRow("before a separator") << "15.03.85" << 5 << 5 << 0 << "15.0_.85" << 4 << true;
    QTest::newRow("after the second separator") << "15.03.85" << 6 << 6 << 0 << "15.0_.85" << 4 << true;
    QTest::newRow("refused at the start") << "15.03.85" << 0 << 0 << 0 << "15.03.85" << 0 << false;
    // Positions 1 to 6 are selected: the digits among them are emptied, both separators remain,
    // and the caret goes to the selection's start instead of its old place.
    QTest::newRow("selection empties, separators stay")
        << "15.03.85" << 8 << 1 << 6 << "1_.__._5" << 1 << true;
    QTest::newRow("all selected") << "15.03.85" << 8 << 0 << 8 << "__.__.__" << 0 << true;
    // clang-format on
}

void TestDateMask::backspace()
{
    QFETCH(QString, shown);
    QFETCH(int, cursor);
    QFETCH(int, selectionStart);
    QFETCH(int, selectionLength);
    const EditResult result = DateMask::backspace(shown, cursor, selectionStart, selectionLength);
    QTEST(result.text, "text");
    QTEST(result.cursor, "newCursor");
    QTEST(result.accepted, "accepted");
}

// Clears the digit position at the caret, or the next one if the caret is on a separator, and
// leaves the caret on the emptied position. From 2 it clears 3 and stays there.
void TestDateMask::deleteForward_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("selectionStart");
    QTest::addColumn<int>("selectionLength");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("newCursor");
    QTest::addColumn<bool>("accepted");

    // clang-format off
    QTest::newRow("at the start") << "15.03.85" << 0 << 0 << 0 << "_5.03.85" << 0 << true;
    QTest::newRow("on a separator: the digit after it")
        << "15.03.85" << 2 << 2 << 0 << "15._3.85" << 3 << true;
    QTest::newRow("last position") << "15.03.85" << 7 << 7 << 0 << "15.03.8_" << 7 << true;
    QTest::newRow("refused at the end") << "15.03.85" << 8 << 8 << 0 << "15.03.85" << 8 << false;
    // Counts as accepted though the text is unchanged: a separator cannot be removed, but the
    // caret still moves to the selection's start.
    QTest::newRow("selection of a separator alone") << "15.03.85" << 3 << 2 << 1 << "15.03.85" << 2 << true;
    QTest::newRow("selection of the year") << "15.03.85" << 6 << 6 << 2 << "15.03.__" << 6 << true;
    // clang-format on
}

void TestDateMask::deleteForward()
{
    QFETCH(QString, shown);
    QFETCH(int, cursor);
    QFETCH(int, selectionStart);
    QFETCH(int, selectionLength);
    const EditResult result = DateMask::deleteForward(shown, cursor, selectionStart, selectionLength);
    QTEST(result.text, "text");
    QTEST(result.cursor, "newCursor");
    QTEST(result.accepted, "accepted");
}

// A paste empties the selection, then enters its digits one by one from the selection's start,
// passing over other characters.
void TestDateMask::paste_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("selectionStart");
    QTest::addColumn<int>("selectionLength");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("newCursor");
    QTest::addColumn<bool>("accepted");

    // clang-format off
    QTest::newRow("digits") << "__.__.__" << 0 << 0 << 0 << "150385" << "15.03.85" << 8 << true;
    QTest::newRow("separators skipped") << "__.__.__" << 0 << 0 << 0 << "15.03.85" << "15.03.85" << 8 << true;
    QTest::newRow("from the caret") << "__.__.__" << 3 << 3 << 0 << "12" << "__.12.__" << 6 << true;
    QTest::newRow("over a selection") << "15.03.85" << 8 << 3 << 5 << "1" << "15.1_.__" << 4 << true;
    // Six digits, 150319, fit and 85 is left over. Here accepted is false although the text has
    // changed, so callers cannot take false to mean that nothing happened.
    QTest::newRow("too long: what fits goes in")
        << "__.__.__" << 0 << 0 << 0 << "15.03.1985" << "15.03.19" << 8 << false;
    QTest::newRow("no digit") << "15.03.85" << 0 << 0 << 0 << "abc" << "15.03.85" << 0 << false;
    // clang-format on
}

void TestDateMask::paste()
{
    QFETCH(QString, shown);
    QFETCH(int, cursor);
    QFETCH(int, selectionStart);
    QFETCH(int, selectionLength);
    QFETCH(QString, pasted);
    const EditResult result = DateMask::paste(shown, cursor, selectionStart, selectionLength, pasted);
    QTEST(result.text, "text");
    QTEST(result.cursor, "newCursor");
    QTEST(result.accepted, "accepted");
}

// The raw text fills the mask from the right, two characters to a group, and whatever is left over
// stays in front. So 50585 gives _5.05.85, and 12051985 gives 1205.19.85 with the surplus 12
// joined to the day.
void TestDateMask::searchMaskSwitching_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("key");

    // clang-format off
    QTest::newRow("120585") << "120585" << "12.05.85" << "12.05.85";
    QTest::newRow("50585") << "50585" << "_5.05.85" << " 5.05.85";
    QTest::newRow("5") << "5" << "__.__._5" << "  .  . 5";
    // Typed dots count as ordinary characters. From the right the groups are 85, "5." and ".0",
    // with 12 in front. Reading back drops positions 2 and 5 whatever they hold, leaving 120...85,
    // which is then grouped again.
    QTest::newRow("12.05.85") << "12.05.85" << "12.0.5..85" << "120.....85";
    QTest::newRow("12051985") << "12051985" << "1205.19.85" << "125..9..85";
    // clang-format on
}

// The search box switches the date mask on over what was typed without one, then reads it.
void TestDateMask::searchMaskSwitching()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    const QChar separator('.');
    // The same function serves both steps and just the filler differs: underscores for the box on
    // screen, blanks for the search key.
    const QString reformed = DateMask::putIntoDateMask(DateMask::rawFromNoMask(typed), QChar('_'), separator);
    QCOMPARE(reformed, shown);
    QTEST(DateMask::putIntoDateMask(DateMask::rawFromDateMask(reformed), QChar(' '), separator), "key");
}

// Without a mask, trailing underscores go; with the date mask, leading ones go and so do the
// separators. An underscore between other characters becomes a blank, which keeps the later
// characters at their distance from the right end.
void TestDateMask::rawText_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("dateMask");
    QTest::addColumn<QString>("raw");

    // clang-format off
    QTest::newRow("no mask: trailing _ dropped") << "12__" << false << "12";
    QTest::newRow("no mask: inner _ a blank") << "1_2" << false << "1 2";
    QTest::newRow("no mask: plain") << "иванов" << false << "иванов";
    QTest::newRow("date mask: separators out") << "12.05.85" << true << "120585";
    QTest::newRow("date mask: leading _ dropped") << "__.__._5" << true << "5";
    QTest::newRow("date mask: inner _ a blank") << "1_.0_.85" << true << "1 0 85";
    QTest::newRow("date mask: untouched") << "__.__.__" << true << "";
    // clang-format on
}

void TestDateMask::rawText()
{
    QFETCH(QString, shown);
    QFETCH(bool, dateMask);
    QTEST(dateMask ? DateMask::rawFromDateMask(shown) : DateMask::rawFromNoMask(shown), "raw");
}

// Five or six plain digits give a date, because a blank before a one-digit day is accepted. A lone
// 5 lands in the year and leaves day and month blank, and the overlong texts break the groups, so
// those keys raise an Error.
void TestDateMask::searchKeyReads_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("date"); // invalid: the key spells no date
    // clang-format off
    QTest::newRow("120585") << "120585" << QDate(1985, 5, 12);
    QTest::newRow("50585") << "50585" << QDate(1985, 5, 5);
    QTest::newRow("5") << "5" << QDate();
    QTest::newRow("12.05.85") << "12.05.85" << QDate();
    QTest::newRow("12051985") << "12051985" << QDate();
    // clang-format on
}

// The key text read as a date, as the card's date text reads it.
void TestDateMask::searchKeyReads()
{
    QFETCH(QString, typed);
    QFETCH(QDate, date);
    const QChar separator('.');
    // Goes through the same two steps as searchMaskSwitching(), so a change to the filling rule
    // shows up in both tables.
    const QString shown = DateMask::putIntoDateMask(DateMask::rawFromNoMask(typed), QChar('_'), separator);
    const QString key = DateMask::putIntoDateMask(DateMask::rawFromDateMask(shown), QChar(' '), separator);
    const RegionalSettings regional = dateTestSettings(QStringLiteral("ru_RU"));
    if (date.isValid()) {
        const auto value = DateText::textToValue(key, regional, QDate(2024, 6, 1));
        QVERIFY(value.has_value());
        QCOMPARE(value->date(), date);
    } else {
        QVERIFY_THROWS_EXCEPTION(Error, DateText::textToValue(key, regional, QDate(2024, 6, 1)));
    }
}

QTEST_GUILESS_MAIN(TestDateMask)
#include "tst_DateMask.moc"
