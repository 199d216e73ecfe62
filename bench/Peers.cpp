#include "bench/Peers.h"

#include "bench/BenchSql.h"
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

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <stdexcept>

namespace {

class Database
{
public:
    explicit Database(const std::string& file)
    {
        if (sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            fail("open");
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~Database() { sqlite3_close_v2(m_db); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    sqlite3_stmt* prepare(const std::string& sql)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            fail(sql);
        return statement;
    }
    [[noreturn]] void fail(const std::string& what)
    {
        throw std::runtime_error(what + ": " + sqlite3_errmsg(m_db));
    }
    sqlite3* handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

const std::string Journal = "журнал";

bool hasTable(Database& db, const std::string& name)
{
    sqlite3_stmt* statement = db.prepare("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?1");
    sqlite3_bind_text(statement, 1, name.c_str(), static_cast<int>(name.size()), SQLITE_STATIC);
    const bool found = sqlite3_step(statement) == SQLITE_ROW;
    sqlite3_finalize(statement);
    return found;
}

// The held columns selected by the model too, so that every peer reads the same cells.
class HeldColumnsModel : public QSqlTableModel
{
public:
    using QSqlTableModel::QSqlTableModel;

protected:
    QString selectStatement() const override { return QString::fromStdString(BenchSql::heldSelect()); }
};

std::vector<sqlite3_int64> keysInOrder(Database& db)
{
    std::vector<sqlite3_int64> keys;
    sqlite3_stmt* statement =
        db.prepare("SELECT " + BenchSql::quoted(BenchSql::Key) + " FROM " + BenchSql::quoted(BenchSql::Table));
    while (sqlite3_step(statement) == SQLITE_ROW)
        keys.push_back(sqlite3_column_int64(statement, 0));
    sqlite3_finalize(statement);
    return keys;
}

} // namespace

namespace Peers {

Metrics openFloor(const std::string& file)
{
    Metrics metrics;
    const Stopwatch watch;
    unsigned long long touched = 0;
    long rows = 0;
    {
        Database db(file);
        sqlite3_stmt* statement = db.prepare(BenchSql::heldSelect());
        const int columns = sqlite3_column_count(statement);
        int rc = 0;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(statement, c)) {
                case SQLITE_INTEGER:
                    touched += static_cast<unsigned long long>(sqlite3_column_int64(statement, c));
                    break;
                case SQLITE_NULL:
                    break;
                default: {
                    const unsigned char* text = sqlite3_column_text(statement, c);
                    touched += static_cast<unsigned long long>(sqlite3_column_bytes(statement, c)) + text[0];
                }
                }
            }
        }
        if (rc != SQLITE_DONE)
            db.fail("step");
        sqlite3_finalize(statement);
        metrics["ms"] = watch.elapsedMs();
        metrics["hwm_kb"] = static_cast<double>(Measure::statusKb("VmHWM"));
    }
    metrics["rows"] = static_cast<double>(rows);
    metrics["checksum"] = static_cast<double>(touched % 1000003);
    return metrics;
}

Metrics openQtModel(const std::string& file)
{
    Metrics metrics;
    const Stopwatch watch;
    long rows = 0;
    unsigned long long touched = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(QString::fromStdString(file));
        if (!db.open())
            throw std::runtime_error(db.lastError().text().toStdString());
        HeldColumnsModel model(nullptr, db);
        model.setTable(QString::fromStdString(BenchSql::Table));
        model.setEditStrategy(QSqlTableModel::OnManualSubmit);
        if (!model.select())
            throw std::runtime_error(model.lastError().text().toStdString());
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
    Database db(file);
    const std::vector<sqlite3_int64> keys = keysInOrder(db);
    sqlite3_stmt* statement =
        db.prepare("SELECT " + BenchSql::quoted(BenchSql::Photo) + " FROM " + BenchSql::quoted(BenchSql::Table) +
                   " WHERE " + BenchSql::quoted(BenchSql::Key) + " = ?");
    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(steps));
    long decoded = 0;
    std::size_t position = 0;
    for (int direction : stepDirections(static_cast<int>(keys.size()), steps)) {
        const Stopwatch watch;
        position += static_cast<std::size_t>(direction);
        sqlite3_bind_int64(statement, 1, keys[position]);
        if (sqlite3_step(statement) == SQLITE_ROW) {
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, 0));
            const int size = sqlite3_column_bytes(statement, 0);
            const QImage image = PhotoDecoder::decode(QByteArray::fromRawData(bytes, size));
            decoded += image.isNull() ? 0 : 1;
        }
        sqlite3_reset(statement);
        samples.push_back(watch.elapsedUs());
    }
    sqlite3_finalize(statement);
    Metrics metrics;
    Measure::addDistribution(metrics, "step", samples);
    metrics["decoded"] = static_cast<double>(decoded);
    return metrics;
}

Metrics sortFloor(const std::string& file, const std::string& column)
{
    Database db(file);
    const Stopwatch watch;
    sqlite3_stmt* statement =
        db.prepare("SELECT " + BenchSql::quoted(BenchSql::Key) + " FROM " + BenchSql::quoted(BenchSql::Table) +
                   " ORDER BY " + BenchSql::quoted(column));
    long rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW)
        ++rows;
    sqlite3_finalize(statement);
    Metrics metrics;
    metrics["first_ms"] = watch.elapsedMs();
    metrics["rows"] = static_cast<double>(rows);
    return metrics;
}

Metrics collateSort(const std::string& file, const std::string& column)
{
    Database db(file);
    const Stopwatch watch;
    sqlite3_stmt* statement = db.prepare("SELECT " + BenchSql::quoted(column) + " FROM " +
                                         BenchSql::quoted(BenchSql::Table));
    std::vector<QString> texts;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        texts.push_back(text ? QString::fromUtf8(text, sqlite3_column_bytes(statement, 0)) : QString());
    }
    sqlite3_finalize(statement);
    QCollator collator(QLocale(QLocale::Russian, QLocale::Russia));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(texts.size());
    for (const QString& text : texts)
        keys.push_back(collator.sortKey(text));
    std::vector<int> order(texts.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return keys[std::size_t(a)].compare(keys[std::size_t(b)]) < 0; });
    Metrics metrics;
    metrics["first_ms"] = watch.elapsedMs();
    metrics["searched_kb"] = static_cast<double>(Measure::statusKb("VmRSS"));
    metrics["rows"] = static_cast<double>(order.size());
    return metrics;
}

Metrics postRaw(const std::string& file, int posts, bool journal)
{
    Database db(file);
    journal = journal && hasTable(db, Journal);
    const auto& columns = BenchSql::heldColumns();
    const std::string changed = "Имя";

    // The values as read, for the conflict check, of the first rows in the table's order.
    struct Value
    {
        int type = SQLITE_NULL;
        sqlite3_int64 integer = 0;
        std::string text;
    };
    std::vector<std::vector<Value>> rows;
    sqlite3_stmt* read = db.prepare(BenchSql::heldSelect("length(" + BenchSql::quoted(BenchSql::Photo) + ")") +
                                    " LIMIT " + std::to_string(posts));
    while (sqlite3_step(read) == SQLITE_ROW) {
        std::vector<Value> row(columns.size() + 1);
        for (std::size_t c = 0; c <= columns.size(); ++c) {
            row[c].type = sqlite3_column_type(read, static_cast<int>(c));
            if (row[c].type == SQLITE_INTEGER)
                row[c].integer = sqlite3_column_int64(read, static_cast<int>(c));
            else if (row[c].type != SQLITE_NULL)
                row[c].text = reinterpret_cast<const char*>(sqlite3_column_text(read, static_cast<int>(c)));
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(read);

    std::string sql = "UPDATE " + BenchSql::quoted(BenchSql::Table) + " SET " + BenchSql::quoted(changed) +
                      " = ?1 WHERE " + BenchSql::quoted(BenchSql::Key) + " = ?2";
    for (std::size_t c = 1; c < columns.size(); ++c)
        sql += " AND " + BenchSql::quoted(columns[c]) + " IS ?" + std::to_string(c + 2);
    sql += " AND length(" + BenchSql::quoted(BenchSql::Photo) + ") IS ?" + std::to_string(columns.size() + 2);
    sqlite3_stmt* update = db.prepare(sql);
    // The journal's entry of a change, as the program writes one, in the change's transaction.
    sqlite3_stmt* entry = journal ? db.prepare(std::string("INSERT INTO ") + BenchSql::quoted(Journal) +
                                               " (\"Время UTC\", \"Местное время\", \"Пользователь\", "
                                               "\"Компьютер\", \"Код\", \"Действие\", \"Изменения\") "
                                               "VALUES (strftime('%Y-%m-%d %H:%M:%f', 'now'), "
                                               "datetime('now', 'localtime') || ' +00:00', 'bench', 'bench', ?1, "
                                               "'изменение', ?2)")
                                  : nullptr;
    sqlite3_stmt* begin = journal ? db.prepare("BEGIN IMMEDIATE") : nullptr;
    sqlite3_stmt* commit = journal ? db.prepare("COMMIT") : nullptr;

    std::vector<double> samples;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string newValue = "Пётр" + std::to_string(i);
        const Stopwatch watch;
        if (begin && (sqlite3_step(begin) != SQLITE_DONE || sqlite3_reset(begin) != SQLITE_OK))
            db.fail("begin");
        sqlite3_bind_text(update, 1, newValue.c_str(), static_cast<int>(newValue.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(update, 2, rows[i][0].integer);
        for (std::size_t c = 1; c <= columns.size(); ++c) {
            const int parameter = static_cast<int>(c + 2);
            const Value& value = rows[i][c];
            if (value.type == SQLITE_INTEGER)
                sqlite3_bind_int64(update, parameter, value.integer);
            else if (value.type == SQLITE_NULL)
                sqlite3_bind_null(update, parameter);
            else
                sqlite3_bind_text(update, parameter, value.text.c_str(), static_cast<int>(value.text.size()),
                                  SQLITE_STATIC);
        }
        if (sqlite3_step(update) != SQLITE_DONE)
            db.fail("update");
        if (sqlite3_changes(db.handle()) != 1)
            throw std::runtime_error("the conditional update changed no row");
        sqlite3_reset(update);
        if (entry) {
            const std::string changes = "[{\"поле\":\"" + changed + "\",\"было\":\"" + rows[i][2].text +
                                        "\",\"стало\":\"" + newValue + "\"}]";
            sqlite3_bind_int64(entry, 1, rows[i][0].integer);
            sqlite3_bind_text(entry, 2, changes.c_str(), static_cast<int>(changes.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(entry) != SQLITE_DONE)
                db.fail("journal entry");
            sqlite3_reset(entry);
            if (sqlite3_step(commit) != SQLITE_DONE)
                db.fail("commit");
            sqlite3_reset(commit);
        }
        samples.push_back(watch.elapsedUs());
    }
    sqlite3_finalize(update);
    sqlite3_finalize(entry);
    sqlite3_finalize(begin);
    sqlite3_finalize(commit);
    Metrics metrics;
    metrics["journal"] = journal ? 1 : 0;
    Measure::addDistribution(metrics, "post", samples);
    metrics["posts"] = static_cast<double>(samples.size());
    return metrics;
}

} // namespace Peers
