// The rows a table holds give back every value exactly as the file stores it: each storage class,
// null, empty and long texts, the lengths where the held form changes, integers at the edges of
// their widths, texts that repeat and texts that do not, photos. Checked cell by cell against what
// SQLite itself reads from the same file, after open, while the rest is read, and after changes.
#include "store/RowStore.h"
#include "tests/store/StoreFixture.h"

#include <QtTest>

namespace {

// registr-mkdb's table filled by SQL: row i (from 1) takes each column's value from the kind
// i selects, so that every kind meets every other and most values repeat. surnames distinct
// surnames in turn; dates of birth over dateDays days.
QString fillSql(int rows, int surnames, int dateDays)
{
    // A text of n ASCII bytes after a two-byte letter: n + 2 bytes.
    auto text = [](int n) { return QStringLiteral("('ж' || substr(hex(zeroblob(%1)), 1, %1))").arg(n); };
    const QStringList firstNames = {
        QStringLiteral("NULL"),
        QStringLiteral("''"),
        QStringLiteral("'Ян'"),  // 4 bytes
        QStringLiteral("'Ли'") + QStringLiteral(" || 'x'"), // 5 bytes
        QStringLiteral("'я'"),   // 2 bytes
        QStringLiteral("x'00ff10'"),
        QStringLiteral("x''"),
        QStringLiteral("1.5"),
        QStringLiteral("-7"),
        text(60),    // 62 bytes
        text(62),    // 64
        text(63),    // 65
        text(204),   // 206
        text(205),   // 207
        text(206),   // 208
        text(300),
        text(16381), // 16383
        text(16382), // 16384
        text(70000),
        QStringLiteral("zeroblob(40)"),
        QStringLiteral("zeroblob(31)"),
        QStringLiteral("zeroblob(32)"),
        QStringLiteral("'Имя' || (i % 30)"),
    };
    const QStringList numbers = {
        QStringLiteral("0"),           QStringLiteral("1"),           QStringLiteral("-1"),
        QStringLiteral("127"),         QStringLiteral("128"),         QStringLiteral("-128"),
        QStringLiteral("-129"),        QStringLiteral("32767"),       QStringLiteral("-32769"),
        QStringLiteral("8388607"),     QStringLiteral("-8388609"),    QStringLiteral("2147483648"),
        QStringLiteral("140737488355328"), QStringLiteral("-9223372036854775807 - 1"),
        QStringLiteral("9223372036854775807"), QStringLiteral("NULL"), QStringLiteral("'текст'"),
        QStringLiteral("2.25"),        QStringLiteral("i * 1000"),
    };
    auto choice = [](const QStringList& values, int salt) {
        QString sql = QStringLiteral("CASE (i * %1) % %2").arg(salt).arg(values.size());
        for (int k = 0; k < values.size(); ++k)
            sql += QStringLiteral(" WHEN %1 THEN %2").arg(k).arg(values[k]);
        return sql + QStringLiteral(" END");
    };
    return QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
               "INSERT INTO \"база\" (\"Фамилия\", \"Имя\", \"Отчество\", \"Дата рождения\", \"Номер документа\", "
               "\"Город\", \"Оператор\", \"номер уд личности\", \"Фото\") "
               "SELECT CASE WHEN i % 97 = 0 THEN NULL ELSE 'Фамилия' || (i % %2) END, %4, %5, "
               "date('1950-01-01', '+' || (i % %3) || ' days') || ' 00:00:00', %6, "
               "CASE i % 3 WHEN 0 THEN 'Алматы' WHEN 1 THEN 'Тараз' END, %7, printf('%09d', i * 7919), "
               "CASE WHEN i % 500 = 0 THEN zeroblob(i) END FROM n")
        .arg(rows)
        .arg(surnames)
        .arg(dateDays)
        .arg(choice(firstNames, 1), choice(firstNames, 7), choice(numbers, 1), choice(numbers, 5));
}

// Every held column of every row as SQLite reads it, in key order: the photo as its length.
QList<QVariantList> storedRows(const QString& file)
{
    QStringList columns;
    for (int field = 0; field < RegistrationRecord::FieldCount; ++field) {
        const QString name = Engine::quoted(RegistrationRecord::fields()[std::size_t(field)].name);
        columns << (field == RegistrationRecord::Photo ? QStringLiteral("typeof(length(%1)), length(%1)").arg(name)
                                                       : QStringLiteral("typeof(%1), %1").arg(name));
    }
    return TestDatabase::query(
        file, QStringLiteral("SELECT %1 FROM \"база\" ORDER BY \"Код\"").arg(columns.join(QStringLiteral(", "))));
}

// A held cell as "type:value", in the form SQLite's typeof() and value give.
QString heldText(const CellView& cell)
{
    switch (cell.type) {
    case CellType::Null:
        return QStringLiteral("null:");
    case CellType::Integer:
        return QStringLiteral("integer:%1").arg(cell.integer);
    case CellType::Float:
        return QStringLiteral("real:%1").arg(cell.real, 0, 'g', 17);
    case CellType::Text:
        return QStringLiteral("text:") + QString::fromUtf8(cell.data, cell.size);
    case CellType::Blob:
        return QStringLiteral("blob:") + QString::fromLatin1(QByteArray(cell.data, cell.size).toHex());
    }
    return {};
}

QString storedText(const QString& type, const QVariant& value)
{
    if (type == QLatin1String("null"))
        return QStringLiteral("null:");
    if (type == QLatin1String("integer"))
        return QStringLiteral("integer:%1").arg(value.toLongLong());
    if (type == QLatin1String("real"))
        return QStringLiteral("real:%1").arg(value.toDouble(), 0, 'g', 17);
    if (type == QLatin1String("text"))
        return QStringLiteral("text:") + value.toString();
    return QStringLiteral("blob:") + QString::fromLatin1(value.toByteArray().toHex());
}

// The first row, column and both values where the table's held rows differ from the file; "" when
// every cell is the same.
QString firstDifference(const Table& table, const QString& file)
{
    const QList<QVariantList> stored = storedRows(file);
    const RowAccess& rows = table.rows();
    if (rows.rowCount() != stored.size())
        return QStringLiteral("%1 rows held, %2 stored").arg(rows.rowCount()).arg(stored.size());
    for (int row = 0; row < rows.rowCount(); ++row) {
        for (int field = 0; field < RegistrationRecord::FieldCount; ++field) {
            const QString held = heldText(rows.cell(row, field));
            const QString want = storedText(stored[row][2 * field].toString(), stored[row][2 * field + 1]);
            if (held != want)
                return QStringLiteral("row %1 field %2: held %3, stored %4")
                    .arg(row)
                    .arg(field)
                    .arg(held.left(80), want.left(80));
        }
    }
    return {};
}

} // namespace

class HeldRowsTest : public QObject
{
    Q_OBJECT

private slots:
    void everyValueAsStored_data();
    void everyValueAsStored();
    void changesKeepEveryValue_data();
    void changesKeepEveryValue();
    void photosByTheirLength();
};

void HeldRowsTest::everyValueAsStored_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("surnames");
    QTest::addColumn<int>("dateDays");
    QTest::addColumn<int>("firstRows");
    // A store of few rows keeps every text in its row; a large one keeps repeated texts once, and
    // a column stops doing so when its texts prove mostly distinct.
    QTest::newRow("small") << 60 << 20 << 10 << 0;
    QTest::newRow("just before keeping texts once") << RowStore::SharingFrom << 20 << 30 << 0;
    QTest::newRow("repeated texts") << 3000 << 40 << 200 << 0;
    QTest::newRow("distinct surnames and dates") << 9000 << 9000 << 8000 << 0;
    QTest::newRow("read in parts") << 9000 << 9000 << 8000 << 700;
}

void HeldRowsTest::everyValueAsStored()
{
    QFETCH(int, rows);
    QFETCH(int, surnames);
    QFETCH(int, dateDays);
    QFETCH(int, firstRows);
    StoreFixture f;
    QCOMPARE(TestDatabase::runScriptOnFile(f.file, fillSql(rows, surnames, dateDays)), QString());
    f.table->setFirstRows(firstRows);
    f.table->open();
    while (f.table->readMore(1000)) {
    }
    QCOMPARE(f.table->recordCount(), rows);
    QCOMPARE(firstDifference(*f.table, f.file), QString());
    // The display text of a field in a row kept once, as the views show it.
    f.table->last();
    QCOMPARE(f.table->field(RegistrationRecord::City).displayText(),
             TestDatabase::value(f.file, QStringLiteral("SELECT \"Город\" FROM \"база\" ORDER BY \"Код\" DESC")).toString());
}

// While the rest is read and after: rows inserted beside the rows read from the table's end,
// records edited (written anew), deleted; the held rows stay the file's cell for cell, as they
// do on a table read whole at open.
void HeldRowsTest::changesKeepEveryValue_data()
{
    QTest::addColumn<int>("firstRows");
    QTest::addColumn<QString>("operations");
    const struct
    {
        const char* name;
        QString operations;
    } cases[] = {
        {"edit, then read on", QStringLiteral("next edit assign post")},
        {"insert beside the tail", QStringLiteral("last insert assign post prior prior insert assign post")},
        {"delete at the end, then insert", QStringLiteral("last delete delete insert assign post")},
        {"delete among the first", QStringLiteral("next next delete delete next edit assign post")},
        {"edit at the end", QStringLiteral("last prior edit assign post")},
        {"refresh after changes", QStringLiteral("last edit assign post first delete refresh")},
    };
    for (const int firstRows : {0, 50}) {
        for (const auto& c : cases)
            QTest::addRow("%s, first %d", c.name, firstRows) << firstRows << c.operations;
    }
}

void HeldRowsTest::changesKeepEveryValue()
{
    QFETCH(int, firstRows);
    QFETCH(QString, operations);
    StoreFixture f;
    QCOMPARE(TestDatabase::runScriptOnFile(f.file, fillSql(3000, 6000, 300)), QString());
    f.table->setFirstRows(firstRows);
    f.table->open();
    for (const QString& op : operations.split(QLatin1Char(' ')))
        performOperation(*f.table, op);
    QCOMPARE(f.table->state(), TableState::Browse);
    while (f.table->readMore(1000)) {
    }
    QCOMPARE(firstDifference(*f.table, f.file), QString());
    QVERIFY(f.table->locate(QStringLiteral("Фамилия"), QStringLiteral("новый")) ||
            operations.endsWith(QLatin1String("refresh")) || !operations.contains(QLatin1String("assign")));
}

// A photo is held as its length; its bytes are read by key when shown, each row its own.
void HeldRowsTest::photosByTheirLength()
{
    StoreFixture f;
    QCOMPARE(TestDatabase::runScriptOnFile(f.file, fillSql(2000, 50, 100)), QString());
    QList<QByteArray> photos;
    for (int k = 1; k <= 4; ++k) {
        photos << TestDatabase::bmp(k * 10, k * 7, 0x102030u * unsigned(k));
        TestDatabase::execute(f.file, QStringLiteral("UPDATE \"база\" SET \"Фото\" = ? WHERE \"Код\" = ?"),
                              {photos.last(), 1500 + k});
    }
    f.table->setFirstRows(100);
    f.table->open();
    f.table->last(); // the end, read before the rows between
    for (int k = 4; k >= 1; --k) {
        while (f.table->field(RegistrationRecord::Key).displayText() != QString::number(1500 + k))
            f.table->prior();
        QCOMPARE(f.table->field(RegistrationRecord::Photo).asBytes(), photos[k - 1]);
    }
    while (f.table->readMore(1000)) {
    }
    QCOMPARE(firstDifference(*f.table, f.file), QString());
}

QTEST_GUILESS_MAIN(HeldRowsTest)
#include "tst_HeldRows.moc"
