#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>

// Database files for tests, made with plain SQL through SQLite (no program code involved).
//     QTemporaryDir dir;
//     const QString file = TestDatabase::create(dir.path(), {{{"Фамилия", "Иванов"}, {"Номер документа",
//     5}}});
// Values: QString is stored as text (dates as their stored text "1985-03-15 00:00:00"), QDate and
// QDateTime as date text, integers as integers, QByteArray as a blob, a null QVariant as null.
// With REGISTR_TEST_ENGINE=postgresql the same calls make and query a table on the test process's
// PostgreSQL server (TestServer) instead: the "file" is then the database's address, one schema per
// folder and file name.
class TestDatabase
{
public:
    using Row = QVariantMap; // column name -> value

    // Whether the tests of this process run on the PostgreSQL server.
    static bool onServer();
    // An SQL expression naming the storage class of a column's value as SQLite's typeof() does:
    // 'null', 'integer', 'real', 'text' or 'blob' (on the server from the column's type).
    static QString typeOf(const QString& column);

    // dir/fileName with the table "база" as registr-mkdb makes it and the given rows; the file's path.
    static QString create(const QString& dir, const QList<Row>& rows = {},
                          const QString& fileName = QStringLiteral("Access.mdb"));
    // dir/fileName made by the given statements (a different table definition, say).
    static QString createWithSql(const QString& dir, const QStringList& statements,
                                 const QString& fileName = QStringLiteral("Access.mdb"));

    // The same for a database named by its file's path (dir and file name from it).
    static QString createFile(const QString& file, const QList<Row>& rows = {});
    // count rows numbered n = 1..count: surname "Фамилия<n>", first name "Имя<n>", document number n,
    // city "Город", born 1985-03-15.
    static QList<Row> numberedRows(int count);
    // file made by registr-mkdb with the options (its demo database when none); false when the tool
    // failed.
    static bool createWithTool(const QString& file, const QStringList& options = {QStringLiteral("--demo")});
    // A copy of registr-mkdb's demo database at file: the tool runs once per test program.
    static bool createDemo(const QString& file);

    static void insert(const QString& file, const Row& row);
    static void execute(const QString& file, const QString& sql, const QVariantList& values = {});
    // Every row of the result; integers as qlonglong, reals as double, text as QString, blobs as
    // QByteArray, null as a null QVariant.
    static QList<QVariantList> query(const QString& file, const QString& sql,
                                     const QVariantList& values = {});
    // The first column of the first row (a null QVariant when there is none).
    static QVariant value(const QString& file, const QString& sql, const QVariantList& values = {});

    // Straight on an SQLite file, whatever the engine of the tests: the statements (several
    // separated by ";") run as SQLite's sqlite3_exec runs them, the file made when missing; "" on
    // success, else SQLite's message.
    static QString runScriptOnFile(const QString& file, const QString& sql);
    // The same, throwing std::runtime_error with SQLite's message when a statement fails.
    static void runScript(const QString& file, const QString& sql);
    // The first value of the first row as text ("" when there is none), from the file opened
    // read-only.
    static QString textFromFile(const QString& file, const QString& sql);
    // SQLite's PRAGMA integrity_check of the file, its lines joined: "ok" for a sound file; what
    // went wrong when the file cannot be read as a database.
    static QString integrityCheck(const QString& file);

    // Another program's connection to a database, held open between statements (to keep a lock
    // while the program under test works, say): plain SQLite on a file (opened for writing, never
    // made; a lock held elsewhere waited for up to busyTimeoutMs), libpq on a server address.
    // This file is the tests' one way to SQLite and libpq themselves.
    class OtherConnection
    {
    public:
        explicit OtherConnection(const QString& file, int busyTimeoutMs = 0);
        ~OtherConnection();
        OtherConnection(const OtherConnection&) = delete;
        OtherConnection& operator=(const OtherConnection&) = delete;

        // "" once open, else why it could not be opened.
        QString openError() const { return m_openError; }
        bool onServer() const;
        // Runs the statements (several separated by ";"); "" on success, else the database's message.
        QString execute(const QString& sql);

    private:
        struct Handles;
        std::unique_ptr<Handles> m_handles;
        QString m_openError;
    };

    // Runs registr-mkdb (REGISTR_MKDB) with the arguments; its exit code, -1 when it could not run.
    static int runMkdb(const QStringList& arguments, QString* errorOutput = nullptr);

    // A small 24-bit BMP file's bytes, filled with one colour.
    static QByteArray bmp(int width = 4, int height = 3, unsigned rgb = 0x3366cc);
};
