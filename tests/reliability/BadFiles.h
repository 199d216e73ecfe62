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
    Pipe,              // a named pipe called Access.mdb
    KeyNotUnique,      // "Код" a plain INTEGER column, two rows sharing a value
    KeyCounter,        // "Код" COUNTER PRIMARY KEY: unique, but the database does not fill it in
    KeyWithoutRowid,   // "Код" INTEGER PRIMARY KEY of a table WITHOUT ROWID
    View,              // "база" a view of another table
};

// One bad file of a test's table and what opening it says: the table's message in full, or a part
// of it after "~" (compared without regard to case). The main window shows the same message,
// as a sentence (a message in full ends with a full stop there); windowName names its row in the
// window's test, nullptr where the window's test leaves the kind to the table's.
struct BadFileCase
{
    const char* name;
    BadFile kind;
    QString message;
    const char* windowName;
};
const QList<BadFileCase>& badFileCases();

// Whether shown is what the case's message asks for (`sentence`: in full with a full stop).
bool matchesBadFileMessage(const QString& shown, const QString& message, bool sentence);

// Makes `path` of that kind; `scratch` is a file name the maker may use on the way.
void makeBadFile(BadFile kind, const QString& path, const QString& scratch);

// What a folder holds, with each file's hash (a pipe, device or socket by its type alone): nothing
// may appear, vanish or change.
QStringList folderSnapshot(const QString& folder);

} // namespace Reliability

Q_DECLARE_METATYPE(Reliability::BadFile)
