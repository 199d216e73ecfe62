#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

// A folder made the current directory while this lives, so that "Access.mdb" is found there as
// the program started without an argument finds it. A temporary folder of its own, or one the
// test already has.
struct WorkingFolder
{
    QTemporaryDir dir;
    QString previous = QDir::currentPath();

    WorkingFolder() : m_path(dir.path()) { QDir::setCurrent(m_path); }
    explicit WorkingFolder(const QString& folder) : m_path(QDir(folder).absolutePath())
    {
        QDir::setCurrent(m_path);
    }
    ~WorkingFolder() { QDir::setCurrent(previous); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

    QString path() const { return m_path; }
    QString filePath(const QString& name) const { return QDir(m_path).filePath(name); }
    QString database() const { return filePath(QStringLiteral("Access.mdb")); }

private:
    QString m_path;
};
