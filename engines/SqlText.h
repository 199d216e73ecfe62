#pragma once

#include "engines/Engine.h"

#include <QSet>
#include <QString>

#include <vector>

// What differs between the SQL the two engines speak.
struct SqlDialect
{
    // "$1", "$2" … (the server) or "?" for every value (SQLite).
    bool numberedPlaceholders = false;
    // Whether "column IS ?" may take a bound NULL (SQLite). Otherwise a condition on no value is
    // written "column IS NULL" and binds nothing, and one on a value "column = $n", which the
    // server can answer from an index.
    bool nullBindsToIs = true;
    // Whether a condition on the stored bytes casts the column to them (SQLite, where a column
    // may hold text in one row and a blob in the next; a server column holds one type).
    bool castForBytes = true;
    QString lengthFunction; // of a value's bytes
    QString digestFunction; // SHA-256 of a value's bytes
    // Written after a bound date text compared with a date column: the server compares times with
    // times, SQLite the stored text with the text.
    QString asTimestamp;

    static const SqlDialect& sqlite();
    static const SqlDialect& postgres();
};

// The text of one statement as it is put together, and the values bound to it in their order.
// Names are always quoted; values are never written into the text. The values are held by
// address: they must outlive the statement's execution.
class SqlText
{
public:
    explicit SqlText(const SqlDialect& dialect) : m_dialect(dialect) {}

    // The place of a bound value in the text ("?" or "$n").
    QString bind(const CellValue& value);

    // "a", "length(b)": the columns read.
    QString selectList(const std::vector<ReadColumn>& columns) const;
    // " WHERE a IS ? AND …", empty for no conditions. The columns in toMilliseconds hold times
    // finer than the store's milliseconds and are compared cut to them.
    QString whereClause(const std::vector<Condition>& where, const QSet<QString>& toMilliseconds = {});
    // "a = ?, b = ?"
    QString setList(const std::vector<Assignment>& values);

    // Whole statements. target is the table's name as the statement writes it (quoted, with its
    // schema); what is a select list or any other expression; toMilliseconds as for whereClause.
    // "SELECT what FROM target WHERE …"
    QString select(const QString& what, const QString& target, const std::vector<Condition>& where,
                   const QSet<QString>& toMilliseconds = {});
    // The same, the first row only ("… LIMIT 1").
    QString selectFirst(const QString& what, const QString& target, const std::vector<Condition>& where,
                        const QSet<QString>& toMilliseconds = {});
    // "SELECT what FROM target WHERE date >= from AND date < to ORDER BY date, order": the rows of
    // the days from (a date's text) up to the day before to.
    QString selectOnDays(const QString& what, const QString& target, const QString& dateColumn,
                         const CellValue& from, const CellValue& to, const QString& orderColumn);
    // "UPDATE target SET a = ?, … WHERE …"
    QString update(const QString& target, const std::vector<Assignment>& values, const std::vector<Condition>& where,
                   const QSet<QString>& toMilliseconds = {});
    // "DELETE FROM target WHERE …"
    QString deleteFrom(const QString& target, const std::vector<Condition>& where,
                       const QSet<QString>& toMilliseconds = {});

    // A further column of an insert: its value bound, or worked out in the statement from the
    // bound value (written between before and after).
    struct Computed
    {
        QString column;
        const CellValue* value = nullptr;
        QString before;
        QString after;
    };
    // "INSERT INTO target (a, b) VALUES (?, ?)", or "… DEFAULT VALUES" when there is nothing to
    // write. target is the table's name as the statement writes it (quoted, with its schema).
    QString insertInto(const QString& target, const std::vector<Assignment>& values,
                       const Computed* computed = nullptr);

    const std::vector<const CellValue*>& values() const { return m_values; }

private:
    const SqlDialect& m_dialect;
    std::vector<const CellValue*> m_values;
};
