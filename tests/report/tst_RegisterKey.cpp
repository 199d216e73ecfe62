// F9 in the real main window: the register dialog (today by default), then the preview of the
// register with the ticket's commands; Cancel opens nothing; F9 again while the preview is open
// asks nothing; a database that cannot be read is told in a box; the window and its file are left
// as they were.
#include "dates/RegionalSettings.h"
#include "report/RegisterDialog.h"
#include "report/RegisterReport.h"
#include "tests/support/KeyTyping.h"
#include "tests/support/TestClock.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/TestFiles.h"
#include "ticket/PrintPreviewWindow.h"
#include "store/Table.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using Report::RegisterDialog;
using Ticket::DrawCommand;
using Ticket::PrintPreviewWindow;

namespace {

// One fixed day for both the stored rows and the test clock, so the results don't depend on the
// day the tests run.
const QDate Today(2026, 12, 21);

// Collects the texts in drawing order over all pages, so comparing two positions tells which text
// was drawn first.
QStringList textsOf(const PrintPreviewWindow& window)
{
    QStringList texts;
    for (const auto& page : window.pages()->pages)
        for (const DrawCommand& c : page.commands)
            if (c.type == DrawCommand::Text)
                texts << c.text;
    return texts;
}

} // namespace

// F9 opens windows that wait for the user, so a test sets user.onWaitingWindow before it presses
// the key. The handler is called with each window waited on, plays the user there and copies out
// what it shows. When pressF9() returns, the test checks those copies. Each test has its own
// window, file and clock from init().
class RegisterKeyTest : public QObject
{
    Q_OBJECT

private slots:
    // The expected dates, such as 21.12.2026, are in the Russian form, whatever the machine's own
    // locale is.
    void initTestCase() { RegionalSettings::setCurrent(RegionalSettings::fromLocale(QLocale(QStringLiteral("ru_RU")))); }
    void init();
    void cleanup();
    void f9ShowsTodaysRegister();
    void dialogFiltersAndPeriod();
    void cancelOpensNothing();
    void unreadableDatabaseIsTold();

private:
    // The key goes to the main form even while another window is open, which the test of a second
    // F9 relies on.
    void pressF9() { QTest::keyClick(m_window->form.get(), Qt::Key_F9); }

    QString m_file;
    std::unique_ptr<TestClock> m_clock;
    std::unique_ptr<MainWindowFixture> m_window;
};

void RegisterKeyTest::init()
{
    // The fixture comes first because its folder holds the database; the window itself opens last,
    // when the file and the clock are ready.
    m_window = std::make_unique<MainWindowFixture>();
    // Петров at 09:30 is stored before Омарова at midnight, so the stored order differs from the
    // register's order by time. The first row is of the day before and is the record the window
    // opens on.
    m_file = TestDatabase::create(
        m_window->folder(),
        {{{"Фамилия", "Вчерашний"}, {"Дата регистрации", "2026-12-20 17:00:00"}, {"Оператор", "Ким Е.В."}},
         {{"Фамилия", "Петров"}, {"Дата регистрации", "2026-12-21 09:30:00"}, {"Оператор", "Ким Е.В."},
          {"Регистрационный пункт", "РП №1"}},
         {{"Фамилия", "Омарова"}, {"Дата регистрации", "2026-12-21 00:00:00"}, {"Оператор", "Омарова Д.С."},
          {"Регистрационный пункт", "РП №1"}}});
    m_clock = std::make_unique<TestClock>(QDateTime(Today, QTime(17, 45)));
    QVERIFY(m_window->open());
}

void RegisterKeyTest::cleanup()
{
    // The window goes first, so the test clock is there for as long as the window is.
    m_window.reset();
    m_clock.reset();
}

void RegisterKeyTest::f9ShowsTodaysRegister()
{
    // Taken with the window already open, so that any difference later comes from the register.
    const QByteArray before = fileHash(m_file);
    const QString surname = m_window->form->DBEdit1->text();
    QStringList waitedOn;
    QStringList shown;
    QString status;
    // Called once for the dialog and once for the preview; the first branch returns so that the
    // dialog is not taken for a preview.
    m_window->user.onWaitingWindow = [&](QWidget& window) {
        waitedOn << window.objectName();
        if (auto* dialog = qobject_cast<RegisterDialog*>(&window)) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Реестр заявлений"));
            QCOMPARE(dialog->fromEdit()->date(), Today);
            QCOMPARE(dialog->toEdit()->date(), Today);
            QTest::keyClick(dialog, Qt::Key_Return); // "Показать" is the default button
            return;
        }
        auto* preview = qobject_cast<PrintPreviewWindow*>(&window);
        // In a lambda a failed QVERIFY leaves only the lambda; the checks after pressF9() still
        // run.
        QVERIFY(preview);
        // The texts are copied while the preview is open, for the checks after it has closed.
        shown = textsOf(*preview);
        status = preview->statusText();
        QVERIFY(preview->printAction()->isEnabled() && preview->savePdfAction()->isEnabled());
        QCOMPARE(preview->suggestedName(), QStringLiteral("Реестр 2026-12-21"));
        // F9 again while the preview is open: no second dialog.
        pressF9();
        // Still the dialog and the preview: a second dialog would have come to this same handler
        // and made it 3.
        QCOMPARE(waitedOn.size(), 2);
        QTest::keyClick(preview, Qt::Key_Escape);
    };
    pressF9();
    QCOMPARE(waitedOn, QStringList({"RegisterDialog", "PrintPreview"}));
    QCOMPARE(status, QStringLiteral("Page 1 of 1"));
    QVERIFY(shown.contains(QStringLiteral("Реестр заявлений")));
    QVERIFY(shown.contains(QStringLiteral("Период: 21.12.2026")));
    QVERIFY(shown.contains(QStringLiteral("Дата печати: 21.12.2026 17:45:00")));
    // By time Омарова comes first. A text that is not found has position -1 and would pass this
    // check too, which is why the next line asks for 0 or more.
    QVERIFY(shown.indexOf(QStringLiteral("Омарова")) < shown.indexOf(QStringLiteral("Петров")));
    QVERIFY(shown.indexOf(QStringLiteral("Омарова")) >= 0);
    QVERIFY(!shown.contains(QStringLiteral("Вчерашний")));
    QVERIFY(shown.contains(QStringLiteral("Страница 1 из 1")));

    // The window is where it was and the file unchanged.
    QCOMPARE(m_window->form->DBEdit1->text(), surname);
    // Neither an unsaved edit in the window nor, by the hash below, a write to the file may come
    // from making a register.
    QVERIFY(!m_window->form->ADOTable1->isModified());
    QCOMPARE(fileHash(m_file), before);
}

void RegisterKeyTest::dialogFiltersAndPeriod()
{
    QStringList shown;
    m_window->user.onWaitingWindow = [&](QWidget& window) {
        if (auto* dialog = qobject_cast<RegisterDialog*>(&window)) {
            dialog->fromEdit()->setFocus();
            // From yesterday, so that the period takes in the record of 20 December.
            dialog->fromEdit()->setDate(Today.addDays(-1));
            QTest::mouseClick(dialog->operatorEdit(), Qt::LeftButton);
            // Typed in small letters while the rows hold "Ким Е.В."; the heading of the register
            // shows the name as typed.
            KeyTyping::typeText(dialog->operatorEdit(), QStringLiteral("ким е.в."));
            // A period that ends before it begins cannot be shown.
            dialog->toEdit()->setDate(Today.addDays(-2));
            // The period would run from the 20th back to the 19th. Setting the end to the 21st
            // must enable the button again.
            QVERIFY(!dialog->showButton()->isEnabled());
            dialog->toEdit()->setDate(Today);
            QVERIFY(dialog->showButton()->isEnabled());
            QTest::mouseClick(dialog->showButton(), Qt::LeftButton);
            return;
        }
        // The cast is unchecked: whatever window follows the dialog is taken to be the preview.
        shown = textsOf(static_cast<PrintPreviewWindow&>(window));
    };
    pressF9();
    // A period of several days is printed with both ends; a single day, as in the test above, with
    // its one date.
    QVERIFY(shown.contains(QStringLiteral("Период: с 20.12.2026 по 21.12.2026")));
    QVERIFY(shown.contains(QStringLiteral("Оператор: ким е.в.")));
    QVERIFY(shown.contains(QStringLiteral("Вчерашний")) && shown.contains(QStringLiteral("Петров")));
    // Her record lies within the period, so only the operator filter can have kept it out.
    QVERIFY(!shown.contains(QStringLiteral("Омарова")));
}

void RegisterKeyTest::cancelOpensNothing()
{
    QStringList waitedOn;
    m_window->user.onWaitingWindow = [&](QWidget& window) {
        waitedOn << window.objectName();
        if (auto* dialog = qobject_cast<RegisterDialog*>(&window))
            QTest::keyClick(dialog, Qt::Key_Escape);
    };
    pressF9();
    QCOMPARE(waitedOn, QStringList({"RegisterDialog"}));
    // Cancelling is no error, so no message is shown either.
    QVERIFY(m_window->user.shown.isEmpty());
    // The window's own keys still work afterwards.
    m_window->form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window->form.get()));
    // Ctrl+PageDown moves from the first record, Вчерашний, to the second in stored order.
    QTest::keyClick(m_window->form.get(), Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(m_window->form->DBEdit1->text(), QStringLiteral("Петров"));
}

void RegisterKeyTest::unreadableDatabaseIsTold()
{
    // The file goes away under the open window: the register's own connection cannot open it.
    QVERIFY(QFile::rename(m_file, m_file + QStringLiteral(".away")));
    int waits = 0;
    m_window->user.onWaitingWindow = [&](QWidget& window) {
        // Counts every window waited on, so a preview opened in spite of the error would make it
        // 2.
        ++waits;
        if (auto* dialog = qobject_cast<RegisterDialog*>(&window))
            QTest::keyClick(dialog, Qt::Key_Return);
    };
    pressF9();
    QCOMPARE(waits, 1); // the dialog; no preview
    QCOMPARE(m_window->user.texts().size(), 1);
    // The one message must name the file, so that the user can tell what could not be opened.
    QVERIFY2(m_window->user.texts().constFirst().contains(QStringLiteral("Access.mdb")), qPrintable(m_window->user.texts().join('\n')));
    QVERIFY(!m_window->form->registerReport()->isPreviewOpen());
}

// These tests show real widgets and send them keys, so they need the full application object.
QTEST_MAIN(RegisterKeyTest)
#include "tst_RegisterKey.moc"
