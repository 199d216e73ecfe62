// The day's copy made once the window is up: only for a database that keeps the journal and is
// open for writing; beside the file; a copy that fails says so once, and the window goes on.
#include "app/DailyBackupOnStart.h"
#include "dates/RegionalSettings.h"
#include "engines/SqliteOnlineCopy.h"
#include "store/Table.h"
#include "tests/support/KeyTyping.h"
#include "tests/support/TestClock.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestOperator.h"
#include "tools/Schema.h"
#include "window/DBEdit.h"
#include "window/DBNavigator.h"
#include "window/Unit1.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

QString connectionFor(const QString& file, const QString& extra = {})
{
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Persist Security Info=False%2")
        .arg(file, extra);
}

} // namespace

class DailyBackupTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void copyBesideTheFile();
    void noCopy_data();
    void noCopy();
    void failureToldOnceAndTheWorkGoesOn();
};

void DailyBackupTest::initTestCase()
{
    RegionalSettings::setCurrent(RegionalSettings::fromLocale(QLocale(QLocale::Russian, QLocale::Russia)));
}

void DailyBackupTest::copyBesideTheFile()
{
    TestClock clock(QDateTime(QDate(2026, 12, 21), QTime(9, 0)));
    TestOperator user;
    QTemporaryDir dir;
    const QString file = TestDatabase::createWithSql(
        dir.path(), {QString::fromUtf8(Schema::CreateTable), QString::fromUtf8(Schema::CreateJournal)});
    TestDatabase::insert(file, {{QStringLiteral("Фамилия"), QStringLiteral("Иванов")}});
    TForm1 form(connectionFor(file));
    form.show();
    std::unique_ptr<BackgroundBackup> backup = startDailyBackup(form);
    QVERIFY(backup);
    backup->wait();
    const QString copy = dir.filePath(QStringLiteral("Access.mdb.backups/Access-2026-12-21.mdb"));
    QVERIFY(QFile::exists(copy));
    QCOMPARE(TestDatabase::value(copy, QStringLiteral("SELECT \"Фамилия\" FROM \"база\"")).toString(),
             QStringLiteral("Иванов"));
    QTest::qWait(20);
    QVERIFY(user.texts().isEmpty());
}

void DailyBackupTest::noCopy_data()
{
    QTest::addColumn<bool>("journal");
    QTest::addColumn<QString>("mode");
    QTest::newRow("no journal") << false << "";
    QTest::newRow("opened for reading") << true << ";Mode=Read";
}

void DailyBackupTest::noCopy()
{
    QFETCH(bool, journal);
    QFETCH(QString, mode);
    TestOperator user;
    QTemporaryDir dir;
    QStringList sql{QString::fromUtf8(Schema::CreateTable)};
    if (journal)
        sql << QString::fromUtf8(Schema::CreateJournal);
    const QString file = TestDatabase::createWithSql(dir.path(), sql);
    TForm1 form(connectionFor(file, mode));
    form.show();
    QVERIFY(!startDailyBackup(form));
    QVERIFY(!QFile::exists(DatabaseBackup::folderFor(file)));
}

void DailyBackupTest::failureToldOnceAndTheWorkGoesOn()
{
    TestOperator user;
    QTemporaryDir dir;
    const QString file = TestDatabase::createWithSql(
        dir.path(), {QString::fromUtf8(Schema::CreateTable), QString::fromUtf8(Schema::CreateJournal)});
    TestDatabase::insert(file, {{QStringLiteral("Фамилия"), QStringLiteral("Иванов")}});
    // The folder cannot be made: its name is taken.
    QFile taken(DatabaseBackup::folderFor(file));
    QVERIFY(taken.open(QIODevice::WriteOnly));
    taken.close();

    TForm1 form(connectionFor(file));
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    std::unique_ptr<BackgroundBackup> backup = startDailyBackup(form);
    QVERIFY(backup);
    backup->wait();
    QTRY_COMPARE(user.texts().size(), 1);
    QVERIFY2(
        user.texts().first().startsWith(QStringLiteral("Today's copy of the database could not be made (")),
        qPrintable(user.texts().first()));

    // The window works as before.
    form.DBEdit1->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(form.DBEdit1->hasFocus());
    form.DBEdit1->selectAll();
    KeyTyping::typeText(form.DBEdit1, QStringLiteral("Петров"));
    QTest::mouseClick(form.DBNavigator1->button(DBNavigator::Post), Qt::LeftButton);
    QCOMPARE(form.ADOTable1->state(), TableState::Browse);
    QCOMPARE(TestDatabase::value(file, QStringLiteral("SELECT \"Фамилия\" FROM \"база\"")).toString(),
             QStringLiteral("Петров"));
    QTest::qWait(50);
    QCOMPARE(user.texts().size(), 1);
}

QTEST_MAIN(DailyBackupTest)
#include "tst_DailyBackup.moc"
