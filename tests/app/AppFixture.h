#pragma once

#include "tests/support/TestDatabase.h"
#include "tests/support/TestOperator.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

// Test fixtures of the application layer: a working folder and a database in it. The boxes are
// answered by a TestOperator.

// A temporary folder made the current directory while it lives: "Access.mdb" is found there.
struct WorkingFolder
{
    QTemporaryDir dir;
    QString previous = QDir::currentPath();

    WorkingFolder() { QDir::setCurrent(dir.path()); }
    ~WorkingFolder() { QDir::setCurrent(previous); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

    QString database() const { return dir.filePath(QStringLiteral("Access.mdb")); }
};

// Runs registr-mkdb with the given options on file; true when it succeeded.
inline bool makeDatabase(const QString& file, const QStringList& options = {QStringLiteral("--demo")})
{
    const QString tool = qEnvironmentVariable("REGISTR_MKDB");
    if (tool.isEmpty())
        return false;
    QProcess process;
    process.start(tool, QStringList(options) << file);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// A demo database at file: registr-mkdb makes it once per test program, later calls copy that.
inline bool makeDemoDatabase(const QString& file)
{
    static QTemporaryDir madeOnce;
    static const bool made =
        madeOnce.isValid() && makeDatabase(madeOnce.filePath(QStringLiteral("Access.mdb")));
    return made && QFile::copy(madeOnce.filePath(QStringLiteral("Access.mdb")), file);
}

// Runs SQL statements on an SQLite file (made when missing); empty on success, else the message.
inline QString runSql(const QString& file, const QString& sql)
{
    return TestDatabase::runScriptOnFile(file, sql);
}

// The first value of the first row of a query, as text.
inline QString queryText(const QString& file, const QString& sql)
{
    return TestDatabase::textFromFile(file, sql);
}

// The table "база" with every column of the record except the photo.
inline const char* TableWithoutPhotoSql = R"(CREATE TABLE "база" (
  "Код" INTEGER PRIMARY KEY AUTOINCREMENT, "Фамилия" VARCHAR(20), "Имя" VARCHAR(20),
  "Отчество" VARCHAR(20), "Дата рождения" DATETIME, "Вид заявления" VARCHAR(15),
  "Тип документа" VARCHAR(15), "Номер документа" INTEGER, "Орган выдачи" VARCHAR(20),
  "Дата выдачи" DATETIME, "Дата регистрации" DATETIME, "номер уд личности" VARCHAR(20),
  "Регистрационный пункт" VARCHAR(15), "Город" VARCHAR(10), "Район" VARCHAR(15), "ЦОН" VARCHAR(15),
  "Оператор" VARCHAR(20));
INSERT INTO "база" ("Фамилия") VALUES ('Иванов');)";
