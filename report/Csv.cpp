/*
 * Writes a register as CSV text in UTF-8. registerLines passes the header and each application to
 * line, which sends each value through field and joins the results, so quoting and formula
 * protection apply to the whole output alike.
 */
#include "report/Csv.h"

#include "report/Register.h"
#include "store/StoredValue.h"

namespace Report::Csv {

namespace {

bool startsFormula(const QString& value)
{
    if (value.isEmpty())
        return false;
    const QChar first = value.front();
    return first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r';
}

} // namespace

QString field(const QString& value)
{
    // The apostrophe goes in before quoting and so ends up inside the quotes: =A,"b" becomes
    // "'=A,""b""". A number written with a minus sign gets one too.
    QString text = startsFormula(value) ? QLatin1Char('\'') + value : value;
    const bool quote = text.contains(u',') || text.contains(u'"') || text.contains(u'\r') || text.contains(u'\n');
    if (!quote)
        return text;
    // Inner quotes are doubled before the outer pair is added, or the outer ones would be doubled
    // as well.
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QByteArray line(const QStringList& fields)
{
    QStringList written;
    written.reserve(fields.size());
    for (const QString& value : fields)
        written << field(value);
    return (written.join(QLatin1Char(',')) + QStringLiteral("\r\n")).toUtf8();
}

QByteArray registerLines(const Register& reg)
{
    QByteArray out = line({QStringLiteral("Код"), QStringLiteral("Дата регистрации"), QStringLiteral("Фамилия"),
                           QStringLiteral("Имя"), QStringLiteral("Отчество"), QStringLiteral("Дата рождения"),
                           QStringLiteral("Вид заявления"), QStringLiteral("Тип документа"),
                           QStringLiteral("Номер документа"), QStringLiteral("Регистрационный пункт"),
                           QStringLiteral("ЦОН"), QStringLiteral("Оператор")});
    for (const RegisterLine& l : reg.lines) {
        // The values must keep the order of the header's twelve names; nothing checks the two
        // against each other.
        out += line({QString::number(l.key), StoredValue::dateTimeText(l.registered), l.surname, l.firstName,
                     l.patronymic, l.birthDate ? l.birthDate->date().toString(Qt::ISODate) : QString(),
                     l.applicationKind, l.documentType,
                     l.documentNumber ? QString::number(*l.documentNumber) : QString(), l.point,
                     l.serviceCentre, l.operatorName});
    }
    return out;
}

} // namespace Report::Csv
