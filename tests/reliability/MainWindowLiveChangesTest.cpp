// The real main window on a PostgreSQL server table (a throw-away cluster of the test's own),
// started to follow the other desks: while the operator browses, another desk's save or delete of
// the record on the card shows within two seconds and the card stays on that record; while the
// operator edits, nothing changes under them.

#include "failure/Error.h"
#include "store/Connection.h"
#include "store/Table.h"
#include "tests/support/KeyTyping.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestOperator.h"
#include "tests/support/TestServer.h"
#include "window/DBEdit.h"
#include "window/DBNavigator.h"
#include "window/Unit1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

class MainWindowLiveChangesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void anotherDesksSaveShowsWhileBrowsing();
    void anotherWindowsSaveShows();
    void editingIsNeverDisturbed();
    void deletedRecordStaysUntilTheOperatorMoves();

private:
    void click(DBNavigator::Button button);
    // Another desk, on a connection of its own, saves a surname on the record of that key, or
    // deletes it (empty surname).
    void anotherDesk(qint64 key, const QString& field, const QString& value, bool remove = false);
    qint64 currentKey() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_address;
    std::unique_ptr<TestOperator> m_user;
    std::unique_ptr<TForm1> m_form;
};

void MainWindowLiveChangesTest::initTestCase()
{
    if (!TestServer::shared().isRunning())
        QSKIP(qPrintable(TestServer::shared().problem()));
}

void MainWindowLiveChangesTest::init()
{
    m_user = std::make_unique<TestOperator>();
    m_dir = std::make_unique<QTemporaryDir>();
    QList<TestDatabase::Row> rows;
    for (int i = 1; i <= 5; ++i)
        rows << TestDatabase::Row{{QStringLiteral("Фамилия"), QStringLiteral("Фамилия%1").arg(i)},
                                  {QStringLiteral("Имя"), QStringLiteral("Имя%1").arg(i)}};
    qputenv("REGISTR_TEST_ENGINE", "postgresql");
    m_address = TestDatabase::create(m_dir->path(), rows);
    qunsetenv("REGISTR_TEST_ENGINE");
    m_form = std::make_unique<TForm1>(Connection::connectionStringFor(m_address) + QStringLiteral(";Live Changes=True"));
    m_form->show();
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    QCOMPARE(m_form->DBEdit1->text(), QStringLiteral("Фамилия1"));
    QVERIFY(m_form->ADOTable1->followsOtherDesks());
}

void MainWindowLiveChangesTest::cleanup()
{
    m_form.reset();
    m_dir.reset();
    m_user.reset();
}

void MainWindowLiveChangesTest::click(DBNavigator::Button button)
{
    QTest::mouseClick(m_form->DBNavigator1->button(button), Qt::LeftButton);
}

void MainWindowLiveChangesTest::anotherDesk(qint64 key, const QString& field, const QString& value, bool remove)
{
    Connection connection(Connection::connectionStringFor(m_address));
    Table table(connection);
    table.open();
    QVERIFY(table.locate(QStringLiteral("Код"), QString::number(key)));
    if (remove) {
        table.deleteRecord();
        return;
    }
    table.edit();
    table.fieldByName(field).assignText(value);
    table.post();
}

qint64 MainWindowLiveChangesTest::currentKey() const
{
    return m_form->ADOTable1->field(RegistrationRecord::Key).displayText().toLongLong();
}

void MainWindowLiveChangesTest::anotherDesksSaveShowsWhileBrowsing()
{
    click(DBNavigator::Next);
    click(DBNavigator::Next);
    QCOMPARE(m_form->DBEdit1->text(), QStringLiteral("Фамилия3"));
    m_form->DBEdit2->setFocus();
    QTRY_VERIFY(m_form->DBEdit2->hasFocus());
    QElapsedTimer shownAfter;
    shownAfter.start();
    anotherDesk(3, QStringLiteral("Фамилия"), QStringLiteral("Другая"));
    QTRY_COMPARE_WITH_TIMEOUT(m_form->DBEdit1->text(), QStringLiteral("Другая"), 2000);
    qInfo("shown %lld ms after the other desk's save", shownAfter.elapsed());
    QCOMPARE(currentKey(), qint64(3));
    QCOMPARE(m_form->DBEdit2->text(), QStringLiteral("Имя3"));
    QVERIFY(m_form->DBEdit2->hasFocus());
    QCOMPARE(m_form->ADOTable1->state(), TableState::Browse);
    // A save of a record the card does not show leaves the card alone.
    anotherDesk(4, QStringLiteral("Фамилия"), QStringLiteral("Четвёртая"));
    QTest::qWait(600);
    QCOMPARE(m_form->DBEdit1->text(), QStringLiteral("Другая"));
    click(DBNavigator::Next);
    QCOMPARE(m_form->DBEdit1->text(), QStringLiteral("Четвёртая"));
    QCOMPARE(m_user->texts(), QStringList());
}

// Both desks are the program's window: the other one, started without following, types a surname
// and clicks Post; the following one shows it on its card.
void MainWindowLiveChangesTest::anotherWindowsSaveShows()
{
    TForm1 other(Connection::connectionStringFor(m_address));
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(!other.ADOTable1->followsOtherDesks());
    QCOMPARE(other.DBEdit1->text(), QStringLiteral("Фамилия1"));
    other.DBEdit1->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(other.DBEdit1->hasFocus());
    other.DBEdit1->selectAll();
    KeyTyping::typeText(other.DBEdit1, QStringLiteral("Соседняя"));
    QTest::mouseClick(other.DBNavigator1->button(DBNavigator::Post), Qt::LeftButton);
    QCOMPARE(other.ADOTable1->state(), TableState::Browse);
    QCOMPARE(m_user->texts(), QStringList());
    QTRY_COMPARE_WITH_TIMEOUT(m_form->DBEdit1->text(), QStringLiteral("Соседняя"), 2000);
    QCOMPARE(currentKey(), qint64(1));
    QCOMPARE(m_form->DBEdit2->text(), QStringLiteral("Имя1"));
    QCOMPARE(m_form->ADOTable1->state(), TableState::Browse);
    // The following desk's own save afterwards is no conflict.
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    m_form->DBEdit2->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(m_form->DBEdit2->hasFocus());
    m_form->DBEdit2->selectAll();
    KeyTyping::typeText(m_form->DBEdit2, QStringLiteral("Своё"));
    click(DBNavigator::Post);
    QCOMPARE(m_user->texts(), QStringList());
    QCOMPARE(m_form->ADOTable1->state(), TableState::Browse);
    // And the other desk, not following, shows it once it reads the record again.
    QTest::qWait(600);
    QCOMPARE(other.DBEdit2->text(), QStringLiteral("Имя1"));
    QTest::mouseClick(other.DBNavigator1->button(DBNavigator::Refresh), Qt::LeftButton);
    QCOMPARE(other.DBEdit2->text(), QStringLiteral("Своё"));
}

void MainWindowLiveChangesTest::editingIsNeverDisturbed()
{
    click(DBNavigator::Next);
    DBEdit* surname = m_form->DBEdit1;
    surname->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(surname->hasFocus());
    surname->selectAll();
    KeyTyping::typeText(surname, QStringLiteral("Оператор"));
    QCOMPARE(m_form->ADOTable1->state(), TableState::Edit);
    anotherDesk(2, QStringLiteral("Имя"), QStringLiteral("Чужое"));
    QTest::qWait(2500);
    QCOMPARE(surname->text(), QStringLiteral("Оператор"));
    QCOMPARE(m_form->DBEdit2->text(), QStringLiteral("Имя2"));
    QVERIFY(surname->hasFocus());
    QCOMPARE(m_form->ADOTable1->state(), TableState::Edit);
    // Its post is where the other desk's change is told, as without following.
    click(DBNavigator::Post);
    QCOMPARE(m_user->texts().size(), 1);
    QVERIFY2(m_user->texts().first().contains(QStringLiteral("another program")), qPrintable(m_user->texts().first()));
    QCOMPARE(surname->text(), QStringLiteral("Оператор"));
    // Cancelled, the card browses again and shows the other desk's values.
    click(DBNavigator::Cancel);
    QTRY_COMPARE_WITH_TIMEOUT(m_form->DBEdit2->text(), QStringLiteral("Чужое"), 2000);
    QCOMPARE(surname->text(), QStringLiteral("Фамилия2"));
    QCOMPARE(currentKey(), qint64(2));
}

void MainWindowLiveChangesTest::deletedRecordStaysUntilTheOperatorMoves()
{
    click(DBNavigator::Next);
    click(DBNavigator::Next);
    anotherDesk(3, {}, {}, true);
    QTest::qWait(1000);
    QCOMPARE(m_form->DBEdit1->text(), QStringLiteral("Фамилия3"));
    QCOMPARE(m_user->texts(), QStringList()); // no box out of nowhere
    QVERIFY(m_form->DBNavigator1->button(DBNavigator::Next)->isEnabled());
    click(DBNavigator::Next);
    QCOMPARE(m_form->DBEdit1->text(), QStringLiteral("Фамилия4"));
    click(DBNavigator::Prior);
    QCOMPARE(m_form->DBEdit1->text(), QStringLiteral("Фамилия2"));
    click(DBNavigator::Next);
    QCOMPARE(m_form->DBEdit1->text(), QStringLiteral("Фамилия4"));
    QCOMPARE(m_form->ADOTable1->recordCount(), 4);
    QCOMPARE(m_user->texts(), QStringList());
}

QTEST_MAIN(MainWindowLiveChangesTest)
#include "MainWindowLiveChangesTest.moc"
