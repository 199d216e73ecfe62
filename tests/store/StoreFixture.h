#pragma once

#include "failure/Error.h"
#include "store/Connection.h"
#include "store/Table.h"
#include "store/TableObserver.h"
#include "tests/support/Failures.h"
#include "tests/support/TestDatabase.h"
#include "tools/Schema.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

// A connection string naming one file by its full path (or a server's address).
inline QString connectionStringFor(const QString& file)
{
    return Connection::connectionStringFor(file);
}

// The table definition of registr-mkdb with one column's definition replaced ("" leaves it out).
inline QString schemaWithColumn(const QString& column, const QString& definition)
{
    QStringList lines = QString::fromUtf8(Schema::CreateTable).split(QLatin1Char('\n'));
    QStringList columns;
    for (int i = 1; i + 1 < lines.size(); ++i) {
        QString line = lines[i].trimmed();
        if (line.endsWith(QLatin1Char(',')))
            line.chop(1);
        if (line.startsWith(QLatin1Char('"') + column + QLatin1Char('"'))) {
            if (definition.isEmpty())
                continue;
            line = QLatin1Char('"') + column + QStringLiteral("\" ") + definition;
        }
        columns << line;
    }
    return lines.first() + QLatin1Char('\n') + columns.join(QStringLiteral(",\n")) + QStringLiteral("\n)");
}

// A temporary folder with an Access.mdb, and the store's connection and table on it.
struct StoreFixture
{
    explicit StoreFixture(const QList<TestDatabase::Row>& rows = {})
    {
        file = TestDatabase::create(dir.path(), rows);
        connection = std::make_unique<Connection>(connectionStringFor(file));
        table = std::make_unique<Table>(*connection);
    }
    // On a copy of a file made once for many cases: quicker than writing its rows each time.
    struct CopyOf
    {
        QString file;
    };
    explicit StoreFixture(const CopyOf& source)
    {
        file = dir.filePath(QFileInfo(source.file).fileName());
        if (!QFile::copy(source.file, file))
            qFatal("cannot copy %s", qPrintable(source.file));
        connection = std::make_unique<Connection>(connectionStringFor(file));
        table = std::make_unique<Table>(*connection);
    }

    // The surnames stored in the file, in key order; a null surname as "".
    QString storedSurnames() const;

    QString surname() { return table->field(RegistrationRecord::Surname).displayText(); }

    QTemporaryDir dir;
    QString file;
    std::unique_ptr<Connection> connection;
    std::unique_ptr<Table> table;
};

// The surnames stored in the database, in key order, joined by commas; a null surname as "".
inline QString storedSurnames(const QString& database)
{
    QStringList names;
    for (const QVariantList& row :
         TestDatabase::query(database, QStringLiteral("SELECT \"Фамилия\" FROM \"база\" ORDER BY \"Код\"")))
        names << row.value(0).toString();
    return names.join(QLatin1Char(','));
}

inline QString StoreFixture::storedSurnames() const
{
    return ::storedSurnames(file);
}

// count surnames in order: "Ф00", "Ф01", ...
inline QStringList numberedSurnames(int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("Ф%1").arg(i, 2, 10, QLatin1Char('0'));
    return names;
}

inline QList<TestDatabase::Row> surnameRows(const QStringList& surnames)
{
    QList<TestDatabase::Row> rows;
    for (const QString& s : surnames)
        rows << TestDatabase::Row{{QStringLiteral("Фамилия"), s}};
    return rows;
}

// Notes every notice as a word: "state", "records", "field:N", "update".
class NoticeRecorder : public TableObserver
{
public:
    explicit NoticeRecorder(Table& table) : m_table(table) { table.addObserver(this); }
    ~NoticeRecorder() override { m_table.removeObserver(this); }

    void stateChanged() override { notices << QStringLiteral("state"); }
    void recordsChanged() override { notices << QStringLiteral("records"); }
    void fieldChanged(int index) override { notices << QStringLiteral("field:%1").arg(index); }
    void updateRequest() override
    {
        notices << QStringLiteral("update");
        if (onUpdateRequest)
            onUpdateRequest();
    }

    QStringList notices;
    std::function<void()> onUpdateRequest;

private:
    Table& m_table;
};

// What "locate" looks for and "assign" gives the surname.
struct OperationTexts
{
    QString located = QStringLiteral("ф3");
    QString assigned = QStringLiteral("Новый");
};

// One operation, by name: open, close, the moves, edit, insert, post, cancel, delete, refresh,
// a search ("locate" a surname, "locate-key" a key), "assign" a surname, "count" the records.
inline void performOperation(Table& t, const QString& op, const OperationTexts& texts = {})
{
    if (op == QLatin1String("open"))
        t.open();
    else if (op == QLatin1String("close"))
        t.close();
    else if (op == QLatin1String("first"))
        t.first();
    else if (op == QLatin1String("prior"))
        t.prior();
    else if (op == QLatin1String("next"))
        t.next();
    else if (op == QLatin1String("last"))
        t.last();
    else if (op == QLatin1String("edit"))
        t.edit();
    else if (op == QLatin1String("insert"))
        t.insert();
    else if (op == QLatin1String("post"))
        t.post();
    else if (op == QLatin1String("cancel"))
        t.cancel();
    else if (op == QLatin1String("delete"))
        t.deleteRecord();
    else if (op == QLatin1String("refresh"))
        t.refresh();
    else if (op == QLatin1String("locate"))
        t.locate(QStringLiteral("Фамилия"), texts.located);
    else if (op == QLatin1String("locate-key"))
        t.locate(QStringLiteral("Код"), QStringLiteral("21"));
    else if (op == QLatin1String("assign"))
        t.field(RegistrationRecord::Surname).assignText(texts.assigned);
    else if (op == QLatin1String("count"))
        (void)t.recordCount();
    else
        QFAIL(qPrintable(QStringLiteral("unknown operation ") + op));
}

// What an operator and the views can tell about the table.
inline QString lookOf(Table& t)
{
    return QStringLiteral("state %1 recno %2 bof %3 eof %4 empty %5 surname %6 key %7")
        .arg(int(t.state()))
        .arg(t.recNo())
        .arg(t.bof())
        .arg(t.eof())
        .arg(t.isEmpty())
        .arg(t.field(RegistrationRecord::Surname).displayText(), t.field(RegistrationRecord::Key).displayText());
}

// A twin test's case: a name and its operations, separated by spaces.
struct OperationCase
{
    const char* name;
    QString operations;
};

// One operation count times over, as a list of operations.
inline QString repeatedOperation(const QString& op, int count)
{
    return QStringList(count, op).join(QLatin1Char(' '));
}

// The operations run on both twins in turn; before the first and after each one, what the views
// can tell of actual (lookOf) is what they tell of expected. A difference fails the test: the
// caller checks QTest::currentTestFailed() before going on.
inline void performOnTwins(Table& expected, Table& actual, const QString& operations)
{
    QCOMPARE(lookOf(actual), lookOf(expected));
    for (const QString& op : operations.split(QLatin1Char(' '))) {
        performOperation(expected, op);
        performOperation(actual, op);
        QVERIFY2(lookOf(actual) == lookOf(expected),
                 qPrintable(QStringLiteral("after %1: %2, expected %3").arg(op, lookOf(actual), lookOf(expected))));
    }
}
