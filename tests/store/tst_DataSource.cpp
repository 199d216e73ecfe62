// DataSource1: notices reach every link, and auto-edit starts editing for a view.
#include "tests/store/StoreFixture.h"

#include "store/DataSource.h"

#include <QtTest>

namespace {
// Writes each notice a DataSource passes on as a word, in order of arrival, so that a test can
// compare a whole sequence with one list. It uses the words of NoticeRecorder, but listens as a
// link of a source instead of as an observer of the table.
class LinkRecorder : public DataLink
{
public:
    void dataStateChanged() override { notices << QStringLiteral("state"); }
    void dataRecordsChanged() override { notices << QStringLiteral("records"); }
    void dataFieldChanged(int index) override { notices << QStringLiteral("field:%1").arg(index); }
    void dataUpdateRequest() override { notices << QStringLiteral("update"); }
    QStringList notices;
};
} // namespace

class DataSourceTest : public QObject
{
    Q_OBJECT

private slots:
    void noticesReachEveryLink();
    void autoEdit_data();
    void autoEdit();
    void tableDestroyedFirst();
    void linkBelongsToOneSource();
    void sourceDestroyedBeforeItsLinks();
};

void DataSourceTest::noticesReachEveryLink()
{
    // One row is enough: opening and editing each give "state" and "records", the assignment gives
    // "field:13" (the index of City), and post asks for pending input with "update" before it
    // reports "state" and "records".
    StoreFixture f(surnameRows({QStringLiteral("A")}));
    DataSource source(f.table.get());
    LinkRecorder first;
    LinkRecorder second;
    source.addLink(&first);
    source.addLink(&second);
    source.addLink(&second); // once only
    f.table->open();
    f.table->edit();
    f.table->field(RegistrationRecord::City).assignText(QStringLiteral("Тараз"));
    f.table->post();
    const QStringList expected = {QStringLiteral("state"),    QStringLiteral("records"),
                                  QStringLiteral("state"),    QStringLiteral("records"),
                                  QStringLiteral("field:13"), QStringLiteral("update"),
                                  QStringLiteral("state"),    QStringLiteral("records")};
    QCOMPARE(first.notices, expected);
    QCOMPARE(second.notices, expected);
    source.removeLink(&first);
    // With a single row there is nothing to move to, yet the second link gets one more notice; the
    // removed one stays at its old count.
    f.table->next();
    QCOMPARE(first.notices.size(), expected.size());
    QCOMPARE(second.notices.size(), expected.size() + 1);
}

void DataSourceTest::autoEdit_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("autoEdit");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("state");
    QTest::newRow("browse") << "browse" << true << true << int(TableState::Edit);
    QTest::newRow("browse, auto-edit off") << "browse" << false << false << int(TableState::Browse);
    // With no record to edit, a successful edit() leaves the table in Insert, not Edit.
    QTest::newRow("empty table") << "empty" << true << true << int(TableState::Insert);
    QTest::newRow("closed") << "closed" << true << false << int(TableState::Inactive);
    // Auto-edit governs the start of editing. A table already in Insert answers true even with it
    // off.
    QTest::newRow("insert") << "insert" << false << true << int(TableState::Insert);
}

void DataSourceTest::autoEdit()
{
    QFETCH(QString, start);
    QFETCH(bool, autoEdit);
    QFETCH(bool, result);
    QFETCH(int, state);
    StoreFixture f(start == QLatin1String("empty") ? QList<TestDatabase::Row>{}
                                                   : surnameRows({QStringLiteral("A")}));
    DataSource source(f.table.get());
    source.setAutoEdit(autoEdit);
    if (start != QLatin1String("closed"))
        f.table->open();
    if (start == QLatin1String("insert"))
        f.table->insert();
    QCOMPARE(source.edit(), result);
    QCOMPARE(int(f.table->state()), state);
}

void DataSourceTest::tableDestroyedFirst()
{
    auto f = std::make_unique<StoreFixture>();
    DataSource source(f->table.get());
    // The source is declared after the fixture and would go first, so the table is destroyed by
    // hand here. The source must then report no table and refuse to edit.
    f->table.reset();
    QCOMPARE(source.dataSet(), nullptr);
    QVERIFY(!source.edit());
}

void DataSourceTest::linkBelongsToOneSource()
{
    StoreFixture f(surnameRows({QStringLiteral("A"), QStringLiteral("B")}));
    DataSource first(f.table.get());
    DataSource second(f.table.get());
    LinkRecorder link;
    QVERIFY(link.setDataSource(&first));
    // setDataSource() returns whether the source changed: false for the one the link already has,
    // true for a move to another.
    QVERIFY(!link.setDataSource(&first));
    QVERIFY(link.setDataSource(&second));
    QCOMPARE(link.dataSource(), &second);
    f.table->open();
    // Joining the second source left the first: each notice arrives once.
    QCOMPARE(link.notices, (QStringList{QStringLiteral("state"), QStringLiteral("records")}));
    QCOMPARE(link.table(), f.table.get());
    QVERIFY(!link.isEditing());
    f.table->edit();
    QVERIFY(link.isEditing());
}

void DataSourceTest::sourceDestroyedBeforeItsLinks()
{
    StoreFixture f(surnameRows({QStringLiteral("A")}));
    LinkRecorder link;
    {
        // The inner block ends the source's life while the link and the table live on. The link
        // must lose its source, and with it its table.
        DataSource source(f.table.get());
        link.setDataSource(&source);
    }
    QCOMPARE(link.dataSource(), nullptr);
    QCOMPARE(link.table(), nullptr);
    f.table->open(); // nobody left to tell, and no dangling link
    QVERIFY(link.notices.isEmpty());
}

// Runs without a GUI application. The moc file is included below because the Q_OBJECT class is
// declared in this .cpp.
QTEST_GUILESS_MAIN(DataSourceTest)
#include "tst_DataSource.moc"
