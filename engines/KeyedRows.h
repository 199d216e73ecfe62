#pragma once

#include "engines/ChangeFeed.h"
#include "engines/Engine.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// A table's rows read by ranges of its whole-number key, for a desk that holds only the records
// near the current one. Every call is its own statement and sees what is committed when it runs.
// Failures throw Error as the engine's other calls do.
class KeyedRows
{
public:
    virtual ~KeyedRows() = default;

    // The number of rows; the number of rows whose key is less than key.
    virtual qint64 count() = 0;
    virtual qint64 countBefore(qint64 key) = 0;

    // Up to limit rows whose key is greater than after (none: from the first), in ascending key
    // order; up to limit rows whose key is less than before (none: from the last), in descending
    // key order. Each row with the columns the reader was made for.
    virtual void readAfter(std::optional<qint64> after, int limit, RowReceiver& receiver) = 0;
    virtual void readBefore(std::optional<qint64> before, int limit, RowReceiver& receiver) = 0;

    // The key of the first row, in ascending order of the column and then of the key, whose column
    // equals value, or lies in [low, high); nullopt when there is none.
    virtual std::optional<qint64> firstEqual(const QString& column, const CellValue& value) = 0;
    virtual std::optional<qint64> firstInRange(const QString& column, const CellValue& low,
                                               const CellValue& high) = 0;

    // Whether the database can order text as the search does (Russian, letter case ignored).
    virtual bool hasTextOrder() = 0;
    // The rows whose text collates within [low, high) in that order (equal texts by key) and
    // begins with a text equal to low in it, handed to accept one by one (its key, its text) until
    // accept says yes; that row's key, or nullopt.
    virtual std::optional<qint64> firstText(const QString& column, const QString& low, const QString& high,
                                            const std::function<bool(const CellView& text)>& accept) = 0;

    // Other desks' writes to the table as they announce them; nullptr when the database cannot
    // tell (this one).
    virtual std::unique_ptr<ChangeFeed> changeFeed() { return nullptr; }
};
