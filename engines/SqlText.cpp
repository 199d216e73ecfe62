/*
 * Builds the text of single SQL statements and gathers the addresses of their values in m_values.
 * Each value passes through bind(), which stores the address and returns the placeholder, so calls
 * must follow the order in which the text names the values. The dialect decides the placeholder's
 * form, how NULL is compared and which functions wrap a column. m_values is not emptied between
 * statements, so one object serves one statement: a second would go on numbering after the first.
 */
#include "engines/SqlText.h"

#include <QStringList>

const SqlDialect& SqlDialect::sqlite()
{
    // The values follow the order of the fields in SqlDialect. registr_sha256 is no function of
    // SQLite's own: SqliteEngine registers it on its connection, and a digest condition fails on a
    // connection without it.
    static const SqlDialect dialect{false, true, true, QStringLiteral("length"), QStringLiteral("registr_sha256"), QString()};
    return dialect;
}

const SqlDialect& SqlDialect::postgres()
{
    static const SqlDialect dialect{true, false, false, QStringLiteral("octet_length"), QStringLiteral("sha256"),
                                    QStringLiteral("::timestamp")};
    return dialect;
}

QString SqlText::bind(const CellValue& value)
{
    // Stored before the size is read, so the first value is $1. A temporary must not be passed, as
    // only its address is kept.
    m_values.push_back(&value);
    return m_dialect.numberedPlaceholders ? QStringLiteral("$%1").arg(m_values.size()) : QStringLiteral("?");
}

// Binds nothing, so it may be called before or after the parts that do without shifting the
// numbers.
QString SqlText::selectList(const std::vector<ReadColumn>& columns) const
{
    QStringList parts;
    for (const ReadColumn& c : columns) {
        const QString name = Engine::quoted(c.name);
        parts << (c.lengthOnly ? QStringLiteral("%1(%2)").arg(m_dialect.lengthFunction, name) : name);
    }
    return parts.join(QStringLiteral(", "));
}

QString SqlText::whereClause(const std::vector<Condition>& where, const QSet<QString>& toMilliseconds)
{
    // An update or delete given no conditions therefore reaches every row of its target.
    if (where.empty())
        return {};
    QStringList parts;
    for (const Condition& c : where) {
        QString name = Engine::quoted(c.column);
        // One wrapper at most is applied, the first that fits. Where the dialect casts no bytes,
        // an asBytes condition falls through to the digest and milliseconds checks.
        if (c.lengthOnly)
            name = QStringLiteral("%1(%2)").arg(m_dialect.lengthFunction, name);
        else if (c.asBytes && m_dialect.castForBytes)
            name = QStringLiteral("CAST(%1 AS BLOB)").arg(name);
        else if (c.digest)
            name = QStringLiteral("%1(%2)").arg(m_dialect.digestFunction, name);
        else if (toMilliseconds.contains(c.column))
            name = QStringLiteral("date_trunc('milliseconds', %1)").arg(name);
        // On the server "= NULL" is never true, so a NULL is written out and uses no number: a =
        // 5, b NULL, c = 7 gives "a" = $1 AND "b" IS NULL AND "c" = $2. SQLite's IS compares
        // values and NULL alike, and there each condition binds.
        if (m_dialect.nullBindsToIs)
            parts << QStringLiteral("%1 IS %2").arg(name, bind(c.value));
        else if (c.value.type == CellType::Null)
            parts << name + QStringLiteral(" IS NULL");
        else
            parts << QStringLiteral("%1 = %2").arg(name, bind(c.value));
    }
    return QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
}

QString SqlText::setList(const std::vector<Assignment>& values)
{
    QStringList sets;
    for (const Assignment& a : values)
        sets << QStringLiteral("%1 = %2").arg(Engine::quoted(a.column), bind(a.value));
    return sets.join(QStringLiteral(", "));
}

QString SqlText::select(const QString& what, const QString& target, const std::vector<Condition>& where,
                        const QSet<QString>& toMilliseconds)
{
    // One arg() call with all the parts replaces them in a single pass, so a column name that
    // contains "%2" is not taken for a marker; chained calls would replace it.
    return QStringLiteral("SELECT %1 FROM %2%3").arg(what, target, whereClause(where, toMilliseconds));
}

QString SqlText::selectFirst(const QString& what, const QString& target, const std::vector<Condition>& where,
                             const QSet<QString>& toMilliseconds)
{
    return select(what, target, where, toMilliseconds) + QStringLiteral(" LIMIT 1");
}

QString SqlText::selectOnDays(const QString& what, const QString& target, const QString& dateColumn,
                              const CellValue& from, const CellValue& to, const QString& orderColumn)
{
    const QString date = Engine::quoted(dateColumn);
    // Bound in two statements of their own because C++ does not fix the order in which arguments
    // are evaluated; inside arg() the two dates could change places.
    const QString fromMark = bind(from) + m_dialect.asTimestamp;
    const QString toMark = bind(to) + m_dialect.asTimestamp;
    // The end is left out: from 2024-03-01 to 2024-03-04 gives the rows of three days, whatever
    // their time of day. Rows with equal dates are ordered by the second column.
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3 >= %4 AND %3 < %5 ORDER BY %3, %6")
        .arg(what, target, date, fromMark, toMark, Engine::quoted(orderColumn));
}

QString SqlText::update(const QString& target, const std::vector<Assignment>& values,
                        const std::vector<Condition>& where, const QSet<QString>& toMilliseconds)
{
    // The values are bound before the conditions, in the order the text names them.
    const QString sets = setList(values);
    // After two assignments the first bound condition is $3 on the server.
    return QStringLiteral("UPDATE %1 SET %2%3").arg(target, sets, whereClause(where, toMilliseconds));
}

QString SqlText::deleteFrom(const QString& target, const std::vector<Condition>& where,
                            const QSet<QString>& toMilliseconds)
{
    return QStringLiteral("DELETE FROM %1%2").arg(target, whereClause(where, toMilliseconds));
}

QString SqlText::insertInto(const QString& target, const std::vector<Assignment>& values, const Computed* computed)
{
    QStringList names;
    QStringList marks;
    for (const Assignment& a : values) {
        names << Engine::quoted(a.column);
        marks << bind(a.value);
    }
    // The computed column comes last in both lists, so after two plain values it is $3, set
    // between before and after. Its value pointer must not be null.
    if (computed) {
        names << Engine::quoted(computed->column);
        marks << computed->before + bind(*computed->value) + computed->after;
    }
    // Neither engine accepts an empty column list with empty VALUES.
    if (names.isEmpty())
        return QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(target);
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(target, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}
