/*
 * Reads and writes one field of a table's current record. The text, number and date readers fetch
 * the cell from the table's implementation on each call and give an empty or nullopt result when
 * there is no record. The assign methods first call checkAssignable, then bring the input to the
 * field's kind and hand the finished value to Impl::assign; a conversion or size error is thrown
 * before that, so the cell is not touched. loadFromFile reads a file under a size bound and ends
 * in assignBytes.
 */
#include "store/Field.h"

#include "dates/DateText.h"
#include "failure/Error.h"
#include "dates/IntegerText.h"
#include "dates/RegionalSettings.h"
#include "store/Clock.h"
#include "store/TableImpl.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString CannotModifyMessage = QStringLiteral("Field '%1' cannot be modified");
const QString NotIntegerMessage = QStringLiteral("'%1' is not a valid integer value for field '%2'");
const QString NotBinaryMessage = QStringLiteral("Field '%1' is not a binary field");
const QString TooLargeFileMessage =
    QStringLiteral("The file \"%1\" is too large for a photo: it holds %2 bytes, and a photo may hold at most %3 "
                   "bytes. The record keeps its photo.");
const QString TooLargeMessage = QStringLiteral(
    "The picture is too large for a photo: it takes %1 bytes, and a photo may hold at most %2 bytes. The record "
    "keeps its photo.");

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
    // A field of another kind gives nullopt too, even when its text looks like a number.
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
    // Other kinds give their display text as UTF-8, not the stored bytes.
    if (kind() != FieldKind::Blob)
        return displayText().toUtf8();
    return d.currentPhoto();
}

bool Field::acceptsCharacter(QChar character) const
{
    if (kind() != FieldKind::Integer && kind() != FieldKind::AutoInc)
        return true;
    // Judges one character with no regard to its place, so each character of 1+2 passes here; the
    // text as a whole is left to parseInteger in assignText. Only ASCII digits count, not the
    // other Unicode digits that QChar::isDigit accepts.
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
        // Empty text skips the parsing, so emptying an integer field is not reported as an invalid
        // number.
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
        // Only the birth date rules out the future; other dates are read without that limit.
        hint.noFutureDates = m_index == RegistrationRecord::BirthDate;
        value = StoredValue::fromDateTime(
            DateText::textToValue(text, RegionalSettings::current(), Clock::today(), hint));
        break;
    }
    case FieldKind::Blob:
        if (!text.isEmpty())
            value = CellValue::fromBlob(text.toUtf8());
        // The bound counts UTF-8 bytes, not characters: a Cyrillic letter takes two.
        if (value.bytes.size() > MaxPhotoBytes)
            throw Error(TooLargeMessage.arg(value.bytes.size()).arg(MaxPhotoBytes), ErrorKind::Database);
        break;
    }
    d.assign(m_index, std::move(value));
}

void Field::assignBytes(const QByteArray& bytes)
{
    checkAssignable();
    if (kind() != FieldKind::Blob)
        throw Error(NotBinaryMessage.arg(fieldName()), ErrorKind::Database);
    if (bytes.size() > MaxPhotoBytes)
        throw Error(TooLargeMessage.arg(bytes.size()).arg(MaxPhotoBytes), ErrorKind::Database);
    // An empty array becomes null rather than an empty blob, so loading an empty file clears the
    // photo.
    m_table->m_impl->assign(m_index, bytes.isEmpty() ? CellValue::null() : CellValue::fromBlob(bytes));
}

void Field::clear()
{
    checkAssignable();
    m_table->m_impl->assign(m_index, CellValue::null());
}

namespace {

// What a path names when it is not a regular file, for the message.
QString notAFileReason(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("It is a folder, not a file.");
    if (S_ISFIFO(mode))
        return QStringLiteral("It is a named pipe, not a file.");
    if (S_ISSOCK(mode))
        return QStringLiteral("It is a socket, not a file.");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("It is a device, not a file.");
    return QStringLiteral("It is not a regular file.");
}

// A descriptor closed when it goes.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor twice, the second time perhaps after its number was
    // reused for another file.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

void Field::loadFromFile(const QString& fileName)
{
    const QString path = QFileInfo(fileName).absoluteFilePath();
    const QByteArray localPath = QFile::encodeName(path);
    const auto cannotOpen = [&](const QString& reason) {
        return fileOpenFailure(path, reason);
    };
    const auto tooLarge = [&](qint64 size) {
        return Error(TooLargeFileMessage.arg(path).arg(size).arg(MaxPhotoBytes), ErrorKind::FileOpen);
    };
    // Looked at before it is opened: opening a pipe for reading waits for a writer, and a device
    // such as /dev/zero never ends.
    struct stat info{};
    // stat follows symbolic links, so a link to a regular file is accepted.
    if (::stat(localPath.constData(), &info) != 0)
        throw cannotOpen(qt_error_string(errno));
    if (!S_ISREG(info.st_mode))
        throw cannotOpen(notAFileReason(info.st_mode));
    if (info.st_size > MaxPhotoBytes)
        throw tooLarge(info.st_size);
    // Non-blocking, in case the name was given to a pipe in the meantime; the open file is checked again.
    const FileDescriptor file(::open(localPath.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // From here on the destructor closes the file, on return and on each throw below.
    if (file.get() < 0)
        throw cannotOpen(qt_error_string(errno));
    // fstat asks about the open file, not the name, which may have come to mean something else
    // since stat. It fills info anew, so the size used below is that of the file being read.
    if (::fstat(file.get(), &info) != 0)
        throw cannotOpen(qt_error_string(errno));
    if (!S_ISREG(info.st_mode))
        throw cannotOpen(notAFileReason(info.st_mode));
    if (info.st_size > MaxPhotoBytes)
        throw tooLarge(info.st_size);
    // Checked only after the file, so a bad path is reported first even when the field cannot be
    // changed, and before the reading, so that no photo is read in vain.
    checkAssignable();
    if (kind() != FieldKind::Blob)
        throw Error(NotBinaryMessage.arg(fieldName()), ErrorKind::Database);

    // At most one byte past the bound is read, however much the file holds by now.
    QByteArray bytes;
    // One byte more than the size, so an unchanged file needs no larger buffer: 100 bytes leave
    // one free in 101, and the next read returns 0 at the end.
    bytes.resize(qsizetype(info.st_size) + 1);
    qsizetype filled = 0;
    for (;;) {
        // A full buffer must grow before the next read: a read asked for zero bytes returns 0,
        // which would pass for the end of the file.
        if (filled == bytes.size()) {
            // The buffer never exceeds MaxPhotoBytes + 1, so filling it that far proves the file
            // too large without reading on.
            if (filled > MaxPhotoBytes)
                throw tooLarge(filled);
            bytes.resize(std::min<qsizetype>(bytes.size() * 2, MaxPhotoBytes + 1));
        }
        const ssize_t got = ::read(file.get(), bytes.data() + filled, size_t(bytes.size() - filled));
        // A signal interrupted the read before any data came, so the same read is tried again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw Error(QStringLiteral("Cannot read file \"%1\". %2").arg(path, qt_error_string(errno)),
                        ErrorKind::StreamRead);
        if (got == 0)
            break;
        filled += got;
    }
    // Cuts off the unused tail, which resize left uninitialized.
    bytes.truncate(filled);
    assignBytes(bytes);
}
