#pragma once

#include <QChar>
#include <QList>
#include <QString>

// A Qt date or time pattern ("dd.MM.yyyy", "h:mm:ss AP t") cut into its parts: runs of one
// pattern letter and the literal text between them (quoted text unquoted, "''" as "'").
namespace DatePattern {

struct Part
{
    QChar letter; // the pattern letter; null for literal text
    int count = 0;
    QString text; // the literal text
    bool isField() const { return !letter.isNull(); }
};

QList<Part> parse(const QString& pattern);

} // namespace DatePattern
