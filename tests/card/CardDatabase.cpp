#include "tests/card/CardDatabase.h"

#include "tools/Schema.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <sqlite3.h>

#include <stdexcept>

namespace {

struct Db
{
    sqlite3* handle = nullptr;
    explicit Db(const QString& path, int flags)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &handle, flags, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(handle));
    }
    ~Db() { sqlite3_close(handle); }
};

void bind(sqlite3_stmt* statement, int index, const QVariant& value)
{
    if (!value.isValid() || (value.isNull() && value.typeId() != QMetaType::QString)) {
        sqlite3_bind_null(statement, index);
    } else if (value.typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = value.toByteArray();
        sqlite3_bind_blob(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    } else if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong) {
        sqlite3_bind_int64(statement, index, value.toLongLong());
    } else {
        const QByteArray text = value.toString().toUtf8();
        sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
}

QVariant columnValue(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(statement, column)));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)),
                          sqlite3_column_bytes(statement, column));
    default:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                                 sqlite3_column_bytes(statement, column));
    }
}

} // namespace

CardDatabase::CardDatabase(int count)
{
    std::vector<Person> people;
    for (int i = 0; i < count; ++i) {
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
    m_dataSource.reset();
    m_table.reset();
    m_connection.reset();
}

void CardDatabase::create(const std::vector<Person>& people)
{
    m_path = QDir(m_dir.path()).filePath(QStringLiteral("Access.mdb"));
    Db db(m_path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (sqlite3_exec(db.handle, Schema::CreateTable, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db.handle));
    for (const Person& person : people) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(
            db.handle,
            R"(INSERT INTO "база" ("Фамилия", "Имя", "Отчество", "Дата рождения", "Вид заявления",
                              "Тип документа", "Номер документа", "Орган выдачи", "Дата выдачи",
                              "Дата регистрации", "номер уд личности", "Регистрационный пункт", "Город",
                              "Район", "ЦОН", "Оператор", "Фото")
                              VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))",
            -1, &statement, nullptr);
        const QVariantList values = {person.surname,
                                     person.firstName,
                                     QStringLiteral("Петрович"),
                                     person.birthDate,
                                     QString(),
                                     QString(),
                                     person.documentNumber,
                                     QStringLiteral("МВД"),
                                     QStringLiteral("2020-06-01 00:00:00"),
                                     QStringLiteral("2024-05-20 00:00:00"),
                                     QString(),
                                     QStringLiteral("Пункт 1"),
                                     QStringLiteral("Алматы"),
                                     QStringLiteral("Медеуский"),
                                     QStringLiteral("ЦОН 2"),
                                     QStringLiteral("Оператор"),
                                     person.photo.isNull() ? QVariant() : QVariant(person.photo)};
        for (int i = 0; i < values.size(); ++i)
            bind(statement, i + 1, values.at(i));
        const int rc = sqlite3_step(statement);
        sqlite3_finalize(statement);
        if (rc != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(db.handle));
    }
}

void CardDatabase::open()
{
    m_connection = std::make_unique<Connection>(
        QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Persist Security Info=False")
            .arg(m_path));
    m_table = std::make_unique<Table>(*m_connection);
    m_dataSource = std::make_unique<DataSource>(m_table.get());
    m_table->open();
}

QVariantList CardDatabase::query(const QString& sql, const QVariantList& arguments) const
{
    Db db(m_path, SQLITE_OPEN_READONLY);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db.handle, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db.handle));
    for (int i = 0; i < arguments.size(); ++i)
        bind(statement, i + 1, arguments.at(i));
    QVariantList values;
    while (sqlite3_step(statement) == SQLITE_ROW)
        values.append(columnValue(statement, 0));
    sqlite3_finalize(statement);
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
    return values.isEmpty() ? QVariant() : values.constFirst();
}

qint64 CardDatabase::lastKey() const
{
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
