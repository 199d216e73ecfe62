// F8 on the main window: the current record's history from the change journal, newest first, in a
// read-only window of its own; nothing at all on a database without a journal.
#include "dates/RegionalSettings.h"
#include "tests/card/CardDatabase.h"
#include "tests/support/KeyTyping.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/MainWindowFixture.h"
#include "tools/Schema.h"
#include "window/DBEdit.h"
#include "window/DBNavigator.h"
#include "window/RecordHistory.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

// Each test calls openWindow() itself, since the two need different databases: one with a journal
// table, one without. The changes are made through the window's own boxes and buttons, so the
// journal entries come from the program's normal posting and not from the test.
class TestHistory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void showsTheRecordsChangesNewestFirst();
    void nothingWithoutAJournal();

private:
    void openWindow(bool journal);
    void changeSurname(const QString& surname);

    std::unique_ptr<CardDatabase> m_database;
    std::unique_ptr<MainWindowFixture> m_window;
};

void TestHistory::initTestCase()
{
    RegionalSettings::setCurrent(RegionalSettings::fromLocale(QLocale(QLocale::Russian, QLocale::Russia)));
}

// The journal table has to be in the file before the window opens on its folder. Without it the
// database is otherwise the same two records.
void TestHistory::openWindow(bool journal)
{
    m_database = std::make_unique<CardDatabase>(2);
    if (journal)
        TestDatabase::execute(m_database->path(), QString::fromUtf8(Schema::CreateJournal));
    m_window = std::make_unique<MainWindowFixture>(m_database->folder());
    QVERIFY(m_window->open());
}

void TestHistory::cleanup()
{
    // The window works on the file in the database's temporary folder, so it is closed before that
    // folder is removed.
    m_window.reset();
    m_database.reset();
}

// Changes the current record's surname as a user would: the selected old text is typed over and
// Post is clicked. The return to Browse proves that the post went through, and each call adds one
// entry to the history.
void TestHistory::changeSurname(const QString& surname)
{
    m_window->form->DBEdit1->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(m_window->form->DBEdit1->hasFocus());
    m_window->form->DBEdit1->selectAll();
    KeyTyping::typeText(m_window->form->DBEdit1, surname);
    QTest::mouseClick(m_window->form->DBNavigator1->button(DBNavigator::Post), Qt::LeftButton);
    QCOMPARE(m_window->form->ADOTable1->state(), TableState::Browse);
}

void TestHistory::showsTheRecordsChangesNewestFirst()
{
    openWindow(true);
    changeSurname(QStringLiteral("Новиков"));
    changeSurname(QStringLiteral("Новикова"));
    m_window->form->DBEdit2->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(m_window->form->DBEdit2->hasFocus());

    QTest::keyClick(m_window->form->DBEdit2, Qt::Key_F8);
    RecordHistory* history = m_window->form->recordHistory();
    QVERIFY(history);
    QTRY_VERIFY(history->isVisible());
    QCOMPARE(history->windowTitle(), QStringLiteral("История записи 1"));
    QTreeWidget* tree = history->entries();
    // Two posts give two top-level entries. Each has a child for a changed field, with the field's
    // name in column 3, the old value in column 4 and the new one in column 5.
    QCOMPARE(tree->topLevelItemCount(), 2);
    const QTreeWidgetItem* newest = tree->topLevelItem(0);
    QCOMPARE(newest->text(2), QStringLiteral("изменение"));
    QCOMPARE(newest->childCount(), 1);
    QCOMPARE(newest->child(0)->text(3), QStringLiteral("Фамилия"));
    QCOMPARE(newest->child(0)->text(4), QStringLiteral("Новиков"));
    QCOMPARE(newest->child(0)->text(5), QStringLiteral("Новикова"));
    // The older entry comes second and starts from the generated surname "Фамилия1", which shows
    // that the order is newest first.
    QCOMPARE(tree->topLevelItem(1)->child(0)->text(4), QStringLiteral("Фамилия1"));
    QVERIFY(tree->editTriggers() == QAbstractItemView::NoEditTriggers);

    // Esc closes it; the main window is as it was, the record unchanged.
    QTRY_VERIFY(QApplication::activeWindow() == history);
    // Sent to the tree and not to the window, so this also checks that the key closes the history
    // from inside its list.
    QTest::keyClick(tree, Qt::Key_Escape);
    QTRY_VERIFY(!history->isVisible());
    QCOMPARE(m_window->form->ADOTable1->state(), TableState::Browse);
    QCOMPARE(m_database->value(QStringLiteral("Фамилия"), 1).toString(), QStringLiteral("Новикова"));

    // The next record has no history yet.
    m_window->form->activateWindow();
    // The main window must be active again before the next steps, as the history window had taken
    // the activation.
    QVERIFY(QTest::qWaitForWindowActive(m_window->form.get()));
    QTest::mouseClick(m_window->form->DBNavigator1->button(DBNavigator::Next), Qt::LeftButton);
    QTest::keyClick(m_window->form->DBEdit2, Qt::Key_F8);
    // recordHistory() is asked again instead of using the earlier pointer, which need not be the
    // window now shown.
    QTRY_VERIFY(m_window->form->recordHistory() && m_window->form->recordHistory()->isVisible());
    QCOMPARE(m_window->form->recordHistory()->windowTitle(), QStringLiteral("История записи 2"));
    // With a journal present the window opens even when the record has no entries. Only a missing
    // journal keeps it from opening, see nothingWithoutAJournal().
    QCOMPARE(m_window->form->recordHistory()->entries()->topLevelItemCount(), 0);
}

void TestHistory::nothingWithoutAJournal()
{
    openWindow(false);
    m_window->form->DBEdit1->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(m_window->form->DBEdit1->hasFocus());
    // The picture and the count of top-level windows are taken after the focus has settled, so
    // that F8 is the only thing between them and the later comparison.
    const QImage before = m_window->form->grab().toImage();
    const int windows = QApplication::topLevelWidgets().size();
    QTest::keyClick(m_window->form->DBEdit1, Qt::Key_F8);
    // Gives a window or repaint that F8 might have queued time to appear; checking at once could
    // miss it.
    QTest::qWait(50);
    QVERIFY(!m_window->form->recordHistory());
    QCOMPARE(QApplication::topLevelWidgets().size(), windows);
    QVERIFY(m_window->user.texts().isEmpty());
    QCOMPARE(m_window->form->grab().toImage(), before);
}

QTEST_MAIN(TestHistory)
#include "tst_history.moc"
