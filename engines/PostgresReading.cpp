/*
 * Runs the engine's reading statements and passes the answers on, as cells to a receiver or as a
 * returned value. Each operation does its work inside withConnection(), which deals with a lost
 * connection; table names are looked up there too. SqlText builds the text and gathers the values
 * for its conditions, exec() sends both, and RowConverter turns the answer into cells. The cells
 * are views into the result or the converter's buffers, so receivers must copy what they keep.
 */
#include "engines/PostgresEngine.h"

#include "engines/PostgresParts.h"
#include "engines/SqlText.h"
#include "failure/Error.h"

#include <libpq-fe.h>

#include <cstring>
#include <memory>

// Reading rows: the whole table in parts from one snapshot, rows by conditions or by days, one value.

using PostgresParts::RowConverter;

// Brings a fraction of a second to exactly three digits and returns the length written, without a
// closing zero byte. ".5" becomes ".500" (21 characters in, 23 out) and ".123456" is cut, not
// rounded, to ".123". As the text may grow by two characters, out needs room for size + 2. Other
// forms are copied unchanged.
int PostgresEngine::storedTimestamp(const char* text, int size, char* out)
{
    std::memcpy(out, text, std::size_t(size));
    // "YYYY-MM-DD HH:MM:SS" then ".f" to ".ffffff"
    if (size <= 20 || text[19] != '.' || text[10] != ' ')
        return size;
    int digits = size - 20;
    for (int i = 20; i < size; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return size; // a zone or " BC": left for the store to refuse
    }
    if (digits > 3)
        digits = 3;
    // With one digit this fills places 21 and 22; with three there is nothing to fill.
    for (int i = digits; i < 3; ++i)
        out[20 + i] = '0';
    return 23;
}

void PostgresEngine::readRows(const QString& table, const std::vector<ReadColumn>& columns,
                              RowReceiver& receiver)
{
    withConnection([&] {
        // One snapshot for the whole read, fetched in parts so that the server's answer is never
        // held whole; in the key's order, so that the records keep their places after changes.
        const QString key = primaryKeyOf(table);
        // A table without a primary key is read in whatever order the server gives.
        const QString order = key.isEmpty() ? QString() : QStringLiteral(" ORDER BY %1").arg(quoted(key));
        const QString list = SqlText(SqlDialect::postgres()).selectList(columns);
        // The cursor lives only inside a transaction. If a fetch or the receiver throws, the
        // destructor rolls back when the connection still works, and the cursor goes with it.
        Transaction transaction(*this);
        transaction.beginRead({{QStringLiteral("DECLARE registr_rows NO SCROLL CURSOR FOR SELECT %1 FROM %2%3")
                                    .arg(list, found(table).qualifiedName, order)
                                    .toUtf8(),
                                {},
                                false}});
        const QByteArray fetch = QByteArray("FETCH FORWARD ") + QByteArray::number(FetchRows) + " FROM registr_rows";
        std::unique_ptr<RowConverter> converter;
        for (;;) {
            Result part = execText(fetch.constData());
            // The parts come from one cursor and have the same columns, so the converter made from
            // the first serves the rest.
            if (!converter)
                converter = std::make_unique<RowConverter>(part.get());
            converter->deliver(part.get(), receiver);
            // Tested after delivery, so a short last part is handed on too. A table whose row
            // count is an exact multiple of FetchRows costs one more fetch, which comes back
            // empty.
            if (part.rows() < FetchRows)
                break;
        }
        transaction.endRead();
    });
}

void PostgresEngine::readRowsWhere(const QString& table, const std::vector<ReadColumn>& columns,
                                   const std::vector<Condition>& where, RowReceiver& receiver)
{
    withConnection([&] {
        SqlText sql(SqlDialect::postgres());
        const FoundTable& target = found(table);
        // The values are taken from sql after this text is built, and by the same object, so that
        // they belong to its parameters.
        const QString text = sql.select(sql.selectList(columns), target.qualifiedName, where, target.fineTimes);
        Result rows = exec(text, sql.values());
        RowConverter(rows.get()).deliver(rows.get(), receiver);
    });
}

void PostgresEngine::select(const QString& sql, const std::vector<CellValue>& params, RowReceiver& receiver)
{
    // Pointers into params, in order, so the first is $1; the caller's vector has to stay
    // unchanged during the call. A statement without a result table, such as LISTEN, delivers no
    // rows.
    std::vector<const CellValue*> bound;
    for (const CellValue& p : params)
        bound.push_back(&p);
    withConnection([&] {
        Result rows = exec(sql, bound);
        RowConverter(rows.get()).deliver(rows.get(), receiver);
    });
}

void PostgresEngine::readRowsOnDays(const QString& table, const std::vector<ReadColumn>& columns,
                                    const QString& dateColumn, QDate first, QDate last,
                                    const QString& orderColumn, RowReceiver& receiver)
{
    withConnection([&] {
        const CellValue from = CellValue::fromText(first.toString(Qt::ISODate));
        // The day after last serves as the upper bound, so that times during the last day lie
        // below it: for the 5th alone the bounds are the 5th and the 6th.
        const CellValue to = CellValue::fromText(last.addDays(1).toString(Qt::ISODate));
        SqlText sql(SqlDialect::postgres());
        const QString text =
            sql.selectOnDays(sql.selectList(columns), found(table).qualifiedName, dateColumn, from, to, orderColumn);
        Result rows = exec(text, sql.values());
        RowConverter(rows.get()).deliver(rows.get(), receiver);
    });
}

std::optional<QByteArray> PostgresEngine::readValue(const QString& table, const QString& column,
                                                    const std::vector<Condition>& where)
{
    std::optional<QByteArray> value;
    withConnection([&] {
        SqlText sql(SqlDialect::postgres());
        const FoundTable& target = found(table);
        const QString text = sql.selectFirst(quoted(column), target.qualifiedName, where, target.fineTimes);
        Result rows = exec(text, sql.values(), true);
        // No row gives nullopt, while a row holding NULL gives an empty array. A stored value of
        // no bytes is empty as well, so the caller cannot tell it from NULL by size.
        if (rows.rows() == 0)
            value.reset();
        else if (PQgetisnull(rows.get(), 0, 0))
            value = QByteArray();
        else
            value = QByteArray(PQgetvalue(rows.get(), 0, 0), PQgetlength(rows.get(), 0, 0));
    });
    return value;
}

bool PostgresEngine::rowExists(const QString& table, const std::vector<Condition>& where)
{
    bool exists = false;
    withConnection([&] {
        SqlText sql(SqlDialect::postgres());
        const FoundTable& target = found(table);
        // Selects the constant 1 in place of a column, so no stored value is sent just to learn
        // that a row matches.
        const QString text = sql.selectFirst(QStringLiteral("1"), target.qualifiedName, where, target.fineTimes);
        exists = exec(text, sql.values()).rows() > 0;
    });
    return exists;
}
