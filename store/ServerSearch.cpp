/*
 * Builds, without running anything, the SQL texts that prepare a server table for searching: first
 * the text collation, then one index statement for each listed registration field.
 */
#include "store/ServerSearch.h"

#include "engines/PostgresKeyedRows.h"
#include "store/RegistrationRecord.h"

QStringList ServerSearch::indexStatements(const QString& table)
{
    const int searched[] = {RegistrationRecord::Surname,         RegistrationRecord::FirstName,
                            RegistrationRecord::Patronymic,      RegistrationRecord::ApplicationKind,
                            RegistrationRecord::DocumentType,    RegistrationRecord::DocumentNumber,
                            RegistrationRecord::IssuingAuthority, RegistrationRecord::IdentityCardNumber,
                            RegistrationRecord::BirthDate,       RegistrationRecord::IssueDate,
                            RegistrationRecord::RegistrationDate};
    QStringList statements{QString::fromLatin1(PostgresKeyedRows::CreateTextCollation)};
    const QString key = RegistrationRecord::fields()[RegistrationRecord::Key].name;
    for (const int field : searched) {
        // The field number doubles as the position in fields(), so name and kind come from one
        // definition. The kind only decides whether the builder is told that the column is a wide
        // string.
        const FieldDef& def = RegistrationRecord::fields()[std::size_t(field)];
        statements << PostgresKeyedRows::searchIndexStatement(table, def.name, def.kind == FieldKind::WideString, key);
    }
    return statements;
}
