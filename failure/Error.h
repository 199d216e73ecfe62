#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Why an operation failed, for the code that decides what to do about it; the message is only
// ever shown, never tested.
enum class FailureReason
{
    Other,
    Locked,         // another program holds the lock the write needs (or the server gave up on a slow
                    // statement); trying again may succeed
    ReadOnly,       // the file, its folder or the database takes no writes
    Moved,          // the database file was moved, replaced or deleted after it was opened
    SchemaChanged,  // a statement named a table or column that the database does not have
    ConnectionLost, // the server connection broke before anything was changed
    OutcomeUnknown, // the connection broke during the commit: the change may or may not be kept
    Constraint,     // the database refused a value or a row under a rule of the table
};

// A failure of an operation: the message text the operator sees, the name of its kind (the
// start-up report prints the kind) and its reason. Table messages already carry the
// "ADOTable1: " prefix.
class Error : public std::exception
{
public:
    explicit Error(QString message, QString kind = QStringLiteral("Exception"),
                   FailureReason reason = FailureReason::Other);

    const QString& message() const noexcept { return m_message; }
    const QString& kind() const noexcept { return m_kind; }
    FailureReason reason() const noexcept { return m_reason; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QString m_kind;
    FailureReason m_reason;
    QByteArray m_what;
};

// The silent abort: stops the operation in progress and shows nothing.
class AbortError : public Error
{
public:
    AbortError() : Error(QString(), QStringLiteral("Abort")) {}
};

// A file that could not be opened for reading: "Cannot open file "<fileName>". <reason>", kind
// FileOpenError.
Error fileOpenFailure(const QString& fileName, const QString& reason);

// What the operator is told of a failure that carries no message of its own (an exception of no
// known type).
inline const QString UnknownFailureMessage = QStringLiteral("Unknown error");

// Kind names used across the program (the start-up report shows them).
namespace ErrorKind {
inline const QString Database = QStringLiteral("DatabaseError");
inline const QString Convert = QStringLiteral("ConvertError");
inline const QString MaskInput = QStringLiteral("MaskInputError");
inline const QString FileOpen = QStringLiteral("FileOpenError");
inline const QString InvalidPicture = QStringLiteral("InvalidPictureError");
inline const QString StreamRead = QStringLiteral("ReadError");
inline const QString Engine = QStringLiteral("EngineError");
// The engine found no such table or column: another program changed the table (the reason is
// FailureReason::SchemaChanged).
inline const QString Schema = QStringLiteral("SchemaError");
} // namespace ErrorKind
