// The search strip of the main window driven through its real widgets: ComboBox4, Edit1 and
// "Поиск", on a temporary Access.mdb in the working folder.

#include "dates/DateMask.h"
#include "dates/RegionalSettings.h"
#include "prompt/ErrorDisplay.h"
#include "store/RecordSearch.h"
#include "store/RegistrationRecord.h"
#include "store/Table.h"
#include "tests/dates/DateTestSettings.h"
#include "tests/support/KeyTyping.h"
#include "tests/support/TestClock.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/MainWindowFixture.h"
#include "window/DBEdit.h"
#include "window/DBNavigator.h"
#include "window/MaskEdit.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

using Row = TestDatabase::Row;

// The records, in the table's order; "Код" runs 1 to 6.
QList<Row> records()
{
    // The lambda fixes which columns a record gets, and fromUtf8 decodes the Cyrillic literals.
    // The number goes in as a QVariant holding an int, while the dates go in as text with a time
    // of day. "Код" is not set here, and neither is the kind of application, which is why the
    // search by category 3 finds no record.
    const auto row = [](const char* surname, const char* name, QVariant number, const char* identity,
                        const char* birth, const char* issue, const char* registration) {
        return Row{{QStringLiteral("Фамилия"), QString::fromUtf8(surname)},
                   {QStringLiteral("Имя"), QString::fromUtf8(name)},
                   {QStringLiteral("Номер документа"), number},
                   {QStringLiteral("номер уд личности"), QString::fromUtf8(identity)},
                   {QStringLiteral("Дата рождения"), QString::fromUtf8(birth)},
                   {QStringLiteral("Дата выдачи"), QString::fromUtf8(issue)},
                   {QStringLiteral("Дата регистрации"), QString::fromUtf8(registration)}};
    };
    // Expected results depend on the order and spelling of these rows. Two surnames begin with
    // "ив" in different case, three document numbers begin with 12, two identity numbers begin
    // with "ab" in different case, and one registration has a time of day. Changing a row can
    // change the answer of several tests.
    return {
        row("Петров", "Пётр", 123, "AB-77", "1985-05-05 00:00:00", "2019-01-01 00:00:00",
            "2024-03-01 00:00:00"),
        row("Ивлев", "Олег", 12, "ab-12", "1990-01-01 00:00:00", "2020-01-01 00:00:00",
            "2024-03-02 10:30:00"),
        row("Сидоров", "Ольга", 1234, "CD-5", "1985-05-12 00:00:00", "2021-06-30 00:00:00",
            "2024-03-03 00:00:00"),
        row("иванова", "Анна", 5, "ZZ-1", "1930-05-12 00:00:00", "2018-02-02 00:00:00",
            "2024-03-04 00:00:00"),
        row("Ёлкин", "Иван", 77, "EF-9", "1977-07-07 00:00:00", "2017-03-03 00:00:00", "2024-03-05 00:00:00"),
        row("Яковлев", "Яков", 9, "XY-3", "1999-09-09 00:00:00", "2016-04-04 00:00:00",
            "2024-03-06 00:00:00"),
    };
}

// Zero-based position of the last record, so 5 for six records. It has to follow any change in the
// number of records.
const int LastRecord = 5;

// A main window on the records, shown and active, under day-first regional settings and a fixed
// today; the boxes and the photo file dialog (Cancel) answered by the test operator.
struct StripFixture : MainWindowFixture
{
    // Read while the members are initialised, before the constructor body installs the test
    // settings, so it still holds what was in force earlier. The destructor puts it back for the
    // tests that follow.
    RegionalSettings previousSettings = RegionalSettings::current();
    TestClock clock{QDateTime(QDate(2024, 6, 1), QTime(12, 0))};

    explicit StripFixture(bool withDatabase = true)
    {
        // The settings and the database are in place before make() opens the window. Passing false
        // leaves out the database, and the window then opens with its table closed.
        RegionalSettings::setCurrent(dateTestSettings(QStringLiteral("ru_RU")));
        if (withDatabase)
            TestDatabase::create(folder(), records());
    }
    ~StripFixture()
    {
        // The window is closed first, while the day-first settings are still in force. The clock
        // is a member, so it too outlives this call.
        close();
        RegionalSettings::setCurrent(previousSettings);
    }

    // Opening is separate from construction because a constructor has no result to return; here a
    // test can stop at QVERIFY when the window does not open.
    bool make() { return open(); }

    Table& table() { return *form->ADOTable1; }
    // The qualified call reads the text held by the Qt line edit itself, whatever text() DBEdit
    // may declare.
    QString surname() const { return form->DBEdit1->QLineEdit::text(); }
    // Counts the rows in the database rather than in the table object, so a test can tell a
    // written record from one that is only pending.
    int storedRows() const
    {
        return TestDatabase::value(database(), QStringLiteral("SELECT count(*) FROM \"база\""))
            .toInt();
    }

    void goTo(int row)
    {
        // Starting from First makes the result independent of the current record. Row 0 is reached
        // by First alone, which leaves the table at bof; goTo(LastRecord) makes five Next moves
        // and stands on the last record without having tried to pass it.
        QTest::mouseClick(form->DBNavigator1->button(DBNavigator::First), Qt::LeftButton);
        for (int i = 0; i < row; ++i)
            QTest::mouseClick(form->DBNavigator1->button(DBNavigator::Next), Qt::LeftButton);
    }

    // The operator picks a category from the keyboard (-1 leaves none chosen).
    void chooseCategory(int index)
    {
        QComboBox* list = form->ComboBox4;
        list->setFocus();
        // Down only moves forward, so a lower target needs Home first: from 9 to 0, Home is enough
        // and the loop below does not run. With -1 no key is sent only if nothing is chosen yet; a
        // category once chosen cannot be cleared this way.
        if (index < list->currentIndex())
            QTest::keyClick(list, Qt::Key_Home);
        // Ends only when the index reaches the target, so the index must exist in the list.
        while (list->currentIndex() < index)
            QTest::keyClick(list, Qt::Key_Down);
    }

    void typeValue(const QString& text)
    {
        form->Edit1->setFocus();
        KeyTyping::typeText(form->Edit1, text);
    }

    void clickSearch() { QTest::mouseClick(form->Button2, Qt::LeftButton); }

    // The category is chosen before the value is typed, and the button is clicked last. Passing -1
    // or an empty value still clicks the button.
    void search(int category, const QString& value)
    {
        chooseCategory(category);
        typeValue(value);
        clickSearch();
    }

    bool everyMoveEnabled() const
    {
        // One disabled button is enough for false, so the negated form in a test means that at
        // least one move is unavailable, not that all are.
        for (const auto which :
             {DBNavigator::First, DBNavigator::Prior, DBNavigator::Next, DBNavigator::Last}) {
            if (!form->DBNavigator1->button(which)->isEnabled())
                return false;
        }
        return true;
    }
};

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name. Each test builds its own StripFixture, so edits made in one do not reach
// the next.
class TestSearchStrip : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void searchByCategory_data();
    void searchByCategory();
    void sameSearchTwice();
    void categoryMadeReadyWhileTheOperatorWaits();
    void foundAtEitherEnd_data();
    void foundAtEitherEnd();
    void nothingToSearchOnlyCleansUp_data();
    void nothingToSearchOnlyCleansUp();
    void searchDuringInsert_data();
    void searchDuringInsert();
    void failedPendingCheckKeepsTheBox();
    void enterInValueBoxOpensPhotoDialog();
};

// Qt Test calls this before each test function, and again for each data row.
void TestSearchStrip::init()
{
    ErrorDisplay::setCaption(QStringLiteral("Registr"));
}

void TestSearchStrip::searchByCategory_data()
{
    // The category is the zero-based index in ComboBox4, so reordering that list would shift these
    // numbers.
    QTest::addColumn<int>("category");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("found"); // the surname then shown; "" when nothing moves

    // Matching is by beginning and ignores case, and the first match in alphabetical order wins:
    // "иванова" comes before "Ивлев" because "а" sorts before "л", although "Ивлев" is earlier in
    // the table.
    QTest::newRow("surname, small letters") << 0 << "ив"
                                            << "иванова";
    QTest::newRow("surname, capitals") << 0 << "ИВЛ"
                                       << "Ивлев";
    QTest::newRow("surname with ё") << 0 << "ёл"
                                    << "Ёлкин";
    QTest::newRow("surname, no match") << 0 << "ж"
                                       << "";
    QTest::newRow("first name") << 1 << "ольг"
                                << "Сидоров";
    QTest::newRow("first name, е is not ё") << 1 << "петр"
                                            << "";
    QTest::newRow("kind of application, none stored") << 3 << "а"
                                                      << "";
    // Document numbers are compared whole: 12 finds the record with 12 although 123 and 1234 begin
    // with the same digits. Text that is not a number, such as 12a, finds nothing and shows no
    // box.
    QTest::newRow("document number 12") << 5 << "12"
                                        << "Ивлев";
    QTest::newRow("document number 123") << 5 << "123"
                                         << "Петров";
    QTest::newRow("document number 12a") << 5 << "12a"
                                         << "";
    // Identity numbers match by beginning, like names: "ab-1" finds "ab-12" and passes over
    // "AB-77".
    QTest::newRow("identity card number") << 7 << "ab-1"
                                          << "Ивлев";
    QTest::newRow("identity card number, capitals") << 7 << "CD"
                                                    << "Сидоров";
    // This category looks in "Код", which follows the order of the records, so 4 is the fourth one
    // and 7 is beyond the last.
    QTest::newRow("registration number") << 8 << "4"
                                         << "иванова";
    QTest::newRow("registration number not held") << 8 << "7"
                                                  << "";
    QTest::newRow("registration number, not a number") << 8 << "4a"
                                                       << "";
    // Six digits are read as day, month and two-digit year: 120585 gives day 12, month 05, year
    // 1985.
    QTest::newRow("date of birth 120585") << 9 << "120585"
                                          << "Сидоров";
    // Five digits are taken as having a one-digit day: 50585 gives day 5, month 05, year 1985.
    QTest::newRow("date of birth 50585") << 9 << "50585"
                                         << "Петров";
    // The fixed clock stands in 2024, so year 30 is taken as 1930 and not 2030. With the real
    // clock this row's result could change as years pass.
    QTest::newRow("date of birth 120530, not in the future") << 9 << "120530"
                                                             << "иванова";
    QTest::newRow("date of birth typed 12.05.85") << 9 << "12.05.85"
                                                  << "";
    QTest::newRow("date of birth typed 12051985") << 9 << "12051985"
                                                  << "";
    QTest::newRow("date of birth typed 5") << 9 << "5"
                                           << "";
    QTest::newRow("date of issue") << 10 << "300621"
                                   << "Сидоров";
    // The stored value has the time 10:30, yet the bare day finds it, so the time of day does not
    // take part in the comparison.
    QTest::newRow("date of registration with a time of day") << 11 << "020324"
                                                             << "Ивлев";
}

void TestSearchStrip::searchByCategory()
{
    QFETCH(int, category);
    QFETCH(QString, typed);
    QFETCH(QString, found);
    StripFixture f;
    QVERIFY(f.make());
    // Starting on the last record makes a failed search visible: the surname must still be
    // "Яковлев", which none of the rows here expects to find.
    f.goTo(LastRecord);
    f.search(category, typed);

    // A search without a match is silent too, so the list of boxes must be empty for every row.
    QCOMPARE(f.user.texts(), QStringList());
    QCOMPARE(f.surname(), found.isEmpty() ? QStringLiteral("Яковлев") : found);
    QCOMPARE(f.table().state(), TableState::Browse);
    if (!found.isEmpty()) {
        QVERIFY(!f.table().bof());
        QVERIFY(!f.table().eof());
        QVERIFY(f.everyMoveEnabled());
    }
    // A search run to its end leaves the box empty and without a mask; the category stays.
    QCOMPARE(f.form->Edit1->editMask(), QString());
    QCOMPARE(f.form->Edit1->shownText(), QString());
    QCOMPARE(f.form->ComboBox4->currentIndex(), category);
}

void TestSearchStrip::sameSearchTwice()
{
    StripFixture f;
    QVERIFY(f.make());
    f.search(0, QStringLiteral("ив"));
    QCOMPARE(f.surname(), QStringLiteral("иванова"));
    // The category is not chosen again, and the box was emptied by the first search, so the same
    // value has to be typed anew.
    f.typeValue(QStringLiteral("ив"));
    f.clickSearch();
    QCOMPARE(f.surname(), QStringLiteral("иванова"));
    // Both searches used the one view the first one sorted.
    const auto* search = dynamic_cast<RecordSearch*>(f.table().rowSearch());
    QVERIFY(search);
    // viewsSorted counts sorts, so 1 after two searches shows that the second one reused the view.
    QCOMPARE(search->viewsSorted(), 1);
    // The navigator still moves in the table's order from there.
    QTest::mouseClick(f.form->DBNavigator1->button(DBNavigator::Next), Qt::LeftButton);
    // In the table "Ёлкин" follows "иванова"; by surname the next would have been "Ивлев".
    QCOMPARE(f.surname(), QStringLiteral("Ёлкин"));
}

// While the operator does nothing, the window makes the search of the strip's category ready
// (the surname while none is chosen), and again after the records change; the search then sorts
// nothing itself.
void TestSearchStrip::categoryMadeReadyWhileTheOperatorWaits()
{
    StripFixture f;
    QVERIFY(f.make());
    const auto* search = dynamic_cast<RecordSearch*>(f.table().rowSearch());
    QVERIFY(search);
    // The preparation happens while events are processed, so the test must wait with QTRY_COMPARE.
    // After a search a plain QCOMPARE is used, because the count must already be right.
    QTRY_COMPARE(search->viewsSorted(), 1);
    QCOMPARE(search->viewField(), int(RegistrationRecord::Surname));
    f.search(0, QStringLiteral("ив"));
    QCOMPARE(f.surname(), QStringLiteral("иванова"));
    QCOMPARE(search->viewsSorted(), 1);

    // A post: made again, of the records as posted.
    QTest::mouseClick(f.form->DBNavigator1->button(DBNavigator::Edit), Qt::LeftButton);
    f.form->DBEdit1->setFocus();
    // End puts the cursor after the existing text, so the letter is appended and "иванова" becomes
    // "ивановаа".
    QTest::keyClick(f.form->DBEdit1, Qt::Key_End);
    KeyTyping::typeText(f.form->DBEdit1, QStringLiteral("а"));
    QTest::mouseClick(f.form->DBNavigator1->button(DBNavigator::Post), Qt::LeftButton);
    QTRY_COMPARE(search->viewsSorted(), 2);
    // The old surname is still a beginning of the new one, so the search matches, and the card
    // must show the posted spelling.
    f.search(0, QStringLiteral("иванова"));
    QCOMPARE(f.surname(), QStringLiteral("ивановаа"));
    QCOMPARE(search->viewsSorted(), 2);

    // Another category chosen: that one.
    f.chooseCategory(1);
    // Waits for the field to change before the count is checked; the category change accounts for
    // the third sort.
    QTRY_COMPARE(search->viewField(), int(RegistrationRecord::FirstName));
    QCOMPARE(search->viewsSorted(), 3);
    f.typeValue(QStringLiteral("ол"));
    f.clickSearch();
    // Both "Олег" and "Ольга" begin with "ол"; "е" sorts before "ь", so "Олег" is found.
    QCOMPARE(f.form->DBEdit2->QLineEdit::text(), QStringLiteral("Олег"));
    QCOMPARE(search->viewsSorted(), 3);
}

void TestSearchStrip::foundAtEitherEnd_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("found");
    QTest::newRow("first, from the first") << 0 << "пет"
                                           << "Петров";
    QTest::newRow("first, from the last") << LastRecord << "пет"
                                          << "Петров";
    QTest::newRow("last, from the last") << LastRecord << "як"
                                         << "Яковлев";
    QTest::newRow("last, from the first") << 0 << "як"
                                          << "Яковлев";
}

void TestSearchStrip::foundAtEitherEnd()
{
    QFETCH(int, start);
    QFETCH(QString, typed);
    QFETCH(QString, found);
    StripFixture f;
    QVERIFY(f.make());
    f.goTo(start);
    // One more Next from the last record is what brings the table to eof. For start 0 the First
    // click in goTo has already set bof.
    if (start == LastRecord)
        QTest::mouseClick(f.form->DBNavigator1->button(DBNavigator::Next), Qt::LeftButton);
    QVERIFY(f.table().bof() || f.table().eof());
    QVERIFY(!f.everyMoveEnabled());
    f.search(0, typed);
    QCOMPARE(f.surname(), found);
    // The flags must clear even when the search lands on the record that was already current, as
    // in the rows that start and end at the same place.
    QVERIFY(!f.table().bof());
    QVERIFY(!f.table().eof());
    QVERIFY(f.everyMoveEnabled());
}

void TestSearchStrip::nothingToSearchOnlyCleansUp_data()
{
    QTest::addColumn<int>("category");
    QTest::addColumn<QString>("typed");
    // Works because a newly opened window has no category chosen, so chooseCategory(-1) sends no
    // key.
    QTest::newRow("no category chosen") << -1 << "ив";
    QTest::newRow("no value typed") << 0 << "";
    QTest::newRow("no value typed, date category") << 9 << "";
}

void TestSearchStrip::nothingToSearchOnlyCleansUp()
{
    QFETCH(int, category);
    QFETCH(QString, typed);
    StripFixture f;
    QVERIFY(f.make());
    // Position 2 is the third record, the one with "Код" 3 that the query at the end reads.
    f.goTo(2);
    // A pending change on the card.
    f.form->DBEdit1->setFocus();
    QTest::keyClick(f.form->DBEdit1, Qt::Key_End);
    KeyTyping::typeText(f.form->DBEdit1, QStringLiteral("ин"));
    // Typing alone puts the table into Edit. Without this check the later ones could pass with no
    // change pending.
    QCOMPARE(f.table().state(), TableState::Edit);

    f.search(category, typed);
    QCOMPARE(f.user.texts(), QStringList());
    QCOMPARE(f.form->Edit1->shownText(), QString());
    QCOMPARE(f.form->Edit1->editMask(), QString());
    // The record and its pending change stay as they were; nothing was written.
    QCOMPARE(f.table().state(), TableState::Edit);
    QCOMPARE(f.table().currentRow(), 2);
    QCOMPARE(f.surname(), QStringLiteral("Сидоровин"));
    // Reads the database directly, because the card already shows the changed surname.
    QCOMPARE(TestDatabase::value(f.database(),
                                 QStringLiteral("SELECT \"Фамилия\" FROM \"база\" WHERE \"Код\" = 3"))
                 .toString(),
             QStringLiteral("Сидоров"));
}

void TestSearchStrip::searchDuringInsert_data()
{
    QTest::addColumn<QString>("typedSurname");
    QTest::addColumn<int>("storedRows");
    QTest::addColumn<QString>("found");
    // The new record makes seven, and "Ивакин" comes before "иванова" because "к" sorts before
    // "н", so the search lands on the record just posted.
    QTest::newRow("typed: posted, then found") << "Ивакин" << 7 << "Ивакин";
    // An insert with nothing typed leaves the six records as they were, and "иванова" is again the
    // first match.
    QTest::newRow("nothing typed: dropped") << "" << 6 << "иванова";
}

void TestSearchStrip::searchDuringInsert()
{
    QFETCH(QString, typedSurname);
    QFETCH(int, storedRows);
    QFETCH(QString, found);
    StripFixture f;
    QVERIFY(f.make());
    f.goTo(1);
    QTest::mouseClick(f.form->DBNavigator1->button(DBNavigator::Insert), Qt::LeftButton);
    QCOMPARE(f.table().state(), TableState::Insert);
    if (!typedSurname.isEmpty()) {
        f.form->DBEdit1->setFocus();
        KeyTyping::typeText(f.form->DBEdit1, typedSurname);
    }
    f.search(0, QStringLiteral("ив"));
    QCOMPARE(f.user.texts(), QStringList());
    QCOMPARE(f.table().state(), TableState::Browse);
    // The database and the table are counted separately, so a row present in only one of them
    // would show up.
    QCOMPARE(f.storedRows(), storedRows);
    QCOMPARE(f.table().recordCount(), storedRows);
    QCOMPARE(f.surname(), found);
}

void TestSearchStrip::failedPendingCheckKeepsTheBox()
{
    StripFixture f(false); // no Access.mdb: the table stays closed
    QVERIFY(f.make());
    QVERIFY(!f.table().isActive());
    // Discards the boxes recorded while the window opened without its database, so that the lists
    // below hold only those caused by the searches.
    f.user.shown.clear();

    f.search(9, QStringLiteral("120585"));
    const QString closed = QStringLiteral("ADOTable1: Cannot perform this operation on a closed dataset.");
    QCOMPARE(f.user.texts(), QStringList({closed}));
    // The box keeps the date mask and the text re-formed into it.
    QCOMPARE(f.form->Edit1->editMask(), DateMask::Definition);
    QCOMPARE(f.form->Edit1->shownText(), QStringLiteral("12.05.85"));

    // The next search, by a category without a mask, takes the raw text out of the date mask.
    f.chooseCategory(0);
    f.clickSearch();
    // The recorded boxes add up, so the second click must have added exactly one more with the
    // same text.
    QCOMPARE(f.user.texts(), QStringList({closed, closed}));
    QCOMPARE(f.form->Edit1->editMask(), QString());
    QCOMPARE(f.form->Edit1->shownText(), QStringLiteral("120585"));
}

void TestSearchStrip::enterInValueBoxOpensPhotoDialog()
{
    StripFixture f;
    QVERIFY(f.make());
    f.goTo(2);
    f.chooseCategory(0);
    f.typeValue(QStringLiteral("ив"));
    QTest::keyClick(f.form->Edit1, Qt::Key_Return);
    QCOMPARE(f.user.fileRequests.size(), 1);
    // "ив" would have led to "иванова", so an unchanged surname together with the text left in the
    // box shows that Return did not start a search.
    QCOMPARE(f.surname(), QStringLiteral("Сидоров"));
    QCOMPARE(f.form->Edit1->shownText(), QStringLiteral("ив"));
    QCOMPARE(f.user.texts(), QStringList());
}

// Supplies main() with the application object that the widgets need. The moc output is included
// below because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestSearchStrip)
#include "tst_SearchStrip.moc"
