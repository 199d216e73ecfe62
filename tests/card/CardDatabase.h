#pragma once

#include "store/Connection.h"
#include "store/DataSource.h"
#include "store/Table.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>
#include <vector>

// A temporary Access.mdb made by SQL for the card's tests, and its table opened as the window
// opens it: connection, table, data source.
class CardDatabase
{
public:
    struct Person
    {
        QString surname;
        QString firstName;
        QString birthDate; // stored text, "1985-03-15 00:00:00"
        QVariant documentNumber;
        QByteArray photo;
    };

    // A table holding records people, or count generated people when people is empty.
    explicit CardDatabase(int count = 3);
    explicit CardDatabase(const std::vector<Person>& people);
    ~CardDatabase();

    const QString& path() const { return m_path; }
    QString folder() const { return m_dir.path(); }

    void open();
    Table& table() { return *m_table; }
    DataSource& dataSource() { return *m_dataSource; }

    // One column of every row in key order, straight from the file.
    QVariantList column(const QString& column) const;
    QVariant value(const QString& column, qint64 key) const;
    qint64 lastKey() const;
    int rowCount() const;

private:
    void create(const std::vector<Person>& people);
    QVariantList query(const QString& sql, const QVariantList& arguments) const;

    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<Connection> m_connection;
    std::unique_ptr<Table> m_table;
    std::unique_ptr<DataSource> m_dataSource;
};

// Small pictures for the photo tests.
namespace Pictures {
QImage sample(int width = 12, int height = 9);
QByteArray bmp(int width = 12, int height = 9);
QByteArray jpeg();
} // namespace Pictures
