// The real main window on a throw-away PostgreSQL server that fails under it: a primary that stops
// or hangs while a standby takes over, every server process stopped. The operator meets real
// message boxes (no stand-in answers them): each must be on screen, and the next action must reach
// a server that answers, the edit kept.

#include "engines/PostgresEngine.h"
#include "store/Connection.h"
#include "store/Table.h"
#include "tests/support/KeyTyping.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestServer.h"
#include "tools/Schema.h"
#include "window/DBEdit.h"
#include "window/DBImage.h"
#include "window/DBNavigator.h"
#include "window/Unit1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <memory>

namespace {

// What a bound may be overrun by before the test calls it a hang: the machine is shared.
constexpr int SlackMs = 6000;

// Every message box the program opens while this lives, as the operator meets it: a box on screen
// is read and answered with Enter; a box that the program waits in but that never came on screen
// is noted as hidden and ended after a second, as an operator who sees nothing could not.
class BoxWatcher : public QObject
{
public:
    struct Box
    {
        QString text;
        bool onScreen = false;
        qint64 atMs = 0;
    };

    BoxWatcher()
    {
        m_clock.start();
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, &BoxWatcher::look);
        m_timer.start();
    }

    QList<Box> boxes;
    qint64 elapsed() const { return m_clock.elapsed(); }

    QStringList texts() const
    {
        QStringList result;
        for (const Box& box : boxes)
            result << box.text;
        return result;
    }
    int hidden() const
    {
        return int(std::count_if(boxes.cbegin(), boxes.cend(), [](const Box& b) { return !b.onScreen; }));
    }

private:
    void look()
    {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(window);
            if (!box || m_answered.contains(box))
                continue;
            if (box->isVisible() && box == QApplication::activeModalWidget()) {
                m_answered << box;
                boxes.append({box->text(), true, m_clock.elapsed()});
                QTest::keyClick(box, Qt::Key_Return);
                continue;
            }
            if (!m_firstSeen.contains(box)) {
                m_firstSeen.insert(box, m_clock.elapsed());
            } else if (m_clock.elapsed() - m_firstSeen.value(box) > 1000) {
                m_answered << box;
                boxes.append({box->text(), false, m_clock.elapsed()});
                box->done(QMessageBox::Ok);
            }
        }
    }

    QElapsedTimer m_clock;
    QTimer m_timer;
    QList<QPointer<QMessageBox>> m_answered;
    QHash<QMessageBox*, qint64> m_firstSeen;
};

} // namespace

class ServerWindowFaultsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void waitsAreBounded_data();
    void waitsAreBounded();
    void standbyTakesOver_data();
    void standbyTakesOver();

private:
    void typeInto(DBEdit* edit, const QString& text);
    // A key as the screen sends it: to the window that has the focus (false when none has it).
    static bool press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void click(TForm1& form, DBNavigator::Button button);
};

void ServerWindowFaultsTest::initTestCase()
{
    if (TestServer::binDir().isEmpty())
        QSKIP("no PostgreSQL server programs");
}

// A case that failed with the server stopped leaves it running for the next one.
void ServerWindowFaultsTest::cleanup()
{
    if (TestServer::shared().isRunning())
        TestServer::shared().resume();
}

bool ServerWindowFaultsTest::press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QWindow* focus = QGuiApplication::focusWindow();
    if (!focus)
        return false;
    QTest::keyClick(focus, key, modifiers);
    return true;
}

// The server stops answering under the window (every process of it stopped: a hung host; or a
// commit waiting for a synchronous standby that is gone): a post, and a move onto a record whose
// photo was not read yet, end with one box on screen within the bound of the wait, the edit kept.
// Once the server answers again, the same action goes through, and a post is stored once.
void ServerWindowFaultsTest::waitsAreBounded_data()
{
    const PostgresEngine::Deadlines bounds = PostgresEngine::defaultDeadlines();
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("standbyMissing"); // else every server process stopped
    QTest::addColumn<int>("boundMs");
    QTest::addColumn<QString>("told");
    QTest::addColumn<QString>("toldOnRepeat"); // empty: no box when the action is repeated
    const QString lost = QStringLiteral("was lost; nothing was changed");
    QTest::newRow("post, server hung") << "post" << false << bounds.writeMs << lost << QString();
    QTest::newRow("move onto an unread photo, server hung") << "photo" << false << bounds.readMs << lost << QString();
    // The commit is kept on the primary even though the standby never confirmed it.
    QTest::newRow("post, commit waiting for a missing standby")
        << "post" << true << bounds.commitMs << QStringLiteral("may or may not have been saved")
        << QStringLiteral("had been saved before the connection was lost; it was not saved a second time");
}

void ServerWindowFaultsTest::waitsAreBounded()
{
    QFETCH(QString, action);
    QFETCH(bool, standbyMissing);
    QFETCH(int, boundMs);
    QFETCH(QString, told);
    QFETCH(QString, toldOnRepeat);
    TestServer& server = TestServer::shared();
    QVERIFY2(server.isRunning(), qPrintable(server.problem()));
    QVERIFY(server.psql(QStringLiteral("DROP TABLE IF EXISTS \"база\", \"журнал\"")));
    QVERIFY(server.psql(QString::fromUtf8(Schema::PostgresCreateTable)));
    QVERIFY(server.psql(QString::fromUtf8(Schema::PostgresCreateJournal)));
    QVERIFY(server.psql(QStringLiteral("INSERT INTO \"база\" (\"Фамилия\") VALUES ('A')")));
    QVERIFY(server.psql(QStringLiteral("INSERT INTO \"база\" (\"Фамилия\", \"Фото\") VALUES ('B', '\\x%1')")
                            .arg(QString::fromLatin1(TestDatabase::bmp(8, 8).toHex()))));
    TForm1 form(Connection::connectionStringFor(server.address()));
    form.show();
    form.activateWindow(); // no window manager gives it the focus on a bare X server
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(form.DBEdit1->text(), QStringLiteral("A"));
    if (action == QLatin1String("post"))
        typeInto(form.DBEdit1, QStringLiteral("X"));
    BoxWatcher watcher;
    const auto letGo = qScopeGuard([&] {
        server.resume();
        if (standbyMissing)
            server.configure(QStringLiteral("synchronous_standby_names"), QString());
    });
    if (standbyMissing)
        QVERIFY(server.configure(QStringLiteral("synchronous_standby_names"), QStringLiteral("gone")));
    else
        QVERIFY(server.pause());
    const qint64 pressedAt = watcher.elapsed();
    const Qt::Key key = action == QLatin1String("post") ? Qt::Key_Return : Qt::Key_PageDown;
    const Qt::KeyboardModifiers modifiers = action == QLatin1String("post") ? Qt::ShiftModifier : Qt::ControlModifier;
    QVERIFY(press(key, modifiers));
    // A hang check, not a speed figure: the bound and the slack of a shared machine.
    QTRY_VERIFY_WITH_TIMEOUT(!watcher.boxes.isEmpty(), boundMs + SlackMs);
    const qint64 toldMs = watcher.boxes.first().atMs - pressedAt;
    qInfo("%s: told after %lld ms (bound %d ms)", QTest::currentDataTag(), toldMs, boundMs);
    QCOMPARE(watcher.hidden(), 0);
    QCOMPARE(watcher.boxes.size(), 1);
    QVERIFY2(watcher.boxes.first().text.contains(told), qPrintable(watcher.boxes.first().text));
    if (action == QLatin1String("post")) {
        QCOMPARE(form.ADOTable1->state(), TableState::Edit);
        QCOMPARE(form.DBEdit1->text(), QStringLiteral("X"));
    }

    if (standbyMissing)
        QVERIFY(server.configure(QStringLiteral("synchronous_standby_names"), QString()));
    else
        QVERIFY(server.resume());
    QVERIFY(press(key, modifiers));
    QTRY_COMPARE(form.DBEdit1->text(), action == QLatin1String("post") ? QStringLiteral("X") : QStringLiteral("B"));
    QTRY_COMPARE(form.ADOTable1->state(), TableState::Browse);
    QTRY_COMPARE(watcher.boxes.size(), toldOnRepeat.isEmpty() ? 1 : 2);
    if (!toldOnRepeat.isEmpty())
        QVERIFY2(watcher.boxes.last().text.contains(toldOnRepeat), qPrintable(watcher.boxes.last().text));
    QCOMPARE(watcher.hidden(), 0);
    if (action == QLatin1String("post")) {
        QCOMPARE(TestDatabase::value(server.address(), QStringLiteral("SELECT count(*) FROM \"база\" WHERE \"Фамилия\" = 'X'"))
                     .toInt(),
                 1);
        QCOMPARE(TestDatabase::value(server.address(), QStringLiteral("SELECT count(*) FROM \"журнал\"")).toInt(), 1);
    } else {
        QVERIFY(!form.DBImage1->picture().isNull());
    }
}

void ServerWindowFaultsTest::typeInto(DBEdit* edit, const QString& text)
{
    edit->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(edit->hasFocus());
    edit->selectAll();
    KeyTyping::typeText(edit, text);
}

void ServerWindowFaultsTest::click(TForm1& form, DBNavigator::Button button)
{
    QTest::mouseClick(form.DBNavigator1->button(button), Qt::LeftButton);
}

// A primary with a synchronous standby, the window on an address naming both. The primary stops
// (at once, or hangs) and the standby is promoted: every post the window was told of is on the new
// primary, and the operator, posting again with the keyboard after each box, reaches it with at
// most one box on the way, every box on screen and every key going to a window.
void ServerWindowFaultsTest::standbyTakesOver_data()
{
    QTest::addColumn<bool>("hung");
    QTest::addColumn<bool>("postedBeforePromotion");
    QTest::newRow("primary stopped at once") << false << false;
    QTest::newRow("primary stopped, a post before the standby is promoted") << false << true;
    QTest::newRow("primary hung") << true << false;
}

void ServerWindowFaultsTest::standbyTakesOver()
{
    QFETCH(bool, hung);
    QFETCH(bool, postedBeforePromotion);
    TestServer primary;
    QVERIFY2(primary.isRunning(), qPrintable(primary.problem()));
    QVERIFY(primary.psql(QString::fromUtf8(Schema::PostgresCreateTable)));
    QVERIFY(primary.psql(QString::fromUtf8(Schema::PostgresCreateJournal)));
    QVERIFY(primary.psql(QStringLiteral("INSERT INTO \"база\" (\"Фамилия\") VALUES ('A'), ('B')")));
    TestServer standby(TestServer::StandbyOf{primary});
    QVERIFY2(standby.isRunning(), qPrintable(standby.problem()));
    QVERIFY(primary.configure(QStringLiteral("synchronous_standby_names"), QStringLiteral("*")));
    const QString address = TestServer::failoverAddress(primary, standby);
    TForm1 form(Connection::connectionStringFor(address));
    form.show();
    form.activateWindow(); // no window manager gives it the focus on a bare X server
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(form.DBEdit1->text(), QStringLiteral("A"));
    BoxWatcher watcher;
    for (int i = 1; i <= 5; ++i) {
        typeInto(form.DBEdit9, QString::number(i));
        click(form, DBNavigator::Post);
        QCOMPARE(form.ADOTable1->state(), TableState::Browse);
    }
    QCOMPARE(watcher.texts(), QStringList());

    if (hung)
        QVERIFY(primary.pause());
    else
        QVERIFY(primary.stop(QStringLiteral("immediate")));
    const auto letGo = qScopeGuard([&] {
        if (hung) {
            primary.resume();
            primary.stop(QStringLiteral("immediate"));
        }
    });
    QElapsedTimer clock;
    clock.start();
    typeInto(form.DBEdit1, QStringLiteral("After"));
    if (postedBeforePromotion) {
        QTest::keyClick(form.windowHandle(), Qt::Key_Return, Qt::ShiftModifier);
        QTRY_COMPARE(watcher.boxes.size(), 1);
    }
    QVERIFY(standby.promote());

    // The operator posts with the keyboard, reads a box if one comes, and posts again. Keys go
    // where the screen sends them: to the window that has the focus. The time it takes is printed
    // (the program aims at 15 s); the limit here is a hang check.
    int lostKeys = 0;
    while (form.ADOTable1->state() == TableState::Edit && clock.elapsed() < 15000 + SlackMs) {
        if (QWindow* focus = QGuiApplication::focusWindow())
            QTest::keyClick(focus, Qt::Key_Return, Qt::ShiftModifier);
        else
            ++lostKeys;
        QTest::qWait(100);
    }
    const qint64 reached = clock.elapsed();
    qInfo("the standby took over; the next post reached it after %lld ms; boxes: %s (hidden: %d)", reached,
          qPrintable(watcher.texts().join(QStringLiteral(" | "))), watcher.hidden());
    QCOMPARE(watcher.hidden(), 0);
    QCOMPARE(lostKeys, 0);
    QVERIFY2(watcher.boxes.size() <= 1 + int(postedBeforePromotion), qPrintable(watcher.texts().join(QLatin1Char('\n'))));
    QCOMPARE(form.ADOTable1->state(), TableState::Browse);
    QCOMPARE(form.DBEdit1->text(), QStringLiteral("After"));
    const QString standbyAddress = standby.address();
    QCOMPARE(TestDatabase::query(standbyAddress,
                                 QStringLiteral("SELECT \"Фамилия\", \"Номер документа\" FROM \"база\" ORDER BY 1")),
             (QList<QVariantList>{{QStringLiteral("After"), 5LL}, {QStringLiteral("B"), QVariant()}}));
    QCOMPARE(TestDatabase::value(standbyAddress, QStringLiteral("SELECT count(*) FROM \"журнал\"")).toInt(), 6);
}

QTEST_MAIN(ServerWindowFaultsTest)
#include "ServerWindowFaultsTest.moc"
