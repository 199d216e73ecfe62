#include "tools/CommandLine.h"

#include <cstdio>

CommandLine::CommandLine(QString version, const char* usage, const char* help)
    : m_version(std::move(version)), m_usage(usage), m_help(help)
{
    // "-x" is an option as "--x" is: a short option never is a file name.
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    m_parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    m_parser.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}));
    m_parser.addOption(QCommandLineOption(QStringList{QStringLiteral("v"), QStringLiteral("version")}));
}

void CommandLine::addFlag(const QString& name)
{
    m_parser.addOption(QCommandLineOption(name));
}

void CommandLine::addValue(const QString& name, bool once)
{
    m_parser.addOption(QCommandLineOption(name, QString(), QStringLiteral("value")));
    if (once)
        m_once.insert(name);
}

std::optional<int> CommandLine::read(const QStringList& arguments)
{
    // QCommandLineParser takes the first argument for the program's name.
    if (!m_parser.parse(QStringList{QString()} + arguments))
        return wrong();
    if (m_parser.isSet(QStringLiteral("help"))) {
        std::fputs(m_usage, stdout);
        std::fputs(m_help, stdout);
        return 0;
    }
    if (m_parser.isSet(QStringLiteral("version"))) {
        std::fputs((m_version + QLatin1Char('\n')).toUtf8().constData(), stdout);
        return 0;
    }
    for (const QString& name : m_once) {
        if (m_parser.values(name).size() > 1)
            return wrong();
    }
    return std::nullopt;
}

int CommandLine::wrong() const
{
    std::fputs(m_usage, stderr);
    return 2;
}

bool CommandLine::wholeNumber(const QString& name, std::optional<qint64>& value, qint64 least) const
{
    for (const QString& text : m_parser.values(name)) {
        bool ok = false;
        value = text.toLongLong(&ok);
        if (!ok || *value < least)
            return false;
    }
    return true;
}

bool CommandLine::date(const QString& name, std::optional<QDate>& value) const
{
    for (const QString& text : m_parser.values(name)) {
        value = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        if (!value->isValid())
            return false;
    }
    return true;
}
