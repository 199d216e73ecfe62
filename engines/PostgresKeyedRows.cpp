/*
 * Answers questions about one table by its key: how many rows there are, which rows lie next to a
 * key, and which key comes first for a value, a range or the beginning of a text. Statements are
 * put together here, with the values passed as parameters, and run through PostgresEngine::select,
 * which hands the rows to small receivers that count, collect, reverse or test them. firstText
 * needs a hasTextOrder that returned true before it, because that call finds the collation name
 * its statement uses. The engine is held by reference and has to outlive the object.
 */
#include "engines/PostgresKeyedRows.h"

#include "engines/PostgresEngine.h"
#include "engines/PostgresNotifications.h"
#include "engines/SqlText.h"

#include <QStringList>

#include <atomic>

namespace {

// One sum for the whole process, whichever object reads. No other data depends on its value, so
// relaxed additions are enough.
std::atomic<qint64> received{0};

class Counted : public RowReceiver
{
public:
    explicit Counted(RowReceiver& receiver) : m_receiver(receiver) {}
    void row(const CellView* cells, int count) override
    {
        received.fetch_add(1, std::memory_order_relaxed);
        m_receiver.row(cells, count);
    }

private:
    RowReceiver& m_receiver;
};

// The first cell of each row: a count or a key.
class FirstCells : public RowReceiver
{
public:
    void row(const CellView* cells, int count) override
    {
        if (count > 0)
            values.push_back(cells[0].type == CellType::Integer ? std::optional<qint64>(cells[0].integer)
                                                                : std::nullopt);
    }
    // An entry is nullopt when the first cell is not a whole number (NULL, for example), so a row
    // without a key can be told from no row.
    std::vector<std::optional<qint64>> values;
};

// The rows of a descending read handed on in ascending order.
class Reversed : public RowReceiver
{
public:
    void row(const CellView* cells, int count) override
    {
        // The cells are copied because RowConverter reuses its buffers for the next row, and the
        // result is freed before handTo() runs.
        std::vector<CellValue> row;
        row.reserve(std::size_t(count));
        for (int i = 0; i < count; ++i)
            row.push_back(CellValue::fromView(cells[i]));
        m_rows.push_back(std::move(row));
    }
    void handTo(RowReceiver& receiver) const
    {
        // Refilled for each row, with views into the bytes held by m_rows: a receiver that keeps a
        // cell must copy it.
        std::vector<CellView> views;
        for (auto it = m_rows.rbegin(); it != m_rows.rend(); ++it) {
            views.clear();
            for (const CellValue& v : *it) {
                CellView view{v.type, v.integer, v.real, v.bytes.constData(), int(v.bytes.size())};
                views.push_back(view);
            }
            receiver.row(views.data(), int(views.size()));
        }
    }

private:
    std::vector<std::vector<CellValue>> m_rows;
};

} // namespace

std::unique_ptr<KeyedRows> PostgresEngine::keyedRows(const QString& table, const QString& keyColumn,
                                                     const std::vector<ReadColumn>& columns)
{
    // Without this registration notice() returns nothing for the table, and other desks would not
    // hear of this engine's writes.
    announceWrites(table, keyColumn);
    return std::make_unique<PostgresKeyedRows>(*this, table, keyColumn, columns);
}

QString PostgresKeyedRows::searchIndexStatement(const QString& table, const QString& column, bool text,
                                                const QString& keyColumn)
{
    // For a text column A and key K the indexed part becomes ((A COLLATE registr_ru_ci), K), names
    // quoted. The collation has to match the one firstText compares by, or the server cannot use
    // the index for its range. The key stands second so that equal values already lie in key
    // order. IF NOT EXISTS looks at the index name alone, so an index of that name with another
    // definition stays as it is.
    QString value = Engine::quoted(column);
    if (text)
        value = QStringLiteral("(%1 COLLATE %2)").arg(value, QString::fromLatin1(TextCollation));
    return QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3, %4)")
        .arg(Engine::quoted(table + QStringLiteral(" по ") + column), Engine::quoted(table), value,
             Engine::quoted(keyColumn));
}

PostgresKeyedRows::PostgresKeyedRows(PostgresEngine& engine, const QString& table, const QString& keyColumn,
                                     const std::vector<ReadColumn>& columns)
    : m_engine(engine), m_table(engine.qualified(table)), m_key(Engine::quoted(keyColumn))
{
    m_select = QStringLiteral("SELECT %1 FROM %2").arg(SqlText(SqlDialect::postgres()).selectList(columns), m_table);
}

std::unique_ptr<ChangeFeed> PostgresKeyedRows::changeFeed()
{
    // The channel is a hash of this exact text, so the feed hears writers whose qualified name for
    // the table is spelled the same.
    return std::make_unique<PostgresChangeFeed>(m_engine, m_table);
}

qint64 PostgresKeyedRows::rowsReceived()
{
    return received.load();
}

void PostgresKeyedRows::select(const QString& sql, const std::vector<CellValue>& params, RowReceiver& receiver)
{
    Counted counted(receiver);
    m_engine.select(sql, params, counted);
}

qint64 PostgresKeyedRows::integer(const QString& sql, const std::vector<CellValue>& params)
{
    FirstCells cells;
    select(sql, params, cells);
    // No row and a first cell that is not a whole number both give 0.
    return cells.values.empty() ? 0 : cells.values.front().value_or(0);
}

std::optional<qint64> PostgresKeyedRows::firstKey(const QString& sql, const std::vector<CellValue>& params)
{
    FirstCells cells;
    select(sql, params, cells);
    return cells.values.empty() ? std::nullopt : cells.values.front();
}

qint64 PostgresKeyedRows::count()
{
    return integer(QStringLiteral("SELECT count(*) FROM %1").arg(m_table), {});
}

qint64 PostgresKeyedRows::countBefore(qint64 key)
{
    // Strictly less, so the result is also the zero-based place of the key in key order. With keys
    // 3, 5 and 9, countBefore(5) is 1; the key need not exist: countBefore(6) is 2.
    return integer(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 < $1").arg(m_table, m_key),
                   {CellValue::fromInteger(key)});
}

void PostgresKeyedRows::readAfter(std::optional<qint64> after, int limit, RowReceiver& receiver)
{
    // The comparison is strict, so the last key of one part can be passed as after for the next
    // without repeating a row. Without after the text has no $1, and the parameter list below must
    // then be empty too.
    const QString where = after ? QStringLiteral(" WHERE %1 > $1").arg(m_key) : QString();
    // arg() applies to the last literal alone; m_select is joined on afterwards, so a percent sign
    // in a column name is left as it is.
    const QString sql = m_select + where + QStringLiteral(" ORDER BY %1 LIMIT %2").arg(m_key).arg(limit);
    select(sql, after ? std::vector<CellValue>{CellValue::fromInteger(*after)} : std::vector<CellValue>{},
                    receiver);
}

void PostgresKeyedRows::readBefore(std::optional<qint64> before, int limit, RowReceiver& receiver)
{
    const QString where = before ? QStringLiteral(" WHERE %1 < $1").arg(m_key) : QString();
    // Descending order makes LIMIT keep the rows nearest to before. With keys 1 to 10, before 8
    // and limit 3 the server sends 7, 6, 5 and the receiver gets 5, 6, 7. Without before this
    // reads the end of the table.
    const QString sql = m_select + where + QStringLiteral(" ORDER BY %1 DESC LIMIT %2").arg(m_key).arg(limit);
    Reversed rows;
    select(sql, before ? std::vector<CellValue>{CellValue::fromInteger(*before)} : std::vector<CellValue>{},
                    rows);
    // The receiver sees its first row only after the whole part has arrived, so a statement that
    // fails hands it nothing.
    rows.handTo(receiver);
}

std::optional<qint64> PostgresKeyedRows::firstEqual(const QString& column, const CellValue& value)
{
    // Of several rows with the value, the one with the smallest key is returned.
    return firstKey(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = $1 ORDER BY %1 LIMIT 1")
                        .arg(m_key, m_table, Engine::quoted(column)),
                    {value});
}

std::optional<qint64> PostgresKeyedRows::firstInRange(const QString& column, const CellValue& low,
                                                      const CellValue& high)
{
    const QString name = Engine::quoted(column);
    // low is included and high is not. The smallest value wins, and the key decides only between
    // equal values: for 10 to 20, with value 15 at key 1 and 12 at key 2, the result is 2.
    return firstKey(QStringLiteral("SELECT %1 FROM %2 WHERE %3 >= $1 AND %3 < $2 ORDER BY %3, %1 LIMIT 1")
                        .arg(m_key, m_table, name),
                    {low, high});
}

bool PostgresKeyedRows::hasTextOrder()
{
    // The collation of the table's own schema, named with it, so that the search path cannot put
    // another one in its place.
    if (!m_hasTextOrder) {
        class Schema : public RowReceiver
        {
        public:
            void row(const CellView* cells, int) override
            {
                if (cells[0].type == CellType::Text)
                    name = QString::fromUtf8(cells[0].data, cells[0].size);
            }
            QString name;
        } schema;
        // to_regclass gives NULL for a table that does not exist, which leaves the name empty and
        // the answer false. The statement goes to the engine directly, so its row is not added to
        // rowsReceived().
        m_engine.select(QStringLiteral("SELECT n.nspname FROM pg_catalog.pg_collation c JOIN pg_catalog.pg_namespace n ON "
                              "n.oid = c.collnamespace WHERE c.collname = $1 AND c.collnamespace = (SELECT "
                              "relnamespace FROM pg_catalog.pg_class WHERE oid = to_regclass($2))"),
               {CellValue::fromText(QString::fromLatin1(TextCollation)), CellValue::fromText(m_table)}, schema);
        // A false answer is kept as well: a collation made later is not noticed by this object. If
        // the statement throws, nothing is kept and the next call asks again.
        m_hasTextOrder = !schema.name.isEmpty();
        if (*m_hasTextOrder)
            m_collation = Engine::quoted(schema.name) + QLatin1Char('.') + QString::fromLatin1(TextCollation);
    }
    return *m_hasTextOrder;
}

std::optional<qint64> PostgresKeyedRows::firstText(const QString& column, const QString& low, const QString& high,
                                                   const std::function<bool(const CellView& text)>& accept)
{
    // Rows of equal order come by key; a part that ends without an accepted row is followed by the
    // rows after its last one (its text, then its key). The range alone also holds texts that
    // begin otherwise at the second level (е for ё: "Петрова" lies between "Пётров" and "Пётров"
    // + U+FFFF), tens of thousands of them in a large table; the server leaves out every row whose
    // beginning is not equal to low in the collation, so that only candidates come back.
    const QString name = Engine::quoted(column);
    const QString text = name + QStringLiteral(" COLLATE ") + m_collation;
    // low is compared with as many leading characters of the text as it has itself, under the same
    // collation, so letter case does not matter here either.
    const QString base = QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 >= $1 AND %4 < $2 AND "
                                        "left(%2, char_length($1)) COLLATE %5 = $1")
                             .arg(m_key, name, m_table, text, m_collation);
    // The LIMIT marker stays open and is filled for each part. The key must be in the order, since
    // the next part continues from a text and key pair.
    const QString order = QStringLiteral(" ORDER BY %1, %2 LIMIT %3").arg(text, m_key);

    class Candidates : public RowReceiver
    {
    public:
        explicit Candidates(const std::function<bool(const CellView&)>& accept) : m_accept(accept) {}
        void row(const CellView* cells, int) override
        {
            ++rows;
            // Kept for rejected rows too, as the next part starts after the last row received, not
            // after the last one accepted. Copied, because the views do not outlive the call.
            last = {CellValue::fromView(cells[0]), CellValue::fromView(cells[1])};
            // Once a row is accepted, later ones in the part are no longer tested, so the first in
            // order is kept.
            if (!found && cells[0].type == CellType::Integer && m_accept(cells[1]))
                found = cells[0].integer;
        }
        int rows = 0;
        std::optional<qint64> found;
        std::pair<CellValue, CellValue> last;

    private:
        const std::function<bool(const CellView&)>& m_accept;
    };

    const std::vector<CellValue> range{CellValue::fromText(low), CellValue::fromText(high)};
    int part = 32;
    Candidates first(accept);
    select(base + order.arg(part), range, first);
    // Fewer rows than asked for means the range is used up: 31 of 32 ends the search, while a full
    // 32 may have more behind them.
    if (first.found || first.rows < part)
        return first.found;
    std::pair<CellValue, CellValue> last = first.last;
    for (;;) {
        part = 1024;
        // A fresh receiver for each part, so that rows counts this part alone and can be compared
        // with its limit.
        Candidates next(accept);
        std::vector<CellValue> params = range;
        // The pair holds key then text, while the statement takes the text as $3 and the key as
        // $4.
        params.push_back(last.second);
        params.push_back(last.first);
        select(base + QStringLiteral(" AND (%1 > $3 OR (%1 = $3 AND %2 > $4))").arg(text, m_key) +
                            order.arg(part),
                        params, next);
        if (next.found || next.rows < part)
            return next.found;
        last = next.last;
    }
}
