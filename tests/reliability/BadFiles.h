#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

// Database files that are not what the program expects, made for the tests of opening them.
namespace Reliability {

enum class BadFile
{
    RandomBytes,
    OtherProgramsDatabase, // the header of another program's database file, then noise
    Empty,
    Truncated,
    CorruptedPages,
    CorruptedHeader,
    NoTable,
    ColumnMissing,
    DateColumnOfWrongKind,
    PhotoColumnOfWrongKind,
    Folder,
};

// Makes `path` of that kind; `scratch` is a file name the maker may use on the way.
void makeBadFile(BadFile kind, const QString& path, const QString& scratch);

// What a folder holds, with each file's hash: nothing may appear, vanish or change.
QStringList folderSnapshot(const QString& folder);

} // namespace Reliability

Q_DECLARE_METATYPE(Reliability::BadFile)
