/*
 * Operates the print preview as a user would, with clicks, keys and dialogs, and checks the
 * windows, the files written and the names suggested for them. The report gets its data through a
 * callback into m_fields, so a test changes the current record by changing that map. preview()
 * does not return until its window closes; checks are therefore handed to whilePreviewOpen before
 * the call and run inside the wait. TestOperator answers for the installed printer, the print
 * dialog and the file dialogs, and records what was asked. Printed pages go to PDF files and are
 * read back as bytes or through pdftotext.
 */
#include "tests/support/TestOperator.h"
#include "tests/ticket/PreviewWindows.h"
#include "ticket/PrintPreviewWindow.h"
#include "ticket/PrintProgressWindow.h"
#include "ticket/TicketRenderer.h"
#include "ticket/TicketReport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace Ticket;

namespace {

// Runs check inside the preview's wait, once the window is open and built; it must close the window.
void whilePreviewOpen(TicketReport& report, std::function<void(PrintPreviewWindow&)> check)
{
    // The handler has to disconnect itself, but its connection does not exist until connect()
    // returns. The lambda therefore shares a holder that is filled in afterwards.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection =
        QObject::connect(&report, &TicketReport::previewOpened, &report, [=](PrintPreviewWindow* window) {
            // Makes the check run once. Without this, a second preview in the same test would run
            // the first check again beside its own.
            QObject::disconnect(*connection);
            // Puts the check off until the event loop runs, which is when preview() has begun to
            // wait. With the window as context, the call is dropped if the window is destroyed
            // first.
            QTimer::singleShot(0, window, [=] {
                window->activateWindow();
                // Key clicks and shortcuts need an active window. A failure here just warns, and
                // the check still runs.
                if (!QTest::qWaitForWindowActive(window))
                    qWarning("the preview did not become active");
                check(*window);
                // A failing QVERIFY or QCOMPARE returns from the check early and so skips its
                // close(). Closing here lets preview() return; otherwise the test would hang.
                if (window->isVisible()) {
                    qWarning("the check left the preview open");
                    window->close();
                }
            });
        });
}

// Returns the text of the whole PDF. When the tool fails, a marker comes back instead; it holds
// none of the expected words, and the failure message shows it.
QString pdfText(const QString& fileName)
{
    QProcess process;
    // The final dash sends the text to standard output, so no second file appears in the test's
    // folder.
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), fileName, QStringLiteral("-")});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("<pdftotext failed>");
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The top-left corner of a word on the PDF's first page, in millimetres.
QPointF pdfWordAt(const QString& fileName, const QString& word)
{
    QProcess process;
    // With -bbox the tool writes each word with its corners in points, measured from the top left
    // of the page.
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), fileName, QStringLiteral("-")});
    if (!process.waitForFinished(30000))
        return {-1, -1};
    const QString html = QString::fromUtf8(process.readAllStandardOutput());
    // Captures xMin and yMin and skips the other attributes. The word is escaped so that signs in
    // it are taken literally, and it must match a whole word; the first match counts.
    const QRegularExpression pattern(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>%1</word>")
            .arg(QRegularExpression::escape(word)));
    const QRegularExpressionMatch match = pattern.match(html);
    // A corner at -1, -1 lies off the sheet, so a word that was not found fails any comparison
    // with a designed position.
    if (!match.hasMatch())
        return {-1, -1};
    // A point is 1/72 inch, so a word at 76.34 points lies at 26.93 mm.
    const double mmPerPoint = 25.4 / 72;
    return {match.captured(1).toDouble() * mmPerPoint, match.captured(2).toDouble() * mmPerPoint};
}

int pdfPages(const QString& fileName)
{
    QFile file(fileName);
    // The -1 for a file that cannot be opened differs from 0, which is a file without pages.
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = file.readAll();
    // Counts page objects in the raw bytes. The character after "Page" matters: without it the
    // "/Type /Pages" entry of the page tree would be counted as well.
    return int(bytes.count("/Type /Page\n") + bytes.count("/Type /Page "));
}

} // namespace

class TicketPreviewTest : public QObject
{
    Q_OBJECT

    QMap<QString, QString> m_fields;
    std::unique_ptr<TestOperator> m_user;
    std::unique_ptr<TicketReport> m_report;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Looked up once for the whole run. Tests that read PDF text make their other checks first and
    // then skip where the tool is missing.
    bool m_hasPdfToText = false;

private slots:
    void initTestCase()
    {
        m_hasPdfToText = !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
    }

    void init()
    {
        m_user = std::make_unique<TestOperator>();
        m_fields = {{"Фамилия", "Иванов"}, {"Имя", "Пётр"}, {"Номер документа", "-42"}};
        // The callback reads m_fields at each request, so later changes reach pages built later. A
        // field missing from the map gives an empty text.
        m_report = std::make_unique<TicketReport>(
            Layout::standard(), [this](const QString& field) { return m_fields.value(field); });
        // Replaces the folder of the test before, so each test starts with an empty one; some
        // tests check the exact list of files in it.
        m_dir = std::make_unique<QTemporaryDir>();
    }

    void cleanup()
    {
        // The report goes while the operator still exists, and the windows are counted when both
        // are gone.
        m_report.reset();
        m_user.reset();
        QCOMPARE(openPreviewWindows(), 0);
    }

    void previewWindowAsItOpens()
    {
        // Stays false if the check never runs. Without the test of it at the end, a preview that
        // did not open would pass unnoticed.
        bool checked = false;
        whilePreviewOpen(*m_report, [&](PrintPreviewWindow& window) {
            checked = true;
            QVERIFY(m_report->isPreviewOpen());
            QCOMPARE(window.windowTitle(), QStringLiteral("Print Preview"));
            QVERIFY(window.windowState() & Qt::WindowMaximized);
            // preview() waits for the window, yet the window is not modal, so the rest of the
            // program stays usable.
            QCOMPARE(window.windowModality(), Qt::NonModal);
            QVERIFY(
                !window.testAttribute(Qt::WA_QuitOnClose)); // closing the main window still ends the program
            QCOMPARE(window.zoomFactor(), 1.0);
            // The checked button is not worked out from the zoom factor: the window opens at 1.0
            // with zoom to width checked, not 100%.
            QVERIFY(window.zoomToWidthAction()->isChecked());
            QVERIFY(!window.zoom100Action()->isChecked());
            QCOMPARE(window.statusText(), QStringLiteral("Page 1 of 1"));
            QCOMPARE(window.closeButton()->text(), QStringLiteral("&Close"));
            const QStringList hints{
                window.zoomToFitAction()->toolTip(),    window.zoom100Action()->toolTip(),
                window.zoomToWidthAction()->toolTip(),  window.firstPageAction()->toolTip(),
                window.previousPageAction()->toolTip(), window.nextPageAction()->toolTip(),
                window.lastPageAction()->toolTip(),     window.printerSetupAction()->toolTip(),
                window.printAction()->toolTip(),        window.saveReportAction()->toolTip(),
                window.loadReportAction()->toolTip()};
            QCOMPARE(hints, (QStringList{"Zoom to fit", "100%", "Zoom to width", "First page",
                                         "Previous page", "Next page", "Last page", "Printer setup", "Print",
                                         "Save Report", "Load Report"}));
            QVERIFY(window.printerSetupAction()->isEnabled());
            QVERIFY(window.printAction()->isEnabled());
            QCOMPARE(window.pages()->pageCount(), 1);

            window.zoomToFitAction()->trigger();
            // The two fitting modes are checked through the widget's zoom mode, since the factor
            // they lead to depends on the window's size.
            QCOMPARE(window.previewWidget()->zoomMode(), QPrintPreviewWidget::FitInView);
            QVERIFY(window.zoomToFitAction()->isChecked() && !window.zoomToWidthAction()->isChecked());
            window.zoomToWidthAction()->trigger();
            QCOMPARE(window.previewWidget()->zoomMode(), QPrintPreviewWidget::FitToWidth);
            // Fitting to the width has changed the factor, so 1.0 must be set again here.
            window.zoom100Action()->trigger();
            QCOMPARE(window.zoomFactor(), 1.0);

            // Escape has to close the window and with it end the wait in preview().
            QTest::keyClick(&window, Qt::Key_Escape);
        });
        m_report->preview();
        QVERIFY(checked);
        QVERIFY(!m_report->isPreviewOpen());
    }

    void closeButtonEndsTheWait()
    {
        whilePreviewOpen(*m_report, [](PrintPreviewWindow& window) {
            QTest::mouseClick(window.closeButton(), Qt::LeftButton);
        });
        m_report->preview();
        QVERIFY(!m_report->isPreviewOpen());
        // A fresh preview opens after the first has closed.
        bool second = false;
        // The first check has disconnected itself, so this one alone runs for the second preview.
        whilePreviewOpen(*m_report, [&](PrintPreviewWindow& window) {
            second = true;
            window.close();
        });
        m_report->preview();
        QVERIFY(second);
    }

    void printWithoutPrinterDoesNothing()
    {
        m_user->printerInstalled = false;
        bool progressShown = false;
        connect(m_report.get(), &TicketReport::printProgressShown, this, [&] { progressShown = true; });
        whilePreviewOpen(*m_report, [&](PrintPreviewWindow& window) {
            // Comparing the number of top-level widgets catches any dialog, message or progress
            // window the action might leave behind.
            const int windows = QApplication::topLevelWidgets().size();
            window.printAction()->trigger();
            QCOMPARE(QApplication::topLevelWidgets().size(), windows);
            window.close();
        });
        m_report->preview();
        QVERIFY(!progressShown);
        // With no printer the action does nothing at all, so there is no message to the operator
        // either.
        QVERIFY(m_user->texts().isEmpty());
    }

    void printBuildsAnewFromTheCurrentRecord()
    {
        m_user->printerInstalled = true;
        const QString pdf = m_dir->filePath("print.pdf");
        // The report's own printer is pointed at a file before the preview opens, so the print can
        // be inspected.
        m_report->printer().setOutputFormat(QPrinter::PdfFormat);
        m_report->printer().setOutputFileName(pdf);
        bool progressChecked = false;
        // The signal comes while the progress window is on screen, which is the moment to look at
        // its title and button.
        connect(m_report.get(), &TicketReport::printProgressShown, this, [&](PrintProgressWindow* progress) {
            progressChecked = true;
            QCOMPARE(progress->windowTitle(), QStringLiteral("Printing progress"));
            QCOMPARE(progress->cancelButton()->text(), QStringLiteral("Cancel"));
            QVERIFY(progress->isVisible());
        });
        whilePreviewOpen(*m_report, [&](PrintPreviewWindow& window) {
            m_fields["Фамилия"] = QStringLiteral("Петров"); // another record became current
            // The preview still shows the first surname. Printing must ask the callback again and
            // not reuse the pages on view.
            window.printAction()->trigger();
            window.close();
        });
        m_report->preview();
        QVERIFY(progressChecked);
        // Needs no outside tool, so it comes before the skip.
        QCOMPARE(pdfPages(pdf), 1);
        if (!m_hasPdfToText)
            QSKIP("pdftotext is not installed");
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains("Петров") && !text.contains("Иванов"), qPrintable(text));
        QVERIFY(text.contains("-42") && text.contains("ТАЛОН РЕГИСТРАЦИИ ЗАЯВЛЕНИЯ"));
        // On the sheet where designed: the band at 10 mm, each line's top-left at its box's.
        const auto near = [](QPointF a, QPointF b) {
            // A tenth of a millimetre is about 0.28 points, enough for rounding in the PDF but not
            // for a misplaced text.
            return std::abs(a.x() - b.x()) < 0.1 && std::abs(a.y() - b.y()) < 0.1;
        };
        // The band starts 10 mm from the paper's edges and the title's box lies 16.93 mm inside it
        // on both axes, so the word starts at 26.93, 26.93.
        QVERIFY(near(pdfWordAt(pdf, "ТАЛОН"), QPointF(10 + 16.93, 10 + 16.93)));
        QVERIFY(near(pdfWordAt(pdf, "Заказ"), QPointF(10 + 16.93, 10 + 127.00)));
        // The surname's box is at 52.92, 42.33 in the band, which puts the word at 62.92, 52.33 on
        // the sheet.
        QVERIFY(near(pdfWordAt(pdf, "Петров"), QPointF(10 + 52.92, 10 + 42.33)));
    }

    void cancelStopsThePrint()
    {
        m_user->printerInstalled = true;
        const QString pdf = m_dir->filePath("cancelled.pdf");
        m_report->printer().setOutputFormat(QPrinter::PdfFormat);
        m_report->printer().setOutputFileName(pdf);
        connect(m_report.get(), &TicketReport::printProgressShown, this, [](PrintProgressWindow* progress) {
            // Cancels from within the signal, while the print is still going on.
            QTest::mouseClick(progress->cancelButton(), Qt::LeftButton);
        });
        whilePreviewOpen(*m_report, [&](PrintPreviewWindow& window) {
            window.printAction()->trigger();
            window.close();
        });
        m_report->preview();
        QVERIFY(m_user->texts().isEmpty());
        // Both outcomes of a cancelled print are accepted: no file, which gives -1, or a file
        // without pages, which gives 0.
        QVERIFY2(pdfPages(pdf) <= 0, "a cancelled print put a page on paper");
    }

    void paperOriginTakesOffTheUnprintableMargins()
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageOrientation(QPageLayout::Landscape);
        // With full page off, painting starts at the corner of the printable area, so the paper's
        // own corner lies at negative coordinates.
        printer.setFullPage(false);
        // Left, top, right and bottom are all different, so a swapped side would show.
        printer.setPageMargins(QMarginsF(5, 7, 3, 2), QPageLayout::Millimeter);
        // Dots per inch over 25.4: at 1200 dots per inch a millimetre is 47.24 pixels, and a left
        // margin of 5 mm puts the origin at about -236.
        const double pxPerMm = printer.resolution() / 25.4;
        const QPointF origin = TicketReport::paperOrigin(printer);
        // Qt keeps device margins in whole points: within 0.1 mm.
        QVERIFY(std::abs(origin.x() + 5 * pxPerMm) < 0.1 * pxPerMm);
        QVERIFY(std::abs(origin.y() + 7 * pxPerMm) < 0.1 * pxPerMm);
        // With full page on, painting starts at the paper's corner and there is nothing to take
        // off.
        printer.setFullPage(true);
        QCOMPARE(TicketReport::paperOrigin(printer), QPointF());
    }

    void printerSetupChoicesStay()
    {
        QPrinter* seen = nullptr;
        m_user->onPrintDialog = [&](QPrinter& printer) {
            seen = &printer;
            // Differs from the default of one copy, so finding 3 later means the choice was kept.
            printer.setCopyCount(3);
        };
        whilePreviewOpen(*m_report, [](PrintPreviewWindow& window) {
            window.printerSetupAction()->trigger();
            window.close();
        });
        m_report->preview();
        // The dialog works on the report's own printer and not on a copy, which is why its choices
        // reach the next preview.
        QCOMPARE(seen, &m_report->printer());
        bool checked = false;
        whilePreviewOpen(*m_report, [&](PrintPreviewWindow& window) {
            checked = true;
            QCOMPARE(m_report->printer().copyCount(), 3);
            // Building a second preview must keep the operator's choice and still have the page on
            // its side.
            QCOMPARE(m_report->printer().pageLayout().orientation(), QPageLayout::Landscape);
            window.close();
        });
        m_report->preview();
        QVERIFY(checked);
    }

    void saveAndLoadReport()
    {
        const QString file = m_dir->filePath("ticket.qrp");
        // One answer for each file dialog, in the order they open: first for saving, then for
        // loading the same file.
        m_user->fileNames = QStringList{file, file};
        // Sharing ownership keeps the first preview's pages after its window has closed, for the
        // comparison with the loaded ones.
        std::shared_ptr<const PageStore> saved;
        whilePreviewOpen(*m_report, [&](PrintPreviewWindow& window) {
            saved = window.pages();
            window.saveReportAction()->trigger();
            window.close();
        });
        m_report->preview();
        QVERIFY(QFile::exists(file));

        m_user->printerInstalled = true;
        const QString pdf = m_dir->filePath("loaded.pdf");
        m_report->printer().setOutputFormat(QPrinter::PdfFormat);
        m_report->printer().setOutputFileName(pdf);
        // Changed between saving and loading, so a page built anew would show this surname and a
        // loaded page the old one.
        m_fields["Фамилия"] = QStringLiteral("Сидоров");
        whilePreviewOpen(*m_report, [&](PrintPreviewWindow& window) {
            window.loadReportAction()->trigger();
            QVERIFY(window.isLoadedReport());
            // Loaded pages are already laid out, so printer setup is switched off for them while
            // printing stays possible.
            QVERIFY(!window.printerSetupAction()->isEnabled());
            QVERIFY(window.printAction()->isEnabled());
            QCOMPARE(window.pages()->pageCount(), 1);
            QCOMPARE(window.pages()->pages[0].commands.size(), saved->pages[0].commands.size());
            // Print after Load prints the loaded pages as they are.
            window.printAction()->trigger();
            window.close();
        });
        m_report->preview();
        QCOMPARE(m_user->fileRequests.size(), 2);
        QCOMPARE(m_user->fileRequests[0].caption, QStringLiteral("Save Report"));
        QCOMPARE(m_user->fileRequests[1].caption, QStringLiteral("Load Report"));
        QVERIFY(m_user->texts().isEmpty());
        if (!m_hasPdfToText)
            QSKIP("pdftotext is not installed");
        const QString text = pdfText(pdf);
        // Opposite to a normal print: after loading, the saved surname must come out although the
        // current record has moved on.
        QVERIFY2(text.contains("Иванов") && !text.contains("Сидоров"), qPrintable(text));
    }

    void loadingABadFileReportsIt()
    {
        const QString file = m_dir->filePath("bad.qrp");
        QFile bad(file);
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not a report");
        // Closing flushes the bytes to disk before the preview reads the file.
        bad.close();
        m_user->fileNames = QStringList{file};
        whilePreviewOpen(*m_report, [&](PrintPreviewWindow& window) {
            window.loadReportAction()->trigger();
            // A failed load leaves the window as it was, with the built report on view and its
            // setup still available.
            QVERIFY(!window.isLoadedReport());
            QVERIFY(window.printerSetupAction()->isEnabled());
            window.close();
        });
        m_report->preview();
        // The list has to match as a whole, so exactly one message is allowed, and it names the
        // file.
        QCOMPARE(m_user->texts(), QStringList{QStringLiteral("\"%1\" is not a report file.").arg(file)});
    }

    void cancelledFileDialogsDoNothing()
    {
        whilePreviewOpen(*m_report, [&](PrintPreviewWindow& window) {
            // No file names were given to the operator, so each dialog ends as if cancelled.
            window.saveReportAction()->trigger();
            window.savePdfAction()->trigger();
            window.loadReportAction()->trigger();
            QVERIFY(!window.isLoadedReport());
            window.close();
        });
        m_report->preview();
        QVERIFY(m_user->texts().isEmpty());
        // Not even an empty file may be left, which is what opening the output before asking for
        // its name would cause.
        QVERIFY(QDir(m_dir->path()).isEmpty());
    }

    void saveAsPdf()
    {
        const QString file = m_dir->filePath("ticket.pdf");
        m_user->fileNames = QStringList{file};
        whilePreviewOpen(*m_report, [&](PrintPreviewWindow& window) {
            window.savePdfAction()->trigger();
            window.close();
        });
        m_report->preview();
        QCOMPARE(m_user->fileRequests.size(), 1);
        QCOMPARE(m_user->fileRequests[0].caption, QStringLiteral("Save as PDF"));
        // Tells a dialog for saving from one for opening.
        QVERIFY(m_user->fileRequests[0].save);
        QCOMPARE(pdfPages(file), 1);
        QFile pdf(file);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        // A4 on its side in points: 297 mm is 841.9 and 210 mm is 595.3, both rounded to whole
        // points.
        QVERIFY(pdf.readAll().contains("/MediaBox [0 0 842.000000 595.000000]"));
        if (!m_hasPdfToText)
            QSKIP("pdftotext is not installed");
        QVERIFY(pdfText(file).contains("Иванов"));
    }

    void savedNamesGetTheirSuffix_data()
    {
        QTest::addColumn<bool>("pdf");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        QTest::newRow("PDF without suffix") << true << "rec1" << "rec1.pdf";
        QTest::newRow("PDF with its suffix") << true << "rec1.pdf" << "rec1.pdf";
        QTest::newRow("PDF, Cyrillic name") << true << "талон" << "талон.pdf";
        // A name that already has some suffix is left alone, even when it is not the usual one for
        // the format.
        QTest::newRow("PDF, another suffix kept") << true << "rec1.old" << "rec1.old";
        QTest::newRow("report without suffix") << false << "rec1" << "rec1.qrp";
        QTest::newRow("report with its suffix") << false << "rec1.qrp" << "rec1.qrp";
    }

    void savedNamesGetTheirSuffix()
    {
        QFETCH(bool, pdf);
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        m_user->fileNames = QStringList{m_dir->filePath(typed)};
        whilePreviewOpen(*m_report, [&](PrintPreviewWindow& window) {
            (pdf ? window.savePdfAction() : window.saveReportAction())->trigger();
            window.close();
        });
        m_report->preview();
        QVERIFY(m_user->texts().isEmpty());
        // The exact list catches two mistakes at once: a file left under the name as typed, and a
        // second file beside the right one.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{saved});
        const QString file = m_dir->filePath(saved);
        if (pdf) {
            QCOMPARE(pdfPages(file), 1);
            if (m_hasPdfToText)
                QVERIFY(pdfText(file).contains("Иванов"));
        } else {
            // Reading the file back shows that it holds a usable report and not just the right
            // name.
            QCOMPARE(PageStore::load(file).pageCount(), 1);
        }
    }

    void saveSuggestsANameFromTheRecord_data()
    {
        QTest::addColumn<QString>("surname");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("suggested");
        // The parts are surname, name and number, joined by underscores.
        QTest::newRow("all three") << "Иванов" << "Пётр" << "17" << "Иванов_Пётр_17";
        QTest::newRow("double surname") << "Петрова-Водкина" << "Анна" << "5" << "Петрова-Водкина_Анна_5";
        // Each unsuitable character becomes one underscore. After the last letter of the name come
        // six of them and then the joining one, so seven stand before the 9.
        QTest::newRow("characters a name cannot hold")
            << "Смит/Джонс" << "А:б*в?\\\"<>|" << "9" << "Смит_Джонс_А_б_в_______9";
        // Blanks and points are cut from the ends. The empty name is left out together with its
        // underscore, giving one underscore and not two.
        QTest::newRow("blanks and points at the ends") << " ..Ли.. " << "" << "3" << "Ли_3";
        // With no part left, a fixed word is suggested so that the dialog does not open with an
        // empty name.
        QTest::newRow("no name") << "" << "" << "" << "Талон";
        QTest::newRow("a tab and a line break") << "Ким\tЛи" << "Ан\nна" << "4" << "Ким_Ли_Ан_на_4";
    }

    void saveSuggestsANameFromTheRecord()
    {
        QFETCH(QString, surname);
        QFETCH(QString, name);
        QFETCH(QString, number);
        QFETCH(QString, suggested);
        // The number in the suggestion comes from "Код"; the document number that init() sets
        // takes no part in it.
        m_fields = {{"Фамилия", surname}, {"Имя", name}, {"Код", number}};
        whilePreviewOpen(*m_report, [&](PrintPreviewWindow& window) {
            // Both dialogs are cancelled, as no names were given, but the operator still records
            // the suggestion made to each.
            window.savePdfAction()->trigger();
            window.saveReportAction()->trigger();
            window.close();
        });
        m_report->preview();
        QCOMPARE(m_user->fileRequests.size(), 2);
        QCOMPARE(m_user->fileRequests[0].suggestedName, suggested);
        QCOMPARE(m_user->fileRequests[1].suggestedName, suggested);
    }

    void saveAfterLoadSuggestsTheLoadedName()
    {
        // Unlike the surname and name in m_fields, so the suggestion shows which of the two
        // sources was used.
        const QString file = m_dir->filePath("Сидоров_Иван_8.qrp");
        PageStore store;
        // Builds a page straight from the layout, with each element's own caption as its text, so
        // no report is needed to make the file.
        store.pages = {TicketRenderer(Layout::standard(), 300).build([](const ElementDef& e) { return e.caption; })};
        store.save(file);
        // The one name goes to the load; the PDF dialog after it finds none and is cancelled,
        // which is enough to see its suggestion.
        m_user->fileNames = QStringList{file};
        whilePreviewOpen(*m_report, [&](PrintPreviewWindow& window) {
            window.loadReportAction()->trigger();
            window.savePdfAction()->trigger();
            window.close();
        });
        m_report->preview();
        QCOMPARE(m_user->fileRequests.size(), 2);
        // The loaded file's name without its suffix, which leaves the PDF dialog free to add
        // another.
        QCOMPARE(m_user->fileRequests[1].suggestedName, QStringLiteral("Сидоров_Иван_8"));
    }

    void printToFileWritesThePage_data()
    {
        QTest::addColumn<bool>("printerInstalled");
        // Without this file output the same print does nothing when no printer is installed; a
        // print to file must work in both cases.
        QTest::newRow("no printer installed") << false;
        QTest::newRow("a printer installed") << true;
    }

    void printToFileWritesThePage()
    {
        QFETCH(bool, printerInstalled);
        m_user->printerInstalled = printerInstalled;
        const QString pdf = m_dir->filePath("printed.pdf");
        // What "Print to File" in the print dialog leaves in the printer.
        m_user->onPrintDialog = [&](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
        };
        bool progressShown = false;
        connect(m_report.get(), &TicketReport::printProgressShown, this, [&] { progressShown = true; });
        whilePreviewOpen(*m_report, [&](PrintPreviewWindow& window) {
            // Setup has to come first, because the dialog's answer is what turns the printer's
            // output into a file.
            window.printerSetupAction()->trigger();
            window.printAction()->trigger();
            window.close();
        });
        m_report->preview();
        QVERIFY(progressShown);
        QVERIFY(m_user->texts().isEmpty());
        QCOMPARE(pdfPages(pdf), 1);
        if (!m_hasPdfToText)
            QSKIP("pdftotext is not installed");
        QVERIFY(pdfText(pdf).contains("Иванов"));
        // The page the printer gets: each text where designed on the sheet.
        const QPointF at = pdfWordAt(pdf, "ТАЛОН");
        // Same position as on a normal print, 10 mm of margin and 16.93 mm inside the band on
        // either axis.
        QVERIFY2(std::abs(at.x() - (10 + 16.93)) < 0.1 && std::abs(at.y() - (10 + 16.93)) < 0.1,
                 qPrintable(QStringLiteral("%1, %2").arg(at.x()).arg(at.y())));
    }

    void pageKeys()
    {
        // A report file of three pages, to move between.
        PageStore three;
        const Page page =
            TicketRenderer(Layout::standard(), 300).build([](const ElementDef& e) { return e.caption; });
        // Three equal pages are enough, since the test looks at the page number in the status text
        // and not at the contents.
        three.pages = {page, page, page};
        const QString file = m_dir->filePath("three.qrp");
        three.save(file);
        m_user->fileNames = QStringList{file};
        QStringList seen;
        whilePreviewOpen(*m_report, [&](PrintPreviewWindow& window) {
            window.loadReportAction()->trigger();
            // Sends one key and notes the status text after it, so the list at the end reads as
            // the path through the pages.
            const auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
                QTest::keyClick(&window, k, modifiers);
                seen << window.statusText();
            };
            seen << window.statusText();
            key(Qt::Key_PageDown);
            key(Qt::Key_PageDown);
            // Already on the last page: the third press must stay on page 3 and not wrap round to
            // the first.
            key(Qt::Key_PageDown);
            key(Qt::Key_PageUp);
            key(Qt::Key_Home);
            key(Qt::Key_End);
            // With Ctrl the page keys jump to the ends, as Home and End do without it.
            key(Qt::Key_PageUp, Qt::ControlModifier);
            key(Qt::Key_PageDown, Qt::ControlModifier);
            window.firstPageAction()->trigger();
            seen << window.statusText();
            window.nextPageAction()->trigger();
            seen << window.statusText();
            window.lastPageAction()->trigger();
            seen << window.statusText();
            window.previousPageAction()->trigger();
            seen << window.statusText();
            window.close();
        });
        m_report->preview();
        // The start, eight keys and four buttons give thirteen entries. The repeated "Page 3 of 3"
        // near the start is the press beyond the end.
        QCOMPARE(seen, (QStringList{"Page 1 of 3", "Page 2 of 3", "Page 3 of 3", "Page 3 of 3", "Page 2 of 3",
                                    "Page 1 of 3", "Page 3 of 3", "Page 1 of 3", "Page 3 of 3", "Page 1 of 3",
                                    "Page 2 of 3", "Page 3 of 3", "Page 2 of 3"}));
    }

    void mainWindowStaysUsableDuringTheWait()
    {
        QWidget other;
        other.show();
        bool clicked = false;
        // The button has a parent but lives on the stack. It is declared after that parent and so
        // destroyed first, which keeps the parent from deleting it.
        QPushButton button(QStringLiteral("x"), &other);
        connect(&button, &QPushButton::clicked, this, [&] { clicked = true; });
        // Needed because the parent was already shown before the button was added to it.
        button.show();
        whilePreviewOpen(*m_report, [&](PrintPreviewWindow& window) {
            // A modal preview would block this click, so its arrival proves that other windows
            // still take input.
            QTest::mouseClick(&button, Qt::LeftButton);
            QVERIFY(clicked);
            window.close();
        });
        m_report->preview();
        // Repeated outside the check, so the test also fails if the check never ran.
        QVERIFY(clicked);
    }
};

QTEST_MAIN(TicketPreviewTest)
#include "tst_ticketpreview.moc"
