// F8 on the main window: the current record's history from the change journal, newest first, in a
// read-only window of its own; nothing at all on a database without a journal.
#include "dates/RegionalSettings.h"
#include "tests/card/CardDatabase.h"
#include "tests/support/KeyTyping.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestOperator.h"
#include "tools/Schema.h"
#include "window/DBEdit.h"
#include "window/DBNavigator.h"
#include "window/RecordHistory.h"
#include "window/Unit1.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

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
    std::unique_ptr<TForm1> m_form;
    std::unique_ptr<TestOperator> m_user;
    QString m_previousFolder;
};

void TestHistory::initTestCase()
{
    RegionalSettings::setCurrent(RegionalSettings::fromLocale(QLocale(QLocale::Russian, QLocale::Russia)));
    m_previousFolder = QDir::currentPath();
}

void TestHistory::openWindow(bool journal)
{
    m_user = std::make_unique<TestOperator>();
    m_database = std::make_unique<CardDatabase>(2);
    if (journal)
        TestDatabase::execute(m_database->path(), QString::fromUtf8(Schema::CreateJournal));
    QDir::setCurrent(m_database->folder());
    m_form = std::make_unique<TForm1>();
    m_form->show();
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
}

void TestHistory::cleanup()
{
    m_form.reset();
    m_database.reset();
    QDir::setCurrent(m_previousFolder);
    m_user.reset();
}

void TestHistory::changeSurname(const QString& surname)
{
    m_form->DBEdit1->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(m_form->DBEdit1->hasFocus());
    m_form->DBEdit1->selectAll();
    KeyTyping::typeText(m_form->DBEdit1, surname);
    QTest::mouseClick(m_form->DBNavigator1->button(DBNavigator::Post), Qt::LeftButton);
    QCOMPARE(m_form->ADOTable1->state(), TableState::Browse);
}

void TestHistory::showsTheRecordsChangesNewestFirst()
{
    openWindow(true);
    changeSurname(QStringLiteral("Новиков"));
    changeSurname(QStringLiteral("Новикова"));
    m_form->DBEdit2->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(m_form->DBEdit2->hasFocus());

    QTest::keyClick(m_form->DBEdit2, Qt::Key_F8);
    RecordHistory* history = m_form->recordHistory();
    QVERIFY(history);
    QTRY_VERIFY(history->isVisible());
    QCOMPARE(history->windowTitle(), QStringLiteral("История записи 1"));
    QTreeWidget* tree = history->entries();
    QCOMPARE(tree->topLevelItemCount(), 2);
    const QTreeWidgetItem* newest = tree->topLevelItem(0);
    QCOMPARE(newest->text(2), QStringLiteral("изменение"));
    QCOMPARE(newest->childCount(), 1);
    QCOMPARE(newest->child(0)->text(3), QStringLiteral("Фамилия"));
    QCOMPARE(newest->child(0)->text(4), QStringLiteral("Новиков"));
    QCOMPARE(newest->child(0)->text(5), QStringLiteral("Новикова"));
    QCOMPARE(tree->topLevelItem(1)->child(0)->text(4), QStringLiteral("Фамилия1"));
    QVERIFY(tree->editTriggers() == QAbstractItemView::NoEditTriggers);

    // Esc closes it; the main window is as it was, the record unchanged.
    QTRY_VERIFY(QApplication::activeWindow() == history);
    QTest::keyClick(tree, Qt::Key_Escape);
    QTRY_VERIFY(!history->isVisible());
    QCOMPARE(m_form->ADOTable1->state(), TableState::Browse);
    QCOMPARE(m_database->value(QStringLiteral("Фамилия"), 1).toString(), QStringLiteral("Новикова"));

    // The next record has no history yet.
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    QTest::mouseClick(m_form->DBNavigator1->button(DBNavigator::Next), Qt::LeftButton);
    QTest::keyClick(m_form->DBEdit2, Qt::Key_F8);
    QTRY_VERIFY(m_form->recordHistory() && m_form->recordHistory()->isVisible());
    QCOMPARE(m_form->recordHistory()->windowTitle(), QStringLiteral("История записи 2"));
    QCOMPARE(m_form->recordHistory()->entries()->topLevelItemCount(), 0);
}

void TestHistory::nothingWithoutAJournal()
{
    openWindow(false);
    m_form->DBEdit1->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(m_form->DBEdit1->hasFocus());
    const QImage before = m_form->grab().toImage();
    const int windows = QApplication::topLevelWidgets().size();
    QTest::keyClick(m_form->DBEdit1, Qt::Key_F8);
    QTest::qWait(50);
    QVERIFY(!m_form->recordHistory());
    QCOMPARE(QApplication::topLevelWidgets().size(), windows);
    QVERIFY(m_user->texts().isEmpty());
    QCOMPARE(m_form->grab().toImage(), before);
}

QTEST_MAIN(TestHistory)
#include "tst_history.moc"
