// The command line: what it asks for, that help, version and errors need no display, and that the
// database it names is the one the window opens, with the same boxes when it is missing.
#include "app/CommandLine.h"
#include "store/Connection.h"
#include "tests/app/AppFixture.h"
#include "tests/support/TestServer.h"
#include "tests/support/TestSupport.h"
#include "tools/Schema.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using Action = CommandLine::Request::Action;
// The columns and QFETCH carry their values as meta-types, so Action is declared one before the
// first test uses it.
Q_DECLARE_METATYPE(Action)

class CommandLineTest : public QObject
{
    Q_OBJECT
private slots:
    // The tests down to databaseReachesTheConnection() call the parser directly. The later ones
    // start built programs, whose paths come from environment variables, and judge them by exit
    // code and output.
    void parse_data();
    void parse();
    void menuOption_data();
    void menuOption();
    void databaseReachesTheConnection();
    void answersWithoutDisplay_data();
    void answersWithoutDisplay();
    void windowOpensTheNamedDatabase_data();
    void windowOpensTheNamedDatabase();
    void unreachableServerGivesTheInertWindow();
    void readOnlyRoleIsToldOnce_data();
    void readOnlyRoleIsToldOnce();
};

namespace {

// An environment in which no window system can be reached.
QProcessEnvironment withoutDisplay()
{
    // A copy of the whole environment, so that the program still finds what it needs to start;
    // only the ways to a window system are taken out. QT_QPA_PLATFORM goes too: set to
    // "offscreen", it would let a program that opens a window pass as one that needs no display.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

} // namespace

// The database is filled only for Run; requests for help or the version and errors leave it empty,
// even where a file was named.
void CommandLineTest::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("database");

    QTest::newRow("nothing") << QStringList{} << Action::Run << "";
    QTest::newRow("--database") << QStringList{"--database", "/srv/a.mdb"} << Action::Run << "/srv/a.mdb";
    QTest::newRow("--database=") << QStringList{"--database=b.mdb"} << Action::Run << "b.mdb";
    QTest::newRow("file") << QStringList{"Учёт.mdb"} << Action::Run << "Учёт.mdb";
    // After "--" a leading dash no longer marks an option, so such a file can still be named.
    QTest::newRow("file after --") << QStringList{"--", "-odd.mdb"} << Action::Run << "-odd.mdb";
    // The options that take a value must take it along: were "offscreen", "Fusion" or ":1" left
    // over, it would count as a file beside c.mdb and the row would end as "two files" does.
    QTest::newRow("Qt's options pass") << QStringList{"-platform", "offscreen", "-style", "Fusion", "-reverse",
                                                      "--display", ":1", "c.mdb"}
                                       << Action::Run << "c.mdb";
    QTest::newRow("--help") << QStringList{"--help"} << Action::Help << "";
    QTest::newRow("-h") << QStringList{"-h"} << Action::Help << "";
    // Help wins over the version and the file, wherever it stands among them.
    QTest::newRow("help wins") << QStringList{"x.mdb", "--version", "--help"} << Action::Help << "";
    QTest::newRow("--version") << QStringList{"--version"} << Action::Version << "";
    QTest::newRow("-v") << QStringList{"-v"} << Action::Version << "";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << Action::Error << "";
    QTest::newRow("unknown single-dash") << QStringList{"-x"} << Action::Error << "";
    QTest::newRow("missing value") << QStringList{"--database"} << Action::Error << "";
    // An empty name is an error and not the same as no name, which would quietly open the default
    // database.
    QTest::newRow("empty name") << QStringList{"--database", ""} << Action::Error << "";
    QTest::newRow("two files") << QStringList{"a.mdb", "b.mdb"} << Action::Error << "";
    QTest::newRow("option and file") << QStringList{"--database", "a.mdb", "b.mdb"} << Action::Error << "";
    QTest::newRow("option twice") << QStringList{"--database", "a.mdb", "--database", "b.mdb"} << Action::Error
                                  << "";
}

void CommandLineTest::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(Action, action);
    QFETCH(QString, database);
    // The parser expects the program's name as the first entry, as in argv.
    const CommandLine::Request request = CommandLine::parse(QStringList{"registr"} + arguments);
    QCOMPARE(request.action, action);
    QCOMPARE(request.database, database);
    // The error text is there exactly when the action is Error, so a caller may go by either.
    QCOMPARE(request.error.isEmpty(), action != Action::Error);
}

void CommandLineTest::menuOption_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Action>("action");
    QTest::addColumn<bool>("menu");
    QTest::newRow("nothing") << QStringList{} << Action::Run << false;
    QTest::newRow("--menu") << QStringList{"--menu"} << Action::Run << true;
    QTest::newRow("--menu with Qt's options") << QStringList{"-platform", "offscreen", "--menu"} << Action::Run << true;
    // The menu and a named database exclude each other, whether the name comes as a bare file or
    // through --database and whichever of the two is given first.
    QTest::newRow("--menu and a file") << QStringList{"--menu", "a.mdb"} << Action::Error << false;
    QTest::newRow("--menu and --database") << QStringList{"--database", "a.mdb", "--menu"} << Action::Error << false;
}

void CommandLineTest::menuOption()
{
    QFETCH(QStringList, arguments);
    QFETCH(Action, action);
    QFETCH(bool, menu);
    const CommandLine::Request request = CommandLine::parse(QStringList{"registr"} + arguments);
    QCOMPARE(request.action, action);
    // The menu flag is compared only for Run. In the error rows that column goes unread, and the
    // exact message is checked to show that the clash, and not some other mistake, was reported.
    if (action == Action::Run)
        QCOMPARE(request.menu, menu);
    else
        QCOMPARE(request.error, QStringLiteral("--menu chooses the database itself; it takes no FILE."));
}

void CommandLineTest::databaseReachesTheConnection()
{
    // Without a name the window keeps its own connection string, untouched.
    QCOMPARE(CommandLine::connectionString(CommandLine::parse({"registr"})), Connection::DefaultConnectionString);
    // These names hold what a connection string could trip over: a semicolon, which separates its
    // parts, both kinds of quote at once, and a leading blank that trimming would lose. Each goes
    // into the string and must come back from Connection unchanged.
    for (const QString& name : {QStringLiteral("/tmp/a;b\"c'.mdb"), QStringLiteral(" учёт.mdb")}) {
        const Connection connection(CommandLine::connectionString(CommandLine::parse({"registr", name})));
        QCOMPARE(connection.dataSource(), name);
    }
}

// An answer that was asked for goes to standard output with exit code 0; a command line that is
// refused goes to standard error with the usage after it and exit code 2. The other stream stays
// empty.
void CommandLineTest::answersWithoutDisplay_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");    // a pattern; empty: nothing at all
    QTest::addColumn<QString>("errors"); // likewise

    const QString registr = qEnvironmentVariable("REGISTR_BIN");
    // The brackets and the bar are escaped because this text is used as a pattern. It has no end
    // anchor, so the lines after the first may follow; the --help row skips over them with (.*\n)*
    // to reach the option's own line.
    const QString usage = QStringLiteral("^Usage: registr \\[--database FILE \\| FILE\\]\n");
    QTest::newRow("--help") << registr << QStringList{"--help"} << 0 << usage + "(.*\n)*  --database FILE"
                            << "";
    QTest::newRow("-h") << registr << QStringList{"-h"} << 0 << usage << "";
    QTest::newRow("--version") << registr << QStringList{"--version"} << 0 << "^registr \\d+\\.\\d+\\S*\n$" << "";
    QTest::newRow("unknown option") << registr << QStringList{"--bogus"} << 2 << ""
                                    << "^registr: Unknown option 'bogus'\\.\nUsage: registr ";
    QTest::newRow("two files") << registr << QStringList{"a.mdb", "b.mdb"} << 2 << ""
                               << "^registr: .*\nUsage: registr ";
    QTest::newRow("registr-mkdb --help") << qEnvironmentVariable("REGISTR_MKDB") << QStringList{"--help"} << 0
                                         << "^usage: registr-mkdb FILE\n(.*\n)*  --demo " << "";
}

void CommandLineTest::answersWithoutDisplay()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, errors);
    // A fresh folder is the program's working folder, so that anything it leaves behind can be
    // seen at the end.
    QTemporaryDir folder;
    const ProgramRun run = runProgram(program, arguments, folder.path(), withoutDisplay());
    QCOMPARE(run.status, QProcess::NormalExit);
    QCOMPARE(run.exitCode, exitCode);
    for (const auto& [text, pattern] : {std::pair{run.out, out}, std::pair{run.errors, errors}}) {
        // An empty pattern would match any text, so an empty stream is compared directly.
        if (pattern.isEmpty())
            QCOMPARE(text, QString());
        else
            QVERIFY2(QRegularExpression(pattern).match(text).hasMatch(), qPrintable(text));
    }
    // Answering must not create a file, such as a database.
    QCOMPARE(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

void CommandLineTest::windowOpensTheNamedDatabase_data()
{
    QTest::addColumn<QStringList>("arguments"); // FILE stands for the named database
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QString>("opened"); // "FILE" or "./Access.mdb"
    QTest::addColumn<int>("boxes");

    // The named file exists in this row as well but is not passed, so the one in the working
    // folder has to be opened.
    QTest::newRow("no argument") << QStringList{} << true << "./Access.mdb" << 0;
    QTest::newRow("--database") << QStringList{"--database", "FILE"} << true << "FILE" << 0;
    QTest::newRow("file") << QStringList{"FILE"} << true << "FILE" << 0;
    QTest::newRow("after Qt's options") << QStringList{"-platform", "offscreen", "FILE"} << true << "FILE" << 0;
    // Exactly what a missing ./Access.mdb gives: two boxes, the window with the table closed.
    QTest::newRow("missing") << QStringList{"--database", "FILE"} << false << "FILE" << 2;
}

void CommandLineTest::windowOpensTheNamedDatabase()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, fileExists);
    QFETCH(QString, opened);
    QFETCH(int, boxes);

    QTemporaryDir work;
    // The named database lies outside the working folder, so its path cannot be mistaken for the
    // default one. Its name has a blank, a semicolon and Cyrillic letters, which must survive the
    // command line and the connection string.
    QTemporaryDir elsewhere;
    const QString local = work.filePath(QStringLiteral("Access.mdb"));
    const QString named = elsewhere.filePath(QStringLiteral("desk 2; учёт.mdb"));
    // The default database is there in every row: a program that fell back to it when the named
    // file is missing would report an open table and the wrong path.
    QVERIFY(TestDatabase::createWithTool(local));
    if (fileExists)
        QVERIFY(TestDatabase::createWithTool(named));
    // The anchors limit the replacement to an argument that is FILE as a whole.
    arguments.replaceInStrings(QRegularExpression(QStringLiteral("^FILE$")), named);

    // The harness takes "report" for itself and hands the program the rest. It prints the file and
    // the table's state to standard output and each box to standard error.
    const ProgramRun run = runProgram(qEnvironmentVariable("REGISTR_ENDING_HARNESS"),
                               QStringList{QStringLiteral("report")} + arguments, work.path());
    QCOMPARE(run.status, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 0);
    const QString file = opened == QLatin1String("FILE") ? named : local;
    QCOMPARE(run.out, QStringLiteral("file: %1\ntable: %2\n").arg(file, boxes ? "closed" : "open"));
    // The caption is the title made from the harness's own file name, with the first letter
    // raised.
    QCOMPARE(run.errors.count(QStringLiteral("box: Registr-ending-harness: ")), boxes);
    if (boxes)
        QVERIFY2(run.errors.contains(named), qPrintable(run.errors));
    QCOMPARE(QFile::exists(named), fileExists); // never created
}

// A server that cannot be reached is what a missing file is: two boxes (in the program's own
// words), the window with the table closed.
void CommandLineTest::unreachableServerGivesTheInertWindow()
{
    QTemporaryDir work;
    QVERIFY(TestDatabase::createWithTool(work.filePath(QStringLiteral("Access.mdb"))));
    // A host that begins with a slash is a folder holding the server's socket. This one does not
    // exist, so the attempt fails at once and needs no network.
    const QString address = QStringLiteral("postgresql:///registr?host=%1/none").arg(work.path());
    const ProgramRun run = runProgram(qEnvironmentVariable("REGISTR_ENDING_HARNESS"),
                               {QStringLiteral("report"), QStringLiteral("--database"), address}, work.path());
    QCOMPARE(run.status, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QStringLiteral("file: %1\ntable: closed\n").arg(address));
    // The address gives no port, so the message names PostgreSQL's default, 5432.
    const QString box = QStringLiteral("box: Registr-ending-harness: Could not connect to the database \"registr\" on "
                                       "the server at %1/none (port 5432): the server is not running, cannot be "
                                       "reached, or refused the connection.\n")
                            .arg(work.path());
    // The whole text is counted, so both boxes must carry the same message.
    QCOMPARE(run.errors.count(box), 2);
}

// A login that may only read opens the records and says why, in one box after the window is up.
void CommandLineTest::readOnlyRoleIsToldOnce_data()
{
    QTest::addColumn<QString>("grant");
    QTest::addColumn<QString>("expected");
    QTest::newRow("SELECT only") << "GRANT SELECT ON \"база\" TO looker"
                                 << "The database user may not change the table \"база\"";
    // Here the role has every right on the table, so only its session setting can be the reason,
    // and the box must say so in other words than for a missing right.
    QTest::newRow("default_transaction_read_only")
        << "GRANT ALL ON \"база\" TO looker; ALTER ROLE looker SET default_transaction_read_only = on"
        << "The database user is set to only read";
    // The counterpart: a role that may write gets no box.
    QTest::newRow("every right") << "GRANT ALL ON \"база\" TO looker" << QString();
}

void CommandLineTest::readOnlyRoleIsToldOnce()
{
    QFETCH(QString, grant);
    QFETCH(QString, expected);
    TestServer& server = TestServer::shared();
    QVERIFY2(server.isRunning(), qPrintable(server.problem()));
    // The server is shared by the rows, so each starts by removing what the last one left. The
    // role's rights go first, since PostgreSQL refuses to drop a role that still holds any; the
    // check for its existence is there because DROP OWNED has no IF EXISTS. A new role also sheds
    // the read-only setting, which would otherwise carry over into the next row.
    QVERIFY(server.psql(QStringLiteral("DROP TABLE IF EXISTS \"база\"; DO $$ BEGIN IF EXISTS (SELECT FROM pg_roles "
                                       "WHERE rolname = 'looker') THEN DROP OWNED BY looker; DROP ROLE looker; END "
                                       "IF; END $$; CREATE ROLE looker LOGIN; ") +
                        QString::fromUtf8(Schema::PostgresCreateTable)));
    // The table was just created by another user, so looker has no rights on it before this.
    QVERIFY(server.psql(grant));
    QTemporaryDir work;
    QString address = server.address();
    // Only the login changes; the setup above ran under the server's usual user.
    address.replace(QStringLiteral("user=registr"), QStringLiteral("user=looker"));
    const ProgramRun run = runProgram(qEnvironmentVariable("REGISTR_ENDING_HARNESS"),
                                      {QStringLiteral("report"), QStringLiteral("--database"), address}, work.path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QStringLiteral("file: %1\ntable: open\n").arg(address));
    // Boxes of every caption are counted, so an unexpected one fails the row too.
    const int boxes = int(run.errors.count(QStringLiteral("box: ")));
    if (expected.isEmpty()) {
        QCOMPARE(boxes, 0);
    } else {
        QCOMPARE(boxes, 1);
        QVERIFY2(run.errors.contains(QStringLiteral("box: Registr-ending-harness: ") + expected), qPrintable(run.errors));
    }
}

// No window is made in this process, so a core application is enough; the windows open in the
// programs it starts.
QTEST_GUILESS_MAIN(CommandLineTest)

#include "tst_CommandLine.moc"
