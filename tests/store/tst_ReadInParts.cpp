// A table that reads its first rows at open and the rest later behaves, operation by operation,
// as one that read every row at open; every part comes from the snapshot of the first.
#include "tests/store/StoreFixture.h"

#include <QtTest>

namespace {

constexpr int RowCount = 40;

QStringList surnames()
{
    return numberedSurnames(RowCount);
}

} // namespace

class ReadInPartsTest : public QObject
{
    Q_OBJECT

private slots:
    void sameAsWholeRead_data();
    void sameAsWholeRead();
    void readMoreReadsOn();
    void waitsOnlyForTheRest();
    void otherProgramsChangesUnseenUntilRefresh();
    void writeAfterAnotherProgramCommitted_data();
    void writeAfterAnotherProgramCommitted();
};

void ReadInPartsTest::sameAsWholeRead_data()
{
    QTest::addColumn<int>("firstRows");
    QTest::addColumn<QString>("operations");
    QTest::addColumn<bool>("wal");
    const QString walk = repeatedOperation(QStringLiteral("next"), RowCount + 3);
    const QString back = repeatedOperation(QStringLiteral("prior"), RowCount + 3);
    const OperationCase cases[] = {
        {"walk past the end", walk},
        {"walk, then back", QStringLiteral("next next next prior prior prior prior first next")},
        {"last", QStringLiteral("next last prior next next")},
        {"record count", QStringLiteral("count next next")},
        {"insert and post", QStringLiteral("next insert assign post prior next next")},
        {"insert dropped by a move", QStringLiteral("next next insert next next")},
        {"edit and post", QStringLiteral("next next edit assign post next")},
        {"edit posted by a move", QStringLiteral("next edit assign next next")},
        {"delete", QStringLiteral("next next delete next prior")},
        {"delete the first", QStringLiteral("delete next")},
        {"refresh", QStringLiteral("next next refresh next last")},
        {"locate", QStringLiteral("locate next next prior")},
        // The table's end is read from the end while the rest is still to read.
        {"last, then back to the first", QStringLiteral("last ") + back + QStringLiteral(" next")},
        {"last, delete and back", QStringLiteral("last delete delete prior prior next next next")},
        {"last, edit and back", QStringLiteral("last prior edit assign post prior next next")},
        {"delete the last row read", QStringLiteral("next next delete next prior delete prior next")},
        {"insert, post, then walk", QStringLiteral("insert assign post prior prior next next next first next")},
        {"insert, post, last and back", QStringLiteral("insert assign post last prior prior prior delete prior")},
        {"insert after last", QStringLiteral("last prior insert assign post prior next first next")},
        {"insert twice, then walk", QStringLiteral("insert assign post insert assign post first ") + walk},
        {"insert, post and delete", QStringLiteral("insert assign post delete prior next last")},
        {"last, then walk forward", QStringLiteral("last prior prior first ") + walk},
        {"record count after last", QStringLiteral("last prior count prior")},
    };
    for (const int firstRows : {1, 2, 3, RowCount - 1, RowCount, RowCount + 1}) {
        for (const auto& c : cases)
            QTest::addRow("%s, first %d", c.name, firstRows) << firstRows << c.operations << false;
    }
    // With write-ahead logging the reading keeps its snapshot while writes go on beside it.
    for (const auto& c : cases)
        QTest::addRow("%s, first 2, WAL", c.name) << 2 << c.operations << true;
}

void ReadInPartsTest::sameAsWholeRead()
{
    QFETCH(int, firstRows);
    QFETCH(QString, operations);
    QFETCH(bool, wal);
    StoreFixture whole(surnameRows(surnames()));
    StoreFixture parts(surnameRows(surnames()));
    if (wal) {
        TestDatabase::execute(whole.file, QStringLiteral("PRAGMA journal_mode = WAL"));
        TestDatabase::execute(parts.file, QStringLiteral("PRAGMA journal_mode = WAL"));
    }
    parts.table->setFirstRows(firstRows);
    whole.table->open();
    parts.table->open();
    performOnTwins(*whole.table, *parts.table, operations);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(parts.table->recordCount(), whole.table->recordCount());
    QVERIFY(parts.table->isFullyRead());
    for (int row = 0; row < whole.table->rows().rowCount(); ++row)
        QCOMPARE(parts.table->rows().text(row, RegistrationRecord::Surname),
                 whole.table->rows().text(row, RegistrationRecord::Surname));
    QCOMPARE(parts.storedSurnames(), whole.storedSurnames());
}

void ReadInPartsTest::readMoreReadsOn()
{
    StoreFixture f(surnameRows(surnames()));
    f.table->setFirstRows(5);
    f.table->open();
    QVERIFY(!f.table->isFullyRead());
    QCOMPARE(f.surname(), QStringLiteral("Ф00"));
    int parts = 0;
    while (f.table->readMore(10))
        ++parts;
    QCOMPARE(parts, 3); // 5 + 10 + 10 + 10 rows, then the last 5
    QVERIFY(f.table->isFullyRead());
    QVERIFY(!f.table->readMore(10));
    QCOMPARE(f.table->recordCount(), RowCount);
    QCOMPARE(f.table->recNo(), 0);

    // Closed and opened again: the first rows again, the rest to read.
    f.table->close();
    QVERIFY(f.table->isFullyRead());
    QVERIFY(!f.table->readMore(10));
    f.table->open();
    QVERIFY(!f.table->isFullyRead());
    f.table->close();
}

void ReadInPartsTest::waitsOnlyForTheRest()
{
    StoreFixture f(surnameRows(surnames()));
    QStringList told;
    f.table->setWaitHandler([&](bool waiting) { told << (waiting ? QStringLiteral("wait") : QStringLiteral("done")); });
    f.table->setFirstRows(5);
    f.table->open();
    f.table->next(); // within the first rows
    f.table->prior();
    // The end is read from the end, and a record is added and changed, without the rest.
    f.table->last();
    QCOMPARE(f.surname(), QStringLiteral("Ф39"));
    f.table->prior();
    QCOMPARE(f.surname(), QStringLiteral("Ф38"));
    f.table->insert();
    f.table->field(RegistrationRecord::Surname).assignText(QStringLiteral("Новый"));
    f.table->post();
    f.table->edit();
    f.table->field(RegistrationRecord::Surname).assignText(QStringLiteral("Новейший"));
    f.table->post();
    QVERIFY(!f.table->isFullyRead());
    QVERIFY(told.isEmpty());
    (void)f.table->recordCount();
    QCOMPARE(told, QStringList({QStringLiteral("wait"), QStringLiteral("done")}));
    QCOMPARE(f.table->recordCount(), RowCount + 1);
    QCOMPARE(f.surname(), QStringLiteral("Новейший"));
    f.table->first();
    f.table->last();
    QCOMPARE(told.size(), 2);
}

// Rows another program adds or removes while the rest is still being read are not seen, as with
// a table read whole at open; refresh reads them. (WAL lets the other program commit meanwhile.)
void ReadInPartsTest::otherProgramsChangesUnseenUntilRefresh()
{
    StoreFixture f(surnameRows(surnames()));
    TestDatabase::execute(f.file, QStringLiteral("PRAGMA journal_mode = WAL"));
    f.table->setFirstRows(3);
    f.table->open();
    TestDatabase::execute(f.file, QStringLiteral("DELETE FROM \"база\" WHERE \"Фамилия\" = 'Ф20'"));
    TestDatabase::insert(f.file, {{QStringLiteral("Фамилия"), QStringLiteral("Чужой")}});
    QCOMPARE(f.table->recordCount(), RowCount);
    QVERIFY(f.table->locate(QStringLiteral("Фамилия"), QStringLiteral("ф20")));
    QVERIFY(!f.table->locate(QStringLiteral("Фамилия"), QStringLiteral("чуж")));
    f.table->last();
    QCOMPARE(f.surname(), QStringLiteral("Ф39"));
    f.table->refresh();
    QCOMPARE(f.table->recordCount(), RowCount);
    QVERIFY(!f.table->locate(QStringLiteral("Фамилия"), QStringLiteral("ф20")));
    QVERIFY(f.table->locate(QStringLiteral("Фамилия"), QStringLiteral("чуж")));
}

// Another program commits while the rest is still to read (WAL lets it): the table's own write,
// which would meet an outdated snapshot, is made once the rest is read, as after a whole read;
// the window goes on showing the records as read at open.
void ReadInPartsTest::writeAfterAnotherProgramCommitted_data()
{
    QTest::addColumn<QString>("operations");
    QTest::addColumn<QString>("surname");
    QTest::addColumn<int>("stored");
    QTest::newRow("edit at the end") << "last edit assign post" << "Новый" << RowCount;
    QTest::newRow("edit among the first") << "next edit assign post" << "Новый" << RowCount;
    QTest::newRow("insert") << "insert assign post" << "Новый" << RowCount + 1;
    QTest::newRow("delete at the end") << "last delete" << "Ф38" << RowCount - 1;
}

void ReadInPartsTest::writeAfterAnotherProgramCommitted()
{
    QFETCH(QString, operations);
    QFETCH(QString, surname);
    QFETCH(int, stored);
    StoreFixture f(surnameRows(surnames()));
    TestDatabase::execute(f.file, QStringLiteral("PRAGMA journal_mode = WAL"));
    f.table->setFirstRows(3);
    f.table->open();
    TestDatabase::execute(f.file, QStringLiteral("UPDATE \"база\" SET \"Имя\" = 'Чужое' WHERE \"Фамилия\" = 'Ф20'"));
    for (const QString& op : operations.split(QLatin1Char(' ')))
        performOperation(*f.table, op);
    QCOMPARE(f.surname(), surname);
    QVERIFY(f.table->isFullyRead());
    QCOMPARE(f.storedSurnames().split(QLatin1Char(',')).size(), stored);
    QVERIFY(f.table->locate(QStringLiteral("Фамилия"), QStringLiteral("ф20")));
    QCOMPARE(f.table->field(RegistrationRecord::FirstName).displayText(), QString());
    f.table->refresh();
    QVERIFY(f.table->locate(QStringLiteral("Фамилия"), QStringLiteral("ф20")));
    QCOMPARE(f.table->field(RegistrationRecord::FirstName).displayText(), QStringLiteral("Чужое"));
}

QTEST_GUILESS_MAIN(ReadInPartsTest)
#include "tst_ReadInParts.moc"
