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
    AbortError() : Error(QString(), QStringLiteral("Abort")) {}
};

// Kind names used across the program (the start-up report shows them).
namespace ErrorKind {
inline const QString Database = QStringLiteral("DatabaseError");
inline const QString Convert = QStringLiteral("ConvertError");
inline const QString MaskInput = QStringLiteral("MaskInputError");
inline const QString FileOpen = QStringLiteral("FileOpenError");
inline const QString InvalidPicture = QStringLiteral("InvalidPictureError");
inline const QString StreamRead = QStringLiteral("ReadError");
inline const QString Engine = QStringLiteral("EngineError");
// The engine found no such table or column: another program changed the table.
inline const QString Schema = QStringLiteral("SchemaError");
// The connection was lost while a write was being committed: it may or may not have been kept.
inline const QString OutcomeUnknown = QStringLiteral("OutcomeUnknownError");
} // namespace ErrorKind
