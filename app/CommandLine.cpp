/*
 * Turns the raw argument list into a Request and carries out those that need no window. parse()
 * checks in a fixed order and returns at the first match: syntax errors, help, version, then the
 * database choice. answer() prints the result of any request other than Run and gives the exit
 * code, while connectionString() and withLiveChanges() turn a Run request into what the connection
 * opens. All of it works on plain strings and C streams, so no application object is needed.
 */
#include "app/CommandLine.h"

#include "store/Connection.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <cstdio>

#ifndef REGISTR_VERSION
// Used when the build defines no version; --version then prints "registr 0".
#define REGISTR_VERSION "0"
#endif

namespace {

// The options QGuiApplication, QApplication and the X11 platform take out of the arguments
// themselves; the parser only has to let them pass.
const char* const QtOptionsWithValue[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                          "qmljsdebugger", "qwindowgeometry", "geometry", "qwindowicon",
                                          "icon", "qwindowtitle", "title", "session", "display", "name",
                                          "style", "stylesheet", "visual"};
// These take no value, so the argument after one of them is still read on its own, for example as
// the database file.
const char* const QtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "testability"};

// Writes in the locale's 8-bit encoding, which is what a terminal expects, and flushes so the text
// is out before the caller goes on to exit.
void print(std::FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

} // namespace

namespace CommandLine {

// The returned Request is complete only for Run; with Help, Version or Error the database and the
// flags may still hold their defaults.
Request parse(const QStringList& arguments)
{
    QCommandLineParser parser;
    // "-platform offscreen" is one option with a value, as Qt reads it, not six letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // With long-option mode for single dashes, "-h" still matches because "h" is itself a
    // registered name; "-help" matches too.
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    // The value name FILE is what makes the option take a value; the options built without one are
    // plain flags.
    const QCommandLineOption database(QStringLiteral("database"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption menu(QStringLiteral("menu"));
    const QCommandLineOption liveChanges(QStringLiteral("live-changes"));
    parser.addOption(menu);
    parser.addOption(liveChanges);
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(database);
    // Registered only so that the parser accepts them: an unknown option is an error, and without
    // the value name "offscreen" in "-platform offscreen" would be counted as a database file.
    for (const char* name : QtOptionsWithValue)
        parser.addOption(QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("value")));
    for (const char* name : QtFlags)
        parser.addOption(QCommandLineOption(QString::fromLatin1(name)));

    Request request;
    // Fills in the shared request and returns a copy of it, so a check can report and leave
    // parse() in one statement.
    auto fail = [&request](const QString& error) {
        request.action = Request::Action::Error;
        request.error = error;
        return request;
    };
    // parse() only reports failure, whereas QCommandLineParser::process() would print the message
    // and end the process itself.
    if (!parser.parse(arguments))
        return fail(parser.errorText());
    // Help is tested before version and before the file checks, so "--help a b" prints the help
    // instead of complaining about two files.
    if (parser.isSet(help)) {
        request.action = Request::Action::Help;
        return request;
    }
    if (parser.isSet(version)) {
        request.action = Request::Action::Version;
        return request;
    }
    // Both spellings are gathered into one list, with every repeat of --database included, so
    // "--database a.mdb b.mdb" counts two files and is refused, as is the same file given twice.
    QStringList files = parser.values(database);
    files += parser.positionalArguments();
    if (files.size() > 1)
        return fail(QStringLiteral("Only one database can be opened: %1.").arg(files.join(QStringLiteral(", "))));
    request.menu = parser.isSet(menu);
    request.liveChanges = parser.isSet(liveChanges);
    if (request.menu && !files.isEmpty())
        return fail(QStringLiteral("--menu chooses the database itself; it takes no FILE."));
    if (!files.isEmpty()) {
        // An argument of "" is one entry in the list, so it gets past the size checks. It has to
        // stop here, because an empty database in the request means the default one.
        if (files.front().isEmpty())
            return fail(QStringLiteral("The database file name is empty."));
        request.database = files.front();
    }
    return request;
}

QString usageText()
{
    return QStringLiteral("Usage: registr [--database FILE | FILE]\n"
                          "       registr --menu\n"
                          "       registr --help | --version\n");
}

QString helpText()
{
    return usageText() + QStringLiteral(
        "\n"
        "The record-keeping program of a registration point for identity-document applications.\n"
        "It opens the database FILE, or Access.mdb in the current folder when none is given.\n"
        "The program never creates the file; registr-mkdb makes one.\n"
        "FILE may instead name the table on a PostgreSQL server, shared by several desks: a\n"
        "postgresql:// or postgres:// address, or service=NAME. The password is never part of it:\n"
        "it comes from ~/.pgpass, the file PGPASSFILE names, or the service file.\n"
        "\n"
        "Options:\n"
        "  --database FILE  open FILE instead of ./Access.mdb\n"
        "  --menu           the start from the desktop menu: open the database opened that way\n"
        "                   last time, or ask for one (open a file, make a new or a demo\n"
        "                   register, or give a server's address) and remember the choice\n"
        "  --live-changes   on a server: while a desk browses, the records it shows follow\n"
        "                   the other desks' saves and deletes within a second or two\n"
        "  -h, --help       show this help and exit\n"
        "  -v, --version    show the version and exit\n"
        "\n"
        "Qt's standard options (-platform, -display, -style, ...) are accepted as well.\n");
}

QString versionText()
{
    return QStringLiteral("registr %1\n").arg(QLatin1String(REGISTR_VERSION));
}

int answer(const Request& request)
{
    switch (request.action) {
    case Request::Action::Help:
        print(stdout, helpText());
        return 0;
    case Request::Action::Version:
        print(stdout, versionText());
        return 0;
    case Request::Action::Error:
        print(stderr, QStringLiteral("registr: %1\n").arg(request.error) + usageText() +
                          QStringLiteral("Try 'registr --help' for more information.\n"));
        return 2;
    // There is nothing to print for Run; the caller is expected to start the program instead of
    // calling this.
    case Request::Action::Run:
        break;
    }
    return 0;
}

QString connectionString(const Request& request)
{
    return withLiveChanges(request.database.isEmpty() ? Connection::DefaultConnectionString
                                                      : Connection::connectionStringFor(request.database),
                           request);
}

QString withLiveChanges(const QString& connectionString, const Request& request)
{
    // The setting is appended as one more ";key=value" part, so it works the same on the default
    // string, a file's or one chosen from the menu.
    return request.liveChanges ? connectionString + QStringLiteral(";Live Changes=True") : connectionString;
}

} // namespace CommandLine
