#pragma once

#include <QWidget>

class DataSource;

// The navigator bar: ten buttons that move, insert, delete, edit, post, cancel and refresh.
// (Placeholder: the card gives it its behaviour.)
class DBNavigator : public QWidget
{
    Q_OBJECT
public:
    explicit DBNavigator(QWidget* parent = nullptr);

    void setDataSource(DataSource* dataSource) { m_dataSource = dataSource; }

private:
    DataSource* m_dataSource = nullptr;
};
