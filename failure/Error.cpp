/*
 * Builds errors whose what() text is converted once from m_message, which must stay declared
 * before m_what.
 */
#include "failure/Error.h"

#include <utility>

Error::Error(QString message, QString kind, FailureReason reason)
    : m_message(std::move(message)), m_kind(std::move(kind)), m_reason(reason), m_what(m_message.toUtf8())
{
}

Error fileOpenFailure(const QString& fileName, const QString& reason)
{
    return Error(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, reason), ErrorKind::FileOpen);
}
