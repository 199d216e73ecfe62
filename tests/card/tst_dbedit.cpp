/*
 * Drives four bound DBEdit boxes with key events and checks the boxes together with the table
 * behind them. For each test init() makes a new database of three people and build() puts the
 * boxes and one plain QLineEdit into an active window. The tests type, then leave the box by Tab
 * or make the table post or move, which are the points where typed text reaches the field. They
 * compare the shown text, the table state and the messages collected by m_user, and some read the
 * stored value from the file.
 */
#include "dates/DateMask.h"
#include "failure/Error.h"
#include "dates/RegionalSettings.h"
#include "tests/card/CardDatabase.h"
#include "tests/support/KeyTyping.h"
#include "tests/support/TestClock.h"
#include "tests/support/TestOperator.h"
#include "window/DBEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

// The bound edit boxes on a real table: showing, auto-edit, refused characters, Esc and the
// hand-over of a changed text, with the focus kept in a box whose text is refused.
class TestDBEdit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void showsFieldsAndTakesTheirLimits();
    void readOnlyInBrowse();
    void stateChangeRepaintsOnlyTheFocusedBox();
    void unfocusedBoxLooksTheSameReadOnlyOrNot();
    void autoEditFromBrowse_data();
    void autoEditFromBrowse();
    void autoEditOnEmptyTableInserts();
    void closedTableIgnoresKeys();
    void numberBoxRefusesLetter();
    void escapePutsValueBack();
    void handOverOnLeaving();
    void refusedTextKeepsFocus_data();
    void refusedTextKeepsFocus();
    void updateRequestHandsOver();
    void refusedTextStopsPost();
    void keyboardEntrySelectsAll();
    void moveToSameTextResetsFocusedBox();
    void paintsEveryPixel();
    void sizeCountsCharacters();

private:
    void build(CardDatabase& database);

    std::unique_ptr<TestClock> m_clock;
    std::unique_ptr<CardDatabase> m_database;
    // Owned here and deleted by build() and cleanup(). The boxes below are its children and die
    // with it, so their pointers are valid only until the next delete.
    QWidget* m_window = nullptr;
    DBEdit* m_surname = nullptr;
    DBEdit* m_number = nullptr;
    DBEdit* m_issueDate = nullptr;
    DBEdit* m_city = nullptr;
    QLineEdit* m_other = nullptr;
    std::unique_ptr<TestOperator> m_user;
};

void TestDBEdit::initTestCase()
{
    // The expected texts, such as 01.06.20 and 15.03.1985, are in the Russian order of day, month
    // and year, so the tests must not depend on the machine's own locale.
    RegionalSettings::setCurrent(RegionalSettings::fromLocale(QLocale(QLocale::Russian, QLocale::Russia)));
}

void TestDBEdit::init()
{
    m_clock = std::make_unique<TestClock>(QDateTime(QDate(2024, 6, 1), QTime(12, 0)));
    m_user = std::make_unique<TestOperator>();
    m_database = std::make_unique<CardDatabase>(3);
    m_database->open();
    build(*m_database);
}

// Binds a new set of boxes to the given database. A test may call it again with a database of its
// own: the window from init() is deleted first, and the box pointers then mean the new boxes.
void TestDBEdit::build(CardDatabase& database)
{
    delete m_window;
    m_window = new QWidget;
    auto* layout = new QVBoxLayout(m_window);
    // A maxLength of 0 means that no limit is declared; the box then takes the size of its field,
    // as "Город" does with 10 characters.
    const auto bound = [&](const QString& field, int maxLength = 0) {
        auto* edit = new DBEdit(m_window);
        if (maxLength > 0)
            edit->setMaxLength(maxLength);
        edit->setDataSource(&database.dataSource());
        edit->setDataField(field);
        layout->addWidget(edit);
        return edit;
    };
    m_surname = bound(QStringLiteral("Фамилия"), 20);
    m_number = bound(QStringLiteral("Номер документа"));
    m_issueDate = bound(QStringLiteral("Дата выдачи"), 8);
    m_city = bound(QStringLiteral("Город"));
    m_other = new QLineEdit(m_window);
    layout->addWidget(m_other);
    m_window->show();
    m_window->activateWindow();
    // A widget has the keyboard focus only while its window is active, so without this wait the
    // hasFocus() checks in the tests could not succeed.
    QVERIFY(QTest::qWaitForWindowActive(m_window));
}

void TestDBEdit::cleanup()
{
    // The window goes before the database, because its boxes are bound to the data source that the
    // database owns.
    delete m_window;
    // build() begins by deleting m_window, so a stale pointer here would be deleted twice in the
    // next init().
    m_window = nullptr;
    m_database.reset();
    m_clock.reset();
    m_user.reset();
}

void TestDBEdit::showsFieldsAndTakesTheirLimits()
{
    QCOMPARE(m_surname->text(), QStringLiteral("Фамилия1"));
    QCOMPARE(m_number->text(), QStringLiteral("1000"));
    // The file holds 2020-06-01 00:00:00; the masked box shows the year with two digits, while the
    // field's own displayText() gives four.
    QCOMPARE(m_issueDate->shownText(), QStringLiteral("01.06.20"));
    QCOMPARE(m_issueDate->editMask(), DateMask::Definition);
    QCOMPARE(m_surname->editMask(), QString());
    QCOMPARE(m_city->maxCharacters(), 10); // no declared length: the field's size
    QCOMPARE(m_surname->maxCharacters(), 20);
    QCOMPARE(m_issueDate->maxLength(), 8);
    m_database->table().next();
    QCOMPARE(m_surname->text(), QStringLiteral("Фамилия2"));
    m_database->table().close();
    QCOMPARE(m_surname->text(), QString());
    // With the table closed the masked box is wholly empty. On an open table without records it
    // shows the blank mask instead, see autoEditOnEmptyTableInserts().
    QCOMPARE(m_issueDate->shownText(), QString());
}

void TestDBEdit::readOnlyInBrowse()
{
    QVERIFY(m_surname->isReadOnly());
    m_database->table().edit();
    QVERIFY(!m_surname->isReadOnly());
    m_database->table().cancel();
    QVERIFY(m_surname->isReadOnly());
}

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    // The widget is the parent and deletes the counter with itself, so the test creates counters
    // with new and never deletes them.
    explicit PaintCounter(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // false passes the event on, so the widget still paints as usual while being counted.
        return false;
    }
};

} // namespace

// Edit and back to browse change every box's read-only state; only the box with the focus looks
// different (its caret), so the others are not repainted for it.
void TestDBEdit::stateChangeRepaintsOnlyTheFocusedBox()
{
    m_city->setFocus();
    QTRY_VERIFY(m_city->hasFocus());
    // Lets the repaints caused by the focus change finish before the counters are installed;
    // otherwise they would be counted as repaints for the state change.
    QTest::qWait(20);
    auto* unfocused = new PaintCounter(m_surname);
    auto* focused = new PaintCounter(m_city);
    for (const bool editing : {true, false}) {
        if (editing)
            m_database->table().edit();
        else
            m_database->table().cancel();
        QCOMPARE(m_surname->isReadOnly(), !editing);
        // Waiting for the focused box to paint runs the event loop, so a repaint queued for the
        // other box would have its chance to arrive before the check for 0.
        QTRY_VERIFY(focused->paints > 0);
        QCOMPARE(unfocused->paints, 0);
        // Reset so that the return to browse must bring a paint of its own. The other counter is
        // not reset, so it covers both changes.
        focused->paints = 0;
    }
}

void TestDBEdit::unfocusedBoxLooksTheSameReadOnlyOrNot()
{
    m_other->setFocus();
    QTRY_VERIFY(m_other->hasFocus());
    const QImage readOnly = m_surname->grab().toImage();
    m_database->table().edit();
    QVERIFY(!m_surname->isReadOnly());
    QCOMPARE(m_surname->grab().toImage(), readOnly);
}

void TestDBEdit::autoEditFromBrowse_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    // The caret stands at the end of "Фамилия1" and nothing is selected. Backspace therefore
    // removes the 1, while Delete and Ctrl+X have nothing to remove and leave the text alone, yet
    // they are still expected to start the edit. Both paste keys add the clipboard's "ок".
    QTest::newRow("character") << int(Qt::Key_X) << int(Qt::NoModifier) << "Фамилия1x";
    QTest::newRow("backspace") << int(Qt::Key_Backspace) << int(Qt::NoModifier) << "Фамилия";
    QTest::newRow("delete") << int(Qt::Key_Delete) << int(Qt::NoModifier) << "Фамилия1";
    QTest::newRow("ctrl+v") << int(Qt::Key_V) << int(Qt::ControlModifier) << "Фамилия1ок";
    QTest::newRow("shift+insert") << int(Qt::Key_Insert) << int(Qt::ShiftModifier) << "Фамилия1ок";
    QTest::newRow("ctrl+x") << int(Qt::Key_X) << int(Qt::ControlModifier) << "Фамилия1";
}

void TestDBEdit::autoEditFromBrowse()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QApplication::clipboard()->setText(QStringLiteral("ок"));
    m_surname->setFocus();
    QTRY_VERIFY(m_surname->hasFocus());
    m_surname->setCursorPosition(m_surname->text().size());
    QCOMPARE(m_database->table().state(), TableState::Browse);
    QTest::keyClick(m_surname, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // One key press does two things: it puts the table into edit and is then applied to the text,
    // so the first character typed is not lost.
    QCOMPARE(m_database->table().state(), TableState::Edit);
    QCOMPARE(m_surname->text(), text);
    QVERIFY(m_user->texts().isEmpty());
}

void TestDBEdit::autoEditOnEmptyTableInserts()
{
    CardDatabase empty(0);
    empty.open();
    build(empty);
    // The table is open but has no record, so the date box shows its mask with blanks.
    QCOMPARE(m_issueDate->shownText(), QStringLiteral("__.__.__"));
    m_surname->setFocus();
    QTRY_VERIFY(m_surname->hasFocus());
    KeyTyping::typeText(m_surname, QStringLiteral("Иванов"));
    // There is no record to edit, so typing begins a new one: Insert here, where the other tests
    // get Edit.
    QCOMPARE(empty.table().state(), TableState::Insert);
    empty.table().post();
    QCOMPARE(empty.column(QStringLiteral("Фамилия")), QVariantList{QStringLiteral("Иванов")});
    delete m_window; // the boxes leave the data source before it goes
    m_window = nullptr;
}

void TestDBEdit::closedTableIgnoresKeys()
{
    m_database->table().close();
    m_surname->setFocus();
    QTRY_VERIFY(m_surname->hasFocus());
    KeyTyping::typeText(m_surname, QStringLiteral("abc"));
    QTest::keyClick(m_surname, Qt::Key_Backspace);
    QCOMPARE(m_surname->text(), QString());
    // Typing must not open the table or raise a message; with no open table there is nothing to
    // edit.
    QCOMPARE(m_database->table().state(), TableState::Inactive);
    QVERIFY(m_user->texts().isEmpty());
}

void TestDBEdit::numberBoxRefusesLetter()
{
    m_number->setFocus();
    QTRY_VERIFY(m_number->hasFocus());
    m_number->setCursorPosition(4);
    // Refused characters must not start an edit either: the table is still in Browse after all
    // three, and only the digit 5 moves it to Edit.
    KeyTyping::typeText(m_number, QStringLiteral("aж."));
    QCOMPARE(m_number->text(), QStringLiteral("1000"));
    QCOMPARE(m_database->table().state(), TableState::Browse);
    KeyTyping::typeText(m_number, QStringLiteral("5"));
    QCOMPARE(m_database->table().state(), TableState::Edit);
    KeyTyping::typeText(m_number, QStringLiteral("x-"));
    // The x is refused but the minus is taken, even after the digits. Typing is filtered character
    // by character; the number as a whole is judged when the box is left, as the out of range row
    // of refusedTextKeepsFocus_data() shows.
    QCOMPARE(m_number->text(), QStringLiteral("10005-"));
}

void TestDBEdit::escapePutsValueBack()
{
    m_surname->setFocus();
    QTRY_VERIFY(m_surname->hasFocus());
    m_surname->setCursorPosition(m_surname->text().size());
    KeyTyping::typeText(m_surname, QStringLiteral("ов"));
    QCOMPARE(m_surname->text(), QStringLiteral("Фамилия1ов"));
    QTest::keyClick(m_surname, Qt::Key_Escape);
    QCOMPARE(m_surname->text(), QStringLiteral("Фамилия1"));
    // The restored value comes back fully selected, so further typing would replace it.
    QCOMPARE(m_surname->selectedText(), QStringLiteral("Фамилия1"));
    // Esc does not cancel the record.
    QCOMPARE(m_database->table().state(), TableState::Edit);
    // Leaving the box after Esc must hand over nothing new: the post that follows stores the
    // original surname.
    QTest::keyClick(m_surname, Qt::Key_Tab);
    QTRY_VERIFY(!m_surname->hasFocus());
    m_database->table().post();
    QCOMPARE(m_database->value(QStringLiteral("Фамилия"), 1).toString(), QStringLiteral("Фамилия1"));
}

void TestDBEdit::handOverOnLeaving()
{
    m_issueDate->setFocus();
    QTRY_VERIFY(m_issueDate->hasFocus());
    m_issueDate->setCursorPosition(0);
    // Only digits are typed; the mask supplies the dots, so 150385 becomes 15.03.85.
    KeyTyping::typeText(m_issueDate, QStringLiteral("150385"));
    // While the box has the focus the field keeps its old value. The typed date reaches it only on
    // Tab, checked below.
    QCOMPARE(m_database->table().field(RegistrationRecord::IssueDate).displayText(),
             QStringLiteral("01.06.2020"));
    QTest::keyClick(m_issueDate, Qt::Key_Tab);
    QTRY_VERIFY(!m_issueDate->hasFocus());
    QVERIFY(m_user->texts().isEmpty());
    QCOMPARE(m_database->table().field(RegistrationRecord::IssueDate).displayText(),
             QStringLiteral("15.03.1985"));
    QCOMPARE(m_issueDate->shownText(), QStringLiteral("15.03.85"));
}

void TestDBEdit::refusedTextKeepsFocus_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("restored");
    // The typed 12 fills only the day and leaves the other places of the mask blank, so the text
    // is refused as incomplete, before it is looked at as a date.
    QTest::newRow("year left empty") << "date"
                                     << "12"
                                     << "Invalid input value.  Use escape key to abandon changes."
                                     << "01.06.20";
    // Every place of the mask is filled, but February has no 31st day, so this is refused with a
    // different message.
    QTest::newRow("no such date") << "date"
                                  << "310285"
                                  << "'31.02.85' is not a valid date and time."
                                  << "01.06.20";
    // One more than 2147483647, the largest signed 32-bit integer. Each digit passes the character
    // filter, so only the check on leaving can refuse it.
    QTest::newRow("number out of range") << "number"
                                         << "2147483648"
                                         << "'2147483648' is not a valid integer value for field "
                                            "'Номер документа'"
                                         << "1000";
}

void TestDBEdit::refusedTextKeepsFocus()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, restored);
    DBEdit* edit = box == QLatin1String("date") ? m_issueDate : m_number;
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    edit->selectAll();
    KeyTyping::typeText(edit, typed);
    QTest::keyClick(edit, Qt::Key_Tab);
    // Tab brings exactly one message, and the focus stays in the box with the refused text
    // selected, ready to be typed over.
    QCOMPARE(m_user->texts(), QStringList{message});
    QVERIFY(edit->hasFocus());
    QCOMPARE(edit->selectedText(), edit->shownText());
    QCOMPARE(m_database->table().state(), TableState::Edit);

    // Esc puts the stored value back, and then the box can be left.
    QTest::keyClick(edit, Qt::Key_Escape);
    QCOMPARE(edit->shownText(), restored);
    QTest::keyClick(edit, Qt::Key_Tab);
    QTRY_VERIFY(!edit->hasFocus());
    // Still the one message from before: leaving after Esc raised no second one.
    QCOMPARE(m_user->texts().size(), 1);
}

void TestDBEdit::updateRequestHandsOver()
{
    m_city->setFocus();
    QTRY_VERIFY(m_city->hasFocus());
    m_city->selectAll();
    // Fifteen characters are typed and the field takes ten, so "ти-12" is dropped.
    KeyTyping::typeText(m_city, QStringLiteral("Шымкент-Сити-12"));
    QCOMPARE(m_city->text(), QStringLiteral("Шымкент-Си")); // ten characters
    // Post has to collect the pending text from the box itself, since no focus change has handed
    // it over.
    m_database->table().post();                             // the box still has the focus
    QCOMPARE(m_database->value(QStringLiteral("Город"), 1).toString(), QStringLiteral("Шымкент-Си"));
    QCOMPARE(m_database->table().state(), TableState::Browse);
}

void TestDBEdit::refusedTextStopsPost()
{
    m_issueDate->setFocus();
    QTRY_VERIFY(m_issueDate->hasFocus());
    m_issueDate->selectAll();
    KeyTyping::typeText(m_issueDate, QStringLiteral("1"));
    try {
        // Moving off a record being edited first takes over the text of the box. The lone digit
        // makes an incomplete date, so next() must throw, and the checks below show that the
        // record, the edit state and the typed text all stay.
        m_database->table().next();
        QFAIL("moved");
    } catch (const Error& error) {
        // The text in the exception has no closing full stop, while the message shown on leaving a
        // box has one.
        QCOMPARE(error.message(), QStringLiteral("Invalid input value.  Use escape key to abandon changes"));
    }
    QCOMPARE(m_database->table().state(), TableState::Edit);
    QCOMPARE(m_database->table().recNo(), 0);
    QCOMPARE(m_issueDate->shownText(), QStringLiteral("1_.__.__"));
}

void TestDBEdit::keyboardEntrySelectsAll()
{
    m_other->setFocus();
    QTRY_VERIFY(m_other->hasFocus());
    // Backtab goes from the plain edit to m_city, the box created just before it. Entry by this
    // key selects the whole text; a bare setFocus() carries no keyboard reason, so it would not
    // test this.
    QTest::keyClick(m_other, Qt::Key_Backtab);
    QTRY_VERIFY(m_city->hasFocus());
    QCOMPARE(m_city->selectedText(), QStringLiteral("Алматы"));
}

// A move reads every box again, even when the text stays: the focused box loses its selection and
// its caret goes to the end, as after any other move.
void TestDBEdit::moveToSameTextResetsFocusedBox()
{
    // CardDatabase gives every person the city "Алматы", so a move to the next record changes the
    // record but not the text of this box.
    QCOMPARE(m_database->table().field(RegistrationRecord::City).displayText(), m_city->text());
    m_database->table().next();
    QCOMPARE(m_city->text(), QStringLiteral("Алматы"));
    m_database->table().first();
    m_other->setFocus();
    QTRY_VERIFY(m_other->hasFocus());
    QTest::keyClick(m_other, Qt::Key_Backtab);
    QTRY_VERIFY(m_city->hasFocus());
    // Clears the selection made by Backtab and puts the caret at 2, away from the end, so that a
    // box which ignored the move would be caught: the caret must go to 6.
    m_city->setCursorPosition(2);
    QVERIFY(!m_city->hasSelectedText());
    m_database->table().next();
    QCOMPARE(m_city->text(), QStringLiteral("Алматы"));
    QCOMPARE(m_city->cursorPosition(), m_city->text().size());
}

// The boxes paint every pixel of themselves (what lies behind them is never painted for them).
void TestDBEdit::paintsEveryPixel()
{
    for (DBEdit* edit : {m_surname, m_number, m_issueDate, m_city}) {
        QVERIFY(edit->testAttribute(Qt::WA_OpaquePaintEvent));
        QImage image(edit->size(), QImage::Format_RGB32);
        // Magenta marks what was not painted. DrawChildren without DrawWindowBackground keeps
        // render() from filling the background itself, so a pixel the box leaves out stays magenta
        // and fails below.
        image.fill(Qt::magenta);
        edit->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                QVERIFY2(image.pixel(x, y) != QColor(Qt::magenta).rgb(),
                         qPrintable(QStringLiteral("%1 at %2,%3").arg(edit->fieldName()).arg(x).arg(y)));
        }
    }
}

// "Город" takes 10 characters, whatever their UTF-16 length: twelve emoji typed keep ten, pasted
// text is cut at ten, and a pair is never split.
void TestDBEdit::sizeCountsCharacters()
{
    // One character, but a surrogate pair of two UTF-16 units: ten of them make a QString of size
    // 20. A limit counted in QChars would stop at five.
    const QString emoji = QStringLiteral("\U0001F600");
    m_city->setFocus();
    QTRY_VERIFY(m_city->hasFocus());
    m_database->table().edit();
    m_city->selectAll();
    for (int i = 0; i < 12; ++i)
        QTest::sendKeyEvent(QTest::Click, m_city, Qt::Key_unknown, emoji, Qt::NoModifier);
    QCOMPARE(m_city->text(), emoji.repeated(10));
    // The box is full, so even a one-unit letter is refused.
    QTest::keyClick(m_city, Qt::Key_A);
    QCOMPARE(m_city->text(), emoji.repeated(10));
    m_database->table().post();
    QCOMPARE(m_database->table().field(RegistrationRecord::City).displayText(), emoji.repeated(10));

    m_city->setFocus();
    m_city->selectAll();
    QTest::keyClick(m_city, Qt::Key_Backspace);
    KeyTyping::typeText(m_city, QStringLiteral("Алматыкал"));
    // Nine letters leave room for one more character: the first emoji goes in whole and the second
    // is dropped.
    m_city->insert(emoji + emoji);
    QCOMPARE(m_city->text(), QStringLiteral("Алматыкал") + emoji);
}

QTEST_MAIN(TestDBEdit)
#include "tst_dbedit.moc"
