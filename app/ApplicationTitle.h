#pragma once

#include <QString>

// The application title from the program file's name: the name without folder, cut at its first
// ".", the first character in upper case and the rest in lower case ("REGISTR.APP.EXE" and
// "registr" both give "Registr").
QString applicationTitle(const QString& programFilePath);
