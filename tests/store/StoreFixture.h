#pragma once

#include "failure/Error.h"
#include "store/Connection.h"
#include "store/Table.h"
#include "store/TableObserver.h"
#include "tests/support/TestDatabase.h"
#include "tools/Schema.h"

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

    // The surnames stored in the file, in key order; a null surname as "".
    QString storedSurnames() const
    {
        QStringList names;
        for (const QVariantList& row :
             TestDatabase::query(file, QStringLiteral("SELECT \"Фамилия\" FROM \"база\" ORDER BY \"Код\"")))
            names << row.value(0).toString();
        return names.join(QLatin1Char(','));
    }

    QString surname() { return table->field(RegistrationRecord::Surname).displayText(); }

    QTemporaryDir dir;
    QString file;
    std::unique_ptr<Connection> connection;
    std::unique_ptr<Table> table;
};

inline QList<TestDatabase::Row> surnameRows(const QStringList& surnames)
{
    QList<TestDatabase::Row> rows;
    for (const QString& s : surnames)
        rows << TestDatabase::Row{{QStringLiteral("Фамилия"), s}};
    return rows;
}

// The message of what the call throws; empty when it throws nothing.
inline QString messageOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Error& e) {
        return e.message();
    }
    return {};
}

// What the call throws; nullopt when it throws nothing.
inline std::optional<Error> failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Error& e) {
        return e;
    }
    return std::nullopt;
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
