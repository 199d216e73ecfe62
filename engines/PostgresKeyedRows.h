#pragma once

#include "engines/KeyedRows.h"

#include <vector>

class PostgresEngine;

// The rows of a table on the server by ranges of its key, each range one statement answered from
// the key's index. Text is ordered by the collation TextCollation when the database has it
// (registr-mkdb makes it, with the indexes the search needs; docs/database.md).
class PostgresKeyedRows : public KeyedRows
{
public:
    // Russian, letter case ignored, texts that differ only in letter case equal (ICU).
    static constexpr const char* TextCollation = "registr_ru_ci";
    static constexpr const char* CreateTextCollation =
        "CREATE COLLATION IF NOT EXISTS registr_ru_ci "
        "(provider = icu, locale = 'ru-RU-u-kk-true-ks-level2', deterministic = false)";

    // The index a search on the column needs: a text by the collation (made first), a number or a
    // date by value, each then by the key.
    static QString searchIndexStatement(const QString& table, const QString& column, bool text,
                                        const QString& keyColumn);

    // Rows received by the readers of this process so far (for the benchmark).
    static qint64 rowsReceived();

    PostgresKeyedRows(PostgresEngine& engine, const QString& table, const QString& keyColumn,
                      const std::vector<ReadColumn>& columns);

    qint64 count() override;
    qint64 countBefore(qint64 key) override;
    void readAfter(std::optional<qint64> after, int limit, RowReceiver& receiver) override;
    void readBefore(std::optional<qint64> before, int limit, RowReceiver& receiver) override;
    std::optional<qint64> firstEqual(const QString& column, const CellValue& value) override;
    std::optional<qint64> firstInRange(const QString& column, const CellValue& low, const CellValue& high) override;
    bool hasTextOrder() override;
    std::optional<qint64> firstText(const QString& column, const QString& low, const QString& high,
                                    const std::function<bool(const CellView& text)>& accept) override;
    // The other desks' announcements on the table's channel (engines/PostgresNotifications.h).
    std::unique_ptr<ChangeFeed> changeFeed() override;

private:
    void select(const QString& sql, const std::vector<CellValue>& params, RowReceiver& receiver);
    qint64 integer(const QString& sql, const std::vector<CellValue>& params);
    std::optional<qint64> firstKey(const QString& sql, const std::vector<CellValue>& params);

    PostgresEngine& m_engine;
    QString m_table; // qualified
    QString m_key;   // quoted
    QString m_select;
    std::optional<bool> m_hasTextOrder;
    QString m_collation; // qualified
};
