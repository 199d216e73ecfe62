/*
 * Builds test records whose fields all derive from one sequence number, and checks rows read back
 * against the same derivation. fill() writes the values into a table; check() takes the number out
 * of a row's surname, generates the other values again and compares them. Both sides share
 * birthDate(), photoLength() and photo(), so these must stay deterministic. A change to a text
 * prefix has to be made in fill() and check() alike.
 */
#include "tests/reliability/CrashRecord.h"

#include "store/Table.h"

#include <QDate>

namespace CrashRecord {

namespace {

// Dates repeat every 20000 numbers: 100000 and 120000 both give 1950-01-01.
QDate birthDate(qint64 sequence)
{
    return QDate(1950, 1, 1).addDays(sequence % 20000);
}

} // namespace

QByteArray photo(int length, quint32 seed)
{
    QByteArray bytes(length, Qt::Uninitialized);
    quint32 state = seed * 2654435761u + 1u;
    for (int i = 0; i < length; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same bytes on each run. The
        // top byte is taken because the low bits of such a generator repeat after short periods.
        state = state * 1664525u + 1013904223u;
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

int photoLength(qint64 sequence)
{
    // The range is 1 to 65536, so no photo is empty; 100000 gives 28513.
    return 1 + int((sequence * 7919) % 65536);
}

void fill(Table& table, qint64 sequence)
{
    using namespace RegistrationRecord;
    const QString number = QString::number(sequence);
    table.field(Surname).assignText(QStringLiteral("Фамилия") + number);
    table.field(FirstName).assignText(QStringLiteral("Имя") + number);
    table.field(Patronymic).assignText(QStringLiteral("Отч") + number);
    table.field(BirthDate).assignText(birthDate(sequence).toString(QStringLiteral("dd.MM.yyyy")));
    table.field(DocumentNumber).assignText(number);
    table.field(IssuingAuthority).assignText(QStringLiteral("Орган") + number);
    table.field(City).assignText(QStringLiteral("Г") + number);
    table.field(Photo).assignBytes(photo(photoLength(sequence), quint32(sequence)));
}

// check() reads columns by position, so this order must match its indexes, with the key at 0.
const char* const SelectSql = "SELECT \"Код\", \"Фамилия\", \"Имя\", \"Отчество\", \"Дата рождения\", "
                              "\"Номер документа\", \"Орган выдачи\", \"Город\", \"Фото\" FROM \"база\"";

qint64 check(const QVariantList& row, QString* problem)
{
    const QString surname = row.value(1).toString();
    bool ok = false;
    // The prefix is 7 characters long, so "Фамилия100001" yields 100001.
    const qint64 sequence = surname.mid(7).toLongLong(&ok);
    if (!surname.startsWith(QStringLiteral("Фамилия")) || !ok) {
        *problem = QStringLiteral("surname %1").arg(surname);
        return -1;
    }
    const QString number = QString::number(sequence);
    // Mismatches are collected, so one message names every differing column.
    QStringList wrong;
    if (row.value(2).toString() != QStringLiteral("Имя") + number)
        wrong << QStringLiteral("first name %1").arg(row.value(2).toString());
    if (row.value(3).toString() != QStringLiteral("Отч") + number)
        wrong << QStringLiteral("patronymic %1").arg(row.value(3).toString());
    // Only the start is compared, which lets a time follow the date.
    if (!row.value(4).toString().startsWith(birthDate(sequence).toString(QStringLiteral("yyyy-MM-dd"))))
        wrong << QStringLiteral("birth date %1").arg(row.value(4).toString());
    if (row.value(5).toLongLong() != sequence)
        wrong << QStringLiteral("number %1").arg(row.value(5).toString());
    if (row.value(6).toString() != QStringLiteral("Орган") + number)
        wrong << QStringLiteral("authority %1").arg(row.value(6).toString());
    if (row.value(7).toString() != QStringLiteral("Г") + number)
        wrong << QStringLiteral("city %1").arg(row.value(7).toString());
    const QByteArray bytes = row.value(8).toByteArray();
    if (bytes != photo(photoLength(sequence), quint32(sequence)))
        wrong << QStringLiteral("photo of %1 bytes").arg(bytes.size());
    if (!wrong.isEmpty()) {
        *problem = QStringLiteral("record %1 (key %2): ").arg(sequence).arg(row.value(0).toString()) +
                   wrong.join(QStringLiteral(", "));
        return -1;
    }
    return sequence;
}

} // namespace CrashRecord
