/*
 * Drives a MaskEdit with key events and checks how plain text is formed by the date mask and given
 * back, what typing, deleting and the clipboard do under it, when leaving the box is refused, and
 * how edge and text are painted. init() builds a fresh window for each test, with a plain line
 * edit below the masked box so that Tab and focus have somewhere to go. The box is read in two
 * ways: shownText() has underscores at empty positions, text() has spaces there. Messages for the
 * operator are collected by TestOperator and read back through texts().
 */
#include "dates/DateMask.h"
#include "dates/RegionalSettings.h"
#include "tests/support/KeyTyping.h"
#include "tests/support/TestOperator.h"
#include "window/MaskEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>

// The masked box as the search box uses it: no mask while typing, the date mask switched on
// and off around the search, and the check made when a changed date box is left.
class TestMaskEdit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void reformingOnMaskChange_data();
    void reformingOnMaskChange();
    void sameMaskChangesNothing();
    void maskOffTakesRawText();
    void typingUnderDateMask_data();
    void typingUnderDateMask();
    void backspaceAndDelete();
    void pasteAndCut();
    void longProgramTextStaysWhole();
    void leavingWithEmptyYearKeepsFocus();
    void leavingUnchangedOrCompleteBoxPasses();
    void noMaskHasNoLimit();
    void sunkenEdge_data();
    void sunkenEdge();
    void textAtTheTopInsideTheEdge();

private:
    // The window is the Qt parent of both boxes, so m_edit and m_other are valid only between
    // init() and cleanup().
    QWidget* m_window = nullptr;
    MaskEdit* m_edit = nullptr;
    QLineEdit* m_other = nullptr;
    std::unique_ptr<TestOperator> m_user;
};

void TestMaskEdit::initTestCase()
{
    // The expected strings in this class are written with dots, so the settings come from a fixed
    // locale and not from the machine's own. The comparison below stops the run early if that
    // locale yields another separator.
    RegionalSettings settings = RegionalSettings::fromLocale(QLocale(QLocale::Russian, QLocale::Russia));
    QCOMPARE(settings.effectiveDateSeparator(), QLatin1Char('.'));
    RegionalSettings::setCurrent(settings);
}

void TestMaskEdit::init()
{
    m_user = std::make_unique<TestOperator>();
    m_window = new QWidget;
    auto* layout = new QVBoxLayout(m_window);
    m_edit = new MaskEdit(m_window);
    m_other = new QLineEdit(m_window);
    layout->addWidget(m_edit);
    layout->addWidget(m_other);
    m_window->show();
    m_window->activateWindow();
    // Focus, and with it the checks on leaving the box, works only in an active window, so the
    // test waits for activation before it asks for focus.
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    m_edit->setFocus();
    QTRY_VERIFY(m_edit->hasFocus());
}

void TestMaskEdit::cleanup()
{
    // The window goes first, so that a message raised while its boxes are torn down would still
    // find the operator object in place.
    delete m_window;
    m_user.reset();
}

void TestMaskEdit::reformingOnMaskChange_data()
{
    // The columns are the keys typed without a mask, then shownText() and text() once the date
    // mask is on.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("keyText");
    QTest::newRow("six digits") << "120585"
                                << "12.05.85"
                                << "12.05.85";
    // Text is laid into the mask from its right end. For 50585 the year takes 85, the middle pair
    // 05, and the single 5 left over goes to the second position, leaving the first one empty.
    QTest::newRow("five digits") << "50585"
                                 << "_5.05.85"
                                 << " 5.05.85";
    QTest::newRow("one digit") << "5"
                               << "__.__._5"
                               << "  .  . 5";
    // Typed dots count as ordinary characters here. From the right the pairs are "85", "5." and
    // ".0", the mask puts its own dots between them, and the remaining "12" stands in front:
    // 12.0.5..85.
    QTest::newRow("typed separators") << "12.05.85"
                                      << "12.0.5..85"
                                      << "120.....85";
    // The key text differs from the shown text once the text is too long. Dropping positions 2 and
    // 5, where the mask has its separators, from 1205.19.85 leaves 125.9.85, and forming that from
    // the right again gives 125..9..85.
    QTest::newRow("four-digit year") << "12051985"
                                     << "1205.19.85"
                                     << "125..9..85";
    QTest::newRow("nothing typed") << ""
                                   << "__.__.__"
                                   << "  .  .  ";
}

void TestMaskEdit::reformingOnMaskChange()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, keyText);
    // The digits are typed while no mask is set, so they must arrive unchanged. Only the switch to
    // the mask below forms them.
    KeyTyping::typeText(m_edit, typed);
    QCOMPARE(m_edit->text(), typed);
    m_edit->setEditMask(DateMask::Definition);
    QCOMPARE(m_edit->shownText(), shown);
    QCOMPARE(m_edit->text(), keyText);
}

void TestMaskEdit::sameMaskChangesNothing()
{
    KeyTyping::typeText(m_edit, QStringLiteral("50585"));
    m_edit->setEditMask(DateMask::Definition);
    // The second call must not form the already formed text again. The dots would then be taken as
    // characters, as in the "typed separators" row above.
    m_edit->setEditMask(DateMask::Definition);
    QCOMPARE(m_edit->shownText(), QStringLiteral("_5.05.85"));
    // Switching off drops the separators and the empty first position, so _5.05.85 becomes 50585
    // again. The repeated call must leave that text alone.
    m_edit->setEditMask(QString());
    m_edit->setEditMask(QString());
    QCOMPARE(m_edit->text(), QStringLiteral("50585"));
}

void TestMaskEdit::maskOffTakesRawText()
{
    m_edit->setEditMask(DateMask::Definition);
    // Under the mask typing fills positions from the cursor onwards, so the cursor is put on the
    // first one before any key is sent.
    m_edit->setCursorPosition(0);
    KeyTyping::typeText(m_edit, QStringLiteral("120585"));
    QCOMPARE(m_edit->shownText(), QStringLiteral("12.05.85"));
    m_edit->setEditMask(QString());
    QCOMPARE(m_edit->text(), QStringLiteral("120585"));
    // With the mask off an empty text is really empty, without separators or blanks left behind.
    m_edit->setText(QString());
    QCOMPARE(m_edit->text(), QString());
}

void TestMaskEdit::typingUnderDateMask_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("digits step over separators") << "150385"
                                                 << "15.03.85";
    QTest::newRow("letters refused") << "a1b"
                                     << "1_.__.__";
    // Of the nine digits six find a place, since two of the eight positions are separators. 7, 8
    // and 9 are dropped and do not overwrite anything.
    QTest::newRow("at most eight positions") << "123456789"
                                             << "12.34.56";
    // The typed dot is dropped and does not move the cursor to the next pair, so the 5 lands
    // directly behind the 1.
    QTest::newRow("typed separator refused") << "1.5"
                                             << "15.__.__";
    QTest::newRow("cyrillic refused") << "ж2"
                                      << "2_.__.__";
}

void TestMaskEdit::typingUnderDateMask()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    m_edit->setEditMask(DateMask::Definition);
    m_edit->setCursorPosition(0);
    KeyTyping::typeText(m_edit, typed);
    QCOMPARE(m_edit->shownText(), shown);
    // Typing marks the box as changed, which is the condition for the check made on leaving it.
    QVERIFY(m_edit->isChanged());
}

void TestMaskEdit::backspaceAndDelete()
{
    m_edit->setEditMask(DateMask::Definition);
    m_edit->setCursorPosition(0);
    KeyTyping::typeText(m_edit, QStringLiteral("150385"));
    // The cursor stands behind the last digit. Backspace empties position 7 and keeps the length,
    // so the text does not close up as it would in a plain line edit.
    QTest::keyClick(m_edit, Qt::Key_Backspace);
    QCOMPARE(m_edit->shownText(), QStringLiteral("15.03.8_"));
    // Position 6 is directly behind the second separator at 5, so the digit to be emptied is the
    // one at position 4.
    m_edit->setCursorPosition(6);
    QTest::keyClick(m_edit, Qt::Key_Backspace); // steps back over the separator
    QCOMPARE(m_edit->shownText(), QStringLiteral("15.0_.8_"));
    m_edit->setCursorPosition(0);
    // Delete empties the position at the cursor, and the digits to its right stay where they are.
    QTest::keyClick(m_edit, Qt::Key_Delete);
    QCOMPARE(m_edit->shownText(), QStringLiteral("_5.0_.8_"));
    m_edit->selectAll();
    // Deleting a selection that covers everything empties the digit positions and leaves both
    // separators standing.
    QTest::keyClick(m_edit, Qt::Key_Delete);
    QCOMPARE(m_edit->shownText(), QStringLiteral("__.__.__"));
    // Undo would bring back text the mask never formed; it does nothing here.
    QTest::keyClick(m_edit, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(m_edit->shownText(), QStringLiteral("__.__.__"));
}

void TestMaskEdit::pasteAndCut()
{
    m_edit->setEditMask(DateMask::Definition);
    m_edit->setCursorPosition(0);
    // Characters the mask refuses are skipped on pasting, too. 1, 2, 3 and 4 are left and go to
    // positions 0, 1, 3 and 4, stepping over the separator at 2.
    QApplication::clipboard()->setText(QStringLiteral("1.2.3x4"));
    QTest::keyClick(m_edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(m_edit->shownText(), QStringLiteral("12.34.__"));
    m_edit->setSelection(0, 2);
    // Cutting copies the selected two digits and leaves blanks in their place, so the middle pair
    // does not move to the left.
    QTest::keyClick(m_edit, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(m_edit->shownText(), QStringLiteral("__.34.__"));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("12"));
    // Position 6 is the first of the year. Shift+Insert pastes there while the pairs before it
    // keep their contents.
    m_edit->setCursorPosition(6);
    QApplication::clipboard()->setText(QStringLiteral("85"));
    QTest::keyClick(m_edit, Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(m_edit->shownText(), QStringLiteral("__.34.85"));
}

void TestMaskEdit::longProgramTextStaysWhole()
{
    KeyTyping::typeText(m_edit, QStringLiteral("12051985"));
    m_edit->setEditMask(DateMask::Definition);
    // Eight digits and two separators make ten characters, two more than the mask has positions.
    // The limit holds for typing and must not cut off text that was there before.
    QCOMPARE(m_edit->shownText().size(), 10);
}

void TestMaskEdit::leavingWithEmptyYearKeepsFocus()
{
    m_edit->setEditMask(DateMask::Definition);
    m_edit->setCursorPosition(0);
    KeyTyping::typeText(m_edit, QStringLiteral("12"));
    // Day digits alone leave the year empty, so leaving the changed box has to be refused with one
    // message.
    QTest::keyClick(m_edit, Qt::Key_Tab);
    QCOMPARE(m_user->texts(),
             QStringList{QStringLiteral("Invalid input value.  Use escape key to abandon changes.")});
    // Focus may come back only after the event loop has run, hence the waiting check. The cursor
    // must then stand at 6, the start of the empty year.
    QTRY_VERIFY(m_edit->hasFocus());
    QCOMPARE(m_edit->cursorPosition(), 6);
    QCOMPARE(m_edit->shownText(), QStringLiteral("12.__.__"));

    // Filling the year lets the operator leave.
    KeyTyping::typeText(m_edit, QStringLiteral("85"));
    QTest::keyClick(m_edit, Qt::Key_Tab);
    QTRY_VERIFY(m_other->hasFocus());
    // Still a single message: the second attempt to leave went through without another one,
    // although the month is empty.
    QCOMPARE(m_user->texts().size(), 1);
}

void TestMaskEdit::leavingUnchangedOrCompleteBoxPasses()
{
    // A box the program filled is not checked, even with its year empty.
    KeyTyping::typeText(m_edit, QStringLiteral("5"));
    m_edit->setEditMask(DateMask::Definition);
    // Setting the text from the program comes after the typing, so the box no longer counts as
    // changed by the operator.
    m_edit->setText(QString());
    QTest::keyClick(m_edit, Qt::Key_Tab);
    QTRY_VERIFY(m_other->hasFocus());
    QVERIFY(m_user->texts().isEmpty());
}

void TestMaskEdit::noMaskHasNoLimit()
{
    // Forty characters are far beyond the eight positions of the date mask, so a limit left over
    // from it would show up here.
    const QString text(40, QLatin1Char('7'));
    QTest::keyClicks(m_edit, text);
    QCOMPARE(m_edit->text(), text);
}

void TestMaskEdit::sunkenEdge_data()
{
    // The three rows expect the same pixels: neither focus nor the read-only state may change the
    // edge or the white inside.
    QTest::addColumn<bool>("focused");
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("focused") << true << false;
    QTest::newRow("not focused") << false << false;
    QTest::newRow("read-only") << false << true;
}

void TestMaskEdit::sunkenEdge()
{
    QFETCH(bool, focused);
    QFETCH(bool, readOnly);
    m_edit->setReadOnly(readOnly);
    // init() has already given the box the focus, so only the rows without focus need to move it
    // away.
    if (!focused) {
        m_other->setFocus();
        QTRY_VERIFY(m_other->hasFocus());
    }
    const QImage shot = m_edit->grab().toImage();
    const QPalette& colours = m_edit->palette();
    const int w = shot.width();
    const int h = shot.height();
    // The edge is two pixels wide and is probed at the middle of each side. The first two rows are
    // the outer line, the last two the inner one, with the darker roles at the top and left.
    const struct
    {
        QPoint at;
        QPalette::ColorRole role;
    } pixels[] = {
        {{w / 2, 0}, QPalette::Mid},          {{0, h / 2}, QPalette::Mid},
        {{w / 2, h - 1}, QPalette::Light},    {{w - 1, h / 2}, QPalette::Light},
        {{w / 2, 1}, QPalette::Shadow},       {{1, h / 2}, QPalette::Shadow},
        {{w / 2, h - 2}, QPalette::Midlight}, {{w - 2, h / 2}, QPalette::Midlight},
    };
    for (const auto& [at, role] : pixels)
        QCOMPARE(QColor(shot.pixel(at)), QColor(colours.color(role).rgb()));
    QCOMPARE(QColor(shot.pixel(w - 4, h / 2)), QColor(Qt::white));
    // (2, 2) is the first pixel inside the corner of the two-pixel edge, so a wider edge would be
    // caught here.
    QCOMPARE(QColor(shot.pixel(2, 2)), QColor(Qt::white));
}

void TestMaskEdit::textAtTheTopInsideTheEdge()
{
    // The top left corner of the text's ink inside the edge of a box of the given height.
    const auto inkCorner = [](int height) {
        MaskEdit box;
        box.resize(120, height);
        box.setText(QStringLiteral("ШШ"));
        const QImage shot = box.grab().toImage();
        // Starts beyond the last pixel so that any ink found makes it smaller. If nothing was
        // drawn, the corner would depend on the height, and the comparison of the two heights
        // would fail.
        QPoint corner(shot.width(), shot.height());
        for (int y = 2; y < shot.height() - 2; ++y) {
            for (int x = 2; x < shot.width() - 2; ++x) {
                // Only clearly dark pixels count as ink, which leaves out the pale fringes of
                // smoothed letters.
                if (qGray(shot.pixel(x, y)) < 100) {
                    corner.setX(std::min(corner.x(), x));
                    corner.setY(std::min(corner.y(), y));
                }
            }
        }
        return corner;
    };
    const QPoint usual = inkCorner(23);
    QCOMPARE(inkCorner(40), usual); // a taller box keeps its text at the top
    // The corner is held to a range and not to one value, because the exact place of the ink
    // depends on the font. The lower bound of 3 asks for at least one free pixel column inside the
    // edge.
    QVERIFY2(usual.x() >= 3 && usual.x() <= 6, qPrintable(QString::number(usual.x())));
    QVERIFY2(usual.y() >= 2 && usual.y() <= 8, qPrintable(QString::number(usual.y())));
}

QTEST_MAIN(TestMaskEdit)
#include "tst_maskedit.moc"
