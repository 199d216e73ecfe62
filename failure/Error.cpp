#include "failure/Error.h"

#include <utility>

Error::Error(QString message, QString kind)
    : m_message(std::move(message)), m_kind(std::move(kind)), m_what(m_message.toUtf8())
{
}
