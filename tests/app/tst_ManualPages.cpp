// Every installed command against its manual page: each option its --help lists is described in the
// page's OPTIONS, and the page describes no option the command does not list; --version names the
// command. The commands come from the install list, so a new command is checked once it is installed.
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

class ManualPagesTest : public QObject
{
    Q_OBJECT
private slots:
    void helpAndPageListTheSameOptions_data();
    void helpAndPageListTheSameOptions();
    void versionNamesTheCommand_data();
    void versionNamesTheCommand();
};

namespace {

// "registr=/build/registr,registr-mkdb=/build/tools/registr-mkdb,..." as the build passes it.
void addCommandRows()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("page");
    const QString list = qEnvironmentVariable("REGISTR_INSTALLED_COMMANDS");
    QVERIFY2(!list.isEmpty(), "REGISTR_INSTALLED_COMMANDS is not set");
    const QString manDir = qEnvironmentVariable("REGISTR_MAN_DIR");
    for (const QString& item : list.split(QLatin1Char(','))) {
        const QString name = item.section(QLatin1Char('='), 0, 0);
        const QString program = item.section(QLatin1Char('='), 1);
        QTest::newRow(qPrintable(name)) << program << manDir + QLatin1Char('/') + name + QStringLiteral(".1");
    }
}

// The options a text names: "-h", "--add-journal", Qt's "-platform"; not the hyphen inside a word
// such as "registr-mkdb" or "YYYY-MM-DD".
QSet<QString> optionsIn(const QString& text)
{
    static const QRegularExpression option(QStringLiteral("(?<![\\w/-])--?[A-Za-z][A-Za-z0-9-]*"));
    QSet<QString> options;
    for (const QRegularExpressionMatch& m : option.globalMatch(text))
        options.insert(m.captured());
    return options;
}

// The OPTIONS section of a manual page's source, with roff's escapes for the hyphen and the fonts
// taken out.
QString optionsSectionOf(const QString& page)
{
    QString text = page;
    text.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    text.remove(QRegularExpression(QStringLiteral("\\\\f[BIRP]")));
    const qsizetype start = text.indexOf(QStringLiteral("\n.SH OPTIONS\n"));
    if (start < 0)
        return QString();
    const qsizetype end = text.indexOf(QStringLiteral("\n.SH "), start + 1);
    return text.mid(start, end < 0 ? -1 : end - start);
}

QString sorted(const QSet<QString>& set)
{
    QStringList list = set.values();
    list.sort();
    return list.join(QLatin1Char(' '));
}

} // namespace

void ManualPagesTest::helpAndPageListTheSameOptions_data()
{
    addCommandRows();
}

void ManualPagesTest::helpAndPageListTheSameOptions()
{
    QFETCH(QString, program);
    QFETCH(QString, page);
    const ProgramRun help = runProgram(program, {QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    QFile file(page);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(page));
    const QString section = optionsSectionOf(QString::fromUtf8(file.readAll()));
    QVERIFY2(!section.isEmpty(), "the page has no OPTIONS section");

    const QSet<QString> inHelp = optionsIn(help.out);
    const QSet<QString> inPage = optionsIn(section);
    QVERIFY2(inHelp.contains(QStringLiteral("--help")), qPrintable(help.out));
    QVERIFY2((inHelp - inPage).isEmpty(), qPrintable(QStringLiteral("not in the page: ") + sorted(inHelp - inPage)));
    QVERIFY2((inPage - inHelp).isEmpty(), qPrintable(QStringLiteral("not in --help: ") + sorted(inPage - inHelp)));
}

void ManualPagesTest::versionNamesTheCommand_data()
{
    addCommandRows();
}

void ManualPagesTest::versionNamesTheCommand()
{
    QFETCH(QString, program);
    const QString name = QString::fromUtf8(QTest::currentDataTag());
    for (const QString& option : {QStringLiteral("--version"), QStringLiteral("-v")}) {
        const ProgramRun run = runProgram(program, {option});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, name + QStringLiteral(" " REGISTR_VERSION "\n"));
        QVERIFY(run.errors.isEmpty());
    }
}

QTEST_GUILESS_MAIN(ManualPagesTest)
#include "tst_ManualPages.moc"
