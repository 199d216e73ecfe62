/*
 * Writes a temporary database file from a list of people and lets the card tests read it back.
 * Both constructors go through create(), which fills the file and sets m_path. open() is a
 * separate step and must come before table() or dataSource(), which dereference pointers that are
 * empty until then. The reading methods go by path through query() and SQL, not through the opened
 * table, so they show what is stored rather than what is being edited. Pictures draws small
 * two-colour images and encodes them in memory.
 */
#include "tests/card/CardDatabase.h"

#include "tests/support/TestDatabase.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

CardDatabase::CardDatabase(int count)
{
    std::vector<Person> people;
    for (int i = 0; i < count; ++i) {
        // i % 28 + 1 keeps the day within 01 to 28: i = 0 gives 1985-03-01, i = 27 gives
        // 1985-03-28 and i = 28 starts again at 01. Document numbers begin at 1000, and the null
        // photo becomes a null in the row.
        people.push_back({QStringLiteral("Фамилия%1").arg(i + 1), QStringLiteral("Имя%1").arg(i + 1),
                          QStringLiteral("1985-03-%1 00:00:00").arg(i % 28 + 1, 2, 10, QLatin1Char('0')),
                          QVariant(qint64(1000 + i)), QByteArray()});
    }
    create(people);
}

CardDatabase::CardDatabase(const std::vector<Person>& people)
{
    create(people);
}

CardDatabase::~CardDatabase()
{
    // The reverse of open(): the data source holds the table's pointer and the table was built on
    // the connection, so each goes before what it refers to. The temporary folder is a member and
    // is removed only after this body.
    m_dataSource.reset();
    m_table.reset();
    m_connection.reset();
}

void CardDatabase::create(const std::vector<Person>& people)
{
    QList<TestDatabase::Row> rows;
    for (const Person& person : people) {
        // Empty texts stay empty texts in the file, not nulls.
        const QString empty = QStringLiteral("");
        rows.append({{QStringLiteral("Фамилия"), person.surname},
                     {QStringLiteral("Имя"), person.firstName},
                     {QStringLiteral("Отчество"), QStringLiteral("Петрович")},
                     {QStringLiteral("Дата рождения"), person.birthDate},
                     {QStringLiteral("Вид заявления"), empty},
                     {QStringLiteral("Тип документа"), empty},
                     {QStringLiteral("Номер документа"), person.documentNumber},
                     {QStringLiteral("Орган выдачи"), QStringLiteral("МВД")},
                     {QStringLiteral("Дата выдачи"), QStringLiteral("2020-06-01 00:00:00")},
                     {QStringLiteral("Дата регистрации"), QStringLiteral("2024-05-20 00:00:00")},
                     {QStringLiteral("номер уд личности"), empty},
                     {QStringLiteral("Регистрационный пункт"), QStringLiteral("Пункт 1")},
                     {QStringLiteral("Город"), QStringLiteral("Алматы")},
                     {QStringLiteral("Район"), QStringLiteral("Медеуский")},
                     {QStringLiteral("ЦОН"), QStringLiteral("ЦОН 2")},
                     {QStringLiteral("Оператор"), QStringLiteral("Оператор")},
                     {QStringLiteral("Фото"), person.photo.isNull() ? QVariant() : QVariant(person.photo)}});
    }
    m_path = TestDatabase::create(m_dir.path(), rows);
}

void CardDatabase::open()
{
    m_connection = std::make_unique<Connection>(Connection::connectionStringFor(m_path));
    m_table = std::make_unique<Table>(*m_connection);
    m_dataSource = std::make_unique<DataSource>(m_table.get());
    m_table->open();
}

QVariantList CardDatabase::query(const QString& sql, const QVariantList& arguments) const
{
    QVariantList values;
    // Only the first column of each row is kept, so a query should select just the one value its
    // caller wants.
    for (const QVariantList& row : TestDatabase::query(m_path, sql, arguments))
        values.append(row.value(0));
    return values;
}

QVariantList CardDatabase::column(const QString& column) const
{
    return query(QStringLiteral(R"(SELECT "%1" FROM "база" ORDER BY "Код")").arg(column), {});
}

QVariant CardDatabase::value(const QString& column, qint64 key) const
{
    const QVariantList values =
        query(QStringLiteral(R"(SELECT "%1" FROM "база" WHERE "Код" = ?)").arg(column), {QVariant(key)});
    // No row with this key gives an invalid QVariant.
    return values.isEmpty() ? QVariant() : values.constFirst();
}

qint64 CardDatabase::lastKey() const
{
    // max() over an empty table still returns one row, holding null; toLongLong() turns that into
    // 0, so 0 means there are no records.
    const QVariantList values = query(QStringLiteral(R"(SELECT max("Код") FROM "база")"), {});
    return values.isEmpty() ? 0 : values.constFirst().toLongLong();
}

int CardDatabase::rowCount() const
{
    return int(query(QStringLiteral(R"(SELECT count(*) FROM "база")"), {}).value(0).toLongLong());
}

QImage Pictures::sample(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 40));
    QPainter painter(&image);
    // Integer halves: the default 12 x 9 picture gets a 6 x 4 blue block in its top left corner,
    // the rest stays red.
    painter.fillRect(0, 0, width / 2, height / 2, QColor(10, 120, 220));
    return image;
}

QByteArray Pictures::bmp(int width, int height)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    sample(width, height).save(&buffer, "BMP");
    return bytes;
}

QByteArray Pictures::jpeg()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    sample().save(&buffer, "JPG");
    return bytes;
}
