#pragma once

#include <QCommandLineParser>
#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <limits>
#include <optional>

// How registr's commands read their command lines: options with and without a value, the one name
// that is no option (a file, an address), and -h/--help and -v/--version. The usage and the help
// are the command's own texts (its manual page lists the same options). A wrong command line
// prints the usage on standard error and ends the command with status 2.
//
// The arguments are read from left to right as the commands always read them, and
// QCommandLineParser then holds what was read: an option's value is the next argument, whatever it
// looks like; an option is only ever "--name" (no "--name=value", no "--" ending the options); a
// word with one dash other than -h and -v is a name (a file may be called "-x"); the first of
// -h/--help, -v/--version or a wrong argument decides, and what follows it is not looked at.
class CommandLine
{
public:
    // How an option with a value is read.
    struct Value
    {
        // A second non-empty value is wrong (an empty one counts as none given).
        bool once = false;
        // The value takes the place of the name: wrong beside a name, and the name beside it.
        bool holdsName = false;
        // This many arguments after the value belong to the option too; names() gives them.
        int alsoTakes = 0;
        // Each value must pass it.
        std::function<bool(const QString&)> check = nullptr;
    };

    // version: "registr-mkdb 1.2.3"; usage: the lines "usage: ..."; help: what --help prints
    // after the usage.
    CommandLine(QString version, const char* usage, const char* help);

    void addFlag(const QString& name);
    void addValue(const QString& name);
    void addValue(const QString& name, Value how);

    // Checks for addValue(): a whole number of at least least; a date YYYY-MM-DD; one of choices.
    static std::function<bool(const QString&)> wholeNumberOf(qint64 least = std::numeric_limits<qint64>::min());
    static std::function<bool(const QString&)> aDate();
    static std::function<bool(const QString&)> oneOf(const QStringList& choices);

    // Reads the arguments (without the program's name). The exit status when the command has
    // nothing more to do (0 after --help or --version, 2 after a wrong command line); nullopt to go
    // on.
    std::optional<int> read(const QStringList& arguments);

    bool isSet(const QString& name) const { return m_parser.isSet(name); }
    // The last value given; empty when the option is not.
    QString value(const QString& name) const { return m_parser.value(name); }
    QStringList values(const QString& name) const { return m_parser.values(name); }
    // The name (at most one, never empty), or the arguments an option took after its value.
    QStringList names() const { return m_parser.positionalArguments(); }

    // The option's value as a whole number (the last counts), or as a date YYYY-MM-DD; nullopt
    // when not given. False when any of its values is not one.
    bool wholeNumber(const QString& name, std::optional<qint64>& value) const;
    bool date(const QString& name, std::optional<QDate>& value) const;

    // Prints the usage on standard error; returns the status of a wrong command line.
    int wrong() const;

private:
    enum class Outcome { Go, Help, Version, Wrong };
    // Reads the arguments in order into what QCommandLineParser is given to hold.
    Outcome scan(const QStringList& arguments, QStringList& held) const;

    QString m_version;
    const char* m_usage;
    const char* m_help;
    QCommandLineParser m_parser;
    QStringList m_flags;
    QHash<QString, Value> m_values;
};
