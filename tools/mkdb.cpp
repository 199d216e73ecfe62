// registr-mkdb: makes a database file for the program, or the table on a PostgreSQL server.
//   registr-mkdb FILE                                an empty table
//   registr-mkdb --demo FILE                         a few dozen realistic records, some with photos
//   registr-mkdb --records N [--photo-bytes B] [--names realistic|few] FILE
//                                                    N generated records (benchmarks)
//   --no-journal                                     without the change journal "журнал"
//   registr-mkdb --add-journal FILE                  adds the change journal to an existing file
//   registr-mkdb --backup FILE DEST                  a consistent copy of FILE, made while it is in use
//   registr-mkdb --database ADDRESS [...]            the same on the server ADDRESS names
//                                                    (postgresql://..., service=NAME)
// It never overwrites an existing file or table and exits non-zero with a message on any failure.

#include "failure/Error.h"
#include "engines/PostgresEngine.h"
#include "store/Field.h"
#include "store/RegistrationRecord.h"
#include "store/StoredValue.h"
#include "engines/SqliteOnlineCopy.h"
#include "tools/Schema.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Failure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

class Database
{
public:
    explicit Database(const QString& fileName, bool create = true)
    {
        const QByteArray path = fileName.toUtf8();
        if (sqlite3_open_v2(path.constData(), &m_db,
                            SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0), nullptr) != SQLITE_OK) {
            const std::string reason = m_db ? sqlite3_errmsg(m_db) : "out of memory";
            sqlite3_close(m_db); // the destructor of an object not made does not run
            m_db = nullptr;
            throw Failure(std::string(create ? "cannot create the file" : "cannot open the file") + ": " + reason);
        }
        sqlite3_busy_timeout(m_db, 5000);
    }

    // What the file holds under a name (letter case ignored, as the program matches it): "table",
    // "view", another kind, or "" for nothing.
    std::string kindOf(const QString& name)
    {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, "SELECT name, type FROM sqlite_master", -1, &stmt, nullptr) != SQLITE_OK) {
            if (sqlite3_errcode(m_db) == SQLITE_NOTADB)
                throw Failure("the file is not a database registr can read; nothing was changed");
            fail("read the tables");
        }
        std::string kind;
        int rc = SQLITE_DONE;
        while (kind.empty() && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)))
                    .compare(name, Qt::CaseInsensitive) == 0)
                kind = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
        }
        sqlite3_finalize(stmt);
        if (kind.empty() && rc != SQLITE_DONE)
            fail("read the tables");
        return kind;
    }
    bool hasTable(const QString& name) { return kindOf(name) == "table"; }
    ~Database()
    {
        sqlite3_finalize(m_insert);
        sqlite3_close(m_db);
    }

    void execute(const char* sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(sql);
    }

    void prepareInsert()
    {
        const char* sql = R"sql(INSERT INTO "база" ("Фамилия", "Имя", "Отчество", "Дата рождения",
            "Вид заявления", "Тип документа", "Номер документа", "Орган выдачи", "Дата выдачи",
            "Дата регистрации", "номер уд личности", "Регистрационный пункт", "Город", "Район", "ЦОН",
            "Оператор", "Фото") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))sql";
        if (sqlite3_prepare_v2(m_db, sql, -1, &m_insert, nullptr) != SQLITE_OK)
            fail("prepare");
    }

    // Text values (null when empty), the document number, and the photo (none when empty).
    void insert(const std::vector<QByteArray>& texts, qint64 documentNumber, const QByteArray& photo)
    {
        sqlite3_reset(m_insert);
        int index = 1;
        for (std::size_t i = 0; i < texts.size(); ++i, ++index) {
            if (index == 7) // "Номер документа"
                sqlite3_bind_int64(m_insert, index++, documentNumber);
            if (texts[i].isEmpty())
                sqlite3_bind_null(m_insert, index);
            else
                sqlite3_bind_text(m_insert, index, texts[i].constData(), int(texts[i].size()), SQLITE_STATIC);
        }
        if (photo.isEmpty())
            sqlite3_bind_null(m_insert, 17);
        else
            sqlite3_bind_blob(m_insert, 17, photo.constData(), int(photo.size()), SQLITE_STATIC);
        if (sqlite3_step(m_insert) != SQLITE_DONE)
            fail("insert");
    }

    sqlite3* handle() const { return m_db; }

private:
    [[noreturn]] void fail(const char* what)
    {
        throw Failure(std::string(what) + ": " + (m_db ? sqlite3_errmsg(m_db) : "out of memory"));
    }

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_insert = nullptr;
};

// The table on a PostgreSQL server: made in one transaction with its rows, which go in by COPY.
class ServerDatabase
{
public:
    explicit ServerDatabase(const QString& address) : m_engine(address, 5000), m_conn(m_engine.handle())
    {
        // The tool sends its rows itself and waits for the server as long as that takes (a copy of a
        // million records runs past the window's bound of a statement).
        PQsetnonblocking(m_conn, 0);
        PQclear(PQexec(m_conn, "SET statement_timeout = 0"));
    }
    ~ServerDatabase()
    {
        if (!m_committed)
            PQclear(PQexec(m_conn, "ROLLBACK"));
    }

    // Creates the table; false when one of that name is there already (left as it is).
    bool createTable()
    {
        execute("BEGIN");
        PGresult* result = PQexec(m_conn, Schema::PostgresCreateTable);
        const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
        const bool exists = state && std::strcmp(state, "42P07") == 0;
        const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
        if (exists)
            return false;
        if (!ok)
            fail("cannot create the table");
        return true;
    }

    // The change journal beside the table, in the same transaction.
    void createJournal()
    {
        m_journal = true;
        for (const char* sql : {Schema::PostgresCreateJournal, Schema::CreateJournalIndex})
            execute(sql, "cannot create the journal");
    }

    void prepareInsert()
    {
        PGresult* result = PQexec(m_conn, R"sql(COPY "база" ("Фамилия", "Имя", "Отчество", "Дата рождения",
            "Вид заявления", "Тип документа", "Номер документа", "Орган выдачи", "Дата выдачи",
            "Дата регистрации", "номер уд личности", "Регистрационный пункт", "Город", "Район", "ЦОН",
            "Оператор", "Фото") FROM STDIN)sql");
        const bool ok = PQresultStatus(result) == PGRES_COPY_IN;
        PQclear(result);
        if (!ok)
            fail("cannot send the rows");
        m_copying = true;
    }

    // Text values (null when empty), the document number, and the photo (none when empty).
    void insert(const std::vector<QByteArray>& texts, qint64 documentNumber, const QByteArray& photo)
    {
        m_line.clear();
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (i == 6) // "Номер документа"
                m_line += QByteArray::number(documentNumber) + '\t';
            appendText(texts[i]);
            m_line += '\t';
        }
        if (photo.isEmpty())
            m_line += "\\N";
        else
            m_line += "\\\\x" + photo.toHex();
        m_line += '\n';
        if (PQputCopyData(m_conn, m_line.constData(), int(m_line.size())) != 1)
            fail("cannot send the rows");
    }

    void commit()
    {
        commitCopy();
        execute("COMMIT");
        m_committed = true;
    }

    QString name() const { return m_engine.fileName(); }

    // Every record of an Access.mdb, keys and photos included; the server's counter then goes on
    // after the largest key. A value the server's column cannot hold as it is (a date that is no
    // date, a text longer than its column, a number beyond 32 bits) stops the copy: nothing of it
    // is kept, and the message names the record and the field.
    long long copyFrom(const QString& file)
    {
        sqlite3* source = nullptr;
        const QByteArray path = QFileInfo(file).absoluteFilePath().toUtf8();
        if (!QFileInfo(file).isFile() ||
            sqlite3_open_v2(path.constData(), &source, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(source);
            throw Failure("cannot open " + path.toStdString());
        }
        QStringList names;
        for (const FieldDef& def : RegistrationRecord::fields())
            names << PostgresEngine::quoted(def.name);
        const QByteArray select =
            QStringLiteral("SELECT %1 FROM \"база\" ORDER BY 1").arg(names.join(QStringLiteral(", "))).toUtf8();
        sqlite3_stmt* rows = nullptr;
        if (sqlite3_prepare_v2(source, select.constData(), -1, &rows, nullptr) != SQLITE_OK) {
            const std::string reason = sqlite3_errmsg(source);
            sqlite3_close(source);
            throw Failure(path.toStdString() + " has no table \"база\" with the program's columns (" + reason + ")");
        }
        const QByteArray copy =
            QStringLiteral("COPY \"база\" (%1) FROM STDIN").arg(names.join(QStringLiteral(", "))).toUtf8();
        PGresult* started = PQexec(m_conn, copy.constData());
        const bool ok = PQresultStatus(started) == PGRES_COPY_IN;
        PQclear(started);
        if (!ok) {
            sqlite3_finalize(rows);
            sqlite3_close(source);
            fail("cannot send the rows");
        }
        m_copying = true;
        long long count = 0;
        int rc;
        try {
            while ((rc = sqlite3_step(rows)) == SQLITE_ROW) {
                m_line.clear();
                const qint64 key = sqlite3_column_int64(rows, 0);
                for (int i = 0; i < RegistrationRecord::FieldCount; ++i) {
                    if (i > 0)
                        m_line += '\t';
                    appendCopied(rows, i, key);
                }
                m_line += '\n';
                if (PQputCopyData(m_conn, m_line.constData(), int(m_line.size())) != 1)
                    fail("cannot send the rows");
                ++count;
            }
        } catch (...) {
            sqlite3_finalize(rows);
            sqlite3_close(source);
            throw;
        }
        const std::string reason = sqlite3_errmsg(source);
        sqlite3_finalize(rows);
        if (rc != SQLITE_DONE) {
            sqlite3_close(source);
            throw Failure("cannot read " + path.toStdString() + ": " + reason);
        }
        commitCopy();
        continueCounter(source, path);
        if (m_journal)
            copyJournal(source, path);
        sqlite3_close(source);
        return count;
    }

private:
    // The server's next key goes on after the file's counter (SQLite's AUTOINCREMENT keeps the
    // largest key it ever gave, also one of a record deleted since), or after the largest key.
    void continueCounter(sqlite3* source, const QByteArray& path)
    {
        qint64 next = 1;
        for (const char* sql : {"SELECT max(\"Код\") FROM \"база\"",
                                "SELECT seq FROM sqlite_sequence WHERE name = 'база' COLLATE NOCASE"}) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(source, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW &&
                sqlite3_column_type(stmt, 0) == SQLITE_INTEGER)
                next = std::max(next, sqlite3_column_int64(stmt, 0) + 1);
            sqlite3_finalize(stmt);
        }
        if (next > std::numeric_limits<qint32>::max()) {
            sqlite3_close(source);
            throw Failure(QStringLiteral("the file %1 has given the key %2, the largest the server's column "
                                         "\"Код\" holds: the server could give no new record a key; nothing was "
                                         "copied")
                              .arg(QString::fromUtf8(path))
                              .arg(next - 1)
                              .toStdString());
        }
        execute(QStringLiteral("SELECT setval(pg_get_serial_sequence('\"база\"', 'Код'), %1, false)")
                    .arg(next)
                    .toUtf8()
                    .constData(),
                "cannot set the server's counter of new keys");
    }

    // The file's change journal, entry by entry with its numbers, into the server's journal; its
    // counter then goes on after the last entry.
    void copyJournal(sqlite3* source, const QByteArray& path)
    {
        sqlite3_stmt* entries = nullptr;
        if (sqlite3_prepare_v2(source,
                               "SELECT \"Номер\", \"Время UTC\", \"Местное время\", \"Пользователь\", \"Компьютер\", "
                               "\"Код\", \"Действие\", \"Изменения\", \"Фото\" FROM \"журнал\" ORDER BY 1",
                               -1, &entries, nullptr) != SQLITE_OK) {
            sqlite3_finalize(entries);
            return; // a file without the journal
        }
        PGresult* started = PQexec(m_conn, "COPY \"журнал\" (\"Номер\", \"Время UTC\", \"Местное время\", "
                                           "\"Пользователь\", \"Компьютер\", \"Код\", \"Действие\", \"Изменения\", "
                                           "\"Фото\") FROM STDIN");
        const bool ok = PQresultStatus(started) == PGRES_COPY_IN;
        PQclear(started);
        if (!ok) {
            sqlite3_finalize(entries);
            sqlite3_close(source);
            fail("cannot send the journal's entries");
        }
        m_copying = true;
        int rc;
        while ((rc = sqlite3_step(entries)) == SQLITE_ROW) {
            m_line.clear();
            const qint64 number = sqlite3_column_int64(entries, 0);
            for (int c = 0; c < 9; ++c) {
                if (c > 0)
                    m_line += '\t';
                const int type = sqlite3_column_type(entries, c);
                if (type == SQLITE_NULL) {
                    m_line += "\\N";
                } else if (c == 8) {
                    m_line += "\\\\x" + QByteArray(static_cast<const char*>(sqlite3_column_blob(entries, c)),
                                                 sqlite3_column_bytes(entries, c))
                                             .toHex();
                } else if (type == SQLITE_INTEGER) {
                    m_line += QByteArray::number(sqlite3_column_int64(entries, c));
                } else {
                    const QByteArray text(reinterpret_cast<const char*>(sqlite3_column_text(entries, c)),
                                          sqlite3_column_bytes(entries, c));
                    if (const QString problem = textProblem(text); !problem.isEmpty()) {
                        sqlite3_finalize(entries);
                        sqlite3_close(source);
                        throw Failure(QStringLiteral("the journal's entry %1: \"%2\" %3; nothing was copied")
                                          .arg(number)
                                          .arg(QString::fromUtf8(sqlite3_column_name(entries, c)), problem)
                                          .toStdString());
                    }
                    appendText(text, false);
                }
            }
            m_line += '\n';
            if (PQputCopyData(m_conn, m_line.constData(), int(m_line.size())) != 1) {
                sqlite3_finalize(entries);
                sqlite3_close(source);
                fail("cannot send the journal's entries");
            }
        }
        sqlite3_finalize(entries);
        if (rc != SQLITE_DONE) {
            const std::string reason = sqlite3_errmsg(source);
            sqlite3_close(source);
            throw Failure("cannot read the journal of " + path.toStdString() + ": " + reason);
        }
        commitCopy("the server refused the journal's entries");
        execute("SELECT setval(pg_get_serial_sequence('\"журнал\"', 'Номер'), coalesce(max(\"Номер\"), 0) + 1, false) "
                "FROM \"журнал\"",
                "cannot set the journal's counter");
    }

    // Why a text of the file cannot go to the server as it is: bytes that are not UTF-8, or a NUL
    // character, which the server's text does not hold. Empty when it can.
    static QString textProblem(const QByteArray& text)
    {
        if (text.contains('\0'))
            return QStringLiteral("holds a NUL character, which the server's text cannot hold");
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = decoder.decode(text);
        if (decoder.hasError())
            return QStringLiteral("holds bytes that are not UTF-8 text");
        return {};
    }

    void commitCopy(const char* refused = "the server refused the rows")
    {
        if (m_copying) {
            m_copying = false;
            if (PQputCopyEnd(m_conn, nullptr) != 1)
                fail("cannot send the rows");
            PGresult* result = PQgetResult(m_conn);
            const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
            PQclear(result);
            while ((result = PQgetResult(m_conn)))
                PQclear(result);
            if (!ok)
                fail(refused);
        }
    }

    // One value of the file as the server's column takes it.
    void appendCopied(sqlite3_stmt* rows, int column, qint64 key)
    {
        const FieldDef& def = RegistrationRecord::fields()[std::size_t(column)];
        const int type = sqlite3_column_type(rows, column);
        const auto refuse = [&](const QString& what) {
            throw Failure(QStringLiteral("the record with \"Код\" %1: \"%2\" %3; nothing was copied")
                              .arg(key)
                              .arg(def.name, what)
                              .toStdString());
        };
        if (type == SQLITE_NULL) {
            m_line += "\\N";
            return;
        }
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(rows, column));
        const int size = sqlite3_column_bytes(rows, column);
        switch (def.kind) {
        case FieldKind::AutoInc:
        case FieldKind::Integer: {
            const qint64 value = sqlite3_column_int64(rows, column);
            if (type != SQLITE_INTEGER || value < std::numeric_limits<qint32>::min() ||
                value > std::numeric_limits<qint32>::max())
                refuse(QStringLiteral("holds '%1', not a whole number within 32 bits").arg(QString::fromUtf8(text, size)));
            m_line += QByteArray::number(value);
            return;
        }
        case FieldKind::DateTime: {
            const auto value = type == SQLITE_TEXT ? StoredValue::readDateTime(text, size) : std::nullopt;
            if (!value)
                refuse(QStringLiteral("holds '%1', not a date").arg(QString::fromUtf8(text, size)));
            m_line += StoredValue::dateTimeText(*value).toUtf8();
            return;
        }
        case FieldKind::WideString: {
            if (type == SQLITE_BLOB)
                refuse(QStringLiteral("holds bytes, not a text"));
            if (const QString problem = textProblem(QByteArray(text, size)); !problem.isEmpty())
                refuse(problem);
            // The server's varchar(n) counts characters (code points), not UTF-16 units.
            const qsizetype characters = QString::fromUtf8(text, size).toUcs4().size();
            if (characters > def.size)
                refuse(QStringLiteral("holds %1 characters; the column takes %2").arg(characters).arg(def.size));
            appendText(QByteArray(text, size), false);
            return;
        }
        case FieldKind::Blob: {
            const QByteArray bytes(static_cast<const char*>(sqlite3_column_blob(rows, column)),
                                   sqlite3_column_bytes(rows, column));
            m_line += "\\\\x" + bytes.toHex();
            return;
        }
        }
    }

    // COPY's text form: backslash, tab and line ends escaped; an empty value as null unless kept.
    void appendText(const QByteArray& text, bool emptyIsNull = true)
    {
        if (text.isEmpty() && emptyIsNull) {
            m_line += "\\N";
            return;
        }
        for (const char c : text) {
            switch (c) {
            case '\\':
                m_line += "\\\\";
                break;
            case '\t':
                m_line += "\\t";
                break;
            case '\n':
                m_line += "\\n";
                break;
            case '\r':
                m_line += "\\r";
                break;
            default:
                m_line += c;
            }
        }
    }

    // what names the step in the message; the statement itself when none is given.
    void execute(const char* sql, const char* what = nullptr)
    {
        PGresult* result = PQexec(m_conn, sql);
        const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
        PQclear(result);
        if (!ok)
            fail(what ? what : sql);
    }

    // The server's own words stay out of it, except its error code.
    [[noreturn]] void fail(const char* what)
    {
        PGresult* last = PQgetResult(m_conn);
        PQclear(last);
        throw Failure(std::string(what) + " on " + m_engine.fileName().toStdString());
    }

    PostgresEngine m_engine;
    PGconn* m_conn;
    QByteArray m_line;
    bool m_copying = false;
    bool m_committed = false;
    bool m_journal = false; // the server's journal is made: a copied file's journal goes there
};

// A portrait silhouette on a coloured background, saved as a 24-bit BMP file.
QByteArray drawPhoto(int width, int height, int variant)
{
    static const QColor backgrounds[] = {QColor(170, 200, 230), QColor(200, 225, 190), QColor(235, 215, 180),
                                         QColor(215, 190, 220), QColor(190, 205, 205), QColor(240, 200, 200)};
    static const QColor clothes[] = {QColor(40, 50, 80), QColor(80, 40, 40), QColor(50, 70, 50),
                                     QColor(60, 60, 60)};
    static const QColor skins[] = {QColor(240, 205, 175), QColor(225, 185, 150), QColor(200, 160, 125)};
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(backgrounds[variant % 6]);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double w = width;
    const double h = height;
    QPainterPath shoulders;
    shoulders.moveTo(w * 0.05, h);
    shoulders.cubicTo(w * 0.08, h * 0.72, w * 0.3, h * 0.68, w * 0.5, h * 0.68);
    shoulders.cubicTo(w * 0.7, h * 0.68, w * 0.92, h * 0.72, w * 0.95, h);
    shoulders.closeSubpath();
    painter.setBrush(clothes[variant % 4]);
    painter.drawPath(shoulders);
    painter.setBrush(skins[variant % 3]);
    painter.drawRect(QRectF(w * 0.42, h * 0.52, w * 0.16, h * 0.18));  // neck
    painter.drawEllipse(QRectF(w * 0.3, h * 0.18, w * 0.4, h * 0.42)); // face
    painter.setBrush(QColor(50 + 30 * (variant % 3), 35 + 10 * (variant % 4), 25));
    painter.drawChord(QRectF(w * 0.28, h * 0.14, w * 0.44, h * 0.3), 0, 180 * 16); // hair
    painter.setBrush(QColor(40, 40, 40));
    painter.drawEllipse(QRectF(w * 0.4, h * 0.36, w * 0.05, h * 0.03));
    painter.drawEllipse(QRectF(w * 0.55, h * 0.36, w * 0.05, h * 0.03));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "BMP"))
        throw Failure("cannot make a BMP photo");
    return bytes;
}

// Surnames and first names as a register holds them: tens of thousands of distinct surnames
// with a skewed mix (a few common ones, a long tail of rare ones), drawn by a Zipf-like law.
class NamePool
{
public:
    explicit NamePool(unsigned seed)
    {
        std::mt19937 random(seed);
        auto number = [&](int low, int high) {
            return std::uniform_int_distribution<int>(low, high)(random);
        };
        auto pick = [&](const auto& list) {
            return QString::fromUtf8(list[std::size_t(number(0, int(std::size(list)) - 1))]);
        };

        static const char* common[] = {
            "Иванов",  "Смирнов",  "Кузнецов", "Попов",   "Васильев",    "Петров",   "Соколов", "Михайлов",
            "Новиков", "Фёдоров",  "Ахметов",  "Морозов", "Волков",      "Алексеев", "Лебедев", "Семёнов",
            "Егоров",  "Павлов",   "Омаров",   "Козлов",  "Степанов",    "Николаев", "Орлов",   "Андреев",
            "Макаров", "Жумабаев", "Никитин",  "Захаров", "Серикбаев",   "Зайцев",   "Королёв", "Нурланов",
            "Ковалёв", "Садыков",  "Ершов",    "Ежов",    "Абдрахманов", "Бекенов",  "Ким",     "Ли"};
        static const char* onsets[] = {"Б",  "В",  "Г",  "Д",  "Ж",  "З",  "К",  "Л",  "М",  "Н",  "П",
                                       "Р",  "С",  "Т",  "Ф",  "Х",  "Ц",  "Ч",  "Ш",  "Щ",  "Бр", "Гр",
                                       "Др", "Кр", "Пр", "Тр", "Ст", "Сл", "См", "Гл", "Кл", "Пл", "Бл",
                                       "Шв", "Св", "Зв", "Ас", "Ер", "Ос", "Ул", "Иг", "Аб", "Ес", "Ор"};
        static const char* vowels[] = {"а", "о", "е", "и", "у", "ы", "я", "а", "о", "е", "и", "ю"};
        static const char* codas[] = {"б", "в", "г", "д", "ж", "з",  "к",  "л",  "м",  "н",  "п",  "р",
                                      "с", "т", "х", "ч", "ш", "рк", "лк", "нт", "ст", "рт", "мб", "нд"};
        // Male ending, female ending.
        static const char* endings[][2] = {
            {"ов", "ова"},       {"ев", "ева"},       {"ин", "ина"},       {"ский", "ская"},
            {"цкий", "цкая"},    {"енко", "енко"},    {"ук", "ук"},        {"юк", "юк"},
            {"ич", "ич"},        {"баев", "баева"},   {"ханов", "ханова"}, {"жанов", "жанова"},
            {"ёв", "ёва"},       {"кин", "кина"},     {"ников", "никова"}, {"анов", "анова"},
            {"енков", "енкова"}, {"беков", "бекова"}, {"ишин", "ишина"},   {"ёнок", "ёнок"}};

        QSet<QString> seen;
        auto add = [&](const QString& male, const QString& female) {
            if (male.size() > 19 || female.size() > 20 || seen.contains(male))
                return;
            seen.insert(male);
            m_surnames.push_back({male.toUtf8(), female.toUtf8()});
        };
        for (const char* name : common) {
            const QString male = QString::fromUtf8(name);
            add(male, male.endsWith(QStringLiteral("ов")) || male.endsWith(QStringLiteral("ев")) ||
                              male.endsWith(QStringLiteral("ёв")) || male.endsWith(QStringLiteral("ин"))
                          ? male + QStringLiteral("а")
                          : male);
        }
        // A few stems carry ё, as Фёдоров and Королёв do.
        auto vowel = [&] { return number(0, 29) == 0 ? QStringLiteral("ё") : pick(vowels); };
        while (m_surnames.size() < SurnameCount) {
            QString stem = pick(onsets) + vowel() + pick(codas);
            if (number(0, 2) > 0)
                stem += vowel() + pick(codas);
            const auto& ending = endings[std::size_t(number(0, int(std::size(endings)) - 1))];
            add(stem + QString::fromUtf8(ending[0]), stem + QString::fromUtf8(ending[1]));
        }
        m_surnameWeights = zipfCumulative(int(m_surnames.size()), 10.0);

        static const char* maleNames[] = {
            "Александр", "Сергей", "Дмитрий",    "Андрей",   "Алексей", "Максим",   "Евгений", "Иван",
            "Михаил",    "Артём",  "Ерлан",      "Нурлан",   "Асхат",   "Бауыржан", "Марат",   "Данияр",
            "Тимур",     "Арман",  "Виктор",     "Владимир", "Николай", "Олег",     "Павел",   "Роман",
            "Юрий",      "Игорь",  "Константин", "Денис",    "Кирилл",  "Пётр",     "Семён",   "Фёдор",
            "Егор",      "Серик",  "Болат",      "Кайрат",   "Руслан",  "Ринат",    "Айдар",   "Ильяс",
            "Азамат",    "Жандос", "Еркебулан",  "Станислав"};
        static const char* femaleNames[] = {
            "Елена",   "Ольга",     "Наталья",   "Татьяна", "Ирина",   "Светлана", "Анна",
            "Мария",   "Екатерина", "Юлия",      "Айгуль",  "Динара",  "Жанар",    "Салтанат",
            "Асель",   "Гульнара",  "Камила",    "Алёна",   "Дарья",   "Ксения",   "Людмила",
            "Галина",  "Надежда",   "Валентина", "Оксана",  "Марина",  "Алия",     "Айжан",
            "Меруерт", "Зарина",    "Сауле",     "Аружан",  "Томирис", "Лариса",   "Вера"};
        for (const char* name : maleNames)
            m_maleNames.push_back(QByteArray(name));
        for (const char* name : femaleNames)
            m_femaleNames.push_back(QByteArray(name));
        m_maleWeights = zipfCumulative(int(m_maleNames.size()), 2.0);
        m_femaleWeights = zipfCumulative(int(m_femaleNames.size()), 2.0);
    }

    QByteArray surname(std::mt19937& random, bool female) const
    {
        const auto& pair = m_surnames[draw(random, m_surnameWeights)];
        return female ? pair.second : pair.first;
    }
    QByteArray firstName(std::mt19937& random, bool female) const
    {
        return female ? m_femaleNames[draw(random, m_femaleWeights)]
                      : m_maleNames[draw(random, m_maleWeights)];
    }
    QByteArray fatherName(std::mt19937& random) const { return m_maleNames[draw(random, m_maleWeights)]; }

private:
    static constexpr std::size_t SurnameCount = 40000;

    // Cumulative weights of ranks 1..n under 1 / (rank + shift).
    static std::vector<double> zipfCumulative(int n, double shift)
    {
        std::vector<double> cumulative(static_cast<std::size_t>(n));
        double sum = 0;
        for (int rank = 1; rank <= n; ++rank)
            cumulative[std::size_t(rank - 1)] = sum += 1.0 / (rank + shift);
        return cumulative;
    }
    static std::size_t draw(std::mt19937& random, const std::vector<double>& cumulative)
    {
        const double x = std::uniform_real_distribution<double>(0, cumulative.back())(random);
        const auto it = std::upper_bound(cumulative.begin(), cumulative.end(), x);
        return std::min(std::size_t(it - cumulative.begin()), cumulative.size() - 1);
    }

    std::vector<std::pair<QByteArray, QByteArray>> m_surnames; // male, female form
    std::vector<double> m_surnameWeights;
    std::vector<QByteArray> m_maleNames;
    std::vector<QByteArray> m_femaleNames;
    std::vector<double> m_maleWeights;
    std::vector<double> m_femaleWeights;
};

// The generated records.
class People
{
public:
    // With a name pool, surnames, first names and patronymics come from it; without one, from the
    // few fixed lists below.
    explicit People(unsigned seed, const NamePool* pool = nullptr) : m_random(seed), m_pool(pool) {}

    int number(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    template <class List> const char* pick(const List& list)
    {
        return list[std::size_t(number(0, int(std::size(list)) - 1))];
    }

    static QByteArray dateText(const QDate& date)
    {
        return date.toString(QStringLiteral("yyyy-MM-dd 00:00:00")).toUtf8();
    }
    QDate dateBetween(const QDate& from, const QDate& to)
    {
        return from.addDays(number(0, int(from.daysTo(to))));
    }

    // Texts in the order of the insert statement (without the number and the photo).
    std::vector<QByteArray> next(qint64& documentNumber)
    {
        static const char* maleNames[] = {"Алексей", "Ерлан",    "Нурлан", "Дмитрий", "Асхат",
                                          "Сергей",  "Бауыржан", "Марат",  "Андрей",  "Данияр",
                                          "Тимур",   "Иван",     "Арман",  "Виктор"};
        static const char* femaleNames[] = {"Айгуль",   "Елена",    "Динара",  "Ольга", "Жанар",
                                            "Мария",    "Салтанат", "Наталья", "Асель", "Татьяна",
                                            "Гульнара", "Анна",     "Камила"};
        static const char* fathers[] = {"Ерлан", "Нурлан", "Серик",  "Иван",    "Петр",  "Асхат",
                                        "Болат", "Сергей", "Кайрат", "Николай", "Марат", "Виктор"};
        static const char* surnames[] = {
            "Иванов",  "Ахметов", "Серикбаев", "Петров", "Нурланов",    "Смирнов", "Жумабаев", "Кузнецов",
            "Садыков", "Попов",   "Омаров",    "Волков", "Абдрахманов", "Козлов",  "Бекенов",  "Морозов"};
        static const char* applications[] = {"Первичное", "Замена", "Утеря", "Смена фамилии", "Порча"};
        static const char* documents[] = {"Паспорт", "Уд. личности"};
        static const char* authorities[] = {"МВД РК", "МЮ РК", "МВД РК г.Алматы", "ДВД г.Астаны",
                                            "ДВД Карагандинской"};
        static const char* points[] = {"РП №1", "РП №2", "РП №5", "РП Центральный", "РП №12"};
        static const char* cities[] = {"Алматы", "Астана",   "Шымкент", "Караганда", "Актобе",
                                       "Тараз",  "Павлодар", "Семей",   "Костанай"};
        static const char* districts[] = {"Алмалинский", "Бостандыкский", "Ауэзовский", "Медеуский",
                                          "Есильский",   "Сарыаркинский", "Октябрьский"};
        static const char* centres[] = {"ЦОН №1", "ЦОН №2", "ЦОН №3", "ЦОН Алмалинский", "ЦОН Есильский"};
        static const char* operators[] = {"Сейткали А.Б.", "Ким Е.В.", "Омарова Д.С.", "Литвинова О.П.",
                                          "Касымов Т.Н."};

        const bool female = number(0, 1) == 1;
        QString surname;
        QString name;
        QString father;
        if (m_pool) {
            surname = QString::fromUtf8(m_pool->surname(m_random, female));
            name = QString::fromUtf8(m_pool->firstName(m_random, female));
            father = QString::fromUtf8(m_pool->fatherName(m_random));
        } else {
            surname = QString::fromUtf8(pick(surnames)) + (female ? QStringLiteral("а") : QString());
            name = QString::fromUtf8(female ? pick(femaleNames) : pick(maleNames));
            father = QString::fromUtf8(pick(fathers));
        }
        // Russian-style patronymic from the father's name.
        if (father.endsWith(QStringLiteral("й")))
            father =
                father.left(father.size() - 1) + (female ? QStringLiteral("евна") : QStringLiteral("евич"));
        else
            father += female ? QStringLiteral("овна") : QStringLiteral("ович");

        const QDate birth = dateBetween(QDate(1950, 1, 1), QDate(2008, 12, 31));
        const QDate issued = dateBetween(birth.addYears(16), QDate(2025, 12, 31));
        const QDate registered = dateBetween(QDate(2024, 1, 9), QDate(2026, 12, 18));
        documentNumber = number(10000000, 99999999);
        const QString identityCard = QStringLiteral("0%1").arg(number(10000000, 99999999));
        return {surname.toUtf8(),
                name.toUtf8(),
                father.toUtf8(),
                dateText(birth),
                QByteArray(pick(applications)),
                QByteArray(pick(documents)),
                QByteArray(pick(authorities)),
                dateText(issued),
                dateText(registered),
                identityCard.toUtf8(),
                QByteArray(pick(points)),
                QByteArray(pick(cities)),
                QByteArray(pick(districts)),
                QByteArray(pick(centres)),
                QByteArray(pick(operators))};
    }

private:
    std::mt19937 m_random;
    const NamePool* m_pool;
};

const char* const UsageText =
    "usage: registr-mkdb FILE\n"
    "       registr-mkdb --demo FILE\n"
    "       registr-mkdb --records N [--photo-bytes B] [--names realistic|few] FILE\n"
    "       (each of the three with --no-journal: without the change journal)\n"
    "       registr-mkdb --add-journal FILE\n"
    "       registr-mkdb --backup FILE DEST\n"
    "       registr-mkdb --database ADDRESS [--demo | --records N ... | --from FILE]\n"
    "       registr-mkdb --help | --version\n";

int usage()
{
    std::fputs(UsageText, stderr);
    return 2;
}

int help()
{
    std::fputs(UsageText, stdout);
    std::fputs("\n"
               "Makes a database file for registr: the table \"база\" with no records, a few dozen\n"
               "demo records (some with photos), or N generated records for benchmarks. An existing\n"
               "file is never overwritten. New files hold the change journal \"журнал\" unless\n"
               "--no-journal is given; --add-journal adds it to an existing file. With --database,\n"
               "the same table on a PostgreSQL server (postgresql://..., postgres://... or\n"
               "service=NAME; the password comes from ~/.pgpass); an existing table is never touched.\n"
               "\n"
               "  --database ADDRESS  make the table on the server ADDRESS names\n"
               "  --from FILE         with --database: copy every record of FILE (an Access.mdb),\n"
               "                      keys and photos included\n"
               "  --demo              fill the table with demo records\n"
               "  --records N         fill the table with N generated records\n"
               "  --photo-bytes B     give the generated records photos of about B bytes\n"
               "  --names realistic   (the default) tens of thousands of surnames, a skewed mix\n"
               "  --names few         32 surnames and a few dozen first names, evenly mixed\n"
               "  --no-journal        leave out the change journal\n"
               "  --add-journal FILE  add the change journal to an existing FILE\n"
               "  --backup FILE DEST  copy FILE to DEST (a new file) with SQLite's online backup,\n"
               "                      consistent while the program works on FILE\n"
               "  -h, --help          show this help and exit\n"
               "  -v, --version       show the version and exit\n",
               stdout);
    return 0;
}

int version()
{
    std::fputs("registr-mkdb " REGISTR_VERSION "\n", stdout);
    return 0;
}

void createJournal(Database& db)
{
    db.execute(Schema::CreateJournal);
    db.execute(Schema::CreateJournalIndex);
}

// Adds "журнал" to a file that has "база" and no journal yet; the records are not touched.
int addJournal(const QString& path)
{
    if (!QFileInfo(path).isFile()) {
        std::fprintf(stderr, "registr-mkdb: %s: no such file.\n", qPrintable(path));
        return 1;
    }
    try {
        Database db(path, false);
        // Read before the write lock is asked for: a file that is no database says so here.
        db.kindOf(QStringLiteral("база"));
        if (sqlite3_exec(db.handle(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            throw Failure("the file cannot be written now (" + std::string(sqlite3_errmsg(db.handle())) +
                          "); nothing was changed");
        if (!db.hasTable(QStringLiteral("база")))
            throw Failure("the file has no table \"база\"; nothing was changed");
        const std::string journal = db.kindOf(QStringLiteral("журнал"));
        if (journal == "table")
            throw Failure("the file has a table \"журнал\" already; nothing was changed");
        if (!journal.empty())
            throw Failure("the file has a " + journal +
                          " named \"журнал\", so the change journal cannot be added; remove or rename it first. "
                          "Nothing was changed");
        createJournal(db);
        db.execute("COMMIT");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "registr-mkdb: %s: %s\n", qPrintable(path), e.what());
        return 1;
    }
    return 0;
}

// A copy of the file as it is at one moment, whoever is writing to it meanwhile.
int backup(const QString& source, const QString& target)
{
    if (!QFileInfo(source).isFile()) {
        std::fprintf(stderr, "registr-mkdb: %s: no such file.\n", qPrintable(source));
        return 1;
    }
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
        std::fprintf(stderr, "registr-mkdb: %s already exists; it was left unchanged.\n", qPrintable(target));
        return 1;
    }
    try {
        if (!DatabaseBackup::copy(source, target)) {
            std::fprintf(stderr, "registr-mkdb: %s was made by another program meanwhile; it was left unchanged.\n",
                         qPrintable(target));
            return 1;
        }
    } catch (const Error& e) {
        std::fprintf(stderr, "registr-mkdb: %s: %s\n", qPrintable(target), qPrintable(e.message()));
        return 1;
    }
    return 0;
}

template <class Target> void fill(Target& db, long long count, long long photoBytes, bool demo, bool realisticNames)
{
    std::unique_ptr<NamePool> pool;
    if (!demo && realisticNames)
        pool = std::make_unique<NamePool>(1960);
    People people(demo ? 1985 : 20240601, pool.get());
    std::vector<QByteArray> photos;
    if (demo) {
        for (int i = 0; i < 6; ++i)
            photos.push_back(drawPhoto(150, 200, i));
    } else if (photoBytes > 0) {
        // A 24-bit BMP of width 150 takes 452 bytes a line after a 54-byte header.
        const int height = int(std::max<long long>(1, (photoBytes - 54) / 452));
        for (int i = 0; i < 8; ++i)
            photos.push_back(drawPhoto(150, height, i));
    }
    db.prepareInsert();
    for (long long i = 0; i < count; ++i) {
        qint64 documentNumber = 0;
        const std::vector<QByteArray> texts = people.next(documentNumber);
        QByteArray photo;
        if (!photos.empty() && (!demo || i % 3 == 0))
            photo = photos[std::size_t(i % qsizetype(photos.size()))];
        db.insert(texts, documentNumber, photo);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    bool demo = false;
    bool journal = true;
    bool addJournalOnly = false;
    QString backupTarget;
    long long records = -1;
    long long photoBytes = 0;
    bool realisticNames = true;
    bool namesGiven = false;
    QString fileName;
    QString server;
    QString from;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        bool ok = true;
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            return help();
        } else if (a == QLatin1String("--version") || a == QLatin1String("-v")) {
            return version();
        } else if (a == QLatin1String("--database") && i + 1 < args.size() && server.isEmpty()) {
            server = args[++i];
        } else if (a == QLatin1String("--from") && i + 1 < args.size() && from.isEmpty()) {
            from = args[++i];
        } else if (a == QLatin1String("--demo")) {
            demo = true;
        } else if (a == QLatin1String("--no-journal")) {
            journal = false;
        } else if (a == QLatin1String("--add-journal")) {
            addJournalOnly = true;
        } else if (a == QLatin1String("--backup") && i + 2 < args.size() && fileName.isEmpty()) {
            fileName = args[++i];
            backupTarget = args[++i];
        } else if (a == QLatin1String("--records") && i + 1 < args.size()) {
            records = args[++i].toLongLong(&ok);
            ok = ok && records >= 0;
        } else if (a == QLatin1String("--photo-bytes") && i + 1 < args.size()) {
            photoBytes = args[++i].toLongLong(&ok);
            ok = ok && photoBytes >= 0;
        } else if (a == QLatin1String("--names") && i + 1 < args.size()) {
            const QString kind = args[++i];
            ok = kind == QLatin1String("realistic") || kind == QLatin1String("few");
            realisticNames = kind == QLatin1String("realistic");
            namesGiven = true;
        } else if (!a.startsWith(QLatin1String("--")) && fileName.isEmpty()) {
            fileName = a;
        } else {
            ok = false;
        }
        if (!ok)
            return usage();
    }
    if (!server.isEmpty() && fileName.isEmpty() && !PostgresEngine::isServerAddress(server)) {
        fileName = server; // --database FILE: the file, as without the option
        server.clear();
    }
    if ((fileName.isEmpty() == server.isEmpty()) || (demo && records >= 0) ||
        (photoBytes > 0 && records < 0) || (namesGiven && records < 0) ||
        (!from.isEmpty() && (server.isEmpty() || demo || records >= 0)))
        return usage();
    if (photoBytes > Field::MaxPhotoBytes) {
        std::fprintf(stderr, "registr-mkdb: --photo-bytes %lld is more than a photo may hold (at most %lld bytes); "
                             "nothing was made.\n",
                     photoBytes, Field::MaxPhotoBytes);
        return 2;
    }
    if (addJournalOnly && (demo || records >= 0 || !journal || !server.isEmpty()))
        return usage();
    if (!backupTarget.isEmpty() && (demo || records >= 0 || !journal || addJournalOnly || !server.isEmpty()))
        return usage();
    if (!server.isEmpty()) {
        try {
            ServerDatabase db(server);
            if (!db.createTable()) {
                std::fprintf(stderr,
                             "registr-mkdb: %s already has a table \"база\"; it was left unchanged.\n",
                             qPrintable(db.name()));
                return 1;
            }
            if (journal)
                db.createJournal();
            long long copied = -1;
            if (!from.isEmpty())
                copied = db.copyFrom(from);
            else if (demo || records > 0)
                fill(db, demo ? 40 : records, photoBytes, demo, realisticNames);
            db.commit();
            if (copied >= 0)
                std::printf("registr-mkdb: %lld records copied from %s to %s.\n", copied, qPrintable(from),
                            qPrintable(db.name()));
        } catch (const Error& e) {
            std::fprintf(stderr, "registr-mkdb: %s\n", qPrintable(e.message()));
            return 1;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "registr-mkdb: %s\n", e.what());
            return 1;
        }
        return 0;
    }

    const QString path = QFileInfo(fileName).absoluteFilePath();
    if (addJournalOnly)
        return addJournal(path);
    if (!backupTarget.isEmpty())
        return backup(path, QFileInfo(backupTarget).absoluteFilePath());
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        std::fprintf(stderr, "registr-mkdb: %s already exists; it was left unchanged.\n", qPrintable(path));
        return 1;
    }
    try {
        {
            Database db(path);
            db.execute("PRAGMA journal_mode = OFF");
            db.execute("PRAGMA synchronous = OFF");
            db.execute("BEGIN");
            db.execute(Schema::CreateTable);
            if (journal)
                createJournal(db);
            if (demo || records > 0)
                fill(db, demo ? 40 : records, photoBytes, demo, realisticNames);
            db.execute("COMMIT");
        }
    } catch (const std::exception& e) {
        QFile::remove(path);
        std::fprintf(stderr, "registr-mkdb: %s: %s\n", qPrintable(path), e.what());
        return 1;
    }
    return 0;
}
