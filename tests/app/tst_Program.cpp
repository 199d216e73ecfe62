// The start-up in-process: what the operator meets with a missing file, a faulty table and the
// demo file, and the report of an error that escapes start-up.
#include "app/Application.h"
#include "app/ApplicationTitle.h"
#include "app/Program.h"
#include "app/WindowPlacement.h"
#include "failure/Error.h"
#include "prompt/ErrorDisplay.h"
#include "prompt/StartupReport.h"
#include "store/Table.h"
#include "tests/app/AppFixture.h"
#include "ticket/Unit2.h"
#include "window/DBEdit.h"
#include "window/Panel.h"
#include "window/Unit1.h"

#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>

namespace {

// What the main window looked like right after it was shown.
struct Shown
{
    bool visible = false;
    bool tableActive = false;
    // A closed table reads -1 and the first record 0, so the start value is -2: a record number
    // that was never filled in matches neither.
    int recNo = -2;
    QString surname;
    QString surnameField;
    // The tests expect an empty title and an empty clock. Starting both as "unset" makes an empty
    // result mean that the window was really read.
    QString title = QStringLiteral("unset");
    QPoint position;
    QPoint expectedPosition;
    bool focusOnSurname = false;
    bool ticketFormHidden = false;
    bool timerRunning = false;
    QString dateText;
    QString clockText = QStringLiteral("unset");
    int shownErrorsAtShow = -1;
};

// Runs the program until the window is shown, records it, then closes the window.
int runAndClose(Shown& shown, const TestOperator* user = nullptr)
{
    Program::Hooks hooks;
    // The hook writes through references to the caller's Shown, which stays valid because exec()
    // returns before this function does.
    hooks.afterShow = [&](TForm1& form) {
        shown.visible = form.isVisible();
        shown.title = form.windowTitle();
        shown.position = form.frameGeometry().topLeft();
        // Worked out from the same frame size and screen as the real position, so the comparison
        // holds on any screen size.
        shown.expectedPosition = centredPosition(form.frameGeometry().size(), form.screen()->geometry());
        shown.tableActive = form.ADOTable1->isActive();
        shown.recNo = form.ADOTable1->recNo();
        if (shown.tableActive)
            shown.surname = form.ADOTable1->fieldByName(QStringLiteral("Фамилия")).displayText();
        shown.surnameField = form.DBEdit1->text();
        // True only when the ticket form already exists and is hidden; a form not yet made counts
        // as a failure.
        shown.ticketFormHidden = form.ticketForm() && !form.ticketForm()->isVisible();
        shown.timerRunning = form.Timer1->isActive();
        shown.dateText = form.Panel3->text();
        shown.clockText = form.Panel5->text();
        // Counted here and not after the run, so that a test can tell boxes shown before the
        // window from later ones.
        if (user)
            shown.shownErrorsAtShow = int(user->shownExcept(StartupReport::Caption).size());
        // The wait runs the event loop, so the clock text and the box count must be read above it,
        // before a timer can tick. Without an active window there is no focus widget to ask for,
        // and the flag stays false.
        if (QTest::qWaitForWindowActive(&form))
            shown.focusOnSurname = QApplication::focusWidget() == form.DBEdit1;
        // The close is put off to the event loop, so the hook returns to the program first. The
        // helper relies on this close to end exec().
        QTimer::singleShot(0, &form, &QWidget::close);
    };
    // The cast is unchecked; it holds because main() makes an Application and not a plain
    // QApplication.
    return Program::exec(*static_cast<Application*>(qApp), hooks);
}

} // namespace

// One object runs all the tests, so init() gives each a new operator and cleanup() drops it. A
// start-up report fails the test unless the test has said that it expects one.
class ProgramTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void missingDatabaseIsReportedTwice();
    void tableWithoutPhotoIsReportedOnce();
    void demoDatabaseOpensOnTheFirstRecord();
    void errorEscapingStartUpIsReported();

private:
    // The error boxes shown, without the start-up report.
    QList<TestOperator::CaptionAndText> errors() const { return m_user->shownExcept(StartupReport::Caption); }

    // Takes the place of the person at the screen and records the boxes shown; it must exist
    // before the program is run.
    std::unique_ptr<TestOperator> m_user;
    // Set by a test before its run to stop cleanup() from failing on the start-up report.
    bool m_reportExpected = false;
};

void ProgramTest::init()
{
    // A start-up that fails where it should not ends the test with its report, never a real box.
    m_user = std::make_unique<TestOperator>();
    m_reportExpected = false;
}

void ProgramTest::cleanup()
{
    // The texts are taken out before the operator goes. QVERIFY2 returns on failure, so the
    // operator is dropped ahead of the check.
    const QStringList reports = m_user->texts(StartupReport::Caption);
    m_user.reset();
    if (!m_reportExpected)
        QVERIFY2(reports.isEmpty(), qPrintable(reports.join(QLatin1Char('\n'))));
}

void ProgramTest::missingDatabaseIsReportedTwice()
{
    WorkingFolder folder;
    Shown shown;
    QCOMPARE(runAndClose(shown, m_user.get()), 0);
    // Both boxes come before the window is shown, each with the application title.
    QCOMPARE(shown.shownErrorsAtShow, 2);
    // The total after the run equals the count at show time, so no third box came later.
    QCOMPARE(errors().size(), 2);
    const QString title = applicationTitle(QCoreApplication::applicationFilePath());
    // The caption is the program's file name with a capital first letter: tst_program gives
    // Tst_program.
    QCOMPARE(title, QStringLiteral("Tst_program"));
    for (const auto& [caption, text] : errors()) {
        QCOMPARE(caption, title);
        QVERIFY(!text.isEmpty());
    }
    QVERIFY(!QFile::exists(folder.database())); // never created
    QVERIFY(shown.visible);
    QVERIFY(!shown.tableActive);
    QCOMPARE(shown.recNo, -1);
    QVERIFY(shown.timerRunning);
}

void ProgramTest::tableWithoutPhotoIsReportedOnce()
{
    WorkingFolder folder;
    // The script's result is compared with an empty string, which here stands for no error.
    QCOMPARE(TestDatabase::runScriptOnFile(folder.database(), QString::fromUtf8(TableWithoutPhotoSql)), QString());
    Shown shown;
    QCOMPARE(runAndClose(shown, m_user.get()), 0);
    QCOMPARE(errors().size(), 1);
    const QString text = errors()[0].second;
    // The single message must start with the component's name and also name the absent field,
    // Фото.
    QVERIFY2(text.startsWith(QStringLiteral("ADOTable1: ")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Фото")), qPrintable(text));
    QVERIFY(shown.visible);
    QVERIFY(!shown.tableActive);
}

void ProgramTest::demoDatabaseOpensOnTheFirstRecord()
{
    WorkingFolder folder;
    QVERIFY(TestDatabase::createWithTool(folder.database()));
    // The expected surname is read from the file, by the lowest Код, so the test does not depend
    // on what the demo data contains.
    const QString firstSurname = TestDatabase::textFromFile(
        folder.database(), QStringLiteral("SELECT \"Фамилия\" FROM \"база\" ORDER BY \"Код\" LIMIT 1"));
    // An empty surname would equal the untouched start value in Shown, and the comparisons below
    // would prove nothing.
    QVERIFY(!firstSurname.isEmpty());

    Shown shown;
    QCOMPARE(runAndClose(shown, m_user.get()), 0);
    QCOMPARE(m_user->texts(), QStringList());
    QVERIFY(shown.visible);
    QVERIFY(shown.tableActive);
    QCOMPARE(shown.recNo, 0);
    // The same surname is checked twice: once from the table's field and once from the edit box
    // bound to it.
    QCOMPARE(shown.surname, firstSurname);
    QCOMPARE(shown.surnameField, firstSurname);
    QCOMPARE(shown.title, QString());
    QCOMPARE(shown.position, shown.expectedPosition);
    QVERIFY(shown.focusOnSurname);
    QVERIFY(shown.ticketFormHidden);
    QVERIFY(shown.timerRunning);
    QVERIFY(!shown.dateText.isEmpty());
    QCOMPARE(shown.clockText, QString()); // the clock waits for its first tick
    QCOMPARE(QApplication::keyboardInputInterval(), 500);
    QCOMPARE(ErrorDisplay::caption(), QStringLiteral("Tst_program"));
}

void ProgramTest::errorEscapingStartUpIsReported()
{
    WorkingFolder folder;
    QVERIFY(TestDatabase::createWithTool(folder.database()));
    // Set before the run, since cleanup() would otherwise fail this test for the very report it
    // asks for.
    m_reportExpected = true;
    // Runs while the box is up. A QVERIFY that fails here marks the test as failed but leaves only
    // the lambda, so the start-up goes on.
    m_user->onBox = [](const QString&, const QString&) {
        // The report comes before any window is shown, and none is left behind.
        for (QWidget* widget : QApplication::topLevelWidgets())
            QVERIFY(!widget->isVisible());
    };
    Program::Hooks hooks;
    hooks.beforeWindows = [] {
        throw Error(QStringLiteral("Resource Form1 not found"), QStringLiteral("ResourceNotFoundError"));
    };
    bool shown = false;
    hooks.afterShow = [&](TForm1&) { shown = true; };
    // Exit code 1 marks the failed start; the other tests get 0 even when the table did not open.
    QCOMPARE(Program::exec(*static_cast<Application*>(qApp), hooks), 1);
    QVERIFY(!shown);
    const QList<TestOperator::CaptionAndText> reports = m_user->shown;
    QCOMPARE(reports.size(), 1); // no error box beside it
    QCOMPARE(reports[0].first, QStringLiteral("Application Error"));
    // The address varies, so only its form of eight capital hex digits is checked. The error's
    // text has no full stop of its own; the report adds one and ends each line with CR LF.
    static const QRegularExpression pattern(
        QStringLiteral("^Exception ResourceNotFoundError in module tst_program at [0-9A-F]{8}\\.\r\nResource Form1 "
                       "not found\\.\r\n$"));
    QVERIFY2(pattern.match(reports[0].second).hasMatch(), qPrintable(reports[0].second));
    // Windows may be deleted only when the event loop runs, so this waits for them and does not
    // check just once.
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

int main(int argc, char* argv[])
{
    // Made once for all the tests, and before them, because runAndClose() and the error test cast
    // qApp to this type.
    Application application(argc, argv);
    ProgramTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_Program.moc"
