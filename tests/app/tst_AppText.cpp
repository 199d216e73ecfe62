// The application layer's small rules: the title, the full stop, the start-up report's text,
// the centred position, the notify backstop and the re-reading of the regional settings.
#include "app/Application.h"
#include "app/ApplicationTitle.h"
#include "app/WindowPlacement.h"
#include "failure/Error.h"
#include "dates/RegionalSettings.h"
#include "prompt/ErrorDisplay.h"
#include "prompt/StartupReport.h"
#include "tests/app/AppFixture.h"

#include <QEvent>
#include <QRegularExpression>
#include <QTest>

namespace {

// An object whose event handling fails the way a careless handler would.
class ThrowingObject : public QObject
{
public:
    // The type picks the failure: User throws an Error with a message, User + 1 an AbortError, and
    // other types go on to QObject. Neither is caught here, so whatever delivers the event has to
    // deal with it.
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User)
            throw Error(QStringLiteral("Handler failed"));
        if (event->type() == QEvent::User + 1)
            throw AbortError();
        return QObject::event(event);
    }
};

} // namespace

// Qt Test runs the slots in the order they are declared and calls each _data slot before its
// namesake to fill the rows. The caption and the regional settings are set through static calls,
// so a change outlives the test that made it.
class AppTextTest : public QObject
{
    Q_OBJECT
private slots:
    void title_data();
    void title();
    void fullStop_data();
    void fullStop();
    void startupReportText_data();
    void startupReportText();
    void startupReportForCurrentException();
    void centred_data();
    void centred();
    void notifyCatchesWhatAHandlerThrows();
    void errorDisplayCaptionIsTheTitle();
    void localeChangeReadsTheSettingsAgain();
};

// The folder is dropped, the name is cut at its first point, then the first letter is raised and
// the rest lowered: "REGISTR.APP.EXE" becomes "REGISTR", then "Registr".
void AppTextTest::title_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("build name") << "/work/build/registr"
                                << "Registr";
    QTest::newRow("upper case with extension") << "C:/Program/REGISTR.EXE"
                                               << "Registr";
    QTest::newRow("cut at the first point") << "REGISTR.APP.EXE"
                                            << "Registr";
    QTest::newRow("mixed case") << "rEgIsTr.exe"
                                << "Registr";
    QTest::newRow("cyrillic") << "/opt/РЕГИСТР.exe"
                              << "Регистр";
    QTest::newRow("one letter") << "r"
                                << "R";
    QTest::newRow("name starts with a point") << "/tmp/.hidden"
                                              << "";
    // A digit has no capital form but still counts as the first character, so the letters after it
    // are lowered.
    QTest::newRow("digit first") << "2GIS.exe"
                                 << "2gis";
}

void AppTextTest::title()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(applicationTitle(path), title);
}

// The rows fit one rule on the last character: a stop is added where its code is greater than that
// of "." (0x2E). Letters, digits, "/" and ":" lie above it; the other endings lie at or below it
// and stay as they are.
void AppTextTest::fullStop_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Field 'X' not found"
                            << "Field 'X' not found.";
    QTest::newRow("cyrillic letter") << "Ошибка"
                                     << "Ошибка.";
    QTest::newRow("digit") << "Code 5"
                           << "Code 5.";
    // "/" is 0x2F, the first code above the point, and the hyphen further down is 0x2D, the last
    // below it: the two rows fix the border.
    QTest::newRow("slash") << "a/"
                           << "a/.";
    QTest::newRow("colon") << "Reason:"
                           << "Reason:.";
    QTest::newRow("full stop kept") << "Done."
                                    << "Done.";
    QTest::newRow("exclamation") << "Stop!"
                                 << "Stop!";
    QTest::newRow("comma") << "and,"
                           << "and,";
    QTest::newRow("closing bracket") << "(x)"
                                     << "(x)";
    QTest::newRow("hyphen") << "a -"
                            << "a -";
    QTest::newRow("blank") << "text "
                           << "text ";
    QTest::newRow("quote") << "name \"x\""
                           << "name \"x\"";
    QTest::newRow("empty") << ""
                           << "";
}

void AppTextTest::fullStop()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(ErrorDisplay::withFullStop(message), shown);
}

// The position is written as eight upper-case hexadecimal digits, padded with zeros: 0x4A2F0 gives
// 0004A2F0. Both lines end in a carriage return and a line feed.
void AppTextTest::startupReportText_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<quintptr>("position");
    QTest::addColumn<QString>("text");
    QTest::newRow("point added")
        << "ReadError"
        << "Stream read error" << quintptr(0x4A2F0)
        << "Exception ReadError in module registr at 0004A2F0.\r\nStream read error.\r\n";
    QTest::newRow("point kept") << "FileOpenError"
                                << "Cannot open." << quintptr(0xABCDEF12)
                                << "Exception FileOpenError in module registr at ABCDEF12.\r\nCannot open.\r\n";
    // Unlike the error display, any last character but "." gets one.
    QTest::newRow("exclamation gets a point")
        << "Exception"
        << "Stop!" << quintptr(0) << "Exception Exception in module registr at 00000000.\r\nStop!.\r\n";
    // An empty message gets no point, which leaves the second line blank.
    QTest::newRow("empty message") << "Abort"
                                   << "" << quintptr(16)
                                   << "Exception Abort in module registr at 00000010.\r\n\r\n";
}

void AppTextTest::startupReportText()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(quintptr, position);
    QFETCH(QString, text);
    QCOMPARE(StartupReport::text(kind, QStringLiteral("registr"), position, message), text);
}

void AppTextTest::startupReportForCurrentException()
{
    QString text;
    try {
        throw Error(QStringLiteral("Window definition unreadable"), QStringLiteral("ReadError"));
    } catch (...) {
        // The call stands inside the handler because the exception is current only there. The kind
        // in the text comes from the second argument of Error.
        text = StartupReport::textForCurrentException(reinterpret_cast<const void*>(&applicationTitle));
    }
    // The address depends on the build and on where the program is loaded, so only its form is
    // checked.
    static const QRegularExpression pattern(
        QStringLiteral("^Exception ReadError in module tst_apptext at [0-9A-F]{8}\\.\r\n"
                       "Window definition unreadable\\.\r\n$"));
    QVERIFY2(pattern.match(text).hasMatch(), qPrintable(text));
}

// Half the difference on each axis: (1280 - 1016) / 2 = 132 and (1024 - 734) / 2 = 145. One pixel
// more each way gives 265 and 291, whose halves are cut to the same numbers.
void AppTextTest::centred_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QPoint>("position");
    QTest::newRow("larger screen") << QSize(1016, 734) << QRect(0, 0, 1280, 1024) << QPoint(132, 145);
    QTest::newRow("odd difference rounds down")
        << QSize(1016, 734) << QRect(0, 0, 1281, 1025) << QPoint(132, 145);
    // 800 - 1016 is negative; the position stops at 0, so the window's top left corner stays on
    // the screen.
    QTest::newRow("smaller screen") << QSize(1016, 734) << QRect(0, 0, 800, 600) << QPoint(0, 0);
    // The screen's own left edge is added: 1280 + (1920 - 1016) / 2.
    QTest::newRow("second screen") << QSize(1016, 734) << QRect(1280, 0, 1920, 1080)
                                   << QPoint(1280 + 452, 173);
}

void AppTextTest::centred()
{
    QFETCH(QSize, window);
    QFETCH(QRect, screen);
    QFETCH(QPoint, position);
    QCOMPARE(centredPosition(window, screen), position);
}

void AppTextTest::notifyCatchesWhatAHandlerThrows()
{
    TestOperator user;
    ThrowingObject object;
    QEvent failing(QEvent::User);
    // False is the answer for an event whose handler threw; the exception must not reach this
    // line.
    QCOMPARE(QCoreApplication::sendEvent(&object, &failing), false);
    QCOMPARE(user.texts(), QStringList{QStringLiteral("Handler failed.")});

    QEvent aborting(QEvent::Type(QEvent::User + 1));
    QCoreApplication::sendEvent(&object, &aborting);
    QCOMPARE(user.shown.size(), 1); // the silent abort shows nothing

    // Posted events go through notify() as well.
    QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
    // A posted event waits in the queue, which owns it, until this call delivers it; its box is
    // the second one.
    QCoreApplication::processEvents();
    QCOMPARE(user.shown.size(), 2);
}

void AppTextTest::errorDisplayCaptionIsTheTitle()
{
    TestOperator user;
    ErrorDisplay::setCaption(QStringLiteral("Registr"));
    guarded(
        [] { throw Error(QStringLiteral("ADOTable1: Cannot perform this operation on a closed dataset")); });
    // This count comes before the indexing below: QCOMPARE leaves the test when it fails, so
    // shown[0] is not read from an empty list.
    QCOMPARE(user.shown.size(), 1);
    QCOMPARE(user.shown[0].first, QStringLiteral("Registr"));
    QCOMPARE(user.shown[0].second,
             QStringLiteral("ADOTable1: Cannot perform this operation on a closed dataset."));
}

void AppTextTest::localeChangeReadsTheSettingsAgain()
{
    RegionalSettings changed = RegionalSettings::fromLocale(QLocale::system());
    changed.timeSeparator = QLatin1Char('#');
    // Turning the flag over makes the settings differ from the system's whatever those are, so the
    // last comparison can hold only if they were read again.
    changed.twelveHourClock = !changed.twelveHourClock;
    RegionalSettings::setCurrent(changed);
    // An event of another type must leave the changed settings alone.
    QEvent other(QEvent::Type(QEvent::User + 7));
    QCoreApplication::sendEvent(qApp, &other);
    QCOMPARE(RegionalSettings::current(), changed);

    QEvent localeChange(QEvent::LocaleChange);
    QCoreApplication::sendEvent(qApp, &localeChange);
    QCOMPARE(RegionalSettings::current(), RegionalSettings::fromLocale(QLocale::system()));
}

// Written out instead of QTEST_MAIN because the tests need the program's own Application: it
// handles the events sent to qApp, and what handlers throw is caught on the way through it.
int main(int argc, char* argv[])
{
    Application application(argc, argv);
    AppTextTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_AppText.moc"
