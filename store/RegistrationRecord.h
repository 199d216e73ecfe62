#pragma once

#include <QString>

#include <array>

// The kinds of the record's fields, named as the open-time check and its message name them.
enum class FieldKind
{
    AutoInc,
    WideString,
    Integer,
    DateTime,
    Blob
};

QString fieldKindName(FieldKind kind); // "AutoInc", "WideString", "Integer", "DateTime", "Blob"

struct FieldDef
{
    QString name;       // the column name, matched without regard to case
    QString objectName; // "ADOTable1DSDesigner5"
    FieldKind kind;
    int size = 0;     // characters, text fields only
    QString editMask; // the date edit mask on the three date fields
    bool readOnly = false;
    bool hidden = false;
};

// The 18 declared fields of a registration record, in their declared order (the field index).
namespace RegistrationRecord {

inline constexpr int FieldCount = 18;

enum FieldIndex
{
    Key = 0,            // "Код"
    Surname,            // "Фамилия"
    FirstName,          // "Имя"
    Patronymic,         // "Отчество"
    BirthDate,          // "Дата рождения"
    ApplicationKind,    // "Вид заявления"
    DocumentType,       // "Тип документа"
    DocumentNumber,     // "Номер документа"
    IssuingAuthority,   // "Орган выдачи"
    IssueDate,          // "Дата выдачи"
    RegistrationDate,   // "Дата регистрации"
    IdentityCardNumber, // "номер уд личности"
    RegistrationPoint,  // "Регистрационный пункт"
    City,               // "Город"
    District,           // "Район"
    ServiceCentre,      // "ЦОН"
    Operator,           // "Оператор"
    Photo               // "Фото"
};

const std::array<FieldDef, FieldCount>& fields();

// The index of the field with that name, letter case ignored; -1 when there is none.
int indexOf(const QString& name);

inline const QString TableName = QStringLiteral("база");

} // namespace RegistrationRecord
