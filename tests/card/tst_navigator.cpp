/*
 * Checks the row of ten navigator buttons against a real CardDatabase table: which are enabled in
 * which table state, what a click or a held button does, and how deletions and failing posts reach
 * the operator. A test calls open() with the number of records it needs, which builds the
 * database, a bound date box and the navigator. Time for the repeat on holding is supplied by a
 * timer the test advances by hand, so no test waits for it. Questions and messages are collected
 * by TestOperator and checked afterwards.
 */
#include "dates/RegionalSettings.h"
#include "prompt/ConfirmBox.h"
#include "tests/card/CardDatabase.h"
#include "tests/support/KeyTyping.h"
#include "tests/support/TestClock.h"
#include "tests/support/TestOperator.h"
#include "window/DBEdit.h"
#include "window/DBNavigator.h"
#include "window/RepeatTimer.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// A repeat timer that runs only when the test advances it.
class ManualRepeatTimer : public RepeatTimer
{
public:
    // Overwrites any wait still running and records the interval, so a test can see which waits
    // the navigator asked for.
    void start(int intervalMs) override
    {
        m_active = true;
        m_remaining = intervalMs;
        m_intervals << intervalMs;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

    // Lets the given time pass, firing once for each wait that ends in it. A wait not yet over
    // keeps its remainder: after start(400), advance(399) leaves 1 ms, and advance(1) fires.
    void advance(int ms)
    {
        while (m_active && ms >= m_remaining) {
            ms -= m_remaining;
            // The timer is single-shot, so it is inactive before the signal goes out. A receiver
            // that calls start() sets it active again and the loop goes on with the new interval;
            // otherwise the loop ends and the rest of the time is dropped. Restarting with an
            // interval of 0 on every timeout would never leave this loop.
            m_active = false;
            emit timeout();
        }
        if (m_active)
            m_remaining -= ms;
    }
    // The interval of each start() in order, kept across stop() so that it can be read after the
    // button is released.
    QList<int> m_intervals;

private:
    bool m_active = false;
    int m_remaining = 0;
};

} // namespace

class TestNavigator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void buttonsSizeAndFocus();
    void enabling_data();
    void enabling();
    void closedTableDisablesAll();
    void shortClickMovesOnce();
    void holdingRepeats();
    void repeatPausesWhileOffTheButton();
    void repeatStopsAtTheEnd();
    void deleteAsks_data();
    void deleteAsks();
    void confirmBoxItself_data();
    void confirmBoxItself();
    void failingPostIsShown();
    void postAndCancel();

private:
    void open(int records);
    QString enabledPattern() const;
    void click(DBNavigator::Button which);

    std::unique_ptr<TestClock> m_clock;
    std::unique_ptr<CardDatabase> m_database;
    QWidget* m_window = nullptr;
    DBNavigator* m_navigator = nullptr;
    DBEdit* m_date = nullptr;
    // Handed to the navigator in open(). This class keeps only the pointer and does not delete it.
    ManualRepeatTimer* m_timer = nullptr;
    std::unique_ptr<TestOperator> m_user;
};

void TestNavigator::initTestCase()
{
    // The date box shows and reads dates by these settings, so the typed and expected dates depend
    // on them.
    RegionalSettings::setCurrent(RegionalSettings::fromLocale(QLocale(QLocale::Russian, QLocale::Russia)));
}

void TestNavigator::init()
{
    // The table is not opened here, because the tests need different numbers of records. Some,
    // such as the confirm box test, need none at all.
    m_clock = std::make_unique<TestClock>();
    m_user = std::make_unique<TestOperator>();
}

void TestNavigator::open(int records)
{
    m_database = std::make_unique<CardDatabase>(records);
    m_database->open();
    m_window = new QWidget;
    auto* layout = new QVBoxLayout(m_window);
    m_date = new DBEdit(m_window);
    m_date->setDataSource(&m_database->dataSource());
    m_date->setDataField(QStringLiteral("Дата выдачи"));
    layout->addWidget(m_date);
    m_navigator = new DBNavigator(m_window);
    // 560 pixels over ten buttons give the 56 pixels a button that buttonsSizeAndFocus() expects.
    m_navigator->setFixedSize(560, 25);
    m_timer = new ManualRepeatTimer;
    // Set before a button is pressed, so that holding one does not run on real time.
    m_navigator->setRepeatTimer(m_timer);
    m_navigator->setDataSource(&m_database->dataSource());
    layout->addWidget(m_navigator);
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
}

void TestNavigator::cleanup()
{
    // The controls point at the database's data source, so they must be gone before the database
    // is reset.
    delete m_window;
    // A following test that does not call open() comes through here as well, and would otherwise
    // delete the same window a second time.
    m_window = nullptr;
    m_database.reset();
    m_clock.reset();
    m_user.reset();
}

// One character for each button in the order of DBNavigator::Button, 1 for enabled and 0 for
// disabled, so a whole state compares as one string.
QString TestNavigator::enabledPattern() const
{
    QString pattern;
    for (int i = 0; i < DBNavigator::ButtonCount; ++i)
        pattern +=
            m_navigator->button(DBNavigator::Button(i))->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return pattern;
}

void TestNavigator::click(DBNavigator::Button which)
{
    // Press and release follow each other without the manual timer being advanced, so no repeat
    // can slip in between.
    QTest::mouseClick(m_navigator->button(which), Qt::LeftButton);
}

void TestNavigator::buttonsSizeAndFocus()
{
    open(3);
    for (int i = 0; i < DBNavigator::ButtonCount; ++i) {
        QToolButton* button = m_navigator->button(DBNavigator::Button(i));
        // The buttons stand side by side without gaps: button 1 starts at 56 and the last, button
        // 9, at 504 and ends at the full 560.
        QCOMPARE(button->geometry(), QRect(i * 56, 0, 56, 25));
        QVERIFY(button->autoRaise());
        QVERIFY(button->toolTip().isEmpty());
        QVERIFY(!button->icon().isNull());
        QVERIFY(!button->icon().pixmap(16, 16, QIcon::Disabled).isNull());
    }
    m_date->setFocus();
    QTRY_VERIFY(m_date->hasFocus());
    click(DBNavigator::Next);
    // The click moved the record, but the cursor must stay in the date box: the buttons take no
    // focus.
    QVERIFY(m_date->hasFocus());
    QCOMPARE(m_database->table().recNo(), 1);
}

void TestNavigator::enabling_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("enabled"); // First Prior Next Last Insert Delete Edit Post Cancel Refresh
    // Read from the left: First and Prior are off at the beginning of the table, Post and Cancel
    // are off because nothing is being edited, and the other six are on.
    QTest::newRow("after open") << 3 << QStringList{} << "0011111001";
    QTest::newRow("after first") << 3 << QStringList{"Last", "First"} << "0011111001";
    QTest::newRow("after last") << 3 << QStringList{"Last"} << "1100111001";
    // Two moves reach the last of three records, and the third one runs against the end. Only that
    // turns Next and Last off.
    QTest::newRow("next on the last record") << 3 << QStringList{"Next", "Next", "Next"} << "1100111001";
    // Arriving at the first record is not enough to turn First and Prior off. It takes one more
    // Prior, as in the next row.
    QTest::newRow("prior reaching the first record") << 3 << QStringList{"Next", "Prior"} << "1111111001";
    QTest::newRow("prior at the first record") << 3 << QStringList{"Next", "Prior", "Prior"} << "0011111001";
    // Without records Insert, Edit and Refresh remain, while Delete has nothing to work on.
    QTest::newRow("empty table") << 0 << QStringList{} << "0000101001";
    QTest::newRow("editing") << 3 << QStringList{"Edit"} << "0011110111";
    QTest::newRow("inserting") << 3 << QStringList{"Next", "Insert"} << "1111110111";
    QTest::newRow("inserting into an empty table") << 0 << QStringList{"Insert"} << "0000100111";
    // Post and cancel clear both flags while a record remains.
    QTest::newRow("cancelled") << 3 << QStringList{"Edit", "Cancel"} << "1111111001";
    QTest::newRow("one record") << 1 << QStringList{} << "0011111001";
}

void TestNavigator::enabling()
{
    QFETCH(int, records);
    QFETCH(QStringList, steps);
    QFETCH(QString, enabled);
    open(records);
    // The order must match DBNavigator::Button, since the index in this list is cast to the
    // button.
    static const QStringList names = {"First",  "Prior", "Next", "Last",   "Insert",
                                      "Delete", "Edit",  "Post", "Cancel", "Refresh"};
    for (const QString& step : steps) {
        const auto which = DBNavigator::Button(names.indexOf(step));
        // A click on a disabled button does nothing, and the row would then check another state
        // than the one it describes.
        QVERIFY2(m_navigator->button(which)->isEnabled(), qPrintable(step));
        click(which);
    }
    QCOMPARE(enabledPattern(), enabled);
    QVERIFY(m_user->texts().isEmpty());
}

void TestNavigator::closedTableDisablesAll()
{
    open(3);
    m_database->table().close();
    QCOMPARE(enabledPattern(), QStringLiteral("0000000000"));
    m_database->table().open();
    // Opening again starts at the beginning of the table, with the same buttons as after the first
    // opening.
    QCOMPARE(enabledPattern(), QStringLiteral("0011111001"));
}

void TestNavigator::shortClickMovesOnce()
{
    open(12);
    click(DBNavigator::Next);
    QCOMPARE(m_database->table().recNo(), 1);
    // The release must stop the wait begun by the press, or the record would move again later.
    QVERIFY(!m_timer->isActive());
}

void TestNavigator::holdingRepeats()
{
    open(12);
    QToolButton* next = m_navigator->button(DBNavigator::Next);
    QTest::mousePress(next, Qt::LeftButton);
    QCOMPARE(m_database->table().recNo(), 0); // a press alone does not move
    m_timer->advance(399);
    QCOMPARE(m_database->table().recNo(), 0);
    m_timer->advance(1);
    QCOMPARE(m_database->table().recNo(), 1);
    // After the first move the wait drops to 100 ms, so 600 ms bring six more moves, from record 1
    // to 7.
    m_timer->advance(600); // one second held: moves at 400, 500, ... 1000 ms
    QCOMPARE(m_database->table().recNo(), 7);
    QTest::mouseRelease(next, Qt::LeftButton);
    QCOMPARE(m_database->table().recNo(), 8); // the click's own move
    QVERIFY(!m_timer->isActive());
    QCOMPARE(m_timer->m_intervals.first(), 400);
    QCOMPARE(m_timer->m_intervals.last(), 100);

    QToolButton* prior = m_navigator->button(DBNavigator::Prior);
    QTest::mousePress(prior, Qt::LeftButton);
    // Repeats at 400 and 500 ms take the record from 8 to 6, and the click on release makes it 5.
    m_timer->advance(500);
    QTest::mouseRelease(prior, Qt::LeftButton);
    QCOMPARE(m_database->table().recNo(), 5);
}

void TestNavigator::repeatPausesWhileOffTheButton()
{
    open(12);
    QToolButton* next = m_navigator->button(DBNavigator::Next);
    QTest::mousePress(next, Qt::LeftButton);
    m_timer->advance(400);
    QCOMPARE(m_database->table().recNo(), 1);
    next->setDown(false); // what the button does while the mouse is held outside it
    m_timer->advance(300);
    QCOMPARE(m_database->table().recNo(), 1);
    next->setDown(true); // back over the button
    // A single short wait is enough for the next move. Coming back to the button does not start
    // the long first wait of 400 ms again.
    m_timer->advance(100);
    QCOMPARE(m_database->table().recNo(), 2);
}

void TestNavigator::repeatStopsAtTheEnd()
{
    open(3);
    QToolButton* next = m_navigator->button(DBNavigator::Next);
    QTest::mousePress(next, Qt::LeftButton);
    // Far more time than needed: the moves at 400 and 500 ms reach record 2, and the one at 600 ms
    // meets the end. The button is then disabled and the timer stopped, although the mouse is
    // still down.
    m_timer->advance(2000);
    QCOMPARE(m_database->table().recNo(), 2);
    QVERIFY(m_database->table().eof());
    QVERIFY(!next->isEnabled());
    QVERIFY(!m_timer->isActive());
    QVERIFY(m_user->texts().isEmpty());
}

void TestNavigator::deleteAsks_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("confirmed") << true;
    QTest::newRow("cancelled") << false;
}

void TestNavigator::deleteAsks()
{
    QFETCH(bool, answer);
    open(3);
    // The answer TestOperator gives to the question, so no box opens in this test.
    m_user->confirmDefault = answer;
    click(DBNavigator::Next);
    click(DBNavigator::Delete);
    QCOMPARE(m_user->confirmations, (QList<TestOperator::CaptionAndText>{{"Confirm", "Delete record?"}}));
    QCOMPARE(m_database->rowCount(), answer ? 2 : 3);
    // Next has moved to the second record, so its surname is the one that must be gone after OK
    // and still there after Cancel.
    QCOMPARE(m_database->column(QStringLiteral("Фамилия")).contains(QStringLiteral("Фамилия2")), !answer);
    QCOMPARE(m_database->table().recordCount(), answer ? 2 : 3);
}

void TestNavigator::confirmBoxItself_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("enter takes OK") << int(Qt::Key_Return) << true;
    QTest::newRow("escape takes Cancel") << int(Qt::Key_Escape) << false;
}

// The box itself, answered by a key once it is up.
void TestNavigator::confirmBoxItself()
{
    QFETCH(int, key);
    QFETCH(bool, confirmed);
    // Lets the real box open, where deleteAsks() has the question answered by confirmDefault.
    m_user->openConfirmBoxes = true;
    QString seen;
    // Queued before the question is asked, because ask() does not return until the box is closed.
    // The box's own event loop then runs this function.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen = box->windowTitle() + QLatin1Char('|') + box->text();
        // A mismatch is added to the text and not checked on the spot. A failing check would
        // return before the key is sent and leave the box waiting.
        if (box->icon() != QMessageBox::Question || box->defaultButton() != box->button(QMessageBox::Ok) ||
            box->escapeButton() != box->button(QMessageBox::Cancel))
            seen += QStringLiteral("|wrong buttons or icon");
        QTest::keyClick(box, Qt::Key(key));
    });
    QCOMPARE(ConfirmBox::ask(QStringLiteral("Delete record?")), confirmed);
    QCOMPARE(seen, QStringLiteral("Confirm|Delete record?"));
}

void TestNavigator::failingPostIsShown()
{
    open(3);
    m_date->setFocus();
    QTRY_VERIFY(m_date->hasFocus());
    m_date->selectAll();
    // One digit is an incomplete date, so the post must fail with a message and leave the record
    // in editing.
    KeyTyping::typeText(m_date, QStringLiteral("1"));
    click(DBNavigator::Post);
    QCOMPARE(m_user->texts(),
             QStringList{QStringLiteral("Invalid input value.  Use escape key to abandon changes.")});
    QCOMPARE(m_database->table().state(), TableState::Edit);
    QCOMPARE(enabledPattern(), QStringLiteral("0011110111"));
    // Moving on first tries to post the change, which fails again. That gives the second message,
    // and the record stays where it is.
    click(DBNavigator::Next);
    QCOMPARE(m_user->texts().size(), 2);
    QCOMPARE(m_database->table().recNo(), 0);
    click(DBNavigator::Cancel);
    QCOMPARE(m_database->table().state(), TableState::Browse);
    // Cancel brings back the stored date in place of the typed digit.
    QCOMPARE(m_date->shownText(), QStringLiteral("01.06.20"));
}

void TestNavigator::postAndCancel()
{
    open(3);
    m_date->setFocus();
    QTRY_VERIFY(m_date->hasFocus());
    m_date->selectAll();
    KeyTyping::typeText(m_date, QStringLiteral("020304"));
    click(DBNavigator::Post);
    QVERIFY(m_user->texts().isEmpty());
    // 020304 is read as day, month, year: 2 March 2004, stored with a zero time.
    QCOMPARE(m_database->value(QStringLiteral("Дата выдачи"), 1).toString(),
             QStringLiteral("2004-03-02 00:00:00"));
    // After a post First and Prior are on even though this is the first record, as in the
    // "cancelled" row above.
    QCOMPARE(enabledPattern(), QStringLiteral("1111111001"));
}

QTEST_MAIN(TestNavigator)
#include "tst_navigator.moc"
