#pragma once

// The table "база" as registr-mkdb creates it (docs/database.md). Shared with the tests' helpers.
namespace Schema {

inline constexpr const char* CreateTable = R"sql(CREATE TABLE "база" (
  "Код"                   INTEGER PRIMARY KEY AUTOINCREMENT,
  "Фамилия"               VARCHAR(20),
  "Имя"                   VARCHAR(20),
  "Отчество"              VARCHAR(20),
  "Дата рождения"         DATETIME,
  "Вид заявления"         VARCHAR(15),
  "Тип документа"         VARCHAR(15),
  "Номер документа"       INTEGER,
  "Орган выдачи"          VARCHAR(20),
  "Дата выдачи"           DATETIME,
  "Дата регистрации"      DATETIME,
  "номер уд личности"     VARCHAR(20),
  "Регистрационный пункт" VARCHAR(15),
  "Город"                 VARCHAR(10),
  "Район"                 VARCHAR(15),
  "ЦОН"                   VARCHAR(15),
  "Оператор"              VARCHAR(20),
  "Фото"                  BLOB
))sql";

// The change journal (docs/database.md): one entry per insert, change and delete of "база".
inline constexpr const char* CreateJournal = R"sql(CREATE TABLE "журнал" (
  "Номер"         INTEGER PRIMARY KEY AUTOINCREMENT,
  "Время UTC"     TEXT NOT NULL,
  "Местное время" TEXT NOT NULL,
  "Пользователь"  TEXT NOT NULL,
  "Компьютер"     TEXT NOT NULL,
  "Код"           INTEGER,
  "Действие"      TEXT NOT NULL,
  "Изменения"     TEXT NOT NULL,
  "Фото"          BLOB
))sql";

inline constexpr const char* CreateJournalIndex =
    R"sql(CREATE INDEX "журнал по коду" ON "журнал" ("Код"))sql";

} // namespace Schema
