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

namespace {

// Surnames whose order by collation is not the order of the rows: Ф39 first, Ф00 last; three
// spellings of one surname that collate equal, all among the later rows; two records born on one
// day, the later row at the earlier hour.
QList<TestDatabase::Row> searchRows()
{
    QList<TestDatabase::Row> rows;
    for (int i = 0; i < RowCount; ++i) {
        QString surname = QStringLiteral("Ф%1").arg(RowCount - 1 - i, 2, 10, QLatin1Char('0'));
        if (i == 22)
            surname = QStringLiteral("иванов");
        else if (i == 31)
            surname = QStringLiteral("ИВАНОВ");
        else if (i == 35)
            surname = QStringLiteral("Иванов");
        TestDatabase::Row row{{QStringLiteral("Фамилия"), surname}};
        if (i == 12 || i == 27)
            row.insert(QStringLiteral("Дата рождения"), QStringLiteral("1985-03-15 08:30:00"));
        if (i == 33)
            row.insert(QStringLiteral("Дата рождения"), QStringLiteral("1985-03-15 00:00:00"));
        rows << row;
    }
    return rows;
}

// The operations of performOperation, and searches: "find:TEXT" by surname, "key:N" by "Код",
// "born:DATE" by date of birth.
bool searchOperation(Table& t, const QString& op)
{
    const auto by = [&](const char* field, int prefix) { return t.locate(QString::fromUtf8(field), op.mid(prefix)); };
    if (op.startsWith(QLatin1String("find:")))
        return by("Фамилия", 5);
    if (op.startsWith(QLatin1String("key:")))
        return by("Код", 4);
    if (op.startsWith(QLatin1String("born:")))
        return by("Дата рождения", 5);
    performOperation(t, op);
    return true;
}

// What the operator sees of the current record; the record number, which needs every row before
// the current one, is compared once the rest is read.
QString recordLook(Table& t)
{
    return QStringLiteral("state %1 bof %2 eof %3 empty %4 surname %5 key %6")
        .arg(int(t.state()))
        .arg(t.bof())
        .arg(t.eof())
        .arg(t.isEmpty())
        .arg(t.field(RegistrationRecord::Surname).displayText(), t.field(RegistrationRecord::Key).displayText());
}

// Two copies of one file: one table read whole at open, the other its first rows only (the rest
// in the background), both opened; with WAL the file keeps write-ahead logging.
struct TwinFiles
{
    TwinFiles(const QString& source, int firstRows, bool wal)
        : whole(StoreFixture::CopyOf{source}), parts(StoreFixture::CopyOf{source})
    {
        if (wal) {
            TestDatabase::execute(whole.file, QStringLiteral("PRAGMA journal_mode = WAL"));
            TestDatabase::execute(parts.file, QStringLiteral("PRAGMA journal_mode = WAL"));
        }
        parts.table->setFirstRows(firstRows);
        whole.table->open();
        parts.table->open();
    }
    StoreFixture whole;
    StoreFixture parts;
};

} // namespace

class ReadInPartsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameAsWholeRead_data();
    void sameAsWholeRead();
    void readMoreReadsOn();
    void waitsOnlyForTheRest();
    void otherProgramsChangesUnseenUntilRefresh();
    void writeAfterAnotherProgramCommitted_data();
    void writeAfterAnotherProgramCommitted();
    void searchDuringReadSameAsWholeRead_data();
    void searchDuringReadSameAsWholeRead();

private:
    // The files the twin tables are copied from, each written once.
    QTemporaryDir m_files;
    QString m_surnamesFile;
    QString m_searchFile;
};

void ReadInPartsTest::initTestCase()
{
    QVERIFY(m_files.isValid());
    m_surnamesFile = TestDatabase::create(m_files.path(), surnameRows(surnames()), QStringLiteral("surnames.mdb"));
    m_searchFile = TestDatabase::create(m_files.path(), searchRows(), QStringLiteral("search.mdb"));
}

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
    TwinFiles twins(m_surnamesFile, firstRows, wal);
    StoreFixture& whole = twins.whole;
    StoreFixture& parts = twins.parts;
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
    // A search is answered from the file.
    QVERIFY(f.table->locate(QStringLiteral("Фамилия"), QStringLiteral("ф2")));
    QCOMPARE(f.surname(), QStringLiteral("Ф20"));
    f.table->next();
    QCOMPARE(f.surname(), QStringLiteral("Ф21"));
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


// A search made while the rest is read is answered from the file, not from the rows held; it finds
// the record a table read whole finds, and the moves, writes and further searches around it go on
// as there.
void ReadInPartsTest::searchDuringReadSameAsWholeRead_data()
{
    QTest::addColumn<int>("firstRows");
    QTest::addColumn<QString>("operations");
    QTest::addColumn<bool>("wal");
    const QString walk = repeatedOperation(QStringLiteral("next"), RowCount + 3);
    const QString back = repeatedOperation(QStringLiteral("prior"), RowCount + 3);
    const OperationCase cases[] = {
        {"found among the rows read", QStringLiteral("find:ф3 next prior")},
        {"found in the last row, walk back", QStringLiteral("find:ф0 next prior prior prior next")},
        {"found in the middle, walk both ways",
         QStringLiteral("find:ф2 prior prior prior next next next next next next")},
        {"found, then first and walk", QStringLiteral("find:ф2 first ") + walk},
        {"found, then last and back", QStringLiteral("find:ф2 last ") + back},
        {"two found, walk from the earlier", QStringLiteral("find:ф2 find:ф15 prior prior prior prior prior prior "
                                                            "prior next next next next next next next next")},
        {"two found, walk from the later", QStringLiteral("find:ф15 find:ф2 next next next next next next next "
                                                          "next prior prior prior")},
        {"found twice and walked on", QStringLiteral("find:ф25 find:ф10 find:ф25 ") + walk},
        {"found in the tail", QStringLiteral("last prior find:ф0 prior find:ф01 next")},
        {"equal texts: the first row", QStringLiteral("find:иван next find:ИВАНОВ prior")},
        {"whole day: the earliest hour", QStringLiteral("born:15.03.1985 next prior born:15.03.1985")},
        {"by key", QStringLiteral("key:30 next prior key:999 next")},
        {"not found", QStringLiteral("find:ф2 find:я next find:ф99 prior")},
        {"delete around the found", QStringLiteral("find:ф10 delete delete delete prior prior")},
        {"delete the found, then search again",
         QStringLiteral("find:ф15 delete find:ф15 find:ф1 next prior")},
        {"found in the last row, delete it", QStringLiteral("find:ф0 delete prior delete next")},
        {"edit the found, then search the new text",
         QStringLiteral("find:ф2 edit assign post find:нов next prior")},
        {"edit left for the search to post", QStringLiteral("find:ф20 edit assign find:ф1 find:нов")},
        {"insert, then search it", QStringLiteral("insert assign post find:нов prior find:ф0 next")},
        {"found, then insert and walk", QStringLiteral("find:ф20 insert assign post prior prior next next")},
        {"found, then record count", QStringLiteral("find:ф20 count next")},
        {"found, then refresh", QStringLiteral("find:ф20 refresh next find:ф5")},
    };
    for (const int firstRows : {1, 2, 3, 10, RowCount - 1, RowCount + 1}) {
        for (const auto& c : cases)
            QTest::addRow("%s, first %d", c.name, firstRows) << firstRows << c.operations << false;
    }
    for (const auto& c : cases)
        QTest::addRow("%s, first 2, WAL", c.name) << 2 << c.operations << true;
}

void ReadInPartsTest::searchDuringReadSameAsWholeRead()
{
    QFETCH(int, firstRows);
    QFETCH(QString, operations);
    QFETCH(bool, wal);
    TwinFiles twins(m_searchFile, firstRows, wal);
    StoreFixture& whole = twins.whole;
    StoreFixture& parts = twins.parts;
    for (const QString& op : operations.split(QLatin1Char(' '))) {
        const bool found = searchOperation(*whole.table, op);
        QCOMPARE(searchOperation(*parts.table, op), found);
        QCOMPARE(recordLook(*parts.table), recordLook(*whole.table));
    }
    QCOMPARE(lookOf(*parts.table), lookOf(*whole.table));
    QCOMPARE(parts.table->recordCount(), whole.table->recordCount());
    QVERIFY(parts.table->isFullyRead());
    QCOMPARE(lookOf(*parts.table), lookOf(*whole.table));
    for (int row = 0; row < whole.table->rows().rowCount(); ++row)
        QCOMPARE(parts.table->rows().text(row, RegistrationRecord::Key),
                 whole.table->rows().text(row, RegistrationRecord::Key));
    QCOMPARE(parts.storedSurnames(), whole.storedSurnames());
}

QTEST_GUILESS_MAIN(ReadInPartsTest)
#include "tst_ReadInParts.moc"
