#pragma once

#include "dates/DateTimeValue.h"
#include "report/RegisterQuery.h"

#include <QString>

#include <optional>
#include <vector>

class Engine;

namespace Report {

// One application of the register, its values as the card shows them.
struct RegisterLine
{
    qint64 key = 0; // "Код", the registration number
    DateTimeValue registered;
    QString surname;
    QString firstName;
    QString patronymic;
    std::optional<DateTimeValue> birthDate;
    QString applicationKind; // the card's text for a stored code
    QString documentType;    // likewise
    std::optional<qint32> documentNumber;
    QString point;
    QString serviceCentre;
    QString operatorName;
};

struct Count
{
    QString text; // empty: no value
    int count = 0;
};

// How many applications of each kind, document type and operator, in the Russian order of the
// texts (no value last), and how many in all.
struct RegisterCounts
{
    std::vector<Count> byApplicationKind;
    std::vector<Count> byDocumentType;
    std::vector<Count> byOperator;
    int total = 0;

    static RegisterCounts of(const std::vector<RegisterLine>& lines);
};

// The register of a period: its applications in the order of "Дата регистрации" and then
// "Код", and their counts. Records without a registration date, or whose stored date is no date,
// are in no register.
struct Register
{
    RegisterQuery query;
    std::vector<RegisterLine> lines;
    RegisterCounts counts;

    // Selects the period's rows of "база" through the engine (never every row of the table) and
    // keeps those the query's names match. Throws Error when the table or one of its columns is
    // missing, or the engine fails.
    static Register read(Engine& engine, const RegisterQuery& query);
};

} // namespace Report
