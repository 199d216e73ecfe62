/*
 * Keeps the field definitions in one constant table whose positions are the field indices used by
 * the search and the row access. fields() fills it on its first call, with text() and date()
 * setting what their kinds have in common, and indexOf() goes from a column name to a position in
 * it. fieldKindName() stands apart and uses no shared state.
 */
#include "store/RegistrationRecord.h"

QString fieldKindName(FieldKind kind)
{
    switch (kind) {
    case FieldKind::AutoInc:
        return QStringLiteral("AutoInc");
    case FieldKind::WideString:
        return QStringLiteral("WideString");
    case FieldKind::Integer:
        return QStringLiteral("Integer");
    case FieldKind::DateTime:
        return QStringLiteral("DateTime");
    case FieldKind::Blob:
        return QStringLiteral("Blob");
    }
    // Reached by a value outside the enumerators; with no default above, compilers can warn when a
    // new kind lacks a case.
    return QStringLiteral("Unknown");
}

namespace RegistrationRecord {

namespace {

const QString DateMask = QStringLiteral("!99/99/00;1;_");

// The size counts characters, not UTF-8 bytes, and is where displayTextOf() cuts a longer text.
// Column names hold Cyrillic and need fromUtf8(); the object names are plain ASCII.
FieldDef text(const char* name, const char* objectName, int size)
{
    return FieldDef{QString::fromUtf8(name),
                    QString::fromLatin1(objectName),
                    FieldKind::WideString,
                    size,
                    {},
                    false,
                    false};
}

FieldDef date(const char* name, const char* objectName)
{
    return FieldDef{QString::fromUtf8(name),
                    QString::fromLatin1(objectName),
                    FieldKind::DateTime,
                    0,
                    DateMask,
                    false,
                    false};
}

} // namespace

// An entry's position has to agree with FieldIndex: "Номер документа" stands at 7, as
// DocumentNumber does. One entry too many does not compile, but one too few leaves an empty
// definition of kind AutoInc at the end.
const std::array<FieldDef, FieldCount>& fields()
{
    static const std::array<FieldDef, FieldCount> defs = {
        FieldDef{QStringLiteral("Код"),
                 QStringLiteral("ADOTable1DSDesigner"),
                 FieldKind::AutoInc,
                 0,
                 {},
                 true,
                 true},
        text("Фамилия", "ADOTable1DSDesigner2", 20),
        text("Имя", "ADOTable1DSDesigner3", 20),
        text("Отчество", "ADOTable1DSDesigner4", 20),
        date("Дата рождения", "ADOTable1DSDesigner5"),
        text("Вид заявления", "ADOTable1DSDesigner6", 15),
        text("Тип документа", "ADOTable1DSDesigner7", 15),
        FieldDef{QStringLiteral("Номер документа"),
                 QStringLiteral("ADOTable1DSDesigner18"),
                 FieldKind::Integer,
                 0,
                 {},
                 false,
                 false},
        text("Орган выдачи", "ADOTable1DSDesigner8", 20),
        date("Дата выдачи", "ADOTable1DSDesigner9"),
        date("Дата регистрации", "ADOTable1DSDesigner10"),
        text("номер уд личности", "ADOTable1DSDesigner11", 20),
        text("Регистрационный пункт", "ADOTable1DSDesigner12", 15),
        text("Город", "ADOTable1DSDesigner13", 10),
        text("Район", "ADOTable1DSDesigner14", 15),
        text("ЦОН", "ADOTable1DSDesigner15", 15),
        text("Оператор", "ADOTable1DSDesigner16", 20),
        FieldDef{QStringLiteral("Фото"),
                 QStringLiteral("ADOTable1DSDesigner17"),
                 FieldKind::Blob,
                 0,
                 {},
                 false,
                 true},
    };
    return defs;
}

int indexOf(const QString& name)
{
    const auto& defs = fields();
    for (int i = 0; i < FieldCount; ++i) {
        // Qt folds Cyrillic too, so "ФАМИЛИЯ" gives 1. The first match wins, so two names must not
        // differ by case alone.
        if (QString::compare(defs[i].name, name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace RegistrationRecord
