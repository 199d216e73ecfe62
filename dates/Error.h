#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// A failure of an operation: the message text the operator sees and the name of its kind
// (the start-up report prints the kind). Table messages already carry the "ADOTable1: " prefix.
class Error : public std::exception
{
public:
    explicit Error(QString message, QString kind = QStringLiteral("Exception"));

    const QString& message() const noexcept { return m_message; }
    const QString& kind() const noexcept { return m_kind; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QString m_kind;
    QByteArray m_what;
};

// The silent abort: stops the operation in progress and shows nothing.
class AbortError : public Error
{
public:
    AbortError() : Error(QString(), QStringLiteral("EAbort")) {}
};

// Kind names used across the program.
namespace ErrorKind {
inline const QString Database = QStringLiteral("EDatabaseError");
inline const QString Convert = QStringLiteral("EConvertError");
inline const QString MaskInput = QStringLiteral("EDBEditError");
inline const QString FileOpen = QStringLiteral("EFOpenError");
inline const QString InvalidGraphic = QStringLiteral("EInvalidGraphic");
inline const QString StreamRead = QStringLiteral("EReadError");
inline const QString Engine = QStringLiteral("EEngineError");
// The engine found no such table or column: another program changed the table.
inline const QString Schema = QStringLiteral("ESchemaError");
} // namespace ErrorKind
