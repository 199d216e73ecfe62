// Under Russian settings Qt's own dialogs and menus speak Russian (the photo file dialog, the print
// dialog, an edit box's context menu), while the program's own texts stay exactly as they are:
// its boxes' buttons, the preview window's caption, hints and commands, the printing progress.
#include "app/Application.h"
#include "app/QtTranslations.h"
#include "prompt/ConfirmBox.h"
#include "prompt/ErrorDisplay.h"
#include "prompt/PrintDialogs.h"
#include "prompt/StartupReport.h"
#include "tests/app/AppFixture.h"
#include "ticket/PrintPreviewWindow.h"
#include "ticket/PrintProgressWindow.h"
#include "window/DBEdit.h"
#include "window/PhotoLoader.h"
#include "tests/support/MainWindowFixture.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <functional>

namespace {

// Qt's translation of one of its own texts, or "?" when it has no Russian one (which no widget
// shows, so the comparison fails).
QString russian(const char* context, const char* source)
{
    // translate() gives back the source text when it finds no translation, so a missing one can't
    // be told by an empty result.
    const QString text = QCoreApplication::translate(context, source);
    // One Cyrillic letter is enough. An untranslated "Cancel" comes back as "Cancel", has none,
    // and so turns into "?".
    if (!std::any_of(text.begin(), text.end(), [](QChar c) { return c.script() == QChar::Script_Cyrillic; })) {
        qWarning("no Russian text for %s \"%s\"", context, source);
        return QStringLiteral("?");
    }
    return text;
}

// Runs open(), which opens a modal window, reads the window with look once it is up, then closes
// it with done(0).
template <typename Window>
bool whileModal(const std::function<void()>& open, const std::function<void(Window&)>& look)
{
    bool seen = false;
    // The timer has to be started before open(), which does not return while the window is up; the
    // window's own event loop then delivers the ticks.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* window = qobject_cast<Window*>(QApplication::activeModalWidget());
        // Another kind of modal window, or one not yet visible, is left alone and looked at again
        // 20 ms later.
        if (!window || !window->isVisible())
            return;
        // Stopped before look(), so that a look that runs the event loop can't start a second
        // round on the same window.
        poll.stop();
        seen = true;
        look(*window);
        // QFileDialog makes done() protected, so it is called through QDialog, where it is public;
        // being virtual, it still reaches the dialog's own version. The 0 is QDialog::Rejected, so
        // nothing is chosen.
        static_cast<QDialog*>(window)->done(0);
    });
    poll.start();
    open();
    // Stays false when open() came back without such a window, so callers must check it before
    // they trust what look() collected.
    return seen;
}

// Sorted because the order of buttons in a box depends on the platform's style. Expected lists
// must be sorted in the same way.
QStringList buttonTexts(const QList<QAbstractButton*>& buttons)
{
    QStringList texts;
    for (const QAbstractButton* button : buttons)
        texts << button->text();
    texts.sort();
    return texts;
}

} // namespace

// The translations are installed once, before the first test, and stay in place for all of them. A
// test that takes them out has to put them back.
class QtTextsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void mainWindowLooksTheSame();
    void photoDialogIsRussian();
    void editBoxMenuIsRussian();
    void printDialogIsRussian();
    void boxesKeepTheirButtons_data();
    void boxesKeepTheirButtons();
    void previewKeepsItsTexts();
    void printingProgressKeepsItsTexts();

private:
    // Set by initTestCase() and kept so that mainWindowLooksTheSame() can remove and reinstall
    // this same translator.
    QTranslator* m_translator = nullptr;
};

void QtTextsTest::initTestCase()
{
    // The locale comes from the environment the test is run in. When it is not Russian the check
    // fails here, and Qt Test does not go on to the test functions.
    QCOMPARE(QLocale::system().language(), QLocale::Russian);
    // The program installs the translations where it makes the application object.
    m_translator = QtTranslations::install(QLocale::system());
    QVERIFY2(m_translator, "qtbase_ru.qm not found: qt6-translations-l10n");
}

void QtTextsTest::mainWindowLooksTheSame()
{
    WindowOnFolder window;
    QVERIFY(TestDatabase::createWithTool(window.database()));
    QVERIFY(window.open(WindowOnFolder::Show::Exposed));
    TForm1& form = *window.form;
    // A clock tick between two pictures would change the window and look like an effect of the
    // translation.
    form.Timer1->stop();
    const QImage translated = form.grab().toImage();
    QCoreApplication::removeTranslator(m_translator);
    QCoreApplication::processEvents(); // the language change reaches every widget
    const QImage untranslated = form.grab().toImage();
    // Put back before the comparisons, because a failed QCOMPARE leaves the function at once and
    // later tests would run without translations.
    QVERIFY(QCoreApplication::installTranslator(m_translator));
    QCoreApplication::processEvents();
    // With the translator back, the picture must equal the first one. This shows that pictures
    // repeat exactly, so the next comparison means something.
    QCOMPARE(form.grab().toImage(), translated);
    QCOMPARE(translated, untranslated);
}

void QtTextsTest::photoDialogIsRussian()
{
    WindowOnFolder window;
    QVERIFY(TestDatabase::createWithTool(window.database()));
    QVERIFY(window.open(WindowOnFolder::Show::Exposed));
    TForm1& form = *window.form;

    // The texts are copied out while the dialog is up and compared after it is closed. A check
    // that fails inside the callback would leave only the callback, not the test.
    QString lookIn, fileName, fileType, filter;
    QStringList buttons;
    // The click does not return until the dialog is closed, which the timer in whileModal() does.
    const bool seen = whileModal<QFileDialog>([&] { QTest::mouseClick(form.Button1, Qt::LeftButton); },
                                              [&](QFileDialog& dialog) {
                                                  // Makes sure that the window found is the form's own
                                                  // dialog and not some other file dialog.
                                                  QCOMPARE(&dialog, form.OpenDialog1);
                                                  // The labels are found by the object names they have
                                                  // in Qt's own file dialog; a native system dialog
                                                  // has no such child widgets.
                                                  lookIn = dialog.findChild<QLabel*>("lookInLabel")->text();
                                                  fileName = dialog.findChild<QLabel*>("fileNameLabel")->text();
                                                  fileType = dialog.findChild<QLabel*>("fileTypeLabel")->text();
                                                  filter = dialog.selectedNameFilter();
                                                  buttons = buttonTexts(
                                                      dialog.findChild<QDialogButtonBox*>()->buttons());
                                              });
    QVERIFY(seen);
    QCOMPARE(lookIn, russian("QFileDialog", "Look in:"));
    QCOMPARE(fileName, russian("QFileDialog", "File &name:"));
    QCOMPARE(fileType, russian("QFileDialog", "Files of type:"));
    // The two buttons come from different translation contexts: the open button from QFileDialog,
    // the standard Cancel from QPlatformTheme. They are sorted after translation, since the
    // Russian words may sort differently from the English ones.
    QStringList expected{russian("QFileDialog", "&Open"), russian("QPlatformTheme", "Cancel")};
    expected.sort();
    QCOMPARE(buttons, expected);
    // The filter is the program's own text.
    QCOMPARE(filter, PhotoLoader::Filter);
}

void QtTextsTest::editBoxMenuIsRussian()
{
    WindowOnFolder window;
    QVERIFY(TestDatabase::createWithTool(window.database()));
    // The menu can be made and read without showing the window.
    QVERIFY(window.open(WindowOnFolder::Show::Hidden));
    TForm1& form = *window.form;
    // The search box: an edit box that takes typing whatever the table's state.
    std::unique_ptr<QMenu> menu(form.Edit1->createStandardContextMenu());
    QStringList texts;
    // An action's text may carry its shortcut after a tab, as in "&Undo", tab, "Ctrl+Z". Only the
    // part before the tab is translated text, so the rest is cut off; separators have no text to
    // compare.
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator())
            texts << action->text().section(QLatin1Char('\t'), 0, 0);
    }
    // Not sorted, unlike the buttons: the order of the menu is part of the check.
    const QStringList expected{russian("QLineEdit", "&Undo"),   russian("QLineEdit", "&Redo"),
                               russian("QLineEdit", "Cu&t"),    russian("QLineEdit", "&Copy"),
                               russian("QLineEdit", "&Paste"),  russian("QLineEdit", "Delete"),
                               russian("QLineEdit", "Select All")};
    QCOMPARE(texts, expected);
}

void QtTextsTest::printDialogIsRussian()
{
    QPrinter printer;
    QString title;
    QStringList buttons;
    // No parent window is given, and whileModal() closes the dialog as cancelled, so nothing is
    // printed.
    const bool seen = whileModal<QPrintDialog>([&] { PrintDialogs::setUpPrinter(printer, nullptr); },
                                               [&](QPrintDialog& dialog) {
                                                   title = dialog.windowTitle();
                                                   // If the dialog has no button box the list stays
                                                   // empty, and the check for Cancel below fails.
                                                   if (auto* box = dialog.findChild<QDialogButtonBox*>())
                                                       buttons = buttonTexts(box->buttons());
                                               });
    QVERIFY(seen);
    QCOMPARE(title, russian("QPrintDialog", "Print"));
    // Only Cancel is looked for, so the dialog's other buttons may differ without failing the
    // test.
    QVERIFY2(buttons.contains(russian("QPlatformTheme", "Cancel")), qPrintable(buttons.join(u',')));
}

void QtTextsTest::boxesKeepTheirButtons_data()
{
    // The number is an index into the open[] array of the test function, so the rows and that
    // array must keep the same order.
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("buttons");
    // Button texts are listed in sorted order, as buttonTexts() returns them: "Cancel" before
    // "OK".
    QTest::newRow("confirm") << 0 << "Confirm" << QStringList{"Cancel", "OK"};
    QTest::newRow("error display") << 1 << "Tst_qttexts" << QStringList{"OK"};
    QTest::newRow("start-up report") << 2 << "Application Error" << QStringList{"OK"};
}

void QtTextsTest::boxesKeepTheirButtons()
{
    QFETCH(int, box);
    QFETCH(QString, caption);
    QFETCH(QStringList, buttons);
    // The error display takes its caption from this setting, which the second row expects; the
    // other two boxes have captions of their own.
    ErrorDisplay::setCaption(QStringLiteral("Tst_qttexts"));
    const std::function<void()> open[] = {
        [] { ConfirmBox::ask(QStringLiteral("Delete record?")); },
        [] { ErrorDisplay::show(QStringLiteral("ADOTable1: Cannot perform this operation on a closed dataset")); },
        [] { StartupReport::show(QStringLiteral("Exception EResNotFound in module registr at 00001234.\r\n")); },
    };
    QString shownCaption;
    QStringList shownButtons;
    // The box runs its own event loop inside open[box](), and closing it there lets the call
    // return.
    const bool seen = whileModal<QMessageBox>(open[box], [&](QMessageBox& messageBox) {
        shownCaption = messageBox.windowTitle();
        shownButtons = buttonTexts(messageBox.buttons());
    });
    QVERIFY(seen);
    QCOMPARE(shownCaption, caption);
    // The Russian translator is installed at this point, so English texts here show that the boxes
    // do not take Qt's translated buttons.
    QCOMPARE(shownButtons, buttons);
}

void QtTextsTest::previewKeepsItsTexts()
{
    QPrinter printer;
    // The window is never shown; its caption, hints and status can be read as soon as it is made.
    Ticket::PrintPreviewWindow window(printer);
    QCOMPARE(window.windowTitle(), QStringLiteral("Print Preview"));
    QCOMPARE(window.closeButton()->text(), QStringLiteral("&Close"));
    const QStringList hints{window.zoomToFitAction()->toolTip(),    window.zoom100Action()->toolTip(),
                            window.zoomToWidthAction()->toolTip(),  window.firstPageAction()->toolTip(),
                            window.previousPageAction()->toolTip(), window.nextPageAction()->toolTip(),
                            window.lastPageAction()->toolTip(),     window.printerSetupAction()->toolTip(),
                            window.printAction()->toolTip(),        window.saveReportAction()->toolTip(),
                            window.loadReportAction()->toolTip()};
    // The hints are compared by position, so both lists must keep the same order. The outer
    // parentheses stop the macro from splitting the list at its commas.
    QCOMPARE(hints, (QStringList{"Zoom to fit", "100%", "Zoom to width", "First page", "Previous page",
                                 "Next page", "Last page", "Printer setup", "Print", "Save Report",
                                 "Load Report"}));
    // Either no status or one that starts with the English "Page " is accepted.
    QVERIFY2(window.statusText().isEmpty() || window.statusText().startsWith(QStringLiteral("Page ")),
             qPrintable(window.statusText()));
}

void QtTextsTest::printingProgressKeepsItsTexts()
{
    Ticket::PrintProgressWindow window(1);
    QCOMPARE(window.windowTitle(), QStringLiteral("Printing progress"));
    // The same word is translated in Qt's file and print dialogs above, but here it has to stay
    // English.
    QCOMPARE(window.cancelButton()->text(), QStringLiteral("Cancel"));
}

int main(int argc, char* argv[])
{
    // Widgets and translators need the application object, so it is made before the test object
    // and outlives it.
    Application application(argc, argv);
    QtTextsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_QtTexts.moc"
