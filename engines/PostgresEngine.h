#pragma once

#include "engines/ChangeFeed.h"
#include "engines/Engine.h"
#include "engines/HostOrder.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <optional>

struct pg_conn;
struct pg_result;
class QDeadlineTimer;

// The engine over a table on a PostgreSQL server, reached through libpq. The database is named by
// a libpq URI (postgresql://user@host/db) or a service ("service=NAME"); a password is never part
// of it: libpq's ~/.pgpass, PGPASSFILE and service files provide one.
// A connection that breaks is opened again by the next operation; every failure is told in the
// program's own words (libpq's and the server's texts are not shown).
// Every wait has a bound (Deadlines): a server that stops answering fails the operation as a lost
// connection instead of holding the program. Each table is found once, on the connection's search
// path when it is first named, and named with its schema from then on; once one table is found,
// the others are looked for in its schema only (the journal beside its records).
class PostgresEngine : public Engine
{
public:
    // How long the program waits for the server, in milliseconds: a read statement, a write
    // statement (it may wait for a row lock for the busy timeout), a commit, and connecting to
    // each host of the address. The server's own statement_timeout is set a little below the
    // write bound, so that a statement the server can time ends there with its own answer.
    struct Deadlines
    {
        int readMs = 6000;
        int writeMs = 12000;
        int commitMs = 20000;
        int connectSeconds = 5;
    };
    // The bounds of engines made from now on (a test makes them short).
    static void setDefaultDeadlines(const Deadlines& deadlines);
    static Deadlines defaultDeadlines();

    // Throws Error when the server cannot be reached, refuses the login, or the address carries a
    // password or cannot be read (the address is never repeated: it may hold a password).
    PostgresEngine(const QString& database, int busyTimeoutMs, bool readOnly = false);
    ~PostgresEngine() override;
    PostgresEngine(const PostgresEngine&) = delete;
    PostgresEngine& operator=(const PostgresEngine&) = delete;

    // Whether the database text names a server: a postgresql:// or postgres:// URI, or service=NAME.
    static bool isServerAddress(const QString& database);

    // "the database "registr" on /run/postgresql", for messages; with the schema once a table was
    // found in another schema than "public".
    QString fileName() const override { return m_displayName; }
    bool isReadOnly() const override;
    QString readOnlyReason() const override;
    void setBusyTimeoutMs(int ms) override;

    bool hasTable(const QString& table) override;
    std::vector<ColumnInfo> columns(const QString& table) override;
    void readRows(const QString& table, const std::vector<ReadColumn>& columns,
                  RowReceiver& receiver) override;
    void readRowsWhere(const QString& table, const std::vector<ReadColumn>& columns,
                       const std::vector<Condition>& where, RowReceiver& receiver) override;
    void readRowsOnDays(const QString& table, const std::vector<ReadColumn>& columns,
                        const QString& dateColumn, QDate first, QDate last, const QString& orderColumn,
                        RowReceiver& receiver) override;
    std::optional<QByteArray> readValue(const QString& table, const QString& column,
                                        const std::vector<Condition>& where) override;
    void insertRow(const QString& table, const std::vector<Assignment>& values,
                   const std::vector<ReadColumn>& readBack, RowReceiver& receiver,
                   const CompanionRow* companion = nullptr) override;
    int updateRow(const QString& table, const std::vector<Assignment>& values,
                  const std::vector<Condition>& where, const std::vector<Condition>& readBackKey,
                  const std::vector<ReadColumn>& readBack, RowReceiver& receiver,
                  const CompanionRow* companion = nullptr) override;
    int deleteRow(const QString& table, const std::vector<Condition>& where,
                  const CompanionRow* companion = nullptr) override;
    bool rowExists(const QString& table, const std::vector<Condition>& where) override;
    std::optional<bool> lostWriteKept() override;
    // The rows near the current one by ranges of the key (engines/PostgresKeyedRows.h).
    std::unique_ptr<KeyedRows> keyedRows(const QString& table, const QString& keyColumn,
                                         const std::vector<ReadColumn>& columns) override;

    // One statement that only reads, its values bound; its rows handed over as the other reads
    // hand them (whole numbers as integers, timestamps in the store's text form).
    void select(const QString& sql, const std::vector<CellValue>& params, RowReceiver& receiver);

    // A timestamp as the server writes it ("1985-03-15 10:20:30.5") in the store's text form
    // ("1985-03-15 10:20:30.500"): the fraction as exactly three digits, none when it is zero.
    // Returns the new length in out (at least size + 3 bytes); other text is copied unchanged.
    static int storedTimestamp(const char* text, int size, char* out);

    pg_conn* handle() const { return m_conn; }
    // How many connections the engine has opened: a new number, a new session on the server.
    qint64 connections() const { return m_connections; }
    void setDeadlines(const Deadlines& deadlines);
    // The table as the statements name it: "schema"."name" (found on first use).
    QString qualified(const QString& table);

    // From now on each write to the table announces what it did to which record (by the key
    // column) to the desks that follow the table (engines/PostgresNotifications.h).
    void announceWrites(const QString& table, const QString& keyColumn);

    // Rows read at a time while the whole table is read.
    static constexpr int FetchRows = 20000;

private:
    class Result;
    class Transaction;
    struct ConnectionLost;
    struct Statement;
    enum class Wait
    {
        Read,
        Write,
        Commit
    };

    // A table found on the server: its name with the schema, what the login may do with it, and
    // the columns whose stored times are finer than the store's milliseconds.
    struct FoundTable
    {
        QString schema;
        QString name;
        QString qualifiedName;
        bool mayInsert = false;
        bool mayUpdate = false;
        bool mayDelete = false;
        QSet<QString> fineTimes;
    };

    int writeBoundMs() const;
    int statementTimeoutMs() const { return writeBoundMs() - 2000; } // the server's own bound
    void connect();
    [[noreturn]] void connectFailed();
    void applySession();
    // Runs the operation; a connection found broken by its first statement is opened again and the
    // operation runs once more (nothing can have been written by then).
    void withConnection(const std::function<void()>& operation);
    // Sends the statements at once (libpq's pipeline), waits for every answer within the bound,
    // and returns the results; the first that failed is thrown in the program's words.
    std::vector<Result> run(const std::vector<Statement>& statements, Wait wait);
    Result exec(const QString& sql, const std::vector<const CellValue*>& params = {},
                bool binaryResult = false, Wait wait = Wait::Read);
    Result execText(const char* sql, Wait wait = Wait::Read);
    void flushWithin(const QDeadlineTimer& deadline);
    pg_result* nextResultWithin(const QDeadlineTimer& deadline);
    void waitForSocket(bool forWriting, const QDeadlineTimer& deadline);
    [[noreturn]] void timedOut();
    [[noreturn]] void lost();
    [[noreturn]] void fail(pg_result* result);
    const FoundTable* find(const QString& table);
    const FoundTable& found(const QString& table);
    QString primaryKeyOf(const QString& table);
    // A write's announcement: its channel and its text, sent in the write's transaction.
    struct Notice
    {
        CellValue channel;
        CellValue payload;
    };
    // The announcement of a write to the table's record of that key; none for a table whose writes
    // are not announced, or without a key.
    std::optional<Notice> notice(const QString& table, AnnouncedChange::Kind kind, std::optional<qint64> key);
    std::optional<qint64> keyReadBack(const QString& table, const std::vector<ReadColumn>& readBack,
                                      pg_result* row) const;
    std::optional<qint64> keyMatched(const QString& table, const std::vector<Condition>& where) const;
    // Commits, with the journal's entry when there is one (newKey: the key an insert's row got)
    // and the write's announcement.
    void commitWith(Transaction& transaction, const CompanionRow* companion, const std::optional<CellValue>& newKey,
                    const std::optional<Notice>& notice = std::nullopt);
    Statement companionStatement(const CompanionRow& row, const std::optional<CellValue>& newKey,
                                 std::vector<CellValue>& storage);
    QString describe() const;

    QString m_database;
    QString m_displayName;
    QString m_serverName; // the database and server, without a schema
    int m_busyTimeoutMs;
    bool m_readOnlyMode;
    bool m_sessionReadOnly = false;
    QString m_sessionReadOnlyWhy;
    Deadlines m_deadlines;
    pg_conn* m_conn = nullptr;
    qint64 m_connections = 0;
    int m_statementsInOperation = 0;
    int m_failedStatement = -1; // of the last run(), the first statement that failed
    bool m_commitSent = false;
    QHash<QString, FoundTable> m_tables; // by the name as the program gives it
    QHash<QString, QString> m_announcedKeys; // the key column of each table whose writes are announced
    QString m_schema;                    // where the first table was found
    QString m_firstTable;
    // The server's number of the last transaction whose commit got no answer.
    std::optional<qint64> m_lostTransaction;
    qint64 m_transaction = 0; // of the write under way
    // The address's hosts in the order to try them, once one of them stopped answering.
    std::optional<HostOrder> m_hostOrder;
};
