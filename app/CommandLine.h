#pragma once

#include <QString>
#include <QStringList>

// The program's command line, read before the application object exists so that --help and
// --version work without a display. Qt's own options (-platform, -display, -style, ...) are
// accepted and left for the application object.
namespace CommandLine {

struct Request
{
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    // The database file to open; empty for the window definition's "Access.mdb".
    QString database;
    // --menu: the start from the desktop menu (MenuStart), which chooses the database itself.
    bool menu = false;
    // --live-changes: on a server the table follows other desks' writes (Connection).
    bool liveChanges = false;
    QString error; // for Action::Error: what was wrong, one line
};

// arguments as the process got them, the program's name first.
Request parse(const QStringList& arguments);

QString usageText();   // the two usage lines
QString helpText();    // the usage and what each option does, for standard output
QString versionText(); // "registr 1.0"

// What main() does with a request that does not run the window: prints it and gives the exit code
// (0 for help and version, 2 for an error, which prints the usage to standard error).
int answer(const Request& request);

// The connection string for the request's database.
QString connectionString(const Request& request);
// A connection string with what the request adds to it (--live-changes).
QString withLiveChanges(const QString& connectionString, const Request& request);

} // namespace CommandLine
