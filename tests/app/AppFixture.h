#pragma once

#include "tests/support/TestDatabase.h"
#include "tests/support/TestOperator.h"
#include "tests/support/WorkingFolder.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

// Test fixtures of the application layer: a working folder (WorkingFolder) and a database in it
// (TestDatabase). The boxes are answered by a TestOperator.

// The table "база" with every column of the record except the photo.
inline const char* TableWithoutPhotoSql = R"(CREATE TABLE "база" (
  "Код" INTEGER PRIMARY KEY AUTOINCREMENT, "Фамилия" VARCHAR(20), "Имя" VARCHAR(20),
  "Отчество" VARCHAR(20), "Дата рождения" DATETIME, "Вид заявления" VARCHAR(15),
  "Тип документа" VARCHAR(15), "Номер документа" INTEGER, "Орган выдачи" VARCHAR(20),
  "Дата выдачи" DATETIME, "Дата регистрации" DATETIME, "номер уд личности" VARCHAR(20),
  "Регистрационный пункт" VARCHAR(15), "Город" VARCHAR(10), "Район" VARCHAR(15), "ЦОН" VARCHAR(15),
  "Оператор" VARCHAR(20));
INSERT INTO "база" ("Фамилия") VALUES ('Иванов');)";
