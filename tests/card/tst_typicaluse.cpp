/*
 * Drives the real main window with key presses and mouse clicks, then compares what the form shows
 * with what the database holds. Before a test, init() fixes the clock, makes a database of two
 * rows and opens the window on its folder; cleanup() takes them down again. The window's user
 * object supplies the file dialog's answer and records the requests and messages, so a test sets
 * the answer first and inspects the records afterwards.
 */
#include "dates/RegionalSettings.h"
#include "tests/card/CardDatabase.h"
#include "tests/support/KeyTyping.h"
#include "tests/support/TestClock.h"
#include "tests/support/MainWindowFixture.h"
#include "window/DBEdit.h"
#include "window/DBImage.h"
#include "window/DBNavigator.h"
#include "window/DrawnComboBox.h"
#include "window/PhotoLoader.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

// The card in the main window as the operator uses it: Insert, type a person, load a photo, and
// the new row is in the file with everything typed and the photo's bytes.
class TestTypicalUse : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void insertTypeAndLoadPhoto();
    void cancelledDialogLeavesRecordPending();
    void drawnListShowsEightItems();

private:
    void type(DBEdit* edit, const QString& text);

    std::unique_ptr<TestClock> m_clock;
    std::unique_ptr<CardDatabase> m_database;
    std::unique_ptr<MainWindowFixture> m_window;
};

void TestTypicalUse::initTestCase()
{
    // The Russian settings give the date boxes their dots and the day-month-year order that the
    // typed digits and expected texts rely on.
    RegionalSettings::setCurrent(RegionalSettings::fromLocale(QLocale(QLocale::Russian, QLocale::Russia)));
}

void TestTypicalUse::init()
{
    // The clock comes first, so the database and the window are both made under the fixed time of
    // 1 June 2024, 9:00. The window comes last because it needs the database's folder.
    m_clock = std::make_unique<TestClock>(QDateTime(QDate(2024, 6, 1), QTime(9, 0)));
    m_database = std::make_unique<CardDatabase>(2);
    m_window = std::make_unique<MainWindowFixture>(m_database->folder());
    QVERIFY(m_window->open());
}

void TestTypicalUse::cleanup()
{
    // Reverse order of init(): the window works on files in the database's folder, so it must be
    // gone before the database is. Resetting an empty pointer does nothing, which matters if
    // init() stopped early.
    m_window.reset();
    m_database.reset();
    m_clock.reset();
}

// Types into a box as the operator would, through focus and key events. The wait for focus is
// needed because the window system may deliver it later. Selecting the old text lets a plain box
// replace it; in a date box the caret goes to position 0 instead, so the digits fill the mask from
// the day onwards.
void TestTypicalUse::type(DBEdit* edit, const QString& text)
{
    edit->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(edit->hasFocus());
    edit->selectAll();
    if (edit->hasDateMask())
        edit->setCursorPosition(0);
    KeyTyping::typeText(edit, text);
}

void TestTypicalUse::insertTypeAndLoadPhoto()
{
    QVERIFY(m_window->user.texts().isEmpty());
    QCOMPARE(m_window->form->DBEdit1->text(), QStringLiteral("Фамилия1"));
    QTest::mouseClick(m_window->form->DBNavigator1->button(DBNavigator::Insert), Qt::LeftButton);
    QCOMPARE(m_window->form->ADOTable1->state(), TableState::Insert);
    QCOMPARE(m_window->form->DBEdit4->shownText(), QStringLiteral("__.__.__"));

    type(m_window->form->DBEdit1, QStringLiteral("Жұмабаев"));
    type(m_window->form->DBEdit2, QStringLiteral("Ерлан"));
    type(m_window->form->DBEdit3, QStringLiteral("Серікұлы"));
    // The mask supplies the dots: 150385 shows as 15.03.85 and is expected in the file as
    // 1985-03-15.
    type(m_window->form->DBEdit4, QStringLiteral("150385"));
    type(m_window->form->DBEdit9, QStringLiteral("123456"));
    type(m_window->form->DBEdit10, QStringLiteral("МВД РК"));
    type(m_window->form->DBEdit11, QStringLiteral("010620"));
    type(m_window->form->DBEdit13, QStringLiteral("200524"));
    type(m_window->form->DBEdit5, QStringLiteral("Пункт №3"));
    type(m_window->form->DBEdit6, QStringLiteral("Алматы"));
    type(m_window->form->DBEdit7, QStringLiteral("Алмалинский"));
    type(m_window->form->DBEdit8, QStringLiteral("ЦОН №1"));
    type(m_window->form->DBEdit12, QStringLiteral("Оспанова"));

    const QByteArray photo = Pictures::bmp(33, 25);
    const QString path = m_database->folder() + QStringLiteral("/фото.bmp");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(photo);
    // Closing flushes the bytes to disk before the form reads the file.
    file.close();
    // The dialog's answer has to be in place before the click that opens it.
    m_window->user.fileNames = QStringList{path};
    QTest::mouseClick(m_window->form->Button1, Qt::LeftButton);
    QCOMPARE(m_window->user.fileRequests.size(), 1);
    QCOMPARE(m_window->user.fileRequests.first().filters, QStringList{PhotoLoader::Filter}); // OpenDialog1
    QCOMPARE(m_window->user.texts(), QStringList());
    // Nothing here posts the record explicitly: loading the photo takes the table from Insert to
    // Browse, and the checks below rely on the row being stored by then.
    QCOMPARE(m_window->form->ADOTable1->state(), TableState::Browse);
    QCOMPARE(m_window->form->DBImage1->picture().size(), QSize(33, 25));

    const qint64 key = m_database->lastKey();
    // Two rows from init() plus the new one.
    QCOMPARE(m_database->rowCount(), 3);
    // Looks up a column of the new row by its key, through the test database and not through the
    // form's boxes.
    const auto stored = [&](const char16_t* column) {
        return m_database->value(QString::fromUtf16(column), key);
    };
    QCOMPARE(stored(u"Фамилия").toString(), QStringLiteral("Жұмабаев"));
    QCOMPARE(stored(u"Имя").toString(), QStringLiteral("Ерлан"));
    QCOMPARE(stored(u"Отчество").toString(), QStringLiteral("Серікұлы"));
    QCOMPARE(stored(u"Дата рождения").toString(), QStringLiteral("1985-03-15 00:00:00"));
    QCOMPARE(stored(u"Номер документа").toLongLong(), 123456);
    QCOMPARE(stored(u"Орган выдачи").toString(), QStringLiteral("МВД РК"));
    QCOMPARE(stored(u"Дата выдачи").toString(), QStringLiteral("2020-06-01 00:00:00"));
    QCOMPARE(stored(u"Дата регистрации").toString(), QStringLiteral("2024-05-20 00:00:00"));
    QCOMPARE(stored(u"Регистрационный пункт").toString(), QStringLiteral("Пункт №3"));
    QCOMPARE(stored(u"Город").toString(), QStringLiteral("Алматы"));
    QCOMPARE(stored(u"Район").toString(), QStringLiteral("Алмалинский"));
    QCOMPARE(stored(u"ЦОН").toString(), QStringLiteral("ЦОН №1"));
    QCOMPARE(stored(u"Оператор").toString(), QStringLiteral("Оспанова"));
    // The stored photo equals the file byte for byte, so it must not be encoded anew on its way
    // in.
    QCOMPARE(stored(u"Фото").toByteArray(), photo);
    // Nothing was typed for this column, so it must be null and not an empty text.
    QVERIFY(stored(u"Вид заявления").isNull());

    // The card shows the stored record, the new one at the end.
    QCOMPARE(m_window->form->DBEdit1->text(), QStringLiteral("Жұмабаев"));
    QCOMPARE(m_window->form->DBEdit4->shownText(), QStringLiteral("15.03.85"));
    // Record numbers count from zero: 2 is the last of three rows.
    QCOMPARE(m_window->form->ADOTable1->recNo(), 2);
}

void TestTypicalUse::cancelledDialogLeavesRecordPending()
{
    type(m_window->form->DBEdit1, QStringLiteral("Иванова"));
    QCOMPARE(m_window->form->ADOTable1->state(), TableState::Edit);
    // This test sets no file name, so the dialog returns without a choice.
    QTest::mouseClick(m_window->form->Button1, Qt::LeftButton);
    QCOMPARE(m_window->user.fileRequests.size(), 1);
    QCOMPARE(m_window->user.fileRequests.first().filters, QStringList{PhotoLoader::Filter}); // OpenDialog1
    QCOMPARE(m_window->form->ADOTable1->state(), TableState::Edit);
    // The typed surname is still pending in the form; the row in the database keeps its old value.
    QCOMPARE(m_database->value(QStringLiteral("Фамилия"), 1).toString(), QStringLiteral("Фамилия1"));
    QVERIFY2(m_window->user.texts().isEmpty(), qPrintable(m_window->user.texts().join(QLatin1Char('\n'))));
}

void TestTypicalUse::drawnListShowsEightItems()
{
    DrawnComboBox* list = m_window->form->ComboBox2;
    QCOMPARE(list->count(), 12);
    QCOMPARE(list->maxVisibleItems(), 8);
    list->showPopup();
    QAbstractItemView* view = list->view();
    QTRY_VERIFY(view->isVisible());
    QCOMPARE(view->sizeHintForRow(0), DrawnComboBox::ItemHeight);
    // Whole rows that fit; the integer division ignores a remainder smaller than one row.
    const int visibleRows = view->viewport()->height() / DrawnComboBox::ItemHeight;
    QCOMPARE(visibleRows, 8);
    list->hidePopup();
}

QTEST_MAIN(TestTypicalUse)
#include "tst_typicaluse.moc"
