#pragma once

#include "engines/Engine.h"

#include <functional>

struct pg_conn;
struct pg_result;

// The engine over a table on a PostgreSQL server, reached through libpq. The database is named by
// a libpq URI (postgresql://user@host/db) or a service ("service=NAME"); a password is never part
// of it: libpq's ~/.pgpass, PGPASSFILE and service files provide one.
// A connection that breaks is opened again by the next operation; every failure is told in the
// program's own words (libpq's and the server's texts are not shown).
class PostgresEngine : public Engine
{
public:
    // Throws Error when the server cannot be reached, refuses the login, or the address carries a
    // password.
    PostgresEngine(const QString& database, int busyTimeoutMs, bool readOnly = false);
    ~PostgresEngine() override;
    PostgresEngine(const PostgresEngine&) = delete;
    PostgresEngine& operator=(const PostgresEngine&) = delete;

    // Whether the database text names a server: a postgresql:// or postgres:// URI, or service=NAME.
    static bool isServerAddress(const QString& database);

    // "the database "registr" on /run/postgresql", for messages.
    QString fileName() const override { return m_displayName; }
    bool isReadOnly() const override { return m_readOnly; }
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

    // A timestamp as the server writes it ("1985-03-15 10:20:30.5") in the store's text form
    // ("1985-03-15 10:20:30.500"): the fraction as exactly three digits, none when it is zero.
    // Returns the new length in out (at least size + 3 bytes); other text is copied unchanged.
    static int storedTimestamp(const char* text, int size, char* out);

    pg_conn* handle() const { return m_conn; }

    // Rows read at a time while the whole table is read.
    static constexpr int FetchRows = 20000;

private:
    class Result;
    class Transaction;
    class ConnectionLost;

    void connect();
    void applySession();
    // Runs the operation; a connection found broken by its first statement is opened again and the
    // operation runs once more (nothing can have been written by then).
    void withConnection(const std::function<void()>& operation);
    Result exec(const QString& sql, const std::vector<const CellValue*>& params = {},
                bool binaryResult = false);
    Result execText(const char* sql);
    // The result when it succeeded; otherwise fail() with it.
    Result checked(pg_result* result);
    [[noreturn]] void fail(pg_result* result);
    QString primaryKeyOf(const QString& table);
    // Inside the open transaction; newKey: the key an insert's row was given, for newKeyColumn.
    void writeCompanion(const CompanionRow& row, const std::optional<CellValue>& newKey);

    QString m_database;
    QString m_displayName;
    int m_busyTimeoutMs;
    bool m_readOnlyMode;
    bool m_readOnly = false;
    pg_conn* m_conn = nullptr;
    int m_statementsInOperation = 0;
    bool m_commitSent = false;
};
