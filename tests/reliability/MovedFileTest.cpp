// Access.mdb moved away, deleted or replaced by another file while the program has it open, in
// both of SQLite's journal modes. A post is refused with a message that says so, the typed values
// stay, and nothing is written anywhere: not into the file that moved, not into the one now at
// the path (a WAL left behind must never be applied to it), and no journal appears.

#include "store/Connection.h"
#include "failure/Error.h"
#include "store/Table.h"
#include "tests/reliability/ReliabilitySupport.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Reliability;
using namespace RegistrationRecord;

class MovedFileTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void postAfterTheFileChanged_data();
    void postAfterTheFileChanged();
};

namespace {

// Another program's database, made elsewhere and then moved to `path` in one step.
void putOtherDatabase(const QString& path, const QString& scratch, bool wal)
{
    QFile::remove(scratch);
    TestDatabase::createFile(scratch, TestDatabase::numberedRows(5));
    TestDatabase::runScript(scratch, QStringLiteral("UPDATE \"база\" SET \"Фамилия\" = 'Другая' || \"Код\""));
    if (wal)
        TestDatabase::runScript(scratch, QStringLiteral("PRAGMA journal_mode = WAL"));
    QVERIFY(QFile::rename(scratch, path));
}

QStringList names(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

void MovedFileTest::initTestCase()
{
    useTestRegionalSettings();
}

void MovedFileTest::postAfterTheFileChanged_data()
{
    QTest::addColumn<bool>("wal");
    QTest::addColumn<QString>("what");
    for (const bool wal : {true, false}) {
        for (const char* what : {"moved", "deleted", "replaced", "moved and edited elsewhere"})
            QTest::addRow("%s, %s", wal ? "WAL" : "rollback journal", what) << wal << QString::fromLatin1(what);
    }
}

void MovedFileTest::postAfterTheFileChanged()
{
    QFETCH(bool, wal);
    QFETCH(QString, what);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString work = dir.filePath(QStringLiteral("work"));
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere.mdb"));
    const QString scratch = dir.filePath(QStringLiteral("scratch.mdb"));
    QVERIFY(QDir().mkpath(work));
    QVERIFY(QDir::setCurrent(work));
    const QString file = work + QStringLiteral("/Access.mdb");
    TestDatabase::createFile(file, TestDatabase::numberedRows(3));
    if (wal) // set once by another program; the mode stays with the file
        TestDatabase::runScript(file, QStringLiteral("PRAGMA journal_mode = WAL"));

    {
        Connection connection;
        Table table(connection);
        table.open();
        gotoKey(table, 1);
        table.edit();
        table.field(Surname).assignText(QStringLiteral("Новая"));
        const QStringList before = names(work);

        if (what == QLatin1String("deleted"))
            QVERIFY(QFile::remove(file));
        else
            QVERIFY(QFile::rename(file, elsewhere));
        if (what == QLatin1String("replaced"))
            putOtherDatabase(file, scratch, wal);
        if (what == QLatin1String("moved and edited elsewhere"))
            TestDatabase::runScript(elsewhere, QStringLiteral("UPDATE \"база\" SET \"Имя\" = 'Там' WHERE \"Код\" = 3"));

        QString shown;
        try {
            table.post();
        } catch (const Error& error) {
            shown = error.message();
        }
        qInfo("%s", qPrintable(shown));
        QCOMPARE(shown, QStringLiteral("The database file '%1' was moved, replaced or deleted after the program "
                                       "opened it; nothing was written. Close the program and start it again to "
                                       "work on the file that is there now.")
                            .arg(file));
        QCOMPARE(table.state(), TableState::Edit);
        QCOMPARE(table.field(Surname).displayText(), QStringLiteral("Новая"));

        // No journal or other file appeared beside the path.
        QStringList now = names(work);
        now.removeAll(QStringLiteral("Access.mdb"));
        QStringList expected = before;
        expected.removeAll(QStringLiteral("Access.mdb"));
        QCOMPARE(now, expected);

        // A database put at the path now (with what the program left beside it) is unharmed.
        if (!QFile::exists(file))
            putOtherDatabase(file, scratch, wal);
        QCOMPARE(TestDatabase::integrityCheck(file), QStringLiteral("ok"));
        QCOMPARE(TestDatabase::value(file, QStringLiteral("SELECT \"Фамилия\" FROM \"база\" WHERE \"Код\" = 1")).toString(),
                 QStringLiteral("Другая1"));
        table.cancel();
    }
    // After the program let go of everything as well.
    QCOMPARE(TestDatabase::integrityCheck(file), QStringLiteral("ok"));
    QCOMPARE(TestDatabase::value(file, QStringLiteral("SELECT count(*) FROM \"база\" WHERE \"Фамилия\" = 'Новая'")).toInt(), 0);
    QCOMPARE(TestDatabase::value(file, QStringLiteral("SELECT count(*) FROM \"база\"")).toInt(), 5);
    if (QFile::exists(elsewhere)) {
        QCOMPARE(TestDatabase::integrityCheck(elsewhere), QStringLiteral("ok"));
        QCOMPARE(
            TestDatabase::value(elsewhere, QStringLiteral("SELECT \"Фамилия\" FROM \"база\" WHERE \"Код\" = 1")).toString(),
            QStringLiteral("Фамилия1"));
    }
    QDir::setCurrent(QDir::rootPath());
}

QTEST_GUILESS_MAIN(MovedFileTest)
#include "MovedFileTest.moc"
