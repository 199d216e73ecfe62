#pragma once

#include <QCommandLineParser>
#include <QDate>
#include <QSet>
#include <QString>
#include <QStringList>

#include <limits>
#include <optional>

// How registr's commands read their command lines: options with and without a value, the names
// that are no options (a file, an address), and -h/--help and -v/--version. The usage and the help
// are the command's own texts (its manual page lists the same options). A wrong command line
// prints the usage on standard error and ends the command with status 2.
class CommandLine
{
public:
    // version: "registr-mkdb 1.2.3"; usage: the lines "usage: ..."; help: what --help prints
    // after the usage.
    CommandLine(QString version, const char* usage, const char* help);

    void addFlag(const QString& name);
    // once: the option may be given only once; otherwise the last value counts.
    void addValue(const QString& name, bool once = false);

    // Reads the arguments (without the program's name). The exit status when the command has
    // nothing more to do (0 after --help or --version, 2 after a wrong command line); nullopt to go
    // on.
    std::optional<int> read(const QStringList& arguments);

    bool isSet(const QString& name) const { return m_parser.isSet(name); }
    // The last value given; empty when the option is not.
    QString value(const QString& name) const { return m_parser.value(name); }
    QStringList values(const QString& name) const { return m_parser.values(name); }
    QStringList names() const { return m_parser.positionalArguments(); }

    // The option's value as a whole number of at least least (the last counts), or as a date
    // YYYY-MM-DD; nullopt when not given. False when any of its values is not one.
    bool wholeNumber(const QString& name, std::optional<qint64>& value,
                     qint64 least = std::numeric_limits<qint64>::min()) const;
    bool date(const QString& name, std::optional<QDate>& value) const;

    // Prints the usage on standard error; returns the status of a wrong command line.
    int wrong() const;

private:
    QString m_version;
    const char* m_usage;
    const char* m_help;
    QCommandLineParser m_parser;
    QSet<QString> m_once;
};
