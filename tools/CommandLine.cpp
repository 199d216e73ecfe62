/*
 * Checks the arguments itself and leaves QCommandLineParser to hold what was accepted. Options
 * must be declared before read, which has scan rewrite the arguments into a uniform list and then
 * parses that. An exit code from read means the program should stop; nullopt means it goes on, and
 * only then do wholeNumber and date have values to fetch.
 */
#include "tools/CommandLine.h"

#include <QSet>

#include <cstdio>

CommandLine::CommandLine(QString version, const char* usage, const char* help)
    : m_version(std::move(version)), m_usage(usage), m_help(help)
{
    m_parser.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}));
    m_parser.addOption(QCommandLineOption(QStringList{QStringLiteral("v"), QStringLiteral("version")}));
}

void CommandLine::addFlag(const QString& name)
{
    m_parser.addOption(QCommandLineOption(name));
    m_flags << name;
}

void CommandLine::addValue(const QString& name)
{
    addValue(name, Value());
}

void CommandLine::addValue(const QString& name, Value how)
{
    m_parser.addOption(QCommandLineOption(name, QString(), QStringLiteral("value")));
    m_values.insert(name, std::move(how));
}

std::function<bool(const QString&)> CommandLine::wholeNumberOf(qint64 least)
{
    // Numbers too large for 64 bits fail the conversion and are refused too. The limit is captured
    // by value, as the function outlives this call.
    return [least](const QString& text) {
        bool ok = false;
        const qint64 number = text.toLongLong(&ok);
        return ok && number >= least;
    };
}

std::function<bool(const QString&)> CommandLine::aDate()
{
    return [](const QString& text) { return QDate::fromString(text, QStringLiteral("yyyy-MM-dd")).isValid(); };
}

std::function<bool(const QString&)> CommandLine::oneOf(const QStringList& choices)
{
    return [choices](const QString& text) { return choices.contains(text); };
}

// Works from left to right and stops at the first help, version or mistake, so an error before
// "--help" wins. An argument consumed as an option's value is not looked at as an option.
CommandLine::Outcome CommandLine::scan(const QStringList& arguments, QStringList& held) const
{
    QStringList names;
    bool nameTaken = false;
    QSet<QString> given; // the once-options given a non-empty value
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            return Outcome::Help;
        if (a == QLatin1String("--version") || a == QLatin1String("-v"))
            return Outcome::Version;
        if (!a.startsWith(QLatin1String("--"))) {
            if (a.isEmpty())
                continue; // an empty name names nothing
            if (nameTaken)
                return Outcome::Wrong;
            nameTaken = true;
            names << a;
            continue;
        }
        // The value must be the next argument: "--name=value" is looked up whole and refused.
        const QString name = a.mid(2);
        if (m_flags.contains(name)) {
            held << a;
            continue;
        }
        const auto how = m_values.constFind(name);
        // With the option at 3 and one extra argument, 4 and 5 must exist; 3 + 1 + 1 = 5 is
        // refused for a list of five.
        if (how == m_values.cend() || i + 1 + how->alsoTakes >= arguments.size())
            return Outcome::Wrong;
        const QString& value = arguments[i + 1];
        // The check also runs on an empty value, before that can be passed over as not given.
        if ((how->once && given.contains(name)) || (how->holdsName && nameTaken) ||
            (how->check && !how->check(value)))
            return Outcome::Wrong;
        i += 1 + how->alsoTakes;
        if (value.isEmpty() && (how->once || how->holdsName))
            continue; // counts as not given, as does an empty name
        given.insert(name);
        nameTaken = nameTaken || how->holdsName;
        // Joined with "=" so that a value starting with a dash is not taken for an option.
        held << a + QLatin1Char('=') + value;
        // By now i is at the last argument consumed: option at 3, two extras, i = 6, so the names
        // are 5 and 6.
        names << arguments.mid(i - how->alsoTakes + 1, how->alsoTakes);
    }
    // After "--" the parser takes everything as a name, even one that starts with a dash.
    held << QStringLiteral("--") << names;
    return Outcome::Go;
}

std::optional<int> CommandLine::read(const QStringList& arguments)
{
    QStringList held;
    switch (scan(arguments, held)) {
    case Outcome::Help:
        std::fputs(m_usage, stdout);
        std::fputs(m_help, stdout);
        return 0;
    case Outcome::Version:
        std::fputs((m_version + QLatin1Char('\n')).toUtf8().constData(), stdout);
        return 0;
    case Outcome::Wrong:
        return wrong();
    case Outcome::Go:
        break;
    }
    // QCommandLineParser takes the first argument for the program's name.
    if (!m_parser.parse(QStringList{QString()} + held))
        return wrong();
    return std::nullopt;
}

int CommandLine::wrong() const
{
    std::fputs(m_usage, stderr);
    return 2;
}

bool CommandLine::wholeNumber(const QString& name, std::optional<qint64>& value) const
{
    // The last of several values wins, and without the option value stays untouched. On failure it
    // has already been overwritten, so the result must be checked first.
    for (const QString& text : m_parser.values(name)) {
        bool ok = false;
        value = text.toLongLong(&ok);
        if (!ok)
            return false;
    }
    return true;
}

bool CommandLine::date(const QString& name, std::optional<QDate>& value) const
{
    for (const QString& text : m_parser.values(name)) {
        // Same rule as for numbers: a failed conversion leaves an invalid date in value.
        value = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        if (!value->isValid())
            return false;
    }
    return true;
}
