// The main window stands on the first record before the table is read to the end; the rest comes
// in from the event loop; the last record comes from the table's end, a search is answered from
// the file, and what needs every row reads the rest first.
#include "tests/frame/FrameFixture.h"
#include "tests/support/TestDatabase.h"
#include "store/Table.h"
#include "window/DBEdit.h"
#include "window/DBNavigator.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {

constexpr int Records = 3000;

// The surname of the row at a position in the table's order, straight from the file.
QString storedSurname(const QString& file, int position)
{
    return TestDatabase::textFromFile(
        file, QStringLiteral("SELECT \"Фамилия\" FROM \"база\" LIMIT 1 OFFSET %1").arg(position));
}

// The window on a database of Records rows made by the tool.
struct BigFrame : MainWindowFixture
{
    bool make()
    {
        return TestDatabase::createWithTool(database(), {QStringLiteral("--records"), QString::number(Records)}) &&
               open();
    }
};

} // namespace

class FirstRecordTest : public QObject
{
    Q_OBJECT

private slots:
    void firstRecordBeforeTheRest();
    void lastShownBeforeTheRest();
    void searchBeforeTheRest();
};

void FirstRecordTest::firstRecordBeforeTheRest()
{
    BigFrame f;
    QVERIFY(f.make());
    QCOMPARE(f.form->DBEdit1->text(), storedSurname(f.database(), 0));
    QVERIFY(!f.form->ADOTable1->isFullyRead());
    QCOMPARE(f.form->ADOTable1->recNo(), 0);
    QVERIFY(f.form->DBNavigator1->button(DBNavigator::Next)->isEnabled());
    QVERIFY(f.form->DBNavigator1->button(DBNavigator::Last)->isEnabled());
    QTRY_VERIFY(f.form->ADOTable1->isFullyRead());
    QCOMPARE(f.form->ADOTable1->recNo(), 0);
    QCOMPARE(f.form->DBEdit1->text(), storedSurname(f.database(), 0));
    QCOMPARE(f.form->ADOTable1->recordCount(), Records);
}

void FirstRecordTest::lastShownBeforeTheRest()
{
    BigFrame f;
    QVERIFY(f.make());
    QVERIFY(!f.form->ADOTable1->isFullyRead());
    // The last record comes from the table's end: the rest is still to read, and nothing waits.
    f.form->DBNavigator1->button(DBNavigator::Last)->click();
    QVERIFY(!f.form->ADOTable1->isFullyRead());
    QCOMPARE(f.form->DBEdit1->text(), storedSurname(f.database(), Records - 1));
    QVERIFY(!f.form->DBNavigator1->button(DBNavigator::Next)->isEnabled());
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    f.form->DBNavigator1->button(DBNavigator::Prior)->click();
    QCOMPARE(f.form->DBEdit1->text(), storedSurname(f.database(), Records - 2));
    // Its number is known once the rows before it are read.
    QCOMPARE(f.form->ADOTable1->recNo(), Records - 2);
    QVERIFY(f.form->ADOTable1->isFullyRead());
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr); // the wait cursor is gone again
}

void FirstRecordTest::searchBeforeTheRest()
{
    BigFrame f;
    QVERIFY(f.make());
    QVERIFY(!f.form->ADOTable1->isFullyRead());
    // A record far in the part not read yet: found and shown without waiting for the rest.
    const QString wanted = storedSurname(f.database(), Records - 200);
    f.form->ComboBox4->setCurrentIndex(0); // Фамилия
    f.form->Edit1->setText(wanted);
    f.form->Button2->click();
    QVERIFY(!f.form->ADOTable1->isFullyRead());
    QCOMPARE(f.form->DBEdit1->text(), wanted);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    // The records after it and before it are read around it.
    const QString key = f.form->ADOTable1->field(RegistrationRecord::Key).displayText();
    const auto neighbour = [&](const char* comparison, const char* order) {
        return TestDatabase::textFromFile(f.database(),
                                          QStringLiteral("SELECT \"Фамилия\" FROM \"база\" WHERE \"Код\" %1 %2 "
                                                         "ORDER BY \"Код\" %3 LIMIT 1")
                                              .arg(QLatin1String(comparison), key, QLatin1String(order)));
    };
    f.form->DBNavigator1->button(DBNavigator::Next)->click();
    QCOMPARE(f.form->DBEdit1->text(), neighbour(">", "ASC"));
    f.form->DBNavigator1->button(DBNavigator::Prior)->click();
    f.form->DBNavigator1->button(DBNavigator::Prior)->click();
    QCOMPARE(f.form->DBEdit1->text(), neighbour("<", "DESC"));
    QVERIFY(!f.form->ADOTable1->isFullyRead());
    const int before = TestDatabase::textFromFile(f.database(),
                                                  QStringLiteral("SELECT count(*) FROM \"база\" WHERE \"Код\" < %1").arg(key))
                           .toInt();
    QTRY_VERIFY(f.form->ADOTable1->isFullyRead());
    QCOMPARE(f.form->DBEdit1->text(), neighbour("<", "DESC"));
    QCOMPARE(f.form->ADOTable1->recNo(), before - 1);
}

QTEST_MAIN(FirstRecordTest)
#include "tst_FirstRecord.moc"
