// A table that reads its first rows at open and the rest later behaves, operation by operation,
// as one that read every row at open; every part comes from the snapshot of the first.
#include "tests/store/StoreFixture.h"

#include <QtTest>

namespace {

constexpr int RowCount = 40;

QStringList surnames()
{
    QStringList names;
    for (int i = 0; i < RowCount; ++i)
        names << QStringLiteral("Ф%1").arg(i, 2, 10, QLatin1Char('0'));
    return names;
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
};

void ReadInPartsTest::sameAsWholeRead_data()
{
    QTest::addColumn<int>("firstRows");
    QTest::addColumn<QString>("operations");
    const QString walk = QStringList(RowCount + 3, QStringLiteral("next")).join(QLatin1Char(' '));
    const struct
    {
        const char* name;
        QString operations;
    } cases[] = {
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
    };
    for (const int firstRows : {1, 2, 3, RowCount - 1, RowCount, RowCount + 1}) {
        for (const auto& c : cases)
            QTest::addRow("%s, first %d", c.name, firstRows) << firstRows << c.operations;
    }
}

void ReadInPartsTest::sameAsWholeRead()
{
    QFETCH(int, firstRows);
    QFETCH(QString, operations);
    StoreFixture whole(surnameRows(surnames()));
    StoreFixture parts(surnameRows(surnames()));
    parts.table->setFirstRows(firstRows);
    whole.table->open();
    parts.table->open();
    QCOMPARE(lookOf(*parts.table), lookOf(*whole.table));
    for (const QString& op : operations.split(QLatin1Char(' '))) {
        performOperation(*whole.table, op);
        performOperation(*parts.table, op);
        QCOMPARE(lookOf(*parts.table), lookOf(*whole.table));
    }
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
    QVERIFY(told.isEmpty());
    f.table->last();
    QCOMPARE(told, QStringList({QStringLiteral("wait"), QStringLiteral("done")}));
    QCOMPARE(f.surname(), QStringLiteral("Ф39"));
    f.table->first();
    f.table->last();
    (void)f.table->recordCount();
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

QTEST_GUILESS_MAIN(ReadInPartsTest)
#include "tst_ReadInParts.moc"
