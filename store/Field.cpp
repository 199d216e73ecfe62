#include "store/Field.h"

#include "dates/DateText.h"
#include "dates/Error.h"
#include "dates/IntegerText.h"
#include "dates/RegionalSettings.h"
#include "store/Clock.h"
#include "store/TableImpl.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString CannotModifyMessage = QStringLiteral("Field '%1' cannot be modified");
const QString NotIntegerMessage = QStringLiteral("'%1' is not a valid integer value for field '%2'");
const QString CannotOpenFileMessage = QStringLiteral("Cannot open file \"%1\". %2");
const QString NotBinaryMessage = QStringLiteral("Field '%1' is not a binary field");

} // namespace

const FieldDef& Field::def() const
{
    return RegistrationRecord::fields().at(std::size_t(m_index));
}

QString Field::displayText() const
{
    const Table::Impl& d = *m_table->m_impl;
    if (!d.hasCurrentRecord())
        return {};
    return displayTextOf(m_index, d.currentCell(m_index));
}

QString Field::editText() const
{
    return displayText();
}

bool Field::isNull() const
{
    const Table::Impl& d = *m_table->m_impl;
    if (!d.hasCurrentRecord())
        return true;
    return !readsAsValue(m_index, d.currentCell(m_index));
}

std::optional<qint32> Field::asInteger() const
{
    const Table::Impl& d = *m_table->m_impl;
    if (!d.hasCurrentRecord() || (kind() != FieldKind::Integer && kind() != FieldKind::AutoInc))
        return std::nullopt;
    return StoredValue::readInteger(d.currentCell(m_index));
}

std::optional<DateTimeValue> Field::asDateTime() const
{
    const Table::Impl& d = *m_table->m_impl;
    if (!d.hasCurrentRecord() || kind() != FieldKind::DateTime)
        return std::nullopt;
    return StoredValue::readDateTime(d.currentCell(m_index));
}

QByteArray Field::asBytes()
{
    Table::Impl& d = *m_table->m_impl;
    if (kind() != FieldKind::Blob)
        return displayText().toUtf8();
    return d.currentPhoto();
}

bool Field::acceptsCharacter(QChar character) const
{
    if (kind() != FieldKind::Integer && kind() != FieldKind::AutoInc)
        return true;
    const char16_t c = character.unicode();
    return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-';
}

void Field::checkAssignable() const
{
    m_table->m_impl->requireEditing();
    if (isReadOnly())
        throw Error(CannotModifyMessage.arg(fieldName()), ErrorKind::Database);
}

void Field::assignText(const QString& text)
{
    checkAssignable();
    Table::Impl& d = *m_table->m_impl;
    CellValue value;
    switch (kind()) {
    case FieldKind::WideString:
        value = CellValue::fromText(StoredValue::cutToSize(text, size()));
        break;
    case FieldKind::AutoInc:
    case FieldKind::Integer:
        if (!text.isEmpty()) {
            const auto number = parseInteger(text);
            if (!number)
                throw Error(NotIntegerMessage.arg(text, fieldName()), ErrorKind::Convert);
            value = CellValue::fromInteger(*number);
        }
        break;
    case FieldKind::DateTime: {
        // The century kept is that of the value as read from the file, not of one typed a moment ago.
        CenturyHint hint;
        if (const auto stored = StoredValue::readDateTime(d.storedCell(m_index)))
            hint.storedYear = stored->date().year();
        hint.noFutureDates = m_index == RegistrationRecord::BirthDate;
        value = StoredValue::fromDateTime(
            DateText::textToValue(text, RegionalSettings::current(), Clock::today(), hint));
        break;
    }
    case FieldKind::Blob:
        if (!text.isEmpty())
            value = CellValue::fromBlob(text.toUtf8());
        break;
    }
    d.assign(m_index, std::move(value));
}

void Field::assignBytes(const QByteArray& bytes)
{
    checkAssignable();
    if (kind() != FieldKind::Blob)
        throw Error(NotBinaryMessage.arg(fieldName()), ErrorKind::Database);
    m_table->m_impl->assign(m_index, bytes.isEmpty() ? CellValue::null() : CellValue::fromBlob(bytes));
}

void Field::clear()
{
    checkAssignable();
    m_table->m_impl->assign(m_index, CellValue::null());
}

void Field::loadFromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(CannotOpenFileMessage.arg(QFileInfo(fileName).absoluteFilePath(), file.errorString()),
                    ErrorKind::FileOpen);
    checkAssignable();
    if (kind() != FieldKind::Blob)
        throw Error(NotBinaryMessage.arg(fieldName()), ErrorKind::Database);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("Cannot read file \"%1\". %2")
                        .arg(QFileInfo(fileName).absoluteFilePath(), file.errorString()),
                    ErrorKind::StreamRead);
    assignBytes(bytes);
}
