// The start from the desktop menu: the start dialog when no database was opened that way before
// or it is gone, each of its choices (a file, a new empty or demo register made where the user's
// data folder is, a server's address) remembered for the next menu start, and a failed register
// reported with the dialog up again. The settings and the data live in this test's own folders.
#include "app/MenuStart.h"
#include "prompt/StartDialog.h"
#include "store/Connection.h"
#include "tests/app/AppFixture.h"
#include "tests/support/TestOperator.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

class MenuStartTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void firstStartChoiceIsRememberedAndOpened_data();
    void firstStartChoiceIsRememberedAndOpened();
    void rememberedDatabaseOpensWithoutTheDialog();
    void goneDatabaseShowsTheDialogNamingIt();
    void failedRegisterIsToldAndTheDialogStays();
    void programReadsTheSettingsOnlyWithTheOption_data();
    void programReadsTheSettingsOnlyWithTheOption();

private:
    QTemporaryDir m_home;
};

namespace {

QString configFile()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/registr/registr.conf");
}

QString remembered()
{
    return QSettings(configFile(), QSettings::IniFormat).value(QLatin1String(MenuStart::DatabaseKey)).toString();
}

void remember(const QString& database)
{
    QSettings(configFile(), QSettings::IniFormat).setValue(QLatin1String(MenuStart::DatabaseKey), database);
}

// Acts on each start dialog as it comes up, in turn; a dialog beyond the list is left with Exit.
// Counts the dialogs seen.
struct DialogHand
{
    QList<std::function<void(StartDialog&)>> steps;
    int seen = 0;
    QTimer timer;
    QString lastIntro;

    DialogHand()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<StartDialog*>(QApplication::activeModalWidget());
            // The loop's dialogs may take the same address: each is marked once seen.
            if (!dialog || dialog->property("seenByHand").toBool() || !dialog->isVisible())
                return;
            dialog->setProperty("seenByHand", true);
            ++seen;
            lastIntro = dialog->findChild<QLabel*>(QStringLiteral("intro"))->text();
            if (seen <= steps.size())
                steps[seen - 1](*dialog);
            else
                QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("exit")), Qt::LeftButton);
        });
        timer.start();
    }
};

void click(StartDialog& dialog, const char* button)
{
    QPushButton* b = dialog.findChild<QPushButton*>(QLatin1String(button));
    QVERIFY(b && b->isEnabled());
    QTest::mouseClick(b, Qt::LeftButton);
}

QString count(const QString& file)
{
    return TestDatabase::textFromFile(file, QStringLiteral("SELECT count(*) FROM \"база\""));
}

} // namespace

void MenuStartTest::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toUtf8());
    // registr-mkdb is found on the path when it is not beside the program.
    const QString mkdb = qEnvironmentVariable("REGISTR_MKDB");
    QVERIFY(!mkdb.isEmpty());
    qputenv("PATH", (QFileInfo(mkdb).absolutePath() + QLatin1Char(':') + qEnvironmentVariable("PATH")).toUtf8());
}

void MenuStartTest::init()
{
    QFile::remove(configFile());
    QDir(m_home.filePath(QStringLiteral("data"))).removeRecursively();
}

void MenuStartTest::firstStartChoiceIsRememberedAndOpened_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("answer"); // the file dialog's answer, or the address typed
    QTest::addColumn<QString>("records"); // in the file then, "" for a server
    const QString folder = m_home.filePath(QStringLiteral("data/registr"));
    QTest::newRow("new empty register") << "makeEmpty" << folder + QStringLiteral("/Учёт.mdb") << "0";
    QTest::newRow("demo register") << "makeDemo" << folder + QStringLiteral("/Демо.mdb") << "40";
    QTest::newRow("database file") << "open" << m_home.filePath(QStringLiteral("elsewhere.mdb")) << "40";
    QTest::newRow("server address") << "connect" << "postgresql://operator@db.example.org/registr" << "";
}

void MenuStartTest::firstStartChoiceIsRememberedAndOpened()
{
    QFETCH(QString, button);
    QFETCH(QString, answer);
    QFETCH(QString, records);
    if (button == QLatin1String("open")) {
        QFile::remove(answer);
        QVERIFY(TestDatabase::createDemo(answer));
    }
    TestOperator user;
    DialogHand hand;
    hand.steps << [&](StartDialog& dialog) {
        if (button == QLatin1String("connect"))
            QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("address")), answer);
        else
            user.fileNames << answer;
        click(dialog, button.toLatin1().constData());
    };
    const std::optional<QString> chosen = MenuStart::chooseDatabase();
    QCOMPARE(hand.seen, 1);
    QCOMPARE(hand.lastIntro, QStringLiteral("Выберите базу данных реестра."));
    QVERIFY(chosen);
    QCOMPARE(*chosen, Connection::connectionStringFor(answer));
    QCOMPARE(remembered(), answer);
    QCOMPARE(user.texts(), QStringList());
    if (!records.isEmpty()) {
        QCOMPARE(count(answer), records);
        QCOMPARE(TestDatabase::textFromFile(answer, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'журнал'")),
                 QStringLiteral("1"));
    }
    if (button.startsWith(QLatin1String("make"))) {
        // Offered in the register folder under the user's data folder.
        QCOMPARE(user.fileRequests.size(), 1);
        QVERIFY(user.fileRequests[0].save);
        QCOMPARE(QFileInfo(user.fileRequests[0].suggestedName).absolutePath(), MenuStart::registerFolder());
        QCOMPARE(MenuStart::registerFolder(), m_home.filePath(QStringLiteral("data/registr")));
    }

    // The next menu start opens it again, without the dialog.
    DialogHand next;
    QCOMPARE(MenuStart::chooseDatabase(), chosen);
    QCOMPARE(next.seen, 0);
}

void MenuStartTest::rememberedDatabaseOpensWithoutTheDialog()
{
    const QString file = m_home.filePath(QStringLiteral("kept.mdb"));
    QFile::remove(file);
    QVERIFY(TestDatabase::createDemo(file));
    remember(file);
    DialogHand hand;
    QCOMPARE(MenuStart::chooseDatabase(), std::optional<QString>(Connection::connectionStringFor(file)));
    QCOMPARE(hand.seen, 0);
}

void MenuStartTest::goneDatabaseShowsTheDialogNamingIt()
{
    const QString gone = m_home.filePath(QStringLiteral("gone.mdb"));
    remember(gone);
    DialogHand hand; // leaves with Exit
    QCOMPARE(MenuStart::chooseDatabase(), std::nullopt);
    QCOMPARE(hand.seen, 1);
    QVERIFY2(hand.lastIntro.contains(gone), qPrintable(hand.lastIntro));
    QCOMPARE(remembered(), gone); // Exit changes nothing
    QVERIFY(!QFileInfo::exists(gone));
}

void MenuStartTest::failedRegisterIsToldAndTheDialogStays()
{
    // A register is never made over an existing file: registr-mkdb refuses, the box says so, the
    // dialog comes up again, and the file is untouched.
    const QString existing = m_home.filePath(QStringLiteral("existing.mdb"));
    QFile::remove(existing);
    QVERIFY(TestDatabase::createDemo(existing));
    TestOperator user;
    DialogHand hand;
    hand.steps << [&](StartDialog& dialog) {
        user.fileNames << existing;
        click(dialog, "makeEmpty");
    };
    QCOMPARE(MenuStart::chooseDatabase(), std::nullopt); // the second dialog: Exit
    QCOMPARE(hand.seen, 2);
    QCOMPARE(user.texts().size(), 1);
    QVERIFY2(user.texts()[0].startsWith(QStringLiteral("Реестр не создан: ")), qPrintable(user.texts()[0]));
    QVERIFY2(user.texts()[0].contains(QStringLiteral("already exists")), qPrintable(user.texts()[0]));
    QCOMPARE(count(existing), QStringLiteral("40"));
    QCOMPARE(remembered(), QString());
}

void MenuStartTest::programReadsTheSettingsOnlyWithTheOption_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("opensTheRemembered");
    QTest::newRow("no argument") << QStringList{} << false;
    QTest::newRow("--menu") << QStringList{QStringLiteral("--menu")} << true;
}

void MenuStartTest::programReadsTheSettingsOnlyWithTheOption()
{
    // The program itself, in a folder with its Access.mdb, for a user whose settings name another
    // database: without --menu it opens ./Access.mdb as always and leaves the user's settings and
    // data folders as they were; with it, the remembered database, without a dialog.
    QFETCH(QStringList, arguments);
    QFETCH(bool, opensTheRemembered);
    const QString harness = qEnvironmentVariable("REGISTR_ENDING_HARNESS");
    QVERIFY(!harness.isEmpty());
    QTemporaryDir user;
    const QString home = user.filePath(QStringLiteral("home"));
    const QString desk = user.filePath(QStringLiteral("desk"));
    QVERIFY(QDir().mkpath(home) && QDir().mkpath(desk));
    QVERIFY(TestDatabase::createDemo(desk + QStringLiteral("/Access.mdb")));
    const QString other = home + QStringLiteral("/other.mdb");
    QVERIFY(TestDatabase::createDemo(other));
    const QString config = home + QStringLiteral("/.config/registr/registr.conf");
    QSettings(config, QSettings::IniFormat).setValue(QLatin1String(MenuStart::DatabaseKey), other);
    QFile file(config);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray settingsBefore = file.readAll();
    file.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    environment.remove(QStringLiteral("XDG_DATA_HOME"));
    const ProgramRun run = runProgram(harness, QStringList{QStringLiteral("report")} + arguments, desk, environment);
    QCOMPARE(run.exitCode, 0);
    const QString opened = opensTheRemembered ? other : desk + QStringLiteral("/Access.mdb");
    QCOMPARE(run.out, QStringLiteral("file: %1\ntable: open\n").arg(opened));
    QVERIFY2(!run.errors.contains(QLatin1String("box: ")), qPrintable(run.errors));

    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), settingsBefore);
    QCOMPARE(QDir(home + QStringLiteral("/.config/registr")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{QStringLiteral("registr.conf")});
    QVERIFY(!QFileInfo::exists(home + QStringLiteral("/.local/share/registr")));
}

QTEST_MAIN(MenuStartTest)
#include "tst_MenuStart.moc"
