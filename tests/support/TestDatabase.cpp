/*
 * Makes, fills and queries test databases, either SQLite files or schemas on a PostgreSQL server,
 * behind one set of calls. The creating calls return a string, a file path or a server address,
 * and openRunner() later picks the engine from that string alone. The environment variable only
 * decides which kind create() and createWithSql() make. Each execute() or query() opens its own
 * connection and closes it again, so a transaction cannot span two calls; OtherConnection is there
 * for that. Failures in the runners are thrown as std::runtime_error, while the script, tool and
 * OtherConnection calls report through their return values.
 */
#include "tests/support/TestDatabase.h"

#include "engines/PostgresEngine.h"
#include "tests/support/TestServer.h"
#include "tools/Schema.h"

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QImage>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <stdexcept>

namespace {

// Runs statements on one database and hands back every row as QVariants.
class Runner
{
public:
    virtual ~Runner() = default;
    virtual QList<QVariantList> run(const QString& sql, const QVariantList& values) = 0;
};

// The SQLite side: one connection to a file, closed with the object. Without create, a missing
// file is an error instead of a new empty database.
class Handle : public Runner
{
public:
    Handle(const QString& file, bool create)
    {
        const QByteArray path = file.toUtf8();
        const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
        if (sqlite3_open_v2(path.constData(), &m_db, flags, nullptr) != SQLITE_OK)
            fail("open " + file);
        // A lock held by another connection, such as the program under test, is waited for up to
        // 10 seconds before a statement fails as busy.
        sqlite3_busy_timeout(m_db, 10000);
    }
    ~Handle() { sqlite3_close(m_db); }

    [[noreturn]] void fail(const QString& what) const
    {
        throw std::runtime_error(
            (what + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(m_db))).toStdString());
    }

    // Prepares, binds, steps through the rows and finalizes. sqlite3_prepare_v2 compiles just the
    // first statement of the text, so a script of several belongs in runScriptOnFile().
    QList<QVariantList> run(const QString& sql, const QVariantList& values) override
    {
        sqlite3_stmt* stmt = nullptr;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
            fail(sql);
        // Owns the bytes of bound texts and blobs. They are bound as SQLITE_STATIC, which means
        // SQLite takes no copy, so this must outlive the stepping below.
        std::vector<QByteArray> keep;
        keep.reserve(std::size_t(values.size()));
        // SQLite counts parameters from 1: values[0] goes to the first "?".
        for (int i = 0; i < values.size(); ++i)
            bind(stmt, i + 1, values[i], keep);
        QList<QVariantList> rows;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            QVariantList row;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                // SQLite types each value, not the column, so the type is asked anew for every
                // cell; two rows may give different QVariant types in one column.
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
        // Finalized before rc is looked at, so a failed step releases its statement too. Rows read
        // before the failure are dropped with the exception.
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE)
            fail(sql);
        return rows;
    }

private:
    // Binds one value by its QVariant type. Text and blob bytes are put into keep first, and the
    // pointer handed to SQLite is the one into keep.
    static void bind(sqlite3_stmt* stmt, int index, const QVariant& value, std::vector<QByteArray>& keep)
    {
        // Comes before the switch because a null QVariant can still carry a type and would
        // otherwise be stored as 0 or an empty text.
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
        // A bool is stored as the integer 0 or 1.
        case QMetaType::Bool:
            sqlite3_bind_int64(stmt, index, value.toLongLong());
            return;
        case QMetaType::Double:
            sqlite3_bind_double(stmt, index, value.toDouble());
            return;
        case QMetaType::QDate:
            // A date gets a midnight time, so QDate(1985, 3, 15) is stored as "1985-03-15
            // 00:00:00", the same form as a QDateTime.
            keep.push_back(value.toDate().toString(QStringLiteral("yyyy-MM-dd 00:00:00")).toUtf8());
            break;
        case QMetaType::QDateTime:
            // Milliseconds are cut off here: 10:30:15.250 is stored as 10:30:15.
            keep.push_back(value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8());
            break;
        default:
            keep.push_back(value.toString().toUtf8());
        }
        // Reached by the cases that break: dates and everything converted to a string. The length
        // is in UTF-8 bytes, not characters.
        sqlite3_bind_text(stmt, index, keep.back().constData(), int(keep.back().size()), SQLITE_STATIC);
    }

    sqlite3* m_db = nullptr;
};

// The same on the test server: "?" marks become $1, $2, ...; values go as text (the server reads
// them as the column's type), blobs as bytes.
class ServerHandle : public Runner
{
public:
    explicit ServerHandle(const QString& address)
    {
        m_conn = PQconnectdb(address.toUtf8().constData());
        if (PQstatus(m_conn) != CONNECTION_OK)
            fail("connect " + address);
        // ISO style fixes the form in which timestamps come back, which cell() hands on to
        // storedTimestamp(). The raised message level keeps notices, such as those of DROP SCHEMA
        // IF EXISTS, out of the test output.
        PQclear(PQexec(m_conn, "SET DateStyle = ISO; SET client_min_messages = warning"));
    }
    ~ServerHandle() override { PQfinish(m_conn); }

    [[noreturn]] void fail(const QString& what) const
    {
        throw std::runtime_error(
            (what + QStringLiteral(": ") + QString::fromUtf8(PQerrorMessage(m_conn))).toStdString());
    }

    // Rewrites the marks, sends the values beside the text and converts the answer cell by cell.
    // PQexecParams takes one statement per call and reports an error for several.
    QList<QVariantList> run(const QString& sql, const QVariantList& values) override
    {
        QString text;
        int mark = 0;
        // A "?" inside a quoted literal is left alone: "a = ? AND b = '?' AND c = ?" becomes "a =
        // $1 AND b = '?' AND c = $2". A doubled quote flips the flag twice and so changes nothing.
        bool inQuote = false;
        for (const QChar c : sql) {
            if (c == QLatin1Char('\''))
                inQuote = !inQuote;
            if (c == QLatin1Char('?') && !inQuote)
                text += QStringLiteral("$%1").arg(++mark);
            else
                text += c;
        }
        // Holds the bytes that params points to. When the vector grows, the QByteArray objects
        // move but their heap data stays put, so earlier pointers remain valid. The four vectors
        // after it run in parallel, one entry per value.
        std::vector<QByteArray> keep;
        std::vector<const char*> params;
        std::vector<int> lengths;
        std::vector<int> formats;
        std::vector<Oid> types;
        for (const QVariant& value : values) {
            QByteArray bytes;
            // Format 0 is text and type 0 leaves the type for the server to infer from the
            // statement.
            int format = 0;
            Oid type = 0;
            if (!value.isValid() || value.isNull()) {
                // A null pointer is how libpq passes NULL; the other three vectors still get an
                // entry so that the indexes stay aligned.
                params.push_back(nullptr);
                lengths.push_back(0);
                formats.push_back(0);
                types.push_back(0);
                continue;
            }
            switch (value.typeId()) {
            case QMetaType::QByteArray:
                bytes = value.toByteArray();
                // Blobs go in binary format with the type bytea named, so zero bytes and
                // backslashes need no escaping.
                format = 1;
                type = 17;
                break;
            case QMetaType::QDate:
                bytes = value.toDate().toString(QStringLiteral("yyyy-MM-dd 00:00:00")).toUtf8();
                break;
            case QMetaType::QDateTime:
                bytes = value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
                break;
            default:
                bytes = value.toString().toUtf8();
            }
            keep.push_back(bytes);
            params.push_back(keep.back().constData());
            lengths.push_back(int(keep.back().size()));
            formats.push_back(format);
            types.push_back(type);
        }
        // The last argument, 0, asks for the results as text, which is the form cell() parses.
        PGresult* result = PQexecParams(m_conn, text.toUtf8().constData(), int(params.size()), types.data(),
                                        params.data(), lengths.data(), formats.data(), 0);
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            // The message belongs to the result, so it is copied before PQclear frees it.
            const QString message = QString::fromUtf8(PQresultErrorMessage(result));
            PQclear(result);
            throw std::runtime_error((sql + QStringLiteral(": ") + message).toStdString());
        }
        // A statement without a result set has no tuples and gives an empty list.
        QList<QVariantList> rows;
        for (int r = 0; r < PQntuples(result); ++r) {
            QVariantList row;
            for (int c = 0; c < PQnfields(result); ++c)
                row << cell(result, r, c);
            rows << row;
        }
        PQclear(result);
        return rows;
    }

private:
    // Turns one text cell into the QVariant type that Handle gives for the same kind of value, so
    // tests can compare results without knowing the engine. Types not listed, such as numeric or
    // boolean, come back as the server's text.
    static QVariant cell(const PGresult* result, int row, int column)
    {
        // Asked first because PQgetvalue returns an empty string for NULL, which would look like
        // an empty text.
        if (PQgetisnull(result, row, column))
            return {};
        const char* text = PQgetvalue(result, row, column);
        const int size = PQgetlength(result, row, column);
        switch (PQftype(result, column)) {
        case 20: // int8, int2, int4
        case 21:
        case 23:
            return QVariant(qlonglong(QByteArray(text, size).toLongLong()));
        case 700: // float4, float8
        case 701:
            return QVariant(QByteArray(text, size).toDouble());
        case 17: { // bytea
            size_t length = 0;
            // Undoes the text escaping of bytea into a buffer that libpq allocates; the QByteArray
            // copies it before PQfreemem.
            unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &length);
            const QByteArray value(reinterpret_cast<const char*>(bytes), qsizetype(length));
            PQfreemem(bytes);
            return QVariant(value);
        }
        case 1114: { // timestamp: as the store writes it
            // storedTimestamp() writes into this buffer and returns the length to keep. The buffer
            // is four bytes longer than the server's text, so 19 characters get 23 bytes.
            QByteArray out(size + 4, '\0');
            out.resize(PostgresEngine::storedTimestamp(text, size, out.data()));
            return QVariant(QString::fromUtf8(out));
        }
        default:
            return QVariant(QString::fromUtf8(text, size));
        }
    }

    PGconn* m_conn = nullptr;
};

// The address form alone decides, not onServer(), so a plain file path opens SQLite even while the
// tests run on the server.
std::unique_ptr<Runner> openRunner(const QString& file)
{
    if (PostgresEngine::isServerAddress(file))
        return std::make_unique<ServerHandle>(file);
    return std::make_unique<Handle>(file, false);
}

// The server's spelling of the file's table definitions.
QString serverDialect(QString sql)
{
    // BY DEFAULT lets an insert still give its own key value, as SQLite allows. The two
    // replacements after this one match whole upper-case words only.
    sql.replace(QRegularExpression(QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"),
                                   QRegularExpression::CaseInsensitiveOption),
                QStringLiteral("integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"));
    sql.replace(QRegularExpression(QStringLiteral("\\bDATETIME\\b")), QStringLiteral("timestamp(3)"));
    sql.replace(QRegularExpression(QStringLiteral("\\bBLOB\\b")), QStringLiteral("bytea"));
    return sql;
}

// One schema of the test server's database per folder and file name that a test asks for.
QString serverDatabase(const QString& dir, const QString& fileName, const QStringList& statements)
{
    // Drops and recreates the schema for this folder and name, runs the statements in it and
    // returns its address. Asking again for the same path therefore starts from an empty schema,
    // as createWithSql() does by removing the old file.
    TestServer& server = TestServer::shared();
    if (!server.isRunning())
        throw std::runtime_error(("no test server: " + server.problem()).toStdString());
    static QHash<QString, QString> schemas;
    const QString key = QDir(dir).absoluteFilePath(fileName);
    // The lookup has already inserted the new entry when size() is read, so the first path gets
    // "t1" and the second "t2". A known path keeps its name.
    QString& schema = schemas[key];
    if (schema.isEmpty())
        schema = QStringLiteral("t%1").arg(schemas.size());
    {
        // The block ends the administrative connection before the one on the new schema is opened.
        ServerHandle admin(server.address());
        admin.run(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema), {});
        admin.run(QStringLiteral("CREATE SCHEMA %1").arg(schema), {});
    }
    const QString address = server.address(schema);
    ServerHandle db(address);
    for (const QString& sql : statements)
        db.run(sql, {});
    return address;
}

// Makes an SQL identifier, doubling quotes inside it: a"b becomes "a""b". Needed for column names
// with spaces, such as "Номер документа".
QString quoted(const QString& name)
{
    QString result = name;
    result.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + result + QLatin1Char('"');
}

} // namespace

// Unset or any other value means SQLite files.
bool TestDatabase::onServer()
{
    return qEnvironmentVariable("REGISTR_TEST_ENGINE") == QLatin1String("postgresql");
}

QString TestDatabase::typeOf(const QString& column)
{
    const QString name = quoted(column);
    if (!onServer())
        return QStringLiteral("typeof(%1)").arg(name);
    // The null test comes first because pg_typeof gives the column's type even for a NULL. A
    // timestamp falls to 'text', matching the date text kept in a file.
    return QStringLiteral("CASE WHEN %1 IS NULL THEN 'null' WHEN pg_typeof(%1) = 'bytea'::regtype THEN 'blob' "
                          "WHEN pg_typeof(%1) IN ('integer'::regtype, 'smallint'::regtype, 'bigint'::regtype) "
                          "THEN 'integer' WHEN pg_typeof(%1) IN ('real'::regtype, 'double precision'::regtype) "
                          "THEN 'real' ELSE 'text' END")
        .arg(name);
}

// The server table comes from its own definition and is not translated by serverDialect(). Each
// row is then inserted over a connection of its own.
QString TestDatabase::create(const QString& dir, const QList<Row>& rows, const QString& fileName)
{
    const QString file = onServer()
                             ? serverDatabase(dir, fileName, {QString::fromUtf8(Schema::PostgresCreateTable)})
                             : createWithSql(dir, {QString::fromUtf8(Schema::CreateTable)}, fileName);
    for (const Row& row : rows)
        insert(file, row);
    return file;
}

QString TestDatabase::runScriptOnFile(const QString& file, const QString& sql)
{
    sqlite3* db = nullptr;
    // sqlite3_open makes a missing file. The handle is closed even after a failed open, since
    // SQLite normally allocates one to carry the error.
    if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return QStringLiteral("cannot open");
    }
    sqlite3_busy_timeout(db, 10000);
    char* message = nullptr;
    // Stops at the first failing statement; earlier ones stay done unless the script opened a
    // transaction.
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    QString result = rc == SQLITE_OK ? QString() : QString::fromUtf8(message ? message : "error");
    sqlite3_free(message);
    sqlite3_close(db);
    return result;
}

// A failed open, a bad statement, no row and a null value all give the same empty text; use
// query() where the difference matters.
QString TestDatabase::textFromFile(const QString& file, const QString& sql)
{
    sqlite3* db = nullptr;
    QString result;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            result = QString::fromUtf8(text ? text : "");
        }
        // Harmless when preparing failed: the statement is then null, and SQLite ignores
        // finalizing null.
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return result;
}

QString TestDatabase::createWithSql(const QString& dir, const QStringList& statements,
                                    const QString& fileName)
{
    if (onServer()) {
        QStringList translated;
        for (const QString& sql : statements)
            translated << serverDialect(sql);
        return serverDatabase(dir, fileName, translated);
    }
    const QString file = QDir(dir).absoluteFilePath(fileName);
    // An old file would still hold its tables and make a CREATE TABLE fail; a missing one is no
    // problem.
    QFile::remove(file);
    Handle db(file, true);
    for (const QString& sql : statements)
        db.run(sql, {});
    return file;
}

void TestDatabase::insert(const QString& file, const Row& row)
{
    // An empty column list with empty VALUES is not valid SQL in either engine, so a row without
    // values needs this form.
    if (row.isEmpty()) {
        execute(file, QStringLiteral("INSERT INTO \"база\" DEFAULT VALUES"));
        return;
    }
    QStringList names;
    QStringList marks;
    QVariantList values;
    // Names, marks and values are gathered in one pass, so the n-th mark belongs to the n-th name.
    // The map yields its keys sorted: a row with "Имя" and "Город" gives ("Город","Имя") VALUES
    // (?,?).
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
    // The runner is a temporary, so the connection closes at the end of this statement and leaves
    // no lock behind for the program under test.
    openRunner(file)->run(sql, values);
}

QList<QVariantList> TestDatabase::query(const QString& file, const QString& sql, const QVariantList& values)
{
    return openRunner(file)->run(sql, values);
}

QVariant TestDatabase::value(const QString& file, const QString& sql, const QVariantList& values)
{
    const QList<QVariantList> rows = query(file, sql, values);
    // An empty result and a null in the first cell cannot be told apart here.
    return rows.isEmpty() || rows.first().isEmpty() ? QVariant() : rows.first().first();
}

// One of the two is used, depending on the address; the other stays null.
struct TestDatabase::OtherConnection::Handles
{
    sqlite3* db = nullptr;
    PGconn* conn = nullptr;
};

// Does not throw: a failed open is kept in m_openError for the test to ask. With a timeout of 0, a
// statement meeting a lock fails at once instead of waiting.
TestDatabase::OtherConnection::OtherConnection(const QString& file, int busyTimeoutMs)
    : m_handles(std::make_unique<Handles>())
{
    if (PostgresEngine::isServerAddress(file)) {
        m_handles->conn = PQconnectdb(file.toUtf8().constData());
        if (PQstatus(m_handles->conn) != CONNECTION_OK)
            m_openError = QString::fromUtf8(PQerrorMessage(m_handles->conn));
        return;
    }
    if (sqlite3_open_v2(file.toUtf8().constData(), &m_handles->db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        m_openError = QString::fromUtf8(sqlite3_errmsg(m_handles->db));
    else if (busyTimeoutMs > 0)
        sqlite3_busy_timeout(m_handles->db, busyTimeoutMs);
}

// Both calls accept null, so the unused handle needs no check. A transaction still open is rolled
// back when its connection closes.
TestDatabase::OtherConnection::~OtherConnection()
{
    sqlite3_close(m_handles->db);
    PQfinish(m_handles->conn);
}

bool TestDatabase::OtherConnection::onServer() const
{
    return m_handles->conn != nullptr;
}

// Several statements in one call behave differently by engine: the server runs them as one
// transaction unless they hold their own BEGIN or COMMIT, while SQLite commits each by itself
// outside a transaction.
QString TestDatabase::OtherConnection::execute(const QString& sql)
{
    const QByteArray text = sql.toUtf8();
    if (m_handles->conn) {
        PGresult* result = PQexec(m_handles->conn, text.constData());
        const ExecStatusType status = PQresultStatus(result);
        const QString message = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK
                                    ? QString()
                                    : QString::fromUtf8(PQresultErrorMessage(result));
        PQclear(result);
        return message;
    }
    char* message = nullptr;
    const int rc = sqlite3_exec(m_handles->db, text.constData(), nullptr, nullptr, &message);
    // sqlite3_exec may fail without setting a message; the general text for the code then keeps
    // the result from being empty, which would mean success.
    const QString result = rc == SQLITE_OK ? QString() : QString::fromUtf8(message ? message : sqlite3_errstr(rc));
    sqlite3_free(message);
    return result;
}

// The value -1 covers an unset REGISTR_MKDB, a program that does not start, one that crashes and
// one still running after two minutes. errorOutput is written only once the program has finished.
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
    // RGB32 has no alpha channel, so the BMP is written with 24 bits a pixel. The default 4 by 3
    // image has rows of 12 bytes, already a multiple of four, hence no padding.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(rgb));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

QString TestDatabase::createFile(const QString& file, const QList<Row>& rows)
{
    // Splits the path for create(): "/tmp/a/x.mdb" becomes "/tmp/a" and "x.mdb"; a bare name gets
    // the folder ".".
    const QFileInfo info(file);
    return create(info.path(), rows, info.fileName());
}

QList<TestDatabase::Row> TestDatabase::numberedRows(int count)
{
    // A count of 0 gives an empty list. The birth date is given as text, already in the stored
    // form.
    QList<Row> rows;
    for (int n = 1; n <= count; ++n) {
        rows.append({{QStringLiteral("Фамилия"), QStringLiteral("Фамилия%1").arg(n)},
                     {QStringLiteral("Имя"), QStringLiteral("Имя%1").arg(n)},
                     {QStringLiteral("Номер документа"), n},
                     {QStringLiteral("Город"), QStringLiteral("Город")},
                     {QStringLiteral("Дата рождения"), QStringLiteral("1985-03-15 00:00:00")}});
    }
    return rows;
}

bool TestDatabase::createWithTool(const QString& file, const QStringList& options)
{
    // The file goes last, after the options.
    return runMkdb(QStringList(options) << file) == 0;
}

bool TestDatabase::createDemo(const QString& file)
{
    // Both statics are set on the first call, the folder first because the second one uses it. A
    // failed run is remembered as well, so later calls return false without trying again.
    static QTemporaryDir madeOnce;
    static const bool made = madeOnce.isValid() && createWithTool(madeOnce.filePath(QStringLiteral("Access.mdb")));
    // QFile::copy does not overwrite, so the result is false when the target already exists.
    return made && QFile::copy(madeOnce.filePath(QStringLiteral("Access.mdb")), file);
}

void TestDatabase::runScript(const QString& file, const QString& sql)
{
    const QString failure = runScriptOnFile(file, sql);
    if (!failure.isEmpty())
        throw std::runtime_error(failure.toStdString());
}

QString TestDatabase::integrityCheck(const QString& file)
{
    // A file that cannot be opened or read makes query() throw, and the text of that exception
    // becomes the answer. A missing file also ends here, since query() does not create one.
    try {
        QStringList lines;
        for (const QVariantList& row : query(file, QStringLiteral("PRAGMA integrity_check")))
            lines << row.value(0).toString();
        return lines.join(QLatin1Char('\n'));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}
