// Another program renames or drops a column, or the table itself, while the program has the table
// open. Whatever the operator does next is refused in the program's own words (the messages of the
// check made when the table opens), nothing is written, the edit in progress is kept, and no
// column's name is ever shown as a value.

#include "store/Connection.h"
#include "failure/Error.h"
#include "store/Table.h"
#include "tests/reliability/ReliabilitySupport.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Reliability;
using namespace RegistrationRecord;

class SchemaChangesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void changeDuringTheSession_data();
    void changeDuringTheSession();
};

void SchemaChangesTest::initTestCase()
{
    useTestRegionalSettings();
}

void SchemaChangesTest::changeDuringTheSession_data()
{
    QTest::addColumn<QString>("change"); // what the other program runs
    QTest::addColumn<QString>("action"); // what the operator does then
    QTest::addColumn<QString>("message"); // the whole message, or a part of it after "~"

    const struct
    {
        const char* name;
        const char* sql;
        QString message;
    } changes[] = {
        {"first name renamed", R"(ALTER TABLE "база" RENAME COLUMN "Имя" TO "Name")",
         QStringLiteral("ADOTable1: Field 'Имя' not found")},
        {"photo dropped", R"(ALTER TABLE "база" DROP COLUMN "Фото")",
         QStringLiteral("ADOTable1: Field 'Фото' not found")},
        {"table dropped", R"(DROP TABLE "база")", QStringLiteral("~has no table 'база'")},
        {"table renamed", R"(ALTER TABLE "база" RENAME TO "старая")", QStringLiteral("~has no table 'база'")},
    };
    for (const auto& change : changes) {
        for (const char* action : {"post", "refresh", "refresh while editing", "delete", "insert"})
            QTest::addRow("%s, %s", change.name, action)
                << QString::fromUtf8(change.sql) << QString::fromLatin1(action) << change.message;
    }
    QTest::addRow("photo dropped, photo shown")
        << QStringLiteral(R"(ALTER TABLE "база" DROP COLUMN "Фото")") << QStringLiteral("photo")
        << QStringLiteral("ADOTable1: Field 'Фото' not found");
}

void SchemaChangesTest::changeDuringTheSession()
{
    QFETCH(QString, change);
    QFETCH(QString, action);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir::setCurrent(dir.path()));
    const QString file = dir.filePath(QStringLiteral("Access.mdb"));
    TestDatabase::createFile(file, TestDatabase::numberedRows(3));
    TestDatabase::runScript(file, QStringLiteral("UPDATE \"база\" SET \"Фото\" = x'424d0102030405060708' WHERE \"Код\" = 2"));

    QString shown;
    {
        Connection connection;
        Table table(connection);
        table.open();
        gotoKey(table, 2);
        const bool editing = action == QLatin1String("post") || action == QLatin1String("refresh while editing");
        if (editing) {
            table.edit();
            table.field(Surname).assignText(QStringLiteral("Новая"));
        } else if (action == QLatin1String("insert")) {
            table.insert();
            table.field(Surname).assignText(QStringLiteral("Новая"));
        }
        TestDatabase::runScript(file, change);
        const QByteArray changedFile = fileHash(file);
        try {
            if (action == QLatin1String("post") || action == QLatin1String("insert"))
                table.post();
            else if (action.startsWith(QLatin1String("refresh")))
                table.refresh();
            else if (action == QLatin1String("delete"))
                table.deleteRecord();
            else
                table.field(Photo).asBytes();
        } catch (const Error& error) {
            shown = error.message();
        }
        qInfo("%s", qPrintable(shown));
        if (message.startsWith(QLatin1Char('~')))
            QVERIFY2(shown.contains(message.mid(1)), qPrintable(shown));
        else
            QCOMPARE(shown, message);
        QCOMPARE(fileHash(file), changedFile); // nothing written

        // The edit is kept; what is shown is what was read, never a column's name.
        if (editing || action == QLatin1String("insert")) {
            QCOMPARE(table.state(), editing ? TableState::Edit : TableState::Insert);
            QCOMPARE(table.field(Surname).displayText(), QStringLiteral("Новая"));
            table.cancel();
        }
        QCOMPARE(table.state(), TableState::Browse);
        QCOMPARE(table.recordCount(), 3);
        QCOMPARE(table.field(Surname).displayText(), QStringLiteral("Фамилия2"));
        QCOMPARE(table.field(FirstName).displayText(), QStringLiteral("Имя2"));
    }
    QDir::setCurrent(QDir::rootPath());
}

QTEST_GUILESS_MAIN(SchemaChangesTest)
#include "SchemaChangesTest.moc"
