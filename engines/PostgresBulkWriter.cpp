/*
 * Fills tables over one connection inside a single transaction. The constructor begins it, and
 * each beginRows() opens a COPY that addRow() feeds with one text line per row until endRows()
 * collects the server's verdict. While a COPY is open the connection takes no other statement,
 * which m_copying keeps track of. Failures throw, and the destructor then closes what is still
 * open and rolls back.
 */
#include "engines/PostgresBulkWriter.h"

#include "failure/Error.h"

#include <libpq-fe.h>

#include <cstring>

// The connection belongs to m_engine, which closes it; m_conn only borrows it.
PostgresBulkWriter::PostgresBulkWriter(const QString& address)
    : m_engine(address, 5000), m_conn(m_engine.handle())
{
    // The writer sends its rows itself and waits for every answer, however long it takes.
    PQsetnonblocking(m_conn, 0);
    // Lifts the bound that the engine set for the session when it connected.
    PQclear(PQexec(m_conn, "SET statement_timeout = 0"));
    run("BEGIN", {});
}

PostgresBulkWriter::~PostgresBulkWriter()
{
    if (m_committed)
        return;
    // The COPY has to be ended, here with an error that makes the server drop it, and its results
    // read to the end before ROLLBACK can be sent.
    if (m_copying) {
        PQputCopyEnd(m_conn, "abandoned");
        while (PGresult* result = PQgetResult(m_conn))
            PQclear(result);
    }
    PQclear(PQexec(m_conn, "ROLLBACK"));
}

bool PostgresBulkWriter::createTable(const char* sql)
{
    PGresult* result = PQexec(m_conn, sql);
    // Points into the result, so it is compared before PQclear() frees it.
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    const bool exists = state && std::strcmp(state, "42P07") == 0; // duplicate_table
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    // The refused statement has also aborted the transaction: the server takes nothing more in it
    // but its end.
    if (exists)
        return false;
    if (!ok)
        fail(QStringLiteral("cannot create the table"));
    return true;
}

void PostgresBulkWriter::execute(const QString& sql, const QString& what)
{
    run(sql.toUtf8().constData(), what.isEmpty() ? sql : what);
}

void PostgresBulkWriter::run(const char* sql, const QString& what)
{
    PGresult* result = PQexec(m_conn, sql);
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
    PQclear(result);
    if (!ok)
        fail(what.isEmpty() ? QString::fromUtf8(sql) : what);
}

void PostgresBulkWriter::beginRows(const QString& table, const QStringList& columns, const QString& what)
{
    // Closes the COPY of the previous table, so several tables can be filled in turn.
    endRows();
    QStringList names;
    for (const QString& column : columns)
        names << Engine::quoted(column);
    m_rowsWhat = what;
    // The writer fills only tables it made in its own transaction, so the rows go in frozen and
    // every page visible to all: the search's index-only scans answer from the index at once,
    // not after a vacuum has visited the whole table.
    const QByteArray sql =
        QStringLiteral("COPY %1 (%2) FROM STDIN WITH (FREEZE)").arg(Engine::quoted(table), names.join(QStringLiteral(", "))).toUtf8();
    PGresult* result = PQexec(m_conn, sql.constData());
    const bool ok = PQresultStatus(result) == PGRES_COPY_IN;
    PQclear(result);
    if (!ok)
        fail(QStringLiteral("cannot send ") + what);
    m_copying = true;
    m_columns = int(columns.size());
}

// COPY's text form: a tab between the values, null as \N, a bytea in hex; backslash, tab and line
// ends escaped.
void PostgresBulkWriter::addRow(const CellView* cells)
{
    m_line.clear();
    // The caller passes one cell for each column named in beginRows(), in that order.
    for (int i = 0; i < m_columns; ++i) {
        const CellView& cell = cells[i];
        if (i > 0)
            m_line += '\t';
        switch (cell.type) {
        case CellType::Null:
            m_line += "\\N";
            break;
        case CellType::Integer:
            m_line += QByteArray::number(cell.integer);
            break;
        case CellType::Float:
            // 17 significant digits bring back the same double.
            m_line += QByteArray::number(cell.real, 'g', 17);
            break;
        case CellType::Text:
            appendText(cell.data, cell.size);
            break;
        case CellType::Blob:
            // Sends two backslashes and an x, which COPY reads as the \x of bytea's hex form: the
            // bytes 01 AB go as \\x01ab.
            m_line += "\\\\x" + QByteArray::fromRawData(cell.data, cell.size).toHex();
            break;
        }
    }
    m_line += '\n';
    // On a blocking connection this waits for room instead of returning 0, so anything but 1 is a
    // failure.
    if (PQputCopyData(m_conn, m_line.constData(), int(m_line.size())) != 1)
        fail(QStringLiteral("cannot send ") + m_rowsWhat);
}

void PostgresBulkWriter::appendText(const char* data, int size)
{
    // Going byte by byte cannot split a character, since UTF-8 uses no ASCII byte inside a longer
    // one. A text \N goes out as \\N and so is not read as null.
    for (int i = 0; i < size; ++i) {
        const char c = data[i];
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

void PostgresBulkWriter::endRows()
{
    if (!m_copying)
        return;
    // Cleared before anything can throw, so the destructor does not end the same COPY twice.
    m_copying = false;
    if (PQputCopyEnd(m_conn, nullptr) != 1)
        fail(QStringLiteral("cannot send ") + m_rowsWhat);
    PGresult* result = PQgetResult(m_conn);
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    // libpq accepts the next statement only after PQgetResult() has returned null, so this runs
    // before a refusal is reported.
    while ((result = PQgetResult(m_conn)))
        PQclear(result);
    if (!ok)
        fail(QStringLiteral("the server refused ") + m_rowsWhat);
}

void PostgresBulkWriter::commit()
{
    endRows();
    run("COMMIT", {});
    m_committed = true;
}

void PostgresBulkWriter::fail(const QString& what)
{
    PQclear(PQgetResult(m_conn));
    throw Error(what + QStringLiteral(" on ") + m_engine.fileName());
}
