// The operator edits a record in the real main window while another program changes or deletes
// it: Post shows that the other program got there first, the card keeps what the operator typed,
// and after Cancel and Refresh the operator sees the other program's values and can edit again.

#include "store/Table.h"
#include "tests/reliability/ReliabilitySupport.h"
#include "tests/support/KeyTyping.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/TestDatabase.h"
#include "window/DBEdit.h"
#include "window/DBNavigator.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace Reliability;

// Runs each case against one fresh three-record database that the window and a separate peer
// process both have open. A case starts an edit on the card, changes the file from the peer or
// directly underneath it, and then clicks Post. It compares three things: the message shown, the
// table state with the card's text, and what the file really holds. The edit has to begin before
// the outside change in the cases that expect a conflict, because the window must still hold the
// values it read earlier.
class MainWindowConflictTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void postAfterAnotherProgramsChange();
    void postAfterAnotherProgramsDelete();
    void postAfterTheFileWasMoved();
    void refreshAndPostAfterAColumnWasRenamed();

private:
    void typeSurname(const QString& text);
    void click(DBNavigator::Button button);
    QString surnameInFile(qint64 key) const;

    QString m_file;
    std::unique_ptr<MainWindowFixture> m_window;
    std::unique_ptr<Peer> m_peer;
};

// Builds the database before the window opens, so the card starts on the record with key 1. The
// peer starts in the window's folder and therefore opens the same file.
void MainWindowConflictTest::init()
{
    m_window = std::make_unique<MainWindowFixture>();
    m_file = TestDatabase::createFile(m_window->database(), TestDatabase::numberedRows(3));
    QVERIFY(m_window->open());
    QCOMPARE(m_window->form->DBEdit1->text(), QStringLiteral("Фамилия1"));
    m_peer = std::make_unique<Peer>();
    QVERIFY(m_peer->start(m_window->folder()));
    QCOMPARE(m_peer->command(QStringLiteral("open")), QStringLiteral("ok"));
}

// The peer goes first because it works in the window's folder. Resetting it is harmless when a
// test has already ended it.
void MainWindowConflictTest::cleanup()
{
    m_peer.reset();
    m_window.reset();
}

// Selecting everything first makes the typed text replace the old surname instead of adding to it.
// Focus can arrive late, hence the wait. A failed wait returns from this helper only, not from the
// calling test.
void MainWindowConflictTest::typeSurname(const QString& text)
{
    DBEdit* edit = m_window->form->DBEdit1;
    edit->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(edit->hasFocus());
    edit->selectAll();
    KeyTyping::typeText(edit, text);
}

void MainWindowConflictTest::click(DBNavigator::Button button)
{
    QTest::mouseClick(m_window->form->DBNavigator1->button(button), Qt::LeftButton);
}

// Reads the database by key, apart from the window's table, so a value that is merely on the card
// cannot pass for a stored one.
QString MainWindowConflictTest::surnameInFile(qint64 key) const
{
    return TestDatabase::value(m_file, QStringLiteral("SELECT \"Фамилия\" FROM \"база\" WHERE \"Код\" = ?"), {key})
        .toString();
}

void MainWindowConflictTest::postAfterAnotherProgramsChange()
{
    typeSurname(QStringLiteral("Оператор"));
    QCOMPARE(m_window->form->ADOTable1->state(), TableState::Edit);
    // The peer's save succeeds while the card is being edited, so an open edit does not lock other
    // programs out of the file.
    QCOMPARE(m_peer->command(QStringLiteral("goto 1")), QStringLiteral("ok"));
    QCOMPARE(m_peer->command(QStringLiteral("edit")), QStringLiteral("ok"));
    QCOMPARE(m_peer->command(QStringLiteral("set 1 Другая")), QStringLiteral("ok"));
    QCOMPARE(m_peer->command(QStringLiteral("post")), QStringLiteral("ok"));

    click(DBNavigator::Post);
    QCOMPARE(m_window->user.texts().size(), 1);
    QVERIFY2(m_window->user.texts().first().contains(QStringLiteral("another program")),
             qPrintable(m_window->user.texts().first()));
    QCOMPARE(m_window->form->ADOTable1->state(), TableState::Edit);
    QCOMPARE(m_window->form->DBEdit1->text(), QStringLiteral("Оператор"));
    QCOMPARE(surnameInFile(1), QStringLiteral("Другая"));

    // As the message says: cancel, refresh, and the other program's value is on the card.
    m_window->user.shown.clear();
    click(DBNavigator::Cancel);
    click(DBNavigator::Refresh);
    QCOMPARE(m_window->user.texts(), QStringList());
    QCOMPARE(m_window->form->DBEdit1->text(), QStringLiteral("Другая"));
    // This edit starts from the refreshed record, so the same surname that was refused before is
    // now accepted: Фамилия1, then Другая, then Оператор.
    typeSurname(QStringLiteral("Оператор"));
    click(DBNavigator::Post);
    QCOMPARE(m_window->user.texts(), QStringList());
    QCOMPARE(surnameInFile(1), QStringLiteral("Оператор"));
}

void MainWindowConflictTest::postAfterAnotherProgramsDelete()
{
    typeSurname(QStringLiteral("Оператор"));
    QCOMPARE(m_peer->command(QStringLiteral("goto 1")), QStringLiteral("ok"));
    QCOMPARE(m_peer->command(QStringLiteral("delete")), QStringLiteral("ok"));

    click(DBNavigator::Post);
    QCOMPARE(m_window->user.texts().size(), 1);
    QVERIFY2(m_window->user.texts().first().contains(QStringLiteral("another program")),
             qPrintable(m_window->user.texts().first()));
    QCOMPARE(m_window->form->DBEdit1->text(), QStringLiteral("Оператор"));
    // The refused post must not bring the deleted row back as a new one.
    QCOMPARE(TestDatabase::value(m_file, QStringLiteral("SELECT count(*) FROM \"база\" WHERE \"Код\" = 1")).toInt(),
             0);

    m_window->user.shown.clear();
    click(DBNavigator::Cancel);
    click(DBNavigator::Refresh);
    QCOMPARE(m_window->user.texts(), QStringList());
    // Three records less the deleted one leaves two, both in the window's table and in the file.
    QCOMPARE(m_window->form->ADOTable1->recordCount(), 2);
    QCOMPARE(TestDatabase::value(m_file, QStringLiteral("SELECT count(*) FROM \"база\"")).toInt(), 2);
}

void MainWindowConflictTest::postAfterTheFileWasMoved()
{
    m_peer.reset();
    // WAL mode is stored in the database file, and here it is switched on after the window has
    // opened it.
    TestDatabase::runScript(m_file, QStringLiteral("PRAGMA journal_mode = WAL"));
    typeSurname(QStringLiteral("Оператор"));
    const QString elsewhere = m_window->filePath(QStringLiteral("elsewhere.mdb"));
    QVERIFY(QFile::rename(m_file, elsewhere));

    click(DBNavigator::Post);
    QCOMPARE(m_window->user.texts().size(), 1);
    QVERIFY2(m_window->user.texts().first().contains(QStringLiteral("was moved, replaced or deleted")),
             qPrintable(m_window->user.texts().first()));
    QCOMPARE(m_window->form->ADOTable1->state(), TableState::Edit);
    QCOMPARE(m_window->form->DBEdit1->text(), QStringLiteral("Оператор"));
    // Nothing is at the old path any more, so the row is read from the new one; the refused edit
    // must not have followed the file there.
    QCOMPARE(TestDatabase::value(elsewhere, QStringLiteral("SELECT \"Фамилия\" FROM \"база\" WHERE \"Код\" = 1")).toString(),
             QStringLiteral("Фамилия1"));
}

void MainWindowConflictTest::refreshAndPostAfterAColumnWasRenamed()
{
    TestDatabase::runScript(m_file, QStringLiteral("ALTER TABLE \"база\" RENAME COLUMN \"Имя\" TO \"Name\""));
    click(DBNavigator::Refresh);
    QCOMPARE(m_window->user.texts(), QStringList{QStringLiteral("ADOTable1: Field 'Имя' not found.")});
    // SQLite can take a double-quoted name that matches no column as a string literal, so a
    // careless reread would put "Имя" on the card instead of "Имя1".
    QCOMPARE(m_window->form->DBEdit2->text(), QStringLiteral("Имя1")); // as read, not the column's name

    m_window->user.shown.clear();
    // Only the surname is edited, yet the post is still refused because of the other, renamed
    // column, and the stored surname stays Фамилия1.
    typeSurname(QStringLiteral("Оператор"));
    click(DBNavigator::Post);
    QCOMPARE(m_window->user.texts(), QStringList{QStringLiteral("ADOTable1: Field 'Имя' not found.")});
    QCOMPARE(m_window->form->ADOTable1->state(), TableState::Edit);
    QCOMPARE(m_window->form->DBEdit1->text(), QStringLiteral("Оператор"));
    QCOMPARE(surnameInFile(1), QStringLiteral("Фамилия1"));
}

QTEST_MAIN(MainWindowConflictTest)
#include "MainWindowConflictTest.moc"
