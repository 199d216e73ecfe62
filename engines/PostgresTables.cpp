/*
 * Looks tables up in the server's catalogs and keeps what it finds, so that statements can be
 * built from a quoted, schema-qualified name, the privileges and the columns with fine times.
 * find() does the lookup and answers repeats from m_tables; found() turns its null answer into an
 * error. The first table found while m_schema is empty settles the schema for the lookups after
 * it, so the order of first lookups matters. columns() and primaryKeyOf() ask the catalogs anew at
 * each call and pass the stored qualified name to to_regclass.
 */
#include "engines/PostgresEngine.h"

#include "engines/PostgresParts.h"
#include "failure/Error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QStringList>

#include <libpq-fe.h>

#include <algorithm>

// The tables on the server: found once with their schema, their columns and key, and the
// conditions on their columns.

const PostgresEngine::FoundTable* PostgresEngine::find(const QString& table)
{
    // The key is the spelling asked for: "Items" and "items" take two lookups and two entries,
    // even where both lead to one table. A table not found is not stored, so the next call asks
    // the server again.
    const auto known = m_tables.constFind(table);
    if (known != m_tables.cend())
        return &known.value();
    // On the search path as it is now (the address may set it), or in the schema of the table
    // found first; a name as spelled before one that differs only in letter case.
    const CellValue name = CellValue::fromText(table);
    // A null $2 makes the query search the schemas of current_schemas(false), which leaves out the
    // implicit system ones.
    const CellValue schema = m_schema.isEmpty() ? CellValue::null() : CellValue::fromText(m_schema);
    // The schema's place on the search path sorts before the spelling, so a name differing in case
    // in an earlier schema wins over an exact one in a later schema. A negative atttypmod means no
    // declared precision, and such a column counts as fine, like one with more than 3 digits; one
    // declared with 3 does not.
    Result info = exec(
        QStringLiteral(
            "SELECT n.nspname, c.relname, has_table_privilege(c.oid, 'INSERT'), has_table_privilege(c.oid, 'UPDATE'), "
            "has_table_privilege(c.oid, 'DELETE'), "
            "coalesce((SELECT json_agg(a.attname)::text FROM pg_attribute a WHERE a.attrelid = c.oid AND a.attnum > 0 "
            "AND NOT a.attisdropped AND a.atttypid IN (1114, 1184) AND (a.atttypmod < 0 OR a.atttypmod > 3)), '[]') "
            "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
            "WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') AND lower(c.relname) = lower($1) AND "
            "CASE WHEN $2::text IS NULL THEN n.nspname = ANY(current_schemas(false)) ELSE n.nspname = $2::text END "
            "ORDER BY array_position(current_schemas(false), n.nspname), c.relname = $1 DESC LIMIT 1"),
        {&name, &schema});
    if (info.rows() == 0)
        return nullptr;
    FoundTable found;
    found.schema = QString::fromUtf8(PQgetvalue(info.get(), 0, 0));
    found.name = QString::fromUtf8(PQgetvalue(info.get(), 0, 1));
    found.qualifiedName = quoted(found.schema) + QLatin1Char('.') + quoted(found.name);
    // The server sends a boolean as the text "t" or "f".
    found.mayInsert = PQgetvalue(info.get(), 0, 2)[0] == 't';
    found.mayUpdate = PQgetvalue(info.get(), 0, 3)[0] == 't';
    found.mayDelete = PQgetvalue(info.get(), 0, 4)[0] == 't';
    // With no fine column json_agg gives NULL, which the query turns into '[]', and the set stays
    // empty.
    for (const QJsonValue& column : QJsonDocument::fromJson(PQgetvalue(info.get(), 0, 5)).array())
        found.fineTimes.insert(column.toString());
    // If the first table is found in "app", later lookups pass "app" as $2 and messages name that
    // schema; for "public" the display name stays as it was.
    if (m_schema.isEmpty()) {
        m_schema = found.schema;
        m_firstTable = table;
        if (m_schema != QLatin1String("public"))
            m_displayName = QStringLiteral("the schema \"%1\" of %2").arg(m_schema, m_serverName);
    }
    return &m_tables.insert(table, found).value();
}

const PostgresEngine::FoundTable& PostgresEngine::found(const QString& table)
{
    if (const FoundTable* found = find(table))
        return *found;
    throw PostgresParts::tableMissing(m_displayName);
}

QString PostgresEngine::qualified(const QString& table)
{
    QString name;
    withConnection([&] { name = found(table).qualifiedName; });
    return name;
}

// An empty answer means no primary key or one over several columns: for a key (a, b) indnatts is 2
// and no row comes back. An unknown table throws in found().
QString PostgresEngine::primaryKeyOf(const QString& table)
{
    const CellValue name = CellValue::fromText(found(table).qualifiedName);
    Result key = exec(QStringLiteral("SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = "
                                     "i.indrelid AND a.attnum = ANY(i.indkey) WHERE i.indrelid = "
                                     "to_regclass($1) AND i.indisprimary AND i.indnatts = 1"),
                      {&name});
    return key.rows() == 1 ? QString::fromUtf8(PQgetvalue(key.get(), 0, 0)) : QString();
}

// Views and foreign tables count too, since find() accepts their kinds. A hit stays in the cache
// and may settle the schema.
bool PostgresEngine::hasTable(const QString& table)
{
    bool has = false;
    withConnection([&] { has = find(table) != nullptr; });
    return has;
}

std::vector<ColumnInfo> PostgresEngine::columns(const QString& table)
{
    std::vector<ColumnInfo> result;
    withConnection([&] {
        // Emptied first, so that running the lambda again could not list the columns twice.
        result.clear();
        const FoundTable* where = find(table);
        // The empty result leads to the error thrown after the lambda.
        if (!where)
            return;
        const CellValue name = CellValue::fromText(where->qualifiedName);
        // The third value is true for an identity column or a default that starts with nextval;
        // the LEFT JOIN keeps columns that have no default.
        Result info = exec(
            QStringLiteral(
                "SELECT a.attname, format_type(a.atttypid, a.atttypmod), "
                "a.attidentity <> '' OR coalesce(pg_get_expr(d.adbin, d.adrelid), '') LIKE 'nextval(%', "
                "EXISTS (SELECT 1 FROM pg_index i WHERE i.indrelid = a.attrelid AND i.indisprimary AND "
                "a.attnum = ANY(i.indkey)) "
                "FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
                "WHERE a.attrelid = to_regclass($1) AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum"),
            {&name});
        for (int r = 0; r < info.rows(); ++r) {
            ColumnInfo column;
            column.name = QString::fromUtf8(PQgetvalue(info.get(), r, 0));
            column.declaredType = QString::fromUtf8(PQgetvalue(info.get(), r, 1));
            column.autoIncrement = PQgetvalue(info.get(), r, 2)[0] == 't';
            column.primaryKey = PQgetvalue(info.get(), r, 3)[0] == 't';
            result.push_back(column);
        }
    });
    if (result.empty())
        throw Error(QStringLiteral("There is no table '%1' in %2.").arg(table, m_displayName), ErrorKind::Engine);
    // A key the server fills in (identity or a sequence) and keeps unique (the one primary key column).
    const auto keys = std::count_if(result.begin(), result.end(), [](const ColumnInfo& c) { return c.primaryKey; });
    // A key on id alone gives keys == 1, and a sequence-filled id is a generated key. With a key
    // (id, year) keys is 2, so id keeps autoIncrement but is not one.
    for (ColumnInfo& column : result)
        column.generatedKey = column.autoIncrement && column.primaryKey && keys == 1;
    return result;
}
