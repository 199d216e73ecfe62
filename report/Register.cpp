#include "report/Register.h"

#include "failure/Error.h"
#include "report/CardTexts.h"
#include "engines/Engine.h"
#include "store/RegistrationRecord.h"
#include "store/StoredValue.h"

#include <QCollator>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <array>

namespace Report {

namespace {

using RegistrationRecord::FieldIndex;

// The columns a line needs, in the order they are read.
constexpr std::array<FieldIndex, 12> LineFields{
    RegistrationRecord::Key,           RegistrationRecord::RegistrationDate,  RegistrationRecord::Surname,
    RegistrationRecord::FirstName,     RegistrationRecord::Patronymic,        RegistrationRecord::BirthDate,
    RegistrationRecord::ApplicationKind, RegistrationRecord::DocumentType,    RegistrationRecord::DocumentNumber,
    RegistrationRecord::RegistrationPoint, RegistrationRecord::ServiceCentre, RegistrationRecord::Operator,
};

// The table's own spelling of each field's column (names match without regard to letter case).
std::vector<QString> columnNames(Engine& engine)
{
    const std::vector<ColumnInfo> columns = engine.columns(RegistrationRecord::TableName); // throws without it
    std::vector<QString> names;
    for (FieldIndex field : LineFields) {
        const QString& wanted = RegistrationRecord::fields()[std::size_t(field)].name;
        const auto found = std::find_if(columns.begin(), columns.end(), [&](const ColumnInfo& c) {
            return c.name.compare(wanted, Qt::CaseInsensitive) == 0;
        });
        if (found == columns.end())
            throw Error(QStringLiteral("The table \"%1\" has no column \"%2\"; the register cannot be made.")
                            .arg(RegistrationRecord::TableName, wanted));
        names.push_back(found->name);
    }
    return names;
}

bool matches(const QString& wanted, const QString& stored)
{
    const QString name = wanted.trimmed();
    return name.isEmpty() || name.compare(stored.trimmed(), Qt::CaseInsensitive) == 0;
}

class LineReceiver : public RowReceiver
{
public:
    LineReceiver(const RegisterQuery& query, std::vector<RegisterLine>& lines) : m_query(query), m_lines(lines) {}

    void row(const CellView* cells, int count) override
    {
        if (count != int(LineFields.size()))
            return;
        const auto key = StoredValue::readInteger(cells[0]);
        const auto registered = StoredValue::readDateTime(cells[1]);
        if (!key || !registered || registered->date() < m_query.from || registered->date() > m_query.to)
            return; // a stored text that only looked like a date of the period
        RegisterLine line;
        line.key = *key;
        line.registered = *registered;
        line.surname = text(cells[2]);
        line.firstName = text(cells[3]);
        line.patronymic = text(cells[4]);
        line.birthDate = StoredValue::readDateTime(cells[5]);
        line.applicationKind = CardTexts::applicationKindText(text(cells[6]));
        line.documentType = CardTexts::documentTypeText(text(cells[7]));
        line.documentNumber = StoredValue::readInteger(cells[8]);
        line.point = text(cells[9]);
        line.serviceCentre = text(cells[10]);
        line.operatorName = text(cells[11]);
        if (matches(m_query.point, line.point) && matches(m_query.serviceCentre, line.serviceCentre) &&
            matches(m_query.operatorName, line.operatorName))
            m_lines.push_back(std::move(line));
    }

private:
    // The stored text in full: a paper register shows what the file holds, even a text longer
    // than the card's box takes.
    static QString text(const CellView& cell) { return StoredValue::readText(cell).value_or(QString()); }

    const RegisterQuery& m_query;
    std::vector<RegisterLine>& m_lines;
};

// Texts that differ only in letter case or blanks at either end count as one, named as first met.
std::vector<Count> countBy(const std::vector<RegisterLine>& lines, QString RegisterLine::*member)
{
    QHash<QString, std::size_t> indexOf;
    std::vector<Count> result;
    for (const RegisterLine& line : lines) {
        const QString text = (line.*member).trimmed();
        const QString key = text.toCaseFolded();
        auto it = indexOf.constFind(key);
        if (it == indexOf.constEnd()) {
            it = indexOf.insert(key, result.size());
            result.push_back({text, 0});
        }
        ++result[it.value()].count;
    }
    QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(result.begin(), result.end(), [&](const Count& a, const Count& b) {
        if (a.text.isEmpty() != b.text.isEmpty())
            return b.text.isEmpty();
        const int order = collator.compare(a.text, b.text);
        return order != 0 ? order < 0 : a.text < b.text;
    });
    return result;
}

} // namespace

RegisterCounts RegisterCounts::of(const std::vector<RegisterLine>& lines)
{
    return {countBy(lines, &RegisterLine::applicationKind), countBy(lines, &RegisterLine::documentType),
            countBy(lines, &RegisterLine::operatorName), int(lines.size())};
}

Register Register::read(Engine& engine, const RegisterQuery& query)
{
    if (!query.isValid())
        throw Error(QStringLiteral("The register's period must begin on or before its last day."));
    const std::vector<QString> names = columnNames(engine);
    std::vector<ReadColumn> columns;
    for (const QString& name : names)
        columns.push_back({name, false});

    Register result;
    result.query = query;
    LineReceiver receiver(query, result.lines);
    engine.readRowsOnDays(RegistrationRecord::TableName, columns, names[1], query.from, query.to, names[0],
                          receiver);
    // A file may hold dates in more than one text form, which its text order does not put in
    // the order of the moments.
    std::stable_sort(result.lines.begin(), result.lines.end(), [](const RegisterLine& a, const RegisterLine& b) {
        return a.registered != b.registered ? a.registered < b.registered : a.key < b.key;
    });
    result.counts = RegisterCounts::of(result.lines);
    return result;
}

} // namespace Report
