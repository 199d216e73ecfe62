#include "engines/SqliteEngine.h"

#include "engines/SqliteParts.h"
#include "engines/SqlText.h"

#include <algorithm>
#include <memory>

#include <sqlite3.h>

// Reading rows: the whole table, part by part from one statement, from the end, after a key, the
// first in an order of values, by conditions or by days, and one value.

namespace {

QString selectList(const std::vector<ReadColumn>& columns)
{
    return SqlText(SqlDialect::sqlite()).selectList(columns);
}

} // namespace

void SqliteEngine::readRows(const QString& table, const std::vector<ReadColumn>& columns,
                            RowReceiver& receiver)
{
    readRowsWhere(table, columns, {}, receiver);
}

class SqliteEngine::Cursor : public RowCursor
{
public:
    Cursor(const SqliteEngine& engine, const QString& sql) : m_select(engine, sql) {}
    bool read(RowReceiver& receiver, int maxRows) override
    {
        if (m_done)
            return false;
        m_done = !m_select.readInto(receiver, m_cells, std::max(maxRows, 0));
        return !m_done;
    }

private:
    Statement m_select;
    std::vector<CellView> m_cells;
    bool m_done = false;
};

std::unique_ptr<RowCursor> SqliteEngine::openRowCursor(const QString& table, const std::vector<ReadColumn>& columns)
{
    return std::make_unique<Cursor>(*this,
                                    QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(selectList(columns), quoted(table)));
}

void SqliteEngine::readRowsFromEnd(const QString& table, const std::vector<ReadColumn>& columns,
                                   std::optional<qint64> beforeKey, int maxRows, RowReceiver& receiver)
{
    Statement select(*this, QStringLiteral("SELECT %1 FROM %2%3 ORDER BY rowid DESC LIMIT ?")
                                .arg(selectList(columns), quoted(table),
                                     beforeKey ? QStringLiteral(" WHERE rowid < ?") : QString()));
    if (beforeKey)
        select.bind(CellValue::fromInteger(*beforeKey));
    select.bind(CellValue::fromInteger(std::max(maxRows, 0)));
    std::vector<CellView> cells;
    select.readInto(receiver, cells);
}

void SqliteEngine::readRowsAfter(const QString& table, const std::vector<ReadColumn>& columns, qint64 afterKey,
                                 int maxRows, RowReceiver& receiver)
{
    Statement select(*this, QStringLiteral("SELECT %1 FROM %2 WHERE rowid > ? ORDER BY rowid LIMIT ?")
                                .arg(selectList(columns), quoted(table)));
    select.bind(CellValue::fromInteger(afterKey));
    select.bind(CellValue::fromInteger(std::max(maxRows, 0)));
    std::vector<CellView> cells;
    select.readInto(receiver, cells);
}

std::optional<qint64> SqliteEngine::firstKeyInOrder(const QString& table, const QString& column,
                                                    const ValueOrder& order)
{
    // The rows come in ascending order of their keys: of equal bytes the first one is kept.
    class First : public RowReceiver
    {
    public:
        explicit First(const ValueOrder& order) : m_order(order) {}
        void row(const CellView* cells, int) override
        {
            std::optional<QByteArray> bytes = m_order(cells[1]);
            if (bytes && (!key || *bytes < m_least)) {
                m_least = std::move(*bytes);
                key = cells[0].integer;
            }
        }
        std::optional<qint64> key;

    private:
        const ValueOrder& m_order;
        QByteArray m_least;
    } first(order);
    Statement select(*this, QStringLiteral("SELECT rowid, %1 FROM %2 ORDER BY rowid").arg(quoted(column), quoted(table)));
    std::vector<CellView> cells;
    select.readInto(first, cells);
    return first.key;
}

void SqliteEngine::readRowsWhere(const QString& table, const std::vector<ReadColumn>& columns,
                                 const std::vector<Condition>& where, RowReceiver& receiver)
{
    SqlText sql(SqlDialect::sqlite());
    Statement select(*this, sql.select(sql.selectList(columns), quoted(table), where));
    select.bind(sql.values());
    std::vector<CellView> cells;
    select.readInto(receiver, cells);
}

void SqliteEngine::readRowsOnDays(const QString& table, const std::vector<ReadColumn>& columns,
                                  const QString& dateColumn, QDate first, QDate last,
                                  const QString& orderColumn, RowReceiver& receiver)
{
    // Dates are stored as text beginning "YYYY-MM-DD", so the days are the texts from the first
    // day's date (which sorts before any time of that day, in any of the stored forms) to the
    // date of the day after the last: a range an index on the column answers. A number stored
    // there sorts before every text and never matches.
    const CellValue from = CellValue::fromText(first.toString(Qt::ISODate));
    const CellValue to = CellValue::fromText(last.addDays(1).toString(Qt::ISODate));
    SqlText sql(SqlDialect::sqlite());
    Statement select(*this, sql.selectOnDays(sql.selectList(columns), quoted(table), dateColumn, from, to, orderColumn));
    select.bind(sql.values());
    std::vector<CellView> cells;
    select.readInto(receiver, cells);
}

std::optional<QByteArray> SqliteEngine::readValue(const QString& table, const QString& column,
                                                  const std::vector<Condition>& where)
{
    SqlText sql(SqlDialect::sqlite());
    Statement select(*this, sql.selectFirst(quoted(column), quoted(table), where));
    select.bind(sql.values());
    if (!select.step())
        return std::nullopt;
    const void* data = sqlite3_column_blob(select.handle(), 0);
    const int size = sqlite3_column_bytes(select.handle(), 0);
    return data ? QByteArray(static_cast<const char*>(data), size) : QByteArray();
}

bool SqliteEngine::rowExists(const QString& table, const std::vector<Condition>& where)
{
    SqlText sql(SqlDialect::sqlite());
    Statement select(*this, sql.selectFirst(QStringLiteral("1"), quoted(table), where));
    select.bind(sql.values());
    return select.step();
}
