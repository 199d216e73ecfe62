/*
 * Builds the SQL text and the cursor path for measurements on the register's table. The column
 * list is the single source for both queries: one selects those columns, the other adds up the
 * bytes their values take. stepDirections() is separate and plans a walk through the records that
 * never leaves their range.
 */
#include "bench/BenchSql.h"

namespace BenchSql {

// Built once, on the first call, so the reference stays valid. The order here is the order of the
// columns in heldSelect()'s result.
const std::vector<std::string>& heldColumns()
{
    static const std::vector<std::string> columns = {"Код",
                                                     "Фамилия",
                                                     "Имя",
                                                     "Отчество",
                                                     "Дата рождения",
                                                     "Вид заявления",
                                                     "Тип документа",
                                                     "Номер документа",
                                                     "Орган выдачи",
                                                     "Дата выдачи",
                                                     "Дата регистрации",
                                                     "номер уд личности",
                                                     "Регистрационный пункт",
                                                     "Город",
                                                     "Район",
                                                     "ЦОН",
                                                     "Оператор"};
    return columns;
}

// Decides how heldBytesQuery() measures a column: by the size of its number or by the length of
// its text.
bool isIntegerColumn(const std::string& column)
{
    return column == "Код" || column == "Номер документа";
}

// Doubles any quote inside the name, as SQL requires: a"b becomes "a""b".
std::string quoted(const std::string& identifier)
{
    std::string result = "\"";
    for (char c : identifier) {
        if (c == '"')
            result += '"';
        result += c;
    }
    return result + "\"";
}

// extra is put in as it stands, so it must be a valid SQL expression list; its results follow the
// held columns.
std::string heldSelect(const std::string& extra)
{
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < heldColumns().size(); ++i)
        sql += (i ? ", " : "") + quoted(heldColumns()[i]);
    if (!extra.empty())
        sql += ", " + extra;
    return sql + " FROM " + quoted(Table);
}

std::string heldBytesQuery()
{
    // One term per column. An integer counts the fewest of 1, 2, 3, 4, 6 or 8 bytes that hold it:
    // 5 gives 1, 200 gives 2, 40000 gives 3, and NULL gives 0. Text is cast to BLOB because
    // length() would otherwise count characters, not bytes. Each sum needs coalesce, since over no
    // values it is NULL and would make the whole total NULL.
    std::string sum;
    for (const auto& column : heldColumns()) {
        const std::string c = quoted(column);
        if (!sum.empty())
            sum += " + ";
        if (isIntegerColumn(column))
            sum += "coalesce(sum(CASE WHEN " + c + " IS NULL THEN 0 WHEN " + c +
                   " BETWEEN -128 AND 127 THEN 1 WHEN " + c + " BETWEEN -32768 AND 32767 THEN 2 WHEN " + c +
                   " BETWEEN -8388608 AND 8388607 THEN 3 WHEN " + c +
                   " BETWEEN -2147483648 AND 2147483647 THEN 4 WHEN " + c +
                   " BETWEEN -140737488355328 AND 140737488355327 THEN 6 ELSE 8 END), 0)";
        else
            sum += "coalesce(sum(length(CAST(" + c + " AS BLOB))), 0)";
    }
    return "SELECT " + sum + " FROM " + quoted(Table);
}

} // namespace BenchSql

// Forward for the first half and back for the second, turning round for a single step at either
// end. With 3 records and 6 steps the positions are 1, 2, 1, 0, 1, 0, so the result is 1, 1, -1,
// -1, 1, -1. steps must not be negative.
std::vector<int> stepDirections(int recordCount, int steps)
{
    std::vector<int> directions;
    directions.reserve(static_cast<std::size_t>(steps));
    int position = 0;
    for (int i = 0; i < steps; ++i) {
        int direction = i < steps / 2 ? 1 : -1;
        if (position + direction < 0 || position + direction >= recordCount)
            direction = -direction;
        // With fewer than two records even the reversed step would leave the range, so the walk
        // stands still.
        if (recordCount < 2)
            direction = 0;
        position += direction;
        directions.push_back(direction);
    }
    return directions;
}
