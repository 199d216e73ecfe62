#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace Report {

struct Register;

// Comma-separated values as RFC 4180 has them: fields separated by commas, lines ended by CR LF,
// a field holding a comma, a quote, a CR or an LF in double quotes with its quotes doubled.
// A field that begins with "=", "+", "-", "@", a tab or a CR gets a leading apostrophe, so that a
// spreadsheet reads it as text and never runs it as a formula (OWASP's advice on CSV injection).
namespace Csv {

QString field(const QString& value);
// One line, CR LF included, in UTF-8.
QByteArray line(const QStringList& fields);

// The register's lines: a header line with the field names, then one line per application
// (dates as "YYYY-MM-DD HH:MM:SS", the date of birth as "YYYY-MM-DD", no value as an empty field).
QByteArray registerLines(const Register& reg);

} // namespace Csv

} // namespace Report
