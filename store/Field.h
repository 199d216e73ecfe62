#pragma once

#include "dates/DateTimeValue.h"
#include "store/RegistrationRecord.h"

#include <QByteArray>
#include <QChar>
#include <QString>

#include <optional>

class Table;

// A field object of ADOTable1: one of the 18 declared fields, acting on the current record.
class Field
{
public:
    Field(Table& table, int index) : m_table(&table), m_index(index) {}

    const FieldDef& def() const;
    int index() const { return m_index; }
    const QString& fieldName() const { return def().name; }
    FieldKind kind() const { return def().kind; }
    int size() const { return def().size; }
    const QString& editMask() const { return def().editMask; }
    bool isReadOnly() const { return def().readOnly; }

    // The text form of the current record's value; empty with no current record or no value.
    QString displayText() const;
    QString editText() const;
    bool isNull() const;

    std::optional<qint32> asInteger() const;
    std::optional<DateTimeValue> asDateTime() const;
    // The photo's bytes, read from the file on demand through the table's photo cache (which this
    // fills and reorders, hence not const); another field gives its display text as UTF-8.
    QByteArray asBytes();

    // Characters a bound edit box may take while typing (Integer: digits, "+", "-").
    bool acceptsCharacter(QChar character) const;

    // Converts by the field's kind and stores the value in the current record (edit or insert
    // state). Throws the conversion, read-only and state messages.
    void assignText(const QString& text);
    // The most bytes a photo may hold: room for the few copies a post makes (SQLite itself takes
    // up to 1,000,000,000 bytes a value), and above the largest picture the photo box shows
    // (64 million pixels, 192 MiB as a 24-bit BMP).
    static constexpr qint64 MaxPhotoBytes = 256LL * 1024 * 1024;

    // Binary field: the bytes become the value; empty bytes leave no value. More than
    // MaxPhotoBytes are refused.
    void assignBytes(const QByteArray& bytes);
    void clear();
    // Binary field: the file's bytes exactly as read ("Cannot open file "%s". %s"). Only a regular
    // file is opened, without waiting on it, and one larger than MaxPhotoBytes is refused before
    // it is read; the field keeps its value on every failure.
    void loadFromFile(const QString& fileName);

private:
    void checkAssignable() const; // edit or insert state, not read-only

    Table* m_table;
    int m_index;
};
