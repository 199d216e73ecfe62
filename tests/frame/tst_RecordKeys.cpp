// The record keys of the main window: each runs its navigator button whatever control has the
// focus, does nothing while the button is disabled, a list is dropped down or a dialog is up,
// repeats only where the button repeats, and leaves the keys the controls use to the controls.
#include "store/Table.h"
#include "tests/frame/FrameFixture.h"
#include "tests/support/KeyTyping.h"
#include "window/DBEdit.h"
#include "window/DBNavigator.h"
#include "window/MaskEdit.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

namespace {

// A key held down on the focused control, as the keyboard sends it: one press, then presses
// marked as repeats, then the release. Each press is offered to the shortcuts first.
void holdKey(Qt::Key key, Qt::KeyboardModifiers modifiers, int repeats)
{
    // The target is looked up once, so the repeats and the release go to the same widget even if
    // the first press moves the focus. Some control must have the focus before the call.
    QWidget* focus = QApplication::focusWidget();
    // The count leaves out the first press: repeats = 4 sends five presses, with i = 0 unmarked
    // and i = 1 to 4 marked as repeats.
    for (int i = 0; i <= repeats; ++i) {
        const bool repeat = i > 0;
        QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), repeat);
        // A key event sent straight to a widget bypasses the shortcuts, so they are asked first
        // through Qt's own test hook. When a shortcut takes the key the call returns true and the
        // widget must not get the press too, or one press would act twice.
        if (!qt_sendShortcutOverrideEvent(focus, press.timestamp(), key, modifiers, QString(), repeat))
            QApplication::sendEvent(focus, &press);
    }
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(focus, &release);
}

// Finds a control by its object name, as the data rows give it. The result is null for an unknown
// name and otherwise belongs to the form, so it is valid as long as the fixture lives.
QWidget* control(TForm1& form, const QString& name)
{
    return form.findChild<QWidget*>(name);
}

} // namespace

// Each test opens a fresh window on its own database, sends keys to a focused control and then
// reads the result from the table: record number, state and record count. The operator object in
// the fixture answers questions and collects messages, so an unexpected dialog shows up as a text
// in its lists. Tests of keys that must do nothing are paired, where possible, with a check that
// the same key works once the obstacle is gone.
class RecordKeysTest : public QObject
{
    Q_OBJECT
private slots:
    void movesFromAnyControl_data();
    void movesFromAnyControl();
    void insertEditPostCancel_data();
    void insertEditPostCancel();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void refreshReadsTheFile();
    void disabledButtonKeyDoesNothing_data();
    void disabledButtonKeyDoesNothing();
    void closedTableKeysDoNothing();
    void noKeyWhileAListIsDroppedDown();
    void noKeyWhileADialogIsUp();
    void priorAndNextRepeatWhileHeld_data();
    void priorAndNextRepeatWhileHeld();
    void otherKeysDoNotRepeat();
    void typingIsUnchanged();
    void controlsKeepTheirKeys();
};

// Record numbers count from 0. Each start differs from the expected record, so a key that does
// nothing fails the row: Ctrl+PgUp from 5 must give 4, and Ctrl+Home from 3 must give 0.
void RecordKeysTest::movesFromAnyControl_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("expected"); // record number; -1 for the last
    QTest::newRow("Ctrl+PgDown in the surname") << "DBEdit1" << int(Qt::Key_PageDown) << 0 << 1;
    QTest::newRow("Ctrl+PgDown in a closed list") << "ComboBox3" << int(Qt::Key_PageDown) << 2 << 3;
    QTest::newRow("Ctrl+PgUp in the drawn list") << "ComboBox2" << int(Qt::Key_PageUp) << 2 << 1;
    QTest::newRow("Ctrl+PgUp in the photo box") << "DBImage1" << int(Qt::Key_PageUp) << 5 << 4;
    QTest::newRow("Ctrl+Home in a date box") << "DBEdit4" << int(Qt::Key_Home) << 3 << 0;
    QTest::newRow("Ctrl+Home on a button") << "Button2" << int(Qt::Key_Home) << 3 << 0;
    QTest::newRow("Ctrl+End in the search box") << "Edit1" << int(Qt::Key_End) << 0 << -1;
    QTest::newRow("Ctrl+End in the number box") << "DBEdit9" << int(Qt::Key_End) << 1 << -1;
}

void RecordKeysTest::movesFromAnyControl()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, start);
    QFETCH(int, expected);
    FrameFixture f;
    QVERIFY(f.make());
    Table& table = *f.form->ADOTable1;
    // The rows start as far in as record 5, so more than six records leave each start and its
    // neighbours inside the table.
    QVERIFY(table.recordCount() > 6);
    table.first();
    for (int i = 0; i < start; ++i)
        table.next();
    // The loop moved the table directly, not through the navigator. The keys run the navigator's
    // buttons and a disabled button ignores its key, so the buttons are matched to the new record
    // first.
    f.form->DBNavigator1->updateButtons();
    QWidget* widget = control(*f.form, focus);
    widget->setFocus();
    QTest::keyClick(widget, Qt::Key(key), Qt::ControlModifier);
    // With ten records, -1 stands for record 9.
    QCOMPARE(table.recNo(), expected < 0 ? table.recordCount() - 1 : expected);
    // The key acts on the record and must leave the user in the same control.
    QCOMPARE(focusName(), focus);
    QCOMPARE(f.user.texts(), QStringList());
    QCOMPARE(f.user.endings, QList<int>());
}

// TableState travels as int and is compared as int. An added record counts as soon as it is
// inserted, before it is posted, so the insert rows expect one more. The rows for insert and edit
// do not use storedSurname, because the test types nothing for them.
void RecordKeysTest::insertEditPostCancel_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("state"); // TableState afterwards
    QTest::addColumn<int>("addedRecords");
    QTest::addColumn<QString>("storedSurname"); // of the first record afterwards
    const int ctrl = int(Qt::ControlModifier);
    const int shift = int(Qt::ShiftModifier);
    const int keypad = int(Qt::KeypadModifier);
    const int insert = int(TableState::Insert);
    const int edit = int(TableState::Edit);
    const int browse = int(TableState::Browse);
    // The surname "Тестов" is typed into DBEdit1 before the key (except for insert and edit).
    QTest::newRow("Ctrl+Plus inserts") << "DBEdit2" << int(Qt::Key_Plus) << ctrl << insert << 1 << "";
    // The keypad sets KeypadModifier beside Ctrl, and the combination must be taken as the same
    // key.
    QTest::newRow("keypad Ctrl+Plus inserts")
        << "Button1" << int(Qt::Key_Plus) << (ctrl | keypad) << insert << 1 << "";
    // On many keyboards plus is Shift with the equals key, so Ctrl with the unshifted key has to
    // insert as well.
    QTest::newRow("Ctrl+= inserts") << "ComboBox1" << int(Qt::Key_Equal) << ctrl << insert << 1 << "";
    QTest::newRow("F2 edits") << "DBEdit5" << int(Qt::Key_F2) << 0 << edit << 0 << "";
    QTest::newRow("Shift+Enter posts")
        << "DBEdit1" << int(Qt::Key_Return) << shift << browse << 0 << "Тестов";
    QTest::newRow("keypad Shift+Enter posts")
        << "DBEdit1" << int(Qt::Key_Enter) << (shift | keypad) << browse << 0 << "Тестов";
    QTest::newRow("Shift+Esc cancels") << "DBEdit1" << int(Qt::Key_Escape) << shift << browse << 0 << "";
}

void RecordKeysTest::insertEditPostCancel()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, state);
    QFETCH(int, addedRecords);
    QFETCH(QString, storedSurname);
    FrameFixture f;
    QVERIFY(f.make());
    TForm1& form = *f.form;
    Table& table = *form.ADOTable1;
    const int records = table.recordCount();
    // Read before any typing, as this is the text that cancelling must bring back.
    const QString before = form.DBEdit1->text();
    // Post and Cancel are disabled while the table is browsing, so their keys need a change in
    // progress. Insert and edit start from browsing.
    const bool typeFirst = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
    if (typeFirst) {
        form.DBEdit1->setFocus();
        // With the old surname selected, the typed one replaces it instead of being added to it.
        form.DBEdit1->selectAll();
        KeyTyping::typeText(form.DBEdit1, QStringLiteral("Тестов"));
        // Typing alone puts the table into editing. Without this check a cancel row could pass on
        // a table that was in Browse all along.
        QCOMPARE(table.state(), TableState::Edit);
    }
    QWidget* widget = control(form, focus);
    widget->setFocus();
    QTest::keyClick(widget, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(int(table.state()), state);
    QCOMPARE(table.recordCount(), records + addedRecords);
    QCOMPARE(f.user.texts(), QStringList());
    QCOMPARE(f.user.endings, QList<int>());
    QCOMPARE(focusName(), focus);
    if (typeFirst) {
        // Reads the database file and not the window, so a post that changed just the copy in
        // memory would fail, and so would a cancel that let the typed name through to the file.
        const QString stored = TestDatabase::textFromFile(
            f.database(), QStringLiteral("SELECT \"Фамилия\" FROM \"база\" ORDER BY \"Код\" LIMIT 1"));
        // A row without a surname expects the text from before the typing, which is the cancel
        // case; the post rows expect the typed one. The next check asks the same of the box.
        QCOMPARE(stored, storedSurname.isEmpty() ? before : storedSurname);
        QCOMPARE(form.DBEdit1->text(), storedSurname.isEmpty() ? before : storedSurname);
    }
}

void RecordKeysTest::deleteAsksFirst_data()
{
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("confirmed") << true << int(Qt::ControlModifier);
    QTest::newRow("keypad, confirmed") << true << int(Qt::ControlModifier | Qt::KeypadModifier);
    QTest::newRow("cancelled") << false << int(Qt::ControlModifier);
}

void RecordKeysTest::deleteAsksFirst()
{
    QFETCH(bool, answer);
    QFETCH(int, modifiers);
    FrameFixture f;
    QVERIFY(f.make());
    // Sets the answer that the operator gives to a question, so it must be in place before the key
    // is sent.
    f.user.confirmDefault = answer;
    Table& table = *f.form->ADOTable1;
    const int records = table.recordCount();
    f.form->DBEdit3->setFocus();
    QTest::keyClick(f.form->DBEdit3, Qt::Key_Minus, Qt::KeyboardModifiers(modifiers));
    // The question has to come exactly once in both cases; just the record count depends on the
    // answer.
    QCOMPARE(f.user.confirmTexts(), QStringList{QStringLiteral("Delete record?")});
    // From ten records, a confirmed delete leaves nine and a cancelled one ten.
    QCOMPARE(table.recordCount(), answer ? records - 1 : records);
}

void RecordKeysTest::refreshReadsTheFile()
{
    FrameFixture f;
    QVERIFY(f.make());
    // Another program changes the first record in the file.
    QCOMPARE(TestDatabase::runScriptOnFile(f.database(),
                    QStringLiteral("UPDATE \"база\" SET \"Фамилия\" = 'Новикова' WHERE \"Код\" = "
                                   "(SELECT MIN(\"Код\") FROM \"база\")")),
             QString());
    // The window must still show the old surname here. That proves that the change comes in with
    // F5 and not by itself, and that the new name differs from the stored one. The script picks
    // the lowest key because that is the record the window shows first.
    QVERIFY(f.form->DBEdit1->text() != QStringLiteral("Новикова"));
    f.form->ComboBox4->setFocus();
    QTest::keyClick(f.form->ComboBox4, Qt::Key_F5);
    QCOMPARE(f.form->DBEdit1->text(), QStringLiteral("Новикова"));
    QCOMPARE(f.user.texts(), QStringList());
}

void RecordKeysTest::disabledButtonKeyDoesNothing_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Ctrl+Minus on an empty table") << int(Qt::Key_Minus) << int(Qt::ControlModifier);
    QTest::newRow("Ctrl+PgDown on an empty table") << int(Qt::Key_PageDown) << int(Qt::ControlModifier);
    QTest::newRow("Shift+Enter while browsing") << int(Qt::Key_Return) << int(Qt::ShiftModifier);
    QTest::newRow("Shift+Esc while browsing") << int(Qt::Key_Escape) << int(Qt::ShiftModifier);
}

// The empty table serves all rows: it has no record to delete or move to, and no change to post or
// cancel.
void RecordKeysTest::disabledButtonKeyDoesNothing()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    MainWindowFixture window;
    // The file has to exist before the window opens, as opening the window also opens the table.
    // The empty list leaves it without records.
    QVERIFY(TestDatabase::createWithTool(window.database(), {}));
    QVERIFY(window.open());
    TForm1& form = *window.form;
    TestOperator& user = window.user;
    // The last branch takes each key not named before it as Cancel, which here is Esc. A row with
    // a new key needs its own branch, or the wrong button is checked.
    const DBNavigator::Button button = key == Qt::Key_Minus      ? DBNavigator::Delete
                                       : key == Qt::Key_PageDown ? DBNavigator::Next
                                       : key == Qt::Key_Return   ? DBNavigator::Post
                                                                 : DBNavigator::Cancel;
    // The test has a meaning just while the button is disabled, so this is checked before the key
    // is sent.
    QVERIFY(!form.DBNavigator1->button(button)->isEnabled());
    form.DBEdit1->setFocus();
    QTest::keyClick(form.DBEdit1, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Ctrl+Minus must not even ask its question when there is nothing to delete.
    QCOMPARE(user.confirmTexts(), QStringList());
    QCOMPARE(form.ADOTable1->state(), TableState::Browse);
    QCOMPARE(form.ADOTable1->recordCount(), 0);
    QCOMPARE(user.texts(), QStringList());
}

void RecordKeysTest::closedTableKeysDoNothing()
{
    // Without Access.mdb the table stays closed; its operations would each report that.
    MainWindowFixture window;
    QVERIFY(window.open());
    TForm1& form = *window.form;
    TestOperator& user = window.user;
    // Opening without the database may already have shown messages. They are dropped after the
    // opening, so the checks below see just what the keys cause.
    user.shown.clear();
    form.DBEdit1->setFocus();
    const QList<QPair<Qt::Key, Qt::KeyboardModifiers>> keys = {
        {Qt::Key_Home, Qt::ControlModifier},
        {Qt::Key_PageUp, Qt::ControlModifier},
        {Qt::Key_PageDown, Qt::ControlModifier},
        {Qt::Key_End, Qt::ControlModifier},
        {Qt::Key_Plus, Qt::ControlModifier},
        {Qt::Key_Minus, Qt::ControlModifier},
        {Qt::Key_F2, Qt::NoModifier},
        {Qt::Key_Return, Qt::ShiftModifier},
        {Qt::Key_Escape, Qt::ShiftModifier},
        {Qt::Key_F5, Qt::NoModifier},
    };
    // All ten keys go to the same closed table one after another, and the texts are checked once
    // at the end; a message from any one of them fails the test.
    for (const auto& [key, modifiers] : keys)
        QTest::keyClick(form.DBEdit1, key, modifiers);
    QCOMPARE(user.texts(), QStringList());
    QCOMPARE(user.confirmTexts(), QStringList());
    // F5 is among the keys, so this also shows that refreshing does not open the table.
    QVERIFY(!form.ADOTable1->isActive());
}

void RecordKeysTest::noKeyWhileAListIsDroppedDown()
{
    FrameFixture f;
    QVERIFY(f.make());
    TForm1& form = *f.form;
    Table& table = *form.ADOTable1;
    form.ComboBox3->setFocus();
    form.ComboBox3->showPopup();
    QAbstractItemView* list = form.ComboBox3->view();
    // The list may become visible some time after showPopup, so the check runs the event loop
    // until it does. The same holds for its closing below.
    QTRY_VERIFY(list->isVisible());
    // The keys go to the list's view and not to the combo box, since an open list is where the
    // keyboard works.
    QTest::keyClick(list, Qt::Key_PageDown, Qt::ControlModifier);
    QTest::keyClick(list, Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(table.recNo(), 0);
    QCOMPARE(table.state(), TableState::Browse);
    form.ComboBox3->hidePopup();
    QTRY_VERIFY(!list->isVisible());
    // The same key on the same box moves from record 0 to 1 once the list is closed, so it was the
    // open list that held it back.
    QTest::keyClick(form.ComboBox3, Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(table.recNo(), 1);
}

void RecordKeysTest::noKeyWhileADialogIsUp()
{
    FrameFixture f;
    QVERIFY(f.make());
    TForm1& form = *f.form;
    Table& table = *form.ADOTable1;
    form.DBEdit1->setFocus();
    QFileDialog& dialog = *form.OpenDialog1;
    // open returns at once, unlike exec, which would block here until the dialog is closed.
    dialog.open();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QWidget* inDialog = QApplication::focusWidget();
    // If the focus were still in the main window, the keys below would go there and the test would
    // check the wrong case.
    QVERIFY(inDialog && inDialog->window() == &dialog);
    QTest::keyClick(inDialog, Qt::Key_PageDown, Qt::ControlModifier);
    QTest::keyClick(inDialog, Qt::Key_F5);
    // Ctrl+PgDown would change the record number and Ctrl+Plus the state, so the two checks that
    // follow would notice either.
    QTest::keyClick(inDialog, Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(table.recNo(), 0);
    QCOMPARE(table.state(), TableState::Browse);
    dialog.reject();
    // Shortcuts of a window need that window to be active, so the test brings it back and waits
    // before trying the key again.
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(form.DBEdit1, Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(table.recNo(), 1);
}

void RecordKeysTest::priorAndNextRepeatWhileHeld_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("expected");
    // Five presses in all: 0 + 5 gives record 5, and in the next row 6 - 5 gives record 1. Neither
    // run is stopped by an end of the table before its last press.
    QTest::newRow("Ctrl+PgDown held") << int(Qt::Key_PageDown) << 0 << 5;
    QTest::newRow("Ctrl+PgUp held") << int(Qt::Key_PageUp) << 6 << 1;
}

void RecordKeysTest::priorAndNextRepeatWhileHeld()
{
    QFETCH(int, key);
    QFETCH(int, start);
    QFETCH(int, expected);
    FrameFixture f;
    QVERIFY(f.make());
    Table& table = *f.form->ADOTable1;
    // Counts on the table standing at record 0 after opening. Start 6 needs at least seven
    // records.
    for (int i = 0; i < start; ++i)
        table.next();
    f.form->DBNavigator1->updateButtons();
    f.form->DBEdit2->setFocus();
    holdKey(Qt::Key(key), Qt::ControlModifier, 4); // the press and four repeats
    QCOMPARE(table.recNo(), expected);
}

void RecordKeysTest::otherKeysDoNotRepeat()
{
    FrameFixture f;
    QVERIFY(f.make());
    Table& table = *f.form->ADOTable1;
    const int records = table.recordCount();
    f.form->DBEdit2->setFocus();
    // Four presses must add one record. The count is taken while the new record is still being
    // edited, so ten records show as eleven.
    holdKey(Qt::Key_Plus, Qt::ControlModifier, 3);
    QCOMPARE(table.state(), TableState::Insert);
    QCOMPARE(table.recordCount(), records + 1);
    // Drops the unposted record, so the count is back to its first value and the delete below can
    // be measured against it.
    table.cancel();
    holdKey(Qt::Key_Minus, Qt::ControlModifier, 3);
    // One question for four presses: a repeat that got through would ask again and delete a second
    // record. The count below also relies on the operator confirming by default.
    QCOMPARE(f.user.confirmTexts().size(), 1);
    QCOMPARE(table.recordCount(), records - 1);
}

void RecordKeysTest::typingIsUnchanged()
{
    FrameFixture f;
    QVERIFY(f.make());
    TForm1& form = *f.form;
    // "+" and "-" are characters of the document number, from the main keys and the keypad.
    form.DBEdit9->setFocus();
    // The number already in the box is selected so that the first typed character replaces it and
    // the text can be compared whole.
    form.DBEdit9->selectAll();
    QTest::keyClick(form.DBEdit9, Qt::Key_Plus, Qt::NoModifier);
    QTest::keyClick(form.DBEdit9, Qt::Key_1, Qt::NoModifier);
    QTest::keyClick(form.DBEdit9, Qt::Key_Minus, Qt::NoModifier);
    // The keypad keys carry KeypadModifier but no Ctrl, so they must arrive as text. The five keys
    // together give "+1-+-".
    QTest::keyClick(form.DBEdit9, Qt::Key_Plus, Qt::KeypadModifier);
    QTest::keyClick(form.DBEdit9, Qt::Key_Minus, Qt::KeypadModifier);
    QCOMPARE(form.DBEdit9->text(), QStringLiteral("+1-+-"));
    QCOMPARE(form.ADOTable1->state(), TableState::Edit);
    // Esc alone puts the box's field back and keeps the record in editing.
    QTest::keyClick(form.DBEdit9, Qt::Key_Escape);
    // The old number itself is not needed; it is enough that the typed text is gone.
    QVERIFY(form.DBEdit9->text() != QStringLiteral("+1-+-"));
    QCOMPARE(form.ADOTable1->state(), TableState::Edit);
    // Cyrillic text, Home and Shift+End inside a box.
    form.DBEdit2->setFocus();
    form.DBEdit2->selectAll();
    KeyTyping::typeText(form.DBEdit2, QStringLiteral("Ольга"));
    // Home sets the cursor before the first letter and Shift+End selects to the end, so the whole
    // word must come out selected. With Ctrl the same two keys would move to another record, which
    // the check of record 0 rules out.
    QTest::keyClick(form.DBEdit2, Qt::Key_Home);
    QTest::keyClick(form.DBEdit2, Qt::Key_End, Qt::ShiftModifier);
    QCOMPARE(form.DBEdit2->selectedText(), QStringLiteral("Ольга"));
    QCOMPARE(form.ADOTable1->recNo(), 0);
    QCOMPARE(f.user.texts(), QStringList());
}

void RecordKeysTest::controlsKeepTheirKeys()
{
    FrameFixture f;
    QVERIFY(f.make());
    TForm1& form = *f.form;
    Table& table = *form.ADOTable1;
    QSignalSpy loadPhoto(form.Button1, &QPushButton::clicked);
    // The Page and arrow keys of a closed list pick its items.
    form.ComboBox1->setFocus();
    QTest::keyClick(form.ComboBox1, Qt::Key_PageDown);
    QTest::keyClick(form.ComboBox1, Qt::Key_Down);
    // The two keys together leave the list on its second item, and Home takes it back to the
    // first. The record number stays 0, although PgDown and Home with Ctrl would move through the
    // table.
    QCOMPARE(form.ComboBox1->currentIndex(), 1);
    QTest::keyClick(form.ComboBox1, Qt::Key_Home);
    QCOMPARE(form.ComboBox1->currentIndex(), 0);
    QCOMPARE(table.recNo(), 0);
    // Enter in a field clicks "Загрузить фото".
    QTest::keyClick(form.ComboBox1, Qt::Key_Return);
    QCOMPARE(loadPhoto.count(), 1);
    // A focused button takes Enter with Shift as well, and clicks itself.
    QSignalSpy search(form.Button2, &QPushButton::clicked);
    form.DBEdit1->setFocus();
    // One typed letter starts editing and so gives Shift+Enter a change to post. The key therefore
    // has a competing use when Button2 gets it.
    KeyTyping::typeText(form.DBEdit1, QStringLiteral("я"));
    form.Button2->setFocus();
    QTest::keyClick(form.Button2, Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(search.count(), 1);
    // Still the one click from Enter in the list; Shift+Enter on Button2 added none.
    QCOMPARE(loadPhoto.count(), 1);
}

QTEST_MAIN(RecordKeysTest)

#include "tst_RecordKeys.moc"
