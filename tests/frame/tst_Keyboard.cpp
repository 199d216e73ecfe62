// The window's keyboard rules: the Tab cycle, Enter clicking the first default button, a focused
// button taking Enter and Space itself, and a click that acts only when its button got the focus.
#include "tests/frame/FrameFixture.h"
#include "tests/support/RefuseFocusOut.h"
#include "window/DBEdit.h"
#include "window/DBImage.h"
#include "window/MaskEdit.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// The order is what the tests check; both Tab tests start at the first name, DBEdit1. The text is
// split at single spaces, so each literal piece but the last has to end in one, or the names on
// both sides of the break would fuse, as in "ComboBox6ComboBox3".
const QStringList TabCycle =
    QStringLiteral("DBEdit1 DBEdit2 DBEdit3 DBEdit4 DBEdit9 DBEdit10 DBEdit11 ComboBox6 "
                   "ComboBox3 DBEdit13 ComboBox1 ComboBox2 DBEdit8 DBEdit7 DBEdit6 "
                   "DBEdit5 DBEdit12 DBImage1 Button1 ComboBox4 Edit1 Button2 Button3 "
                   "Button4")
        .split(QLatin1Char(' '));

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus "_data". Each test makes its own FrameFixture, so no focus or click count carries over.
// Signal spies count the clicks, and f.user.endings holds the exit codes of requests to end the
// program.
class KeyboardTest : public QObject
{
    Q_OBJECT
private slots:
    void tabCycle();
    void backtabCycle();
    void enterClicksLoadPhoto_data();
    void enterClicksLoadPhoto();
    void enterWithModifiersClicksNothing_data();
    void enterWithModifiersClicksNothing();
    void focusedButtonTakesEnterAndSpace_data();
    void focusedButtonTakesEnterAndSpace();
    void enterSkipsAButtonThatCannotTakeFocus();
    void clickNeedsTheFocus();
    void exitWaitsWhileADateFieldRefusesItsText();
};

void KeyboardTest::tabCycle()
{
    FrameFixture f;
    QVERIFY(f.make());
    f.form->DBEdit1->setFocus();
    // The starting control is noted before the first key, so 24 presses give 25 names. The last
    // must be DBEdit1 again, which proves that the cycle closes.
    QStringList visited{focusName()};
    for (int i = 0; i < TabCycle.size(); ++i) {
        // The key goes to whatever has the focus now, as each press moves it on.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << focusName();
    }
    QCOMPARE(visited, QStringList(TabCycle) << QStringLiteral("DBEdit1"));
}

void KeyboardTest::backtabCycle()
{
    FrameFixture f;
    QVERIFY(f.make());
    f.form->DBEdit1->setFocus();
    QStringList visited;
    for (int i = 0; i < TabCycle.size(); ++i) {
        // Qt reports Shift+Tab as a key of its own, Key_Backtab, with Shift still set.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        // Prepending turns the backward walk into forward order: the first press reaches Button4,
        // the next puts Button3 before it, and the last puts DBEdit1 in front.
        visited.prepend(focusName());
    }
    QCOMPARE(visited, TabCycle);
    QCOMPARE(focusName(), QStringLiteral("DBEdit1"));
}

void KeyboardTest::enterClicksLoadPhoto_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    for (const char* name : {"DBEdit1", "DBEdit9", "DBEdit13", "Edit1", "ComboBox4", "ComboBox2", "DBImage1"})
        QTest::newRow(name) << name << int(Qt::Key_Return) << int(Qt::NoModifier);
    // The keypad's Enter has its own key code and carries KeypadModifier, which must not count as
    // a modifier that blocks the click.
    QTest::newRow("keypad Enter in DBEdit1") << "DBEdit1" << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
}

void KeyboardTest::enterClicksLoadPhoto()
{
    QFETCH(QString, control);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    FrameFixture f;
    QVERIFY(f.make());
    QSignalSpy loadPhoto(f.form->Button1, &QPushButton::clicked);
    QSignalSpy search(f.form->Button2, &QPushButton::clicked);
    // The row's text must be the object name of a widget in the form, since findChild gives null
    // for an unknown name and the result is used at once.
    auto* widget = f.form->findChild<QWidget*>(control);
    widget->setFocus();
    QCOMPARE(focusName(), control);
    QTest::keyClick(widget, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(loadPhoto.count(), 1);
    QCOMPARE(search.count(), 0);
    QCOMPARE(focusName(), control); // the button is clicked without taking the focus
    // A click on Button3 would have added an ending, so the empty list shows that Enter did not
    // reach Exit.
    QCOMPARE(f.user.endings, QList<int>());
}

void KeyboardTest::enterWithModifiersClicksNothing_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Shift") << int(Qt::ShiftModifier);
    QTest::newRow("Ctrl") << int(Qt::ControlModifier);
    QTest::newRow("Alt") << int(Qt::AltModifier);
}

void KeyboardTest::enterWithModifiersClicksNothing()
{
    QFETCH(int, modifiers);
    FrameFixture f;
    QVERIFY(f.make());
    QSignalSpy loadPhoto(f.form->Button1, &QPushButton::clicked);
    // Nothing has been typed, so the table is not in editing and Shift+Enter has no record to post
    // here.
    f.form->Edit1->setFocus();
    QTest::keyClick(f.form->Edit1, Qt::Key_Return, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(loadPhoto.count(), 0);
}

void KeyboardTest::focusedButtonTakesEnterAndSpace_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::newRow("Enter on Search") << "Button2" << int(Qt::Key_Return);
    QTest::newRow("Space on Search") << "Button2" << int(Qt::Key_Space);
    QTest::newRow("Enter on Print") << "Button4" << int(Qt::Key_Return);
    QTest::newRow("Enter on Exit") << "Button3" << int(Qt::Key_Return);
    QTest::newRow("Space on Exit") << "Button3" << int(Qt::Key_Space);
}

void KeyboardTest::focusedButtonTakesEnterAndSpace()
{
    QFETCH(QString, button);
    QFETCH(int, key);
    FrameFixture f;
    QVERIFY(f.make());
    QSignalSpy loadPhoto(f.form->Button1, &QPushButton::clicked);
    auto* target = f.form->findChild<QPushButton*>(button);
    QSignalSpy clicked(target, &QPushButton::clicked);
    target->setFocus();
    QTest::keyClick(target, Qt::Key(key));
    QCOMPARE(clicked.count(), 1);
    // Enter must stop at the focused button and not go on to the default one as well.
    QCOMPARE(loadPhoto.count(), 0);
    // A click on Button3 ends the program with code 0; the other buttons must leave the list
    // empty.
    QCOMPARE(f.user.endings, button == QLatin1String("Button3") ? QList<int>{0} : QList<int>());
}

void KeyboardTest::enterSkipsAButtonThatCannotTakeFocus()
{
    FrameFixture f;
    QVERIFY(f.make());
    QSignalSpy search(f.form->Button2, &QPushButton::clicked);
    // A disabled button cannot take the focus, so the search for a default button has to pass over
    // Button1.
    f.form->Button1->setEnabled(false);
    f.form->DBEdit1->setFocus();
    QTest::keyClick(f.form->DBEdit1, Qt::Key_Return);
    QCOMPARE(search.count(), 1); // the next default button in the window's order
    QCOMPARE(f.user.endings, QList<int>());
}

void KeyboardTest::clickNeedsTheFocus()
{
    FrameFixture f;
    QVERIFY(f.make());
    TForm1& form = *f.form;
    QSignalSpy search(form.Button2, &QPushButton::clicked);
    RefuseFocusOut refuse;
    form.DBEdit1->setFocus();
    // The filter goes on after DBEdit1 has the focus; from here the field holds on to it while
    // refuse.refusing is set.
    form.DBEdit1->installEventFilter(&refuse);

    QTest::mouseClick(form.Button3, Qt::LeftButton);
    // A double click delivers one press as a different event type, so it is tried besides the
    // plain click.
    QTest::mouseDClick(form.Button3, Qt::LeftButton);
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    QCOMPARE(f.user.endings, QList<int>());
    QCOMPARE(search.count(), 0);
    QCOMPARE(focusName(), QStringLiteral("DBEdit1"));

    // The same buttons now act on the same clicks, so it was the refused focus that held them
    // back. Exit comes last because it ends the program.
    refuse.refusing = false;
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    QCOMPARE(search.count(), 1);
    QCOMPARE(focusName(), QStringLiteral("Button2"));
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    QCOMPARE(f.user.endings, QList<int>{0});
}

void KeyboardTest::exitWaitsWhileADateFieldRefusesItsText()
{
    FrameFixture f;
    QVERIFY(f.make());
    TForm1& form = *f.form;
    form.DBEdit11->setFocus();
    // End puts the cursor behind the last character, so the two Backspaces damage the end of the
    // date and leave text that the field refuses.
    QTest::keyClick(form.DBEdit11, Qt::Key_End);
    QTest::keyClick(form.DBEdit11, Qt::Key_Backspace);
    QTest::keyClick(form.DBEdit11, Qt::Key_Backspace);

    QTest::mouseClick(form.Button3, Qt::LeftButton);
    QCOMPARE(f.user.endings, QList<int>());
    QCOMPARE(focusName(), QStringLiteral("DBEdit11"));
    QCOMPARE(f.user.texts(),
             QStringList{QStringLiteral("Invalid input value.  Use escape key to abandon changes.")});

    // Esc puts the stored date back; then Exit ends the program.
    QTest::keyClick(form.DBEdit11, Qt::Key_Escape);
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    QCOMPARE(f.user.endings, QList<int>{0});
    // Still the one message from the first click: neither Esc nor the second click brought
    // another.
    QCOMPARE(f.user.shown.size(), 1);
}

QTEST_MAIN(KeyboardTest)

#include "tst_Keyboard.moc"
