#pragma once

#include "engines/Engine.h"

#include <QString>
#include <QStringList>

// Fills a database with many rows at once, for a tool that makes one (registr-mkdb): statements of
// the database's own SQL make the tables and their indexes, and the rows go in by the quickest way
// the database has (a file: one prepared INSERT; a server: COPY). Everything happens in one
// transaction, which the writer opens when it is made; nothing is kept unless commit() is reached.
// Failures throw Error with a message that names the step.
class BulkWriter
{
public:
    virtual ~BulkWriter() = default;

    // The database, for messages.
    virtual QString name() const = 0;

    // Creates a table; false (and nothing done) when the database has one of that name already.
    virtual bool createTable(const char* sql) = 0;
    // Runs one statement; what names the step in the failure's message (the statement itself when
    // empty).
    virtual void execute(const QString& sql, const QString& what = {}) = 0;

    // Starts the rows of table: each addRow() then gives one cell per column, in this order.
    // what names the rows in the failure's messages ("the rows", "the journal's entries").
    virtual void beginRows(const QString& table, const QStringList& columns,
                           const QString& what = QStringLiteral("the rows")) = 0;
    // The cells are read during the call only. A null cell is stored as null, an empty text as
    // an empty text.
    virtual void addRow(const CellView* cells) = 0;
    // Ends the rows begun last; the database then checks them, if it checks only at the end.
    virtual void endRows() = 0;

    // Ends rows still open and keeps everything.
    virtual void commit() = 0;
};
