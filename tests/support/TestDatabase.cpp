#include "tests/support/TestDatabase.h"

#include "tools/Schema.h"

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QProcess>

#include <sqlite3.h>

#include <stdexcept>

namespace {

class Handle
{
public:
    Handle(const QString& file, bool create)
    {
        const QByteArray path = file.toUtf8();
        const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
        if (sqlite3_open_v2(path.constData(), &m_db, flags, nullptr) != SQLITE_OK)
            fail("open " + file);
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~Handle() { sqlite3_close(m_db); }

    [[noreturn]] void fail(const QString& what) const
    {
        throw std::runtime_error(
            (what + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(m_db))).toStdString());
    }

    QList<QVariantList> run(const QString& sql, const QVariantList& values)
    {
        sqlite3_stmt* stmt = nullptr;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
            fail(sql);
        std::vector<QByteArray> keep;
        keep.reserve(std::size_t(values.size()));
        for (int i = 0; i < values.size(); ++i)
            bind(stmt, i + 1, values[i], keep);
        QList<QVariantList> rows;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            QVariantList row;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_INTEGER:
                    row << QVariant(qlonglong(sqlite3_column_int64(stmt, c)));
                    break;
                case SQLITE_FLOAT:
                    row << QVariant(sqlite3_column_double(stmt, c));
                    break;
                case SQLITE_TEXT:
                    row << QVariant(
                        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                          sqlite3_column_bytes(stmt, c)));
                    break;
                case SQLITE_BLOB:
                    row << QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, c)),
                                               sqlite3_column_bytes(stmt, c)));
                    break;
                default:
                    row << QVariant();
                }
            }
            rows << row;
        }
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE)
            fail(sql);
        return rows;
    }

private:
    static void bind(sqlite3_stmt* stmt, int index, const QVariant& value, std::vector<QByteArray>& keep)
    {
        if (!value.isValid() || value.isNull()) {
            sqlite3_bind_null(stmt, index);
            return;
        }
        switch (value.typeId()) {
        case QMetaType::QByteArray:
            keep.push_back(value.toByteArray());
            sqlite3_bind_blob(stmt, index, keep.back().constData(), int(keep.back().size()), SQLITE_STATIC);
            return;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Bool:
            sqlite3_bind_int64(stmt, index, value.toLongLong());
            return;
        case QMetaType::Double:
            sqlite3_bind_double(stmt, index, value.toDouble());
            return;
        case QMetaType::QDate:
            keep.push_back(value.toDate().toString(QStringLiteral("yyyy-MM-dd 00:00:00")).toUtf8());
            break;
        case QMetaType::QDateTime:
            keep.push_back(value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8());
            break;
        default:
            keep.push_back(value.toString().toUtf8());
        }
        sqlite3_bind_text(stmt, index, keep.back().constData(), int(keep.back().size()), SQLITE_STATIC);
    }

    sqlite3* m_db = nullptr;
};

QString quoted(const QString& name)
{
    QString result = name;
    result.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + result + QLatin1Char('"');
}

} // namespace

QString TestDatabase::create(const QString& dir, const QList<Row>& rows, const QString& fileName)
{
    const QString file = createWithSql(dir, {QString::fromUtf8(Schema::CreateTable)}, fileName);
    for (const Row& row : rows)
        insert(file, row);
    return file;
}

QString TestDatabase::createWithSql(const QString& dir, const QStringList& statements,
                                    const QString& fileName)
{
    const QString file = QDir(dir).absoluteFilePath(fileName);
    QFile::remove(file);
    Handle db(file, true);
    for (const QString& sql : statements)
        db.run(sql, {});
    return file;
}

void TestDatabase::insert(const QString& file, const Row& row)
{
    if (row.isEmpty()) {
        execute(file, QStringLiteral("INSERT INTO \"база\" DEFAULT VALUES"));
        return;
    }
    QStringList names;
    QStringList marks;
    QVariantList values;
    for (auto it = row.begin(); it != row.end(); ++it) {
        names << quoted(it.key());
        marks << QStringLiteral("?");
        values << it.value();
    }
    execute(file,
            QStringLiteral("INSERT INTO \"база\" (%1) VALUES (%2)")
                .arg(names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
            values);
}

void TestDatabase::execute(const QString& file, const QString& sql, const QVariantList& values)
{
    Handle db(file, false);
    db.run(sql, values);
}

QList<QVariantList> TestDatabase::query(const QString& file, const QString& sql, const QVariantList& values)
{
    Handle db(file, false);
    return db.run(sql, values);
}

QVariant TestDatabase::value(const QString& file, const QString& sql, const QVariantList& values)
{
    const QList<QVariantList> rows = query(file, sql, values);
    return rows.isEmpty() || rows.first().isEmpty() ? QVariant() : rows.first().first();
}

int TestDatabase::runMkdb(const QStringList& arguments, QString* errorOutput)
{
    const QString program = qEnvironmentVariable("REGISTR_MKDB");
    if (program.isEmpty())
        return -1;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000))
        return -1;
    if (errorOutput)
        *errorOutput = QString::fromLocal8Bit(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QByteArray TestDatabase::bmp(int width, int height, unsigned rgb)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(rgb));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}
