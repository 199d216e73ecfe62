/*
 * Turns a column's declared SQL type into a kind name and tells which kinds a field can be bound
 * to. kindName cleans the declaration and looks it up in one fixed table; isCompatible takes such
 * a name as its second argument. The kind names are plain strings shared by the two, so a name
 * changed in the table must be changed in isCompatible as well, or it no longer matches. A type
 * the table lacks becomes "Unknown", which is compatible with no field.
 */
#include "store/ColumnKind.h"

#include <QHash>
#include <QRegularExpression>

namespace ColumnKind {

namespace {

// Declared type names (upper case, without the size in parentheses, blanks simplified) and the
// kinds they give. Kept in step with docs/database.md.
const QHash<QString, QString>& kindsByTypeName()
{
    // Built on the first call and kept for the life of the program, so the reference returned
    // stays valid. A key must be upper case with single blanks, as kindName leaves the name, or it
    // is never found. The whole name has to match: that is why TIMESTAMP WITH TIME ZONE stands
    // beside TIMESTAMP, and why INT UNSIGNED gives "Unknown".
    static const QHash<QString, QString> kinds = {
        {QStringLiteral("AUTOINCREMENT"), QStringLiteral("AutoInc")},
        {QStringLiteral("AUTOINC"), QStringLiteral("AutoInc")},
        {QStringLiteral("COUNTER"), QStringLiteral("AutoInc")},
        {QStringLiteral("INTEGER"), QStringLiteral("Integer")},
        {QStringLiteral("INT"), QStringLiteral("Integer")},
        {QStringLiteral("INT4"), QStringLiteral("Integer")},
        {QStringLiteral("LONG"), QStringLiteral("Integer")},
        {QStringLiteral("MEDIUMINT"), QStringLiteral("Integer")},
        {QStringLiteral("SMALLINT"), QStringLiteral("SmallInt")},
        {QStringLiteral("SHORT"), QStringLiteral("SmallInt")},
        {QStringLiteral("INT2"), QStringLiteral("SmallInt")},
        {QStringLiteral("TINYINT"), QStringLiteral("Word")},
        {QStringLiteral("BYTE"), QStringLiteral("Word")},
        {QStringLiteral("WORD"), QStringLiteral("Word")},
        {QStringLiteral("UNSIGNED SMALLINT"), QStringLiteral("Word")},
        {QStringLiteral("BIGINT"), QStringLiteral("LargeInt")},
        {QStringLiteral("INT8"), QStringLiteral("LargeInt")},
        {QStringLiteral("UNSIGNED BIG INT"), QStringLiteral("LargeInt")},
        {QStringLiteral("LARGEINT"), QStringLiteral("LargeInt")},
        {QStringLiteral("BOOLEAN"), QStringLiteral("Boolean")},
        {QStringLiteral("BOOL"), QStringLiteral("Boolean")},
        {QStringLiteral("BIT"), QStringLiteral("Boolean")},
        {QStringLiteral("YESNO"), QStringLiteral("Boolean")},
        {QStringLiteral("REAL"), QStringLiteral("Float")},
        {QStringLiteral("FLOAT"), QStringLiteral("Float")},
        {QStringLiteral("DOUBLE"), QStringLiteral("Float")},
        {QStringLiteral("DOUBLE PRECISION"), QStringLiteral("Float")},
        {QStringLiteral("CURRENCY"), QStringLiteral("Currency")},
        {QStringLiteral("MONEY"), QStringLiteral("Currency")},
        {QStringLiteral("DECIMAL"), QStringLiteral("BCD")},
        {QStringLiteral("NUMERIC"), QStringLiteral("BCD")},
        {QStringLiteral("DATETIME"), QStringLiteral("DateTime")},
        {QStringLiteral("TIMESTAMP WITHOUT TIME ZONE"), QStringLiteral("DateTime")},
        {QStringLiteral("TIMESTAMP WITH TIME ZONE"), QStringLiteral("TimeStampOffset")},
        {QStringLiteral("TIMESTAMPTZ"), QStringLiteral("TimeStampOffset")},
        {QStringLiteral("TIME WITHOUT TIME ZONE"), QStringLiteral("Time")},
        {QStringLiteral("TIMESTAMP"), QStringLiteral("DateTime")},
        {QStringLiteral("DATE"), QStringLiteral("Date")},
        {QStringLiteral("TIME"), QStringLiteral("Time")},
        {QStringLiteral("VARCHAR"), QStringLiteral("WideString")},
        {QStringLiteral("NVARCHAR"), QStringLiteral("WideString")},
        {QStringLiteral("NCHAR"), QStringLiteral("WideString")},
        {QStringLiteral("NATIONAL CHARACTER"), QStringLiteral("WideString")},
        {QStringLiteral("NATIONAL CHARACTER VARYING"), QStringLiteral("WideString")},
        {QStringLiteral("NATIONAL VARCHAR"), QStringLiteral("WideString")},
        {QStringLiteral("VARYING CHARACTER"), QStringLiteral("WideString")},
        {QStringLiteral("CHARACTER VARYING"), QStringLiteral("WideString")},
        {QStringLiteral("TEXT"), QStringLiteral("WideString")},
        {QStringLiteral("CHAR"), QStringLiteral("String")},
        {QStringLiteral("CHARACTER"), QStringLiteral("String")},
        {QStringLiteral("VARCHAR2"), QStringLiteral("String")},
        {QStringLiteral("MEMO"), QStringLiteral("Memo")},
        {QStringLiteral("LONGTEXT"), QStringLiteral("Memo")},
        {QStringLiteral("CLOB"), QStringLiteral("Memo")},
        {QStringLiteral("NTEXT"), QStringLiteral("WideMemo")},
        {QStringLiteral("NCLOB"), QStringLiteral("WideMemo")},
        {QStringLiteral("BLOB"), QStringLiteral("Blob")},
        {QStringLiteral("BYTEA"), QStringLiteral("Blob")},
        {QStringLiteral("LONGBINARY"), QStringLiteral("Blob")},
        {QStringLiteral("LONGBLOB"), QStringLiteral("Blob")},
        {QStringLiteral("OLEOBJECT"), QStringLiteral("Blob")},
        {QStringLiteral("IMAGE"), QStringLiteral("Graphic")},
        {QStringLiteral("GRAPHIC"), QStringLiteral("Graphic")},
        {QStringLiteral("BINARY"), QStringLiteral("Bytes")},
        {QStringLiteral("VARBINARY"), QStringLiteral("VarBytes")},
        {QStringLiteral("GUID"), QStringLiteral("Guid")},
        {QStringLiteral("UNIQUEIDENTIFIER"), QStringLiteral("Guid")},
        {QStringLiteral("UUID"), QStringLiteral("Guid")},
    };
    return kinds;
}

} // namespace

QString kindName(const ColumnInfo& column)
{
    // The match is greedy, from the first opening parenthesis to the last closing one, so
    // DECIMAL(10, 2) becomes DECIMAL. Text after the size stays: timestamp(3) with time zone
    // becomes TIMESTAMP WITH TIME ZONE and gives TimeStampOffset.
    static const QRegularExpression size(QStringLiteral("\\(.*\\)"));
    QString type = column.declaredType.toUpper();
    type.remove(size);
    // Done after the removal, which can leave a blank at the end or two in a row: "varchar (20)"
    // is "VARCHAR " until this line makes it VARCHAR.
    type = type.simplified();
    // The column's flag outranks its declared type: an auto-numbered INTEGER column is AutoInc,
    // not Integer.
    if (column.autoIncrement)
        return QStringLiteral("AutoInc");
    return kindsByTypeName().value(type, QStringLiteral("Unknown"));
}

bool isCompatible(FieldKind field, const QString& kind)
{
    // With no default label, a compiler can warn about a new FieldKind that is not handled here;
    // until it is, such a field fits no column.
    switch (field) {
    case FieldKind::AutoInc:
    case FieldKind::Integer:
        // LargeInt is not accepted: Field::asInteger gives 32 bits, and a BIGINT column can hold
        // more.
        return kind == QLatin1String("AutoInc") || kind == QLatin1String("Integer") ||
               kind == QLatin1String("SmallInt") || kind == QLatin1String("Word");
    case FieldKind::WideString:
        // TEXT counts as WideString in the table above, so it fits here, while MEMO and CLOB fit
        // only a Blob field.
        return kind == QLatin1String("WideString") || kind == QLatin1String("String");
    case FieldKind::DateTime:
        // TimeStampOffset is not accepted, so a TIMESTAMPTZ column does not fit though a TIMESTAMP
        // one does.
        return kind == QLatin1String("DateTime") || kind == QLatin1String("Date") ||
               kind == QLatin1String("Time");
    case FieldKind::Blob:
        // Long text is accepted along with binary data; BINARY and VARBINARY, which give Bytes and
        // VarBytes, are not.
        return kind == QLatin1String("Blob") || kind == QLatin1String("Graphic") ||
               kind == QLatin1String("Memo") || kind == QLatin1String("WideMemo");
    }
    return false;
}

} // namespace ColumnKind
