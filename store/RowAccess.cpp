/*
 * Turns stored cells into display text, folded text and typed values, choosing the conversion by
 * the field's kind. The RowAccess methods fetch a cell from the row store and hand it to
 * StoredValue or to the free functions, which take a bare cell so that they also serve values that
 * are in no held row.
 */
#include "store/RowAccess.h"

#include "dates/DateText.h"
#include "store/FoldedText.h"
#include "store/RegistrationRecord.h"
#include "store/RowStore.h"
#include "store/StoredValue.h"

namespace {

// at() throws for an index outside the table; a negative one becomes huge in the cast and throws
// too.
const FieldDef& defOf(int fieldIndex)
{
    return RegistrationRecord::fields().at(std::size_t(fieldIndex));
}

} // namespace

QString displayTextOf(int fieldIndex, const CellView& cell)
{
    const FieldDef& def = defOf(fieldIndex);
    switch (def.kind) {
    case FieldKind::AutoInc:
    case FieldKind::Integer:
        if (const auto value = StoredValue::readInteger(cell))
            return QString::number(*value);
        return {};
    case FieldKind::WideString:
        return StoredValue::cutToSize(StoredValue::readText(cell).value_or(QString()), def.size);
    case FieldKind::DateTime:
        if (const auto value = StoredValue::readDateTime(cell))
            return DateText::valueToText(*value);
        return {};
    case FieldKind::Blob:
        return {};
    }
    return {};
}

bool readsAsValue(int fieldIndex, const CellView& cell)
{
    switch (defOf(fieldIndex).kind) {
    case FieldKind::AutoInc:
    case FieldKind::Integer:
        return StoredValue::readInteger(cell).has_value();
    case FieldKind::WideString:
        return StoredValue::readText(cell).has_value();
    case FieldKind::DateTime:
        return StoredValue::readDateTime(cell).has_value();
    case FieldKind::Blob:
        // A photo may be given as its length instead of its bytes: integer 0 means no photo, 5120
        // means there is one.
        return cell.type == CellType::Blob
                   ? cell.size > 0
                   : !cell.isNull() && !(cell.type == CellType::Integer && cell.integer == 0);
    }
    return false;
}

int RowAccess::rowCount() const
{
    return m_rows ? m_rows->rowCount() : 0;
}

CellView RowAccess::cell(int row, int fieldIndex) const
{
    // Needs a store and a row below rowCount(). Text and blob data point into the store's own
    // memory, so the view must not outlive it.
    return m_rows->cell(row, fieldIndex);
}

bool RowAccess::isNull(int row, int fieldIndex) const
{
    return !readsAsValue(fieldIndex, cell(row, fieldIndex));
}

QString foldedTextOf(int fieldIndex, const CellView& cell, std::size_t limit, std::vector<char32_t>& out)
{
    out.clear();
    if (cell.type == CellType::Text && appendFoldedUtf8(cell.data, cell.size, defOf(fieldIndex).size, limit, out))
        return {};
    // Drops whatever the failed attempt left, or the text would be folded in after it.
    out.clear();
    QString text = displayTextOf(fieldIndex, cell);
    appendFolded(text, out);
    // Trims only the folded characters; the returned text stays whole. With a 3-character key
    // textOrder() asks for 4, enough to tell a longer text from an equal one.
    if (out.size() > limit)
        out.resize(limit);
    return text;
}

QString RowAccess::text(int row, int fieldIndex) const
{
    return displayTextOf(fieldIndex, cell(row, fieldIndex));
}

std::optional<qint32> RowAccess::integer(int row, int fieldIndex) const
{
    return StoredValue::readInteger(cell(row, fieldIndex));
}

std::optional<DateTimeValue> RowAccess::dateTime(int row, int fieldIndex) const
{
    return StoredValue::readDateTime(cell(row, fieldIndex));
}
