/*
 * Follows a record's values from a database file to the texts of the ticket. The tests write a
 * database into a temporary folder, open a Table on it, give the table to a TForm2 and ask its
 * report for the laid-out elements, so texts can be compared without drawing. The last two tests
 * go on into preview and print, where the code under test waits and TestOperator runs
 * onWaitingWindow inside that wait. A new operator is made for each test, and cleanup then checks
 * that no preview window is left open.
 */
#include "dates/RegionalSettings.h"
#include "store/Connection.h"
#include "store/Table.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestOperator.h"
#include "tests/ticket/PreviewWindows.h"
#include "ticket/PrintPreviewWindow.h"
#include "ticket/TicketReport.h"
#include "ticket/Unit2.h"
#include "window/DrawnComboBox.h"
#include "tests/support/MainWindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Ticket;

namespace {

// Wider than the designed box of QRLabel19, which is what setTextsAndTheirBoxes needs to see that
// box grow.
const QString LongestKind = QStringLiteral("достижение 16-ти летнего возраста, при наличии Паспорта");

QString connectionString(const QString& file)
{
    return Connection::connectionStringFor(file);
}

// The texts the ticket would print now, by element name.
QMap<QString, QString> ticketTexts(TicketReport& report)
{
    QMap<QString, QString> texts;
    // Laid out anew on each call, so the result reflects the table and the set texts at this
    // moment.
    for (const PlacedElement& element : report.layoutElements(300)) {
        QStringList lines;
        for (const PlacedLine& line : element.lines)
            lines << line.text;
        // An element without lines is stored as an empty string, which is also what value() gives
        // for an unknown name. An empty result therefore does not prove that the element exists.
        texts.insert(element.def->name, lines.join('\n'));
    }
    return texts;
}

// The result points into the caller's vector and is valid while that vector lives unchanged;
// nullptr means no element has the name.
const PlacedElement* placedElement(const std::vector<PlacedElement>& elements, const QString& name)
{
    for (const PlacedElement& element : elements) {
        if (element.def->name == name)
            return &element;
    }
    return nullptr;
}

} // namespace

class TicketFormTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestOperator> m_user;

private slots:
    void initTestCase()
    {
        // Date texts follow the regional settings. Pinning them makes 2024-03-15 print as
        // 15.03.2024 whatever the machine's own locale is.
        RegionalSettings::setCurrent(RegionalSettings::fromLocale(QLocale(QStringLiteral("ru_RU"))));
    }

    void init() { m_user = std::make_unique<TestOperator>(); }

    void cleanup()
    {
        // The operator goes first, then the windows are counted, so a preview left open fails the
        // test that left it.
        m_user.reset();
        QCOMPARE(openPreviewWindows(), 0);
    }

    void dataTextsOfTheCurrentRecord_data()
    {
        QTest::addColumn<QVariantMap>("row");
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("text");
        // One record with a single named field makes up a row; the expected text belongs to one
        // element of the ticket.
        const auto row = [](const char* tag, QVariantMap values, const char* element, const QString& text) {
            QTest::newRow(tag) << values << QString::fromLatin1(element) << text;
        };
        row("surname", {{"Фамилия", "Иванов"}}, "QRDBText3", "Иванов");
        row("first name", {{"Имя", "Пётр"}}, "QRDBText4", "Пётр");
        row("patronymic", {{"Отчество", "Сергеевич"}}, "QRDBText5", "Сергеевич");
        row("registration point", {{"Регистрационный пункт", "РП-7"}}, "QRDBText1", "РП-7");
        row("issuing authority", {{"Орган выдачи", "МВД РК"}}, "QRDBText10", "МВД РК");
        row("registration date with a time", {{"Дата регистрации", "2024-03-15 14:05:09"}}, "QRDBText2",
            "15.03.2024 14:05:09");
        // A time of exactly midnight is dropped, while the row above keeps 14:05:09. Both kinds of
        // value arrive as date and time.
        row("birth date at midnight", {{"Дата рождения", "1985-03-15 00:00:00"}}, "QRDBText6", "15.03.1985");
        row("issue date", {{"Дата выдачи", "2010-12-01"}}, "QRDBText9", "01.12.2010");
        row("issue date printed twice", {{"Дата выдачи", "2010-12-01"}}, "QRDBText11", "01.12.2010");
        // A null must leave the element blank, not print a zero or a default date.
        row("null date", {{"Дата выдачи", QVariant()}}, "QRDBText9", "");
        row("negative document number", {{"Номер документа", -1234567}}, "QRDBText8", "-1234567");
        // The digits stay together: 987654321 is printed without the group separators that Russian
        // number formatting would put in.
        row("document number", {{"Номер документа", 987654321}}, "QRDBText8", "987654321");
        row("null document number", {{"Номер документа", QVariant()}}, "QRDBText8", "");
    }
    void dataTextsOfTheCurrentRecord()
    {
        QFETCH(QVariantMap, row);
        QFETCH(QString, element);
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString file = TestDatabase::create(dir.path(), {row});
        // Connection, table and form are destroyed in reverse order of declaration, so the form
        // goes before the table it reads, and the folder with the file goes last.
        Connection connection(connectionString(file));
        Table table(connection);
        table.open();
        TForm2 form(&table);
        QCOMPARE(ticketTexts(*form.QuickRep1()).value(element), text);
    }

    void emptyTablePrintsNoDataTexts()
    {
        QTemporaryDir dir;
        Connection connection(connectionString(TestDatabase::create(dir.path())));
        Table table(connection);
        table.open();
        TForm2 form(&table);
        // In the layout these two elements have captions of their own, so they must be set to
        // empty texts before they can be expected to print nothing.
        form.setApplicationKindText(QString());
        form.setDocumentTypeText(QString());
        const std::vector<PlacedElement> elements = form.QuickRep1()->layoutElements(300);
        // Elements without text are still placed, so the count is that of the whole layout even
        // for an empty table.
        QCOMPARE(elements.size(), std::size_t(34));
        for (const PlacedElement& element : elements) {
            const ElementKind kind = element.def->kind;
            // Texts that depend on a record or on the caller must have no lines, and fixed labels
            // must have some. Lines and the picture carry no text and are counted on the page
            // below.
            if (kind == ElementKind::Data || kind == ElementKind::SetText)
                QVERIFY2(element.lines.empty(), qPrintable(element.def->name));
            else if (kind == ElementKind::Label)
                QVERIFY2(!element.lines.empty(), qPrintable(element.def->name));
        }
        // The page still has the band, the two lines and the picture.
        const Page page = TicketRenderer(form.QuickRep1()->layout(), 300).page(elements);
        const auto count = [&](DrawCommand::Type type) {
            return std::count_if(page.commands.begin(), page.commands.end(),
                                 [&](const DrawCommand& c) { return c.type == type; });
        };
        QCOMPARE(count(DrawCommand::Line), 2);
        QCOMPARE(count(DrawCommand::Picture), 1);
        // The first command carries the band's grey. A background painted later would cover what
        // was drawn before it.
        QCOMPARE(page.commands.front().color, QColor(223, 223, 223));
    }

    void closedOrMissingTableGivesEmptyTexts()
    {
        QTemporaryDir dir;
        Connection connection(connectionString(TestDatabase::create(dir.path(), {{{"Фамилия", "Иванов"}}})));
        // The file does hold a record, so the empty text below comes from the table being closed,
        // not from missing data.
        Table table(connection); // never opened
        TForm2 closed(&table);
        QCOMPARE(ticketTexts(*closed.QuickRep1()).value("QRDBText3"), QString());
        TForm2 none(nullptr);
        QCOMPARE(ticketTexts(*none.QuickRep1()).value("QRDBText3"), QString());

        table.open();
        QCOMPARE(TForm2::fieldText(&table, QStringLiteral("Фамилия")), QStringLiteral("Иванов"));
        // Field names match without regard to case, and an unknown name gives an empty text
        // instead of an exception.
        QCOMPARE(TForm2::fieldText(&table, QStringLiteral("фамилия")), QStringLiteral("Иванов"));
        QCOMPARE(TForm2::fieldText(&table, QStringLiteral("Нет такого поля")), QString());
        // None of the reads above, on a closed table, no table or a missing field, may show the
        // operator a message.
        QVERIFY(m_user->texts().isEmpty());
    }

    void unpostedValuesAreShown()
    {
        QTemporaryDir dir;
        const QString file = TestDatabase::create(dir.path(), {{{"Фамилия", "Иванов"}}});
        Connection connection(connectionString(file));
        Table table(connection);
        table.open();
        TForm2 form(&table);
        table.edit();
        // There is no post() after this, so the new surname exists just in the table's edit state;
        // the ticket must show it all the same.
        table.fieldByName("Фамилия").assignText("Новиков");
        QCOMPARE(ticketTexts(*form.QuickRep1()).value("QRDBText3"), QStringLiteral("Новиков"));
        table.cancel();
        // The insert starts a blank record. The empty surname checked below proves that the ticket
        // reads this record and no longer the stored one.
        table.insert();
        table.fieldByName("Имя").assignText("Анна");
        table.fieldByName("Номер документа").assignText("-5");
        const auto texts = ticketTexts(*form.QuickRep1());
        QCOMPARE(texts.value("QRDBText3"), QString());
        QCOMPARE(texts.value("QRDBText4"), QStringLiteral("Анна"));
        QCOMPARE(texts.value("QRDBText8"), QStringLiteral("-5"));
        table.cancel();
        // Asks the file itself: one record went in and one is left, so neither the edit nor the
        // insert was written.
        QCOMPARE(TestDatabase::value(file, "SELECT count(*) FROM \"база\"").toInt(), 1);
    }

    void setTextsAndTheirBoxes()
    {
        // The two set texts come from the caller, so no table is needed here.
        TForm2 form(nullptr);
        form.setApplicationKindText(LongestKind);
        form.setDocumentTypeText(QStringLiteral("Удостоверение личности гражданина"));
        const auto elements = form.QuickRep1()->layoutElements(600);
        const PlacedElement* kind = placedElement(elements, "QRLabel19");
        QCOMPARE(kind->lines.size(), std::size_t(1));
        QCOMPARE(kind->lines[0].text, LongestKind);
        // The left edge stays at the designed 110.07 mm, so the box that holds the longer text
        // grows to the right, past its designed 43.92 mm.
        QCOMPARE(std::round(kind->lines[0].topLeftMm.x() * 100) / 100, 110.07);
        QVERIFY(kind->boxMm.width() > 43.92);
        const PlacedElement* type = placedElement(elements, "QRLabel20");
        QCOMPARE(type->lines.size(), std::size_t(1));
        // This box keeps its designed width of 53.18 mm. The first two words fit, the third does
        // not, and no second line is made for it.
        QCOMPARE(type->lines[0].text, QStringLiteral("Удостоверение личности"));
    }

    void printFromAnOpenPreviewUsesTheRecordOfThatMoment()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext is not installed");
        QTemporaryDir dir;
        Connection connection(connectionString(
            TestDatabase::create(dir.path(), {{{"Фамилия", "Иванов"}}, {{"Фамилия", "Петров"}}})));
        Table table(connection);
        table.open();
        TForm2 form(&table);
        TicketReport& report = *form.QuickRep1();
        // The operator answers that a printer is installed, while the output settings below send
        // the pages to a PDF that can be read back.
        m_user->printerInstalled = true;
        const QString pdf = dir.filePath("print.pdf");
        report.printer().setOutputFormat(QPrinter::PdfFormat);
        report.printer().setOutputFileName(pdf);
        // Runs while printTicket waits. The preview was built from the first record; moving to the
        // second before printing shows whether the print reads the table again.
        m_user->onWaitingWindow = [&](QWidget& waiting) {
            auto& window = static_cast<PrintPreviewWindow&>(waiting);
            table.next();
            window.printAction()->trigger();
        };
        form.printTicket(QStringLiteral("Паспорт"), QString());
        m_user->printerInstalled.reset();
        QProcess process;
        process.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY(process.waitForFinished(30000));
        const QString text = QString::fromUtf8(process.readAllStandardOutput());
        // The old surname must also be absent, or a print holding both records would pass.
        QVERIFY2(text.contains("Петров") && !text.contains("Иванов"), qPrintable(text));
    }

    // Print on the main window: the texts of the two lists go into the ticket and its preview opens.
    void printButtonOpensThePreview()
    {
        WindowOnFolder mainWindow; // the test's own operator answers
        TestDatabase::create(mainWindow.folder(), {{{"Фамилия", "Иванов"}}});
        {
            // Opened hidden so that the ticket form is attached before the window shows. The inner
            // block destroys form2, which reads form1's table, before the main window is closed.
            QVERIFY(mainWindow.open(WindowOnFolder::Show::Hidden));
            TForm1& form1 = *mainWindow.form;
            TForm2 form2(form1.ADOTable1);
            form1.setTicketForm(&form2);
            form1.show();
            form1.ComboBox3->setCurrentIndex(1);
            form1.ComboBox2->setCurrentIndex(0);
            const QString documentType = form1.ComboBox3->currentText();
            const QString kind = form1.ComboBox2->currentText();
            // Two empty texts would make the caption comparisons below pass without proving that
            // anything was copied.
            QVERIFY(!documentType.isEmpty() && !kind.isEmpty());

            int previewCalls = 0;
            m_user->onWaitingWindow = [&](QWidget& waiting) {
                auto& window = static_cast<PrintPreviewWindow&>(waiting);
                ++previewCalls;
                QCOMPARE(form2.QuickRep1()->caption("QRLabel20"), documentType);
                QCOMPARE(form2.QuickRep1()->caption("QRLabel19"), kind);
                // The page count comes from the built preview, and the loop below searches the
                // same built page for the surname as one whole text command.
                QCOMPARE(window.statusText(), QStringLiteral("Page 1 of 1"));
                bool hasSurname = false;
                for (const DrawCommand& command : window.pages()->pages[0].commands)
                    hasSurname |= command.type == DrawCommand::Text && command.text == "Иванов";
                QVERIFY(hasSurname);

                // Print again while the preview is open: the lists' texts are copied, nothing opens.
                form1.ComboBox3->setCurrentIndex(-1);
                form1.ComboBox2->setCurrentIndex(-1);
                // This click is handled inside the first one, which is still waiting for the
                // preview. The captions change to the now empty list texts, but no second window
                // opens.
                QTest::mouseClick(form1.Button4, Qt::LeftButton);
                QCOMPARE(openPreviewWindows(), 1);
                QCOMPARE(form2.QuickRep1()->caption("QRLabel20"), QString());
                QCOMPARE(form2.QuickRep1()->caption("QRLabel19"), QString());
                // Closing ends the wait, which lets the outer click below return.
                window.close();
            };
            QTest::mouseClick(form1.Button4, Qt::LeftButton);
            // A second wait would have run the callback again and made this 2.
            QCOMPARE(previewCalls, 1);
            QVERIFY(!form2.QuickRep1()->isPreviewOpen());

            // A ticket printed with nothing chosen has nothing after "Категория заявления".
            const auto texts = ticketTexts(*form2.QuickRep1());
            // The empty captions from the second click outlast the preview, while the fixed label
            // beside them still prints.
            QCOMPARE(texts.value("QRLabel19"), QString());
            QCOMPARE(texts.value("QRLabel20"), QString());
            QCOMPARE(texts.value("QRLabel18"), QStringLiteral("Категория заявления"));
        }
        mainWindow.close();
        QVERIFY2(m_user->texts().isEmpty(), qPrintable(m_user->texts().join('\n')));
    }
};

QTEST_MAIN(TicketFormTest)
#include "tst_ticketform.moc"
