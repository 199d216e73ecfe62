#pragma once

#include <QString>
#include <QWidget>

class DataSource;

// The photo box: shows the record's photo stretched to the box.
// (Placeholder: the card gives it its behaviour.)
class DBImage : public QWidget
{
    Q_OBJECT
public:
    explicit DBImage(QWidget* parent = nullptr);

    void setDataSource(DataSource* dataSource) { m_dataSource = dataSource; }
    void setDataField(const QString& fieldName) { m_dataField = fieldName; }

private:
    DataSource* m_dataSource = nullptr;
    QString m_dataField;
};
