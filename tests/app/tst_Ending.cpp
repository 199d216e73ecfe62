// How the program ends: Exit and the close box both end it with code 0 and store nothing that
// was not posted; a click on Exit does nothing while a field keeps the focus.
#include "tests/app/AppFixture.h"
#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QTest>

class EndingTest : public QObject
{
    Q_OBJECT
private slots:
    void endsWithZero_data();
    void endsWithZero();
    void exitWaitsForTheFieldToLetGo();
};

namespace {

ProgramRun runHarness(const QString& folder, const QString& action)
{
    return runProgram(qEnvironmentVariable("REGISTR_ENDING_HARNESS"), {action}, folder);
}

const QString FirstSurname = QStringLiteral("SELECT \"Фамилия\" FROM \"база\" ORDER BY \"Код\" LIMIT 1");

} // namespace

void EndingTest::endsWithZero_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("exit") << "exit";
    QTest::newRow("close box") << "close";
    QTest::newRow("exit while editing") << "edit-exit";
    QTest::newRow("close box while editing") << "edit-close";
}

void EndingTest::endsWithZero()
{
    QFETCH(QString, action);
    QTemporaryDir folder;
    const QString database = folder.filePath(QStringLiteral("Access.mdb"));
    QVERIFY(TestDatabase::createWithTool(database));
    const QString before = TestDatabase::textFromFile(database, FirstSurname);

    const ProgramRun run = runHarness(folder.path(), action);
    QCOMPARE(run.status, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 0);
    // Exit ends the process inside the click: nothing after it runs.
    QVERIFY2(!run.errors.contains(QStringLiteral("after exit click")), qPrintable(run.errors));
    // Nothing typed and not posted reaches the file.
    QCOMPARE(TestDatabase::textFromFile(database, FirstSurname), before);
    QVERIFY(before != QStringLiteral("Изменено"));
}

void EndingTest::exitWaitsForTheFieldToLetGo()
{
    QTemporaryDir folder;
    QVERIFY(TestDatabase::createWithTool(folder.filePath(QStringLiteral("Access.mdb"))));
    const ProgramRun run = runHarness(folder.path(), QStringLiteral("refused-exit"));
    QCOMPARE(run.status, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.errors.contains(QStringLiteral("still running")), qPrintable(run.errors));
    QVERIFY2(!run.errors.contains(QStringLiteral("after exit click")), qPrintable(run.errors));
}

QTEST_GUILESS_MAIN(EndingTest)

#include "tst_Ending.moc"
