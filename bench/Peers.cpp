/*
 * Times reference workloads on one SQLite file and returns each result as a Metrics map: a full
 * read by bare stepping and by a Qt table model, photo lookups by key, two sorts of a column, and
 * conditional updates. Each function opens the file for itself, so none depends on another having
 * run; postRaw is the one whose statements change rows. BenchSql supplies the table name, column
 * names and select text, which keeps the statements on the same cells. The two open functions
 * start their clock before opening the file, the others once it is open.
 */
#include "bench/Peers.h"

#include "bench/BenchSql.h"
#include "engines/yardsticks/RawSqlite.h"
#include "window/PhotoDecoder.h"

#include <QByteArray>
#include <QCollator>
#include <QCollatorSortKey>
#include <QImage>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlTableModel>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <stdexcept>
#include <thread>

namespace {

// The held columns selected by the model too, so that every peer reads the same cells.
class HeldColumnsModel : public QSqlTableModel
{
public:
    using QSqlTableModel::QSqlTableModel;

protected:
    // select() takes its query from here, so overriding this one method swaps the column list
    // while the fetching stays the stock model's.
    QString selectStatement() const override { return QString::fromStdString(BenchSql::heldSelect()); }
};

} // namespace

namespace Peers {

Metrics openFloor(const std::string& file)
{
    Metrics metrics;
    // Started before the connection exists, so opening the file counts towards "ms".
    const Stopwatch watch;
    unsigned long long touched = 0;
    long rows = 0;
    {
        RawSqlite db(file);
        const RawSqlite::Touched read = db.stepThrough(BenchSql::heldSelect());
        rows = read.rows;
        touched = read.sum;
        // Both readings are taken inside the block, while the connection is still open, so closing
        // it is not timed. VmHWM is the process's peak resident memory and does not fall when
        // memory is freed, so anything run earlier in the same process would show in it.
        metrics["ms"] = watch.elapsedMs();
        metrics["hwm_kb"] = static_cast<double>(Measure::statusKb("VmHWM"));
    }
    metrics["rows"] = static_cast<double>(rows);
    // The remainder stays below 1000003, which a double holds exactly, while a large 64-bit sum
    // might be rounded. A sum of 2500010 gives 500004.
    metrics["checksum"] = static_cast<double>(touched % 1000003);
    return metrics;
}

Metrics openQtModel(const std::string& file)
{
    Metrics metrics;
    const Stopwatch watch;
    long rows = 0;
    // Adds up the type ids of the cells' variants, not their contents, so it shows that each cell
    // was asked for but not what it held.
    unsigned long long touched = 0;
    {
        // The block ends the lives of the model and of this handle before removeDatabase below; Qt
        // requires that no handle or query still uses a connection when it is removed. The model
        // is declared after db, so it goes first.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(QString::fromStdString(file));
        if (!db.open())
            throw std::runtime_error(db.lastError().text().toStdString());
        HeldColumnsModel model(nullptr, db);
        model.setTable(QString::fromStdString(BenchSql::Table));
        model.setEditStrategy(QSqlTableModel::OnManualSubmit);
        if (!model.select())
            throw std::runtime_error(model.lastError().text().toStdString());
        // The model fetches in batches, and the SQLite driver cannot tell a result's size ahead,
        // so rowCount() covers just the rows fetched so far. Without this loop a large table would
        // be counted and read only in part.
        while (model.canFetchMore())
            model.fetchMore();
        rows = model.rowCount();
        const int columns = model.columnCount();
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c)
                touched += static_cast<unsigned long long>(model.data(model.index(r, c)).userType());
        }
        metrics["ms"] = watch.elapsedMs();
        metrics["hwm_kb"] = static_cast<double>(Measure::statusKb("VmHWM"));
        metrics["columns"] = columns;
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    metrics["rows"] = static_cast<double>(rows);
    metrics["checksum"] = static_cast<double>(touched % 1000003);
    return metrics;
}

Metrics moveFloor(const std::string& file, int steps)
{
    RawSqlite db(file);
    // The keys are read once, before any timing, so that a step costs a lookup and a decode but no
    // search for the neighbouring row.
    const std::vector<long long> keys =
        db.integers("SELECT " + BenchSql::quoted(BenchSql::Key) + " FROM " + BenchSql::quoted(BenchSql::Table));
    const auto lookup =
        db.prepare("SELECT " + BenchSql::quoted(BenchSql::Photo) + " FROM " + BenchSql::quoted(BenchSql::Table) +
                   " WHERE " + BenchSql::quoted(BenchSql::Key) + " = ?");
    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(steps));
    long decoded = 0;
    std::size_t position = 0;
    RawSqlite::Value key;
    key.type = RawSqlite::Value::Type::Integer;
    for (int direction : stepDirections(static_cast<int>(keys.size()), steps)) {
        const Stopwatch watch;
        // A step back works through unsigned wraparound: -1 becomes the largest size_t, and adding
        // it to 5 gives 4. The move comes before the read, so a first direction of 1 reads
        // keys[1], not keys[0]. The index is not checked here; stepDirections, given the number of
        // keys, has to keep it in range.
        position += static_cast<std::size_t>(direction);
        key.integer = keys[position];
        lookup->run({&key}, [&](const char* bytes, int size) {
            // fromRawData wraps the bytes without copying them, so the decoding has to finish
            // inside this callback. A photo that does not decode gives a null image: its step is
            // still timed but not counted in "decoded".
            const QImage image = PhotoDecoder::decode(QByteArray::fromRawData(bytes, size));
            decoded += image.isNull() ? 0 : 1;
        });
        samples.push_back(watch.elapsedUs());
    }
    Metrics metrics;
    Measure::addDistribution(metrics, "step", samples);
    metrics["decoded"] = static_cast<double>(decoded);
    return metrics;
}

Metrics sortFloor(const std::string& file, const std::string& column)
{
    RawSqlite db(file);
    const Stopwatch watch;
    // All rows are stepped through before the clock is read, so "first_ms" covers the whole sorted
    // result, not just its first row.
    const RawSqlite::Touched read =
        db.stepThrough("SELECT " + BenchSql::quoted(BenchSql::Key) + " FROM " + BenchSql::quoted(BenchSql::Table) +
                       " ORDER BY " + BenchSql::quoted(column));
    Metrics metrics;
    metrics["first_ms"] = watch.elapsedMs();
    metrics["rows"] = static_cast<double>(read.rows);
    return metrics;
}

Metrics collateSort(const std::string& file, const std::string& column)
{
    RawSqlite db(file);
    Stopwatch watch;
    std::vector<QString> texts;
    // A NULL still adds an entry, a null QString, so the texts' count matches the table's rows.
    db.eachText("SELECT " + BenchSql::quoted(column) + " FROM " + BenchSql::quoted(BenchSql::Table),
                [&](const char* text, int size) { texts.push_back(text ? QString::fromUtf8(text, size) : QString()); });
    // Timed from here: the texts are in memory, as the table holds them when its first search
    // starts (and as GNU sort has its file's lines once read).
    const double readMs = watch.elapsedMs();
    watch.restart();
    // As GNU sort does it: the rows cut into one part per thread (at most 8), each part keyed and
    // sorted on its thread with a collator of its own, then the sorted parts merged.
    const std::size_t threads =
        std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, std::min<std::size_t>(8, texts.size() / 10000 + 1));
    std::vector<QCollatorSortKey> keys;
    {
        QCollator collator(QLocale(QLocale::Russian, QLocale::Russia));
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        // QCollatorSortKey has no default constructor, so the vector is filled with copies of one
        // key. With its full size set beforehand, the threads overwrite separate slots and nothing
        // reallocates under them.
        const QCollatorSortKey empty = collator.sortKey(QString());
        keys.assign(texts.size(), empty);
    }
    std::vector<int> order(texts.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorting moves row numbers, not texts or keys. Both indexes must already have their real
    // keys, which holds because each worker fills its part before sorting it, and merging waits
    // for all workers.
    const auto before = [&](int a, int b) { return keys[std::size_t(a)].compare(keys[std::size_t(b)]) < 0; };
    // Part t runs from bounds[t] up to, not including, bounds[t + 1]. 25000 texts on 3 threads
    // give 0, 8333, 16666, 25000, so the parts cover every row once without overlap.
    std::vector<std::size_t> bounds;
    for (std::size_t t = 0; t <= threads; ++t)
        bounds.push_back(texts.size() * t / threads);
    {
        std::vector<std::thread> workers;
        for (std::size_t t = 0; t < threads; ++t) {
            // t is captured by value because the loop goes on changing it while the thread runs;
            // the rest is captured by reference and outlives the threads, which are joined below.
            workers.emplace_back([&, t] {
                QCollator collator(QLocale(QLocale::Russian, QLocale::Russia));
                collator.setCaseSensitivity(Qt::CaseInsensitive);
                for (std::size_t i = bounds[t]; i < bounds[t + 1]; ++i)
                    keys[i] = collator.sortKey(texts[i]);
                // Equal keys keep their reading order here, and inplace_merge keeps it too, so the
                // final order does not depend on the number of threads.
                std::stable_sort(order.begin() + std::ptrdiff_t(bounds[t]), order.begin() + std::ptrdiff_t(bounds[t + 1]),
                                 before);
            });
        }
        for (std::thread& worker : workers)
            worker.join();
    }
    // Neighbouring parts merged in rounds, each round's merges on threads of their own.
    for (std::size_t width = 1; width < threads; width *= 2) {
        std::vector<std::thread> merges;
        // width counts the original parts in each sorted run. With 3 parts, the first round merges
        // 0 with 1 and leaves 2 alone; the second, at width 2, merges that pair with part 2, where
        // min() stops the end at bounds[3]. The joins after each round matter, since the next
        // round reads what this one wrote.
        for (std::size_t t = 0; t + width < threads; t += 2 * width) {
            const auto first = order.begin() + std::ptrdiff_t(bounds[t]);
            const auto middle = order.begin() + std::ptrdiff_t(bounds[t + width]);
            const auto last = order.begin() + std::ptrdiff_t(bounds[std::min(t + 2 * width, threads)]);
            merges.emplace_back([=, &before] { std::inplace_merge(first, middle, last, before); });
        }
        for (std::thread& merge : merges)
            merge.join();
    }
    Metrics metrics;
    metrics["first_ms"] = watch.elapsedMs();
    // Read while the texts, keys and order are all still held, so the resident size includes them.
    metrics["searched_kb"] = static_cast<double>(Measure::statusKb("VmRSS"));
    metrics["rows"] = static_cast<double>(order.size());
    metrics["threads"] = static_cast<double>(threads);
    metrics["read_ms"] = readMs;
    return metrics;
}

Metrics postRaw(const std::string& file, int posts, bool journal, int pauseMs)
{
    RawSqlite db(file);
    const std::string journalTable = "журнал";
    // The flag is narrowed to whether the table exists, and the "journal" metric reports this
    // result rather than what the caller asked for.
    journal = journal && db.number("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = '" +
                                   journalTable + "'") > 0;
    const auto& columns = BenchSql::heldColumns();
    const std::string changed = "Имя"; // column 2 of the held columns

    // The values as read, for the conflict check, of the first rows in the table's order.
    const std::vector<std::vector<RawSqlite::Value>> rows = db.rows(
        BenchSql::heldSelect("length(" + BenchSql::quoted(BenchSql::Photo) + ")") + " LIMIT " + std::to_string(posts));

    std::string sql = "UPDATE " + BenchSql::quoted(BenchSql::Table) + " SET " + BenchSql::quoted(changed) +
                      " = ?1 WHERE " + BenchSql::quoted(BenchSql::Key) + " = ?2";
    // Placeholders follow the order of binding: ?1 the new value, ?2 the key, then the other
    // columns as read, then the photo's length. With 3 held columns these are ?3 and ?4, and the
    // length is ?5. IS is used instead of = because a NULL compared by = never matches, and a row
    // with an empty field could not be updated.
    for (std::size_t c = 1; c < columns.size(); ++c)
        sql += " AND " + BenchSql::quoted(columns[c]) + " IS ?" + std::to_string(c + 2);
    sql += " AND length(" + BenchSql::quoted(BenchSql::Photo) + ") IS ?" + std::to_string(columns.size() + 2);
    const auto update = db.prepare(sql);
    // The journal's entry of a change, as the program writes one, in the change's transaction.
    const auto entry = journal ? db.prepare("INSERT INTO " + BenchSql::quoted(journalTable) +
                                            " (\"Время UTC\", \"Местное время\", \"Пользователь\", "
                                            "\"Компьютер\", \"Код\", \"Действие\", \"Изменения\") "
                                            "VALUES (strftime('%Y-%m-%d %H:%M:%f', 'now'), "
                                            "datetime('now', 'localtime') || ' +00:00', 'bench', 'bench', ?1, "
                                            "'изменение', ?2)")
                               : nullptr;
    // entry, begin and commit are all set or all null, so testing one covers the others. Without
    // them each UPDATE commits by itself, and its commit falls within the timed span either way.
    // IMMEDIATE takes the write lock at the start instead of at the first write.
    const auto begin = journal ? db.prepare("BEGIN IMMEDIATE") : nullptr;
    const auto commit = journal ? db.prepare("COMMIT") : nullptr;
    RawSqlite::Value changes;
    changes.type = RawSqlite::Value::Type::Text;

    std::vector<double> samples;
    RawSqlite::Value newValue;
    newValue.type = RawSqlite::Value::Type::Text;
    std::vector<const RawSqlite::Value*> values;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A letter added, or taken away again, as the window's posts do: a run after another on the same
        // copy still changes every row (SQLite writes nothing, and flushes nothing, for a row set to
        // the bytes it already has).
        const std::string& before = rows[i][2].text;
        // Only a Latin "a" as the last byte is taken off; the bytes of a Cyrillic letter in UTF-8
        // never equal it. "Имя" becomes "Имяa", "Имяa" becomes "Имя", and an empty text becomes
        // "a".
        newValue.text = !before.empty() && before.back() == 'a' ? before.substr(0, before.size() - 1) : before + "a";
        // The list holds pointers, so newValue and rows must stay alive until the update has run.
        // Appending the row whole puts its key at ?2, as the statement expects.
        values.assign({&newValue});
        for (const RawSqlite::Value& value : rows[i])
            values.push_back(&value);
        if (entry)
            changes.text = "[{\"поле\":\"" + changed + "\",\"было\":\"" + rows[i][2].text + "\",\"стало\":\"" +
                           newValue.text + "\"}]";
        if (pauseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        const Stopwatch watch;
        if (begin)
            begin->run({});
        update->run(values);
        // The key picks out the row and the remaining conditions compare it with what was read, so
        // any count but 1 means the post did not take effect as intended, and the run stops
        // instead of recording its time.
        if (db.changes() != 1)
            throw std::runtime_error("the conditional update changed no row");
        if (entry) {
            entry->run({&rows[i][0], &changes});
            commit->run({});
        }
        samples.push_back(watch.elapsedUs());
    }
    Metrics metrics;
    metrics["journal"] = journal ? 1 : 0;
    Measure::addDistribution(metrics, "post", samples);
    metrics["posts"] = static_cast<double>(samples.size());
    metrics["pause_ms"] = pauseMs;
    return metrics;
}

} // namespace Peers
