// Field conversions, the photo and its load sequence, against a real SQLite file.
#include "tests/store/StoreFixture.h"

#include "dates/RegionalSettings.h"
#include "tests/support/TestClock.h"

#include <QFile>
#include <QtTest>

// Each test builds its own temporary database, works on it through Table and Field, and, where it
// posts, reads the result back with a separate query. What is checked is therefore the file's
// content as well as what the field shows. Refused input is checked by its exact message, which
// messageOf() returns, empty when nothing failed.
class FieldTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void assignText_data();
    void assignText();
    void readOnlyKey();
    void acceptsCharacter();
    void dates_data();
    void dates();
    void centuryOfTheValueReadNotTyped();
    void loadFromFileErrors();
    void emptyPhotoFileClearsPhoto();
    void photoLoadSequence_data();
    void photoLoadSequence();
    void photoReadByKeyAndFromEditBuffer();
};

void FieldTest::init()
{
    // Dates are read and shown by the current regional settings. QTest calls init() before each
    // test function and each data row, so a text such as "15.03.85" means the same whatever was
    // set before.
    RegionalSettings::setCurrent(RegionalSettings::fromLocale(QLocale(QStringLiteral("ru_RU"))));
}

// A text assigned to a field: what it shows, whether it holds a value, what is stored after
// post (as SQLite's typeof and the value), or the message.
void FieldTest::assignText_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("null");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("message");

    const int number = RegistrationRecord::DocumentNumber;
    // The %1 stays open here; each refused row fills in the text exactly as typed, blanks
    // included.
    const QString notInteger =
        QStringLiteral("'%1' is not a valid integer value for field 'Номер документа'");
    QTest::newRow("leading zeros") << number << "000123"
                                   << "123" << false << QVariant(123LL) << QString();
    // This row and the next are the two ends of a signed 32-bit integer. One more, 2147483648, is
    // refused further down.
    QTest::newRow("largest") << number << "2147483647"
                             << "2147483647" << false << QVariant(2147483647LL) << QString();
    QTest::newRow("smallest") << number << "-2147483648"
                              << "-2147483648" << false << QVariant(-2147483648LL) << QString();
    // Blanks before the number and a plus sign are dropped, so this is stored as 42. A blank
    // inside or after the digits is refused in the rows below.
    QTest::newRow("leading blanks and plus") << number << "  +42"
                                             << "42" << false << QVariant(42LL) << QString();
    // An empty text is no error for a number: the field becomes null, and null is what the file
    // gets.
    QTest::newRow("empty gives no value") << number << ""
                                          << "" << true << QVariant() << QString();
    // For a row with a message, assignText() checks the message, the unchanged display text and
    // that nothing counts as modified, then returns. The shown, null and stored columns of such
    // rows are not compared.
    QTest::newRow("beyond 32 bits") << number << "2147483648"
                                    << "" << false << QVariant(5LL)
                                    << notInteger.arg(QStringLiteral("2147483648"));
    QTest::newRow("inner blank") << number << "12 3"
                                 << "" << false << QVariant(5LL) << notInteger.arg(QStringLiteral("12 3"));
    QTest::newRow("trailing blank") << number << "12 "
                                    << "" << false << QVariant(5LL) << notInteger.arg(QStringLiteral("12 "));
    QTest::newRow("sign alone") << number << "-"
                                << "" << false << QVariant(5LL) << notInteger.arg(QStringLiteral("-"));
    QTest::newRow("decimal") << number << "1.5"
                             << "" << false << QVariant(5LL) << notInteger.arg(QStringLiteral("1.5"));
    // These are digits to Unicode, and would read as 12, but a number takes just 0 to 9.
    QTest::newRow("arabic-indic digits")
        << number << "١٢"
        << "" << false << QVariant(5LL) << notInteger.arg(QStringLiteral("١٢"));

    const int city = RegistrationRecord::City;
    // The name has 13 letters, and the field keeps the first ten.
    QTest::newRow("city cut to 10") << city << "Петропавловск"
                                    << "Петропавл"
                                       "о"
                                    << false << QVariant(QStringLiteral("Петропавло")) << QString();
    // A character is a code point: twelve emoji keep ten, and a pair at the cut is not split.
    const QString emoji = QStringLiteral("\U0001F600");
    // Each emoji takes two UTF-16 units in a QString, so the twelve are 24 units long and the ten
    // that remain are 20. A limit counted in units would keep five.
    QTest::newRow("city of emoji cut to 10 characters")
        << city << emoji.repeated(12) << emoji.repeated(10) << false << QVariant(emoji.repeated(10)) << QString();
    // Nine letters and the emoji make ten characters but eleven units. Cutting at ten units would
    // leave half a surrogate pair; here the emoji stays whole and the last letter goes.
    QTest::newRow("city with a pair at the cut")
        << city << QStringLiteral("Алматыкал") + emoji + QStringLiteral("Х")
        << QStringLiteral("Алматыкал") + emoji << false << QVariant(QStringLiteral("Алматыкал") + emoji)
        << QString();
    // Unlike a number, a text field keeps an empty text as a value: it is not null, and an empty
    // string is stored.
    QTest::newRow("city empty text") << city << ""
                                     << "" << false << QVariant(QString("")) << QString();
    // With 18 characters this is well past the ten that City keeps, which shows that the limit
    // belongs to the field and not to text in general.
    QTest::newRow("surname kept whole")
        << int(RegistrationRecord::Surname) << "Нурмухамедов-Ақжол"
        << "Нурмухамедов-Ақжол" << false << QVariant(QStringLiteral("Нурмухамедов-Ақжол")) << QString();
}

void FieldTest::assignText()
{
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QFETCH(bool, null);
    QFETCH(QVariant, stored);
    QFETCH(QString, message);

    // Both columns under test start with a value, so a refused text has something to leave in
    // place and an empty one has something to replace.
    StoreFixture f(
        {{{QStringLiteral("Номер документа"), 5}, {QStringLiteral("Город"), QStringLiteral("Алматы")}}});
    Table& t = *f.table;
    t.open();
    t.edit();
    Field& target = t.field(field);
    const QString before = target.displayText();
    // Rows that should succeed have an empty message, so this one comparison covers both outcomes.
    QCOMPARE(messageOf([&] { target.assignText(text); }), message);
    if (!message.isEmpty()) {
        QCOMPARE(target.displayText(), before); // the field keeps its value
        QVERIFY(!t.isModified());
        return;
    }
    QCOMPARE(target.displayText(), shown);
    QCOMPARE(target.editText(), shown);
    QCOMPARE(target.isNull(), null);
    t.post();
    const QString column = target.fieldName();
    // The query needs no condition because the table holds one row.
    const QVariant value =
        TestDatabase::value(f.file, QStringLiteral("SELECT \"%1\" FROM \"база\"").arg(column));
    QCOMPARE(value, stored);
    QCOMPARE(target.displayText(), shown);
}

void FieldTest::readOnlyKey()
{
    StoreFixture f(surnameRows({QStringLiteral("A")}));
    f.table->open();
    f.table->edit();
    // The table is in edit mode, so the refusal comes from the field being read-only and not from
    // the table's state.
    QCOMPARE(messageOf([&] { f.table->field(RegistrationRecord::Key).assignText(QStringLiteral("7")); }),
             QStringLiteral("Field 'Код' cannot be modified"));
    QVERIFY(f.table->field(RegistrationRecord::Key).isReadOnly());
    QCOMPARE(f.table->field(RegistrationRecord::Key).displayText(), QStringLiteral("1"));
}

void FieldTest::acceptsCharacter()
{
    StoreFixture f;
    // The table is never opened: which characters a field accepts depends on the field, not on a
    // current record.
    const Field& number = f.table->field(RegistrationRecord::DocumentNumber);
    // Characters are judged one at a time, as they would be typed. A lone sign passes here
    // although assignText() refuses "-" as a whole text, and a blank is refused here although
    // assignText() drops leading ones.
    for (QChar c : QStringLiteral("0123456789+-"))
        QVERIFY(number.acceptsCharacter(c));
    for (QChar c : QStringLiteral(" a.,Я"))
        QVERIFY(!number.acceptsCharacter(c));
    QVERIFY(f.table->field(RegistrationRecord::Surname).acceptsCharacter(QLatin1Char('x')));
    // A date field lets a letter through; whether the text is a date is decided when it is
    // assigned.
    QVERIFY(f.table->field(RegistrationRecord::BirthDate).acceptsCharacter(QLatin1Char('x')));
}

// Dates under Russian settings, today 1 June 2024 (century window 1974..2073).
void FieldTest::dates_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QVariant>("before");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("message");

    const int birth = RegistrationRecord::BirthDate;
    const int issue = RegistrationRecord::IssueDate;
    const QVariant none;
    // Of 1985 and 2085, the first lies in the window.
    QTest::newRow("two-digit year") << issue << none << "15.03.85" << QVariant("1985-03-15 00:00:00")
                                    << "15.03.1985" << QString();
    // A year typed in full is taken as it is, even outside the window.
    QTest::newRow("four-digit year") << issue << none << "15.03.1935" << QVariant("1935-03-15 00:00:00")
                                     << "15.03.1935" << QString();
    QTest::newRow("window places 30 in 2030")
        << issue << none << "01.01.30" << QVariant("2030-01-01 00:00:00") << "01.01.2030" << QString();
    // The same text as in the row above, but 2030 is later than today, so a date of birth goes
    // back a century to 1930.
    QTest::newRow("birth date never in the future")
        << birth << none << "01.01.30" << QVariant("1930-01-01 00:00:00") << "01.01.1930" << QString();
    // The window alone would make 60 into 2060. The stored date ends in the same two digits, so
    // its century is kept.
    QTest::newRow("stored century kept") << issue << QVariant("1960-01-01 00:00:00") << "02.01.60"
                                         << QVariant("1960-01-02 00:00:00") << "02.01.1960" << QString();
    QTest::newRow("time of day kept")
        << issue << none << "15.03.1985 10:20:30" << QVariant("1985-03-15 10:20:30") << "15.03.1985 10:20:30"
        << QString();
    QTest::newRow("empty gives no value")
        << issue << QVariant("1960-01-01 00:00:00") << "" << QVariant() << "" << QString();
    // The field goes on showing the old date, and the post that follows must leave it in the file.
    QTest::newRow("no such day") << issue << QVariant("1960-01-01 00:00:00") << "31.02.85"
                                 << QVariant("1960-01-01 00:00:00") << "01.01.1960"
                                 << QStringLiteral("'31.02.85' is not a valid date and time");
    // A text with nothing but the year filled in is an error, not an empty date, so the message
    // appears even though the field was null and stays null.
    QTest::newRow("blank day and month") << issue << none << "  .  .85" << QVariant() << ""
                                         << QStringLiteral("'  .  .85' is not a valid date and time");
}

void FieldTest::dates()
{
    QFETCH(int, field);
    QFETCH(QVariant, before);
    QFETCH(QString, text);
    QFETCH(QVariant, stored);
    QFETCH(QString, shown);
    QFETCH(QString, message);

    // The window and the check for future birth dates both depend on today, so the clock is fixed
    // before a date is assigned. With the real date the expected years would shift over time.
    TestClock clock(QDateTime(QDate(2024, 6, 1), QTime(12, 0)));
    const QString column = RegistrationRecord::fields()[std::size_t(field)].name;
    StoreFixture f({{{column, before}, {QStringLiteral("Фамилия"), QStringLiteral("A")}}});
    Table& t = *f.table;
    t.open();
    t.edit();
    Field& date = t.field(field);
    QCOMPARE(messageOf([&] { date.assignText(text); }), message);
    QCOMPARE(date.displayText(), shown);
    // An empty display stands for null in each data row, including the refused text on a field
    // that had no value.
    QCOMPARE(date.isNull(), shown.isEmpty());
    // Posting also after a refused text shows that the failed assignment left nothing behind to be
    // written.
    t.post();
    QCOMPARE(TestDatabase::value(f.file, QStringLiteral("SELECT \"%1\" FROM \"база\"").arg(column)), stored);
}

// Two dates typed one after the other within one edit: the century kept for the same two digits
// is that of the value read from the file, and a date of birth is never in the future.
void FieldTest::centuryOfTheValueReadNotTyped()
{
    TestClock clock(QDateTime(QDate(2026, 12, 21), QTime(12, 0)));
    StoreFixture f({{{QStringLiteral("Дата выдачи"), QStringLiteral("1960-01-01 00:00:00")},
                     {QStringLiteral("Фамилия"), QStringLiteral("A")}}});
    Table& t = *f.table;
    t.open();
    t.edit();
    Field& birth = t.field(RegistrationRecord::BirthDate);
    birth.assignText(QStringLiteral("21.12.26"));
    QCOMPARE(birth.displayText(), QStringLiteral("21.12.2026")); // today is no future
    // One day after the fixed today, 2026 would be in the future, so the year becomes 1926.
    birth.assignText(QStringLiteral("22.12.26"));
    QCOMPARE(birth.displayText(), QStringLiteral("22.12.1926"));

    // Today's window runs from 1976 to 2075. The first text puts an unposted 2030 in the field;
    // the second has the digits 60, which the window would turn into 2060. Getting 1960 proves
    // that the century comes from the value read from the file.
    Field& issue = t.field(RegistrationRecord::IssueDate);
    issue.assignText(QStringLiteral("02.01.30")); // the window: 2030
    QCOMPARE(issue.displayText(), QStringLiteral("02.01.2030"));
    issue.assignText(QStringLiteral("03.01.60")); // the stored 1960, not the typed 2030
    QCOMPARE(issue.displayText(), QStringLiteral("03.01.1960"));
    t.post();
    QCOMPARE(TestDatabase::value(f.file, QStringLiteral("SELECT \"Дата рождения\" FROM \"база\"")),
             QVariant("1926-12-22 00:00:00"));
}

void FieldTest::loadFromFileErrors()
{
    StoreFixture f({{{QStringLiteral("Фамилия"), QStringLiteral("A")},
                     {QStringLiteral("Фото"), TestDatabase::bmp(2, 2)}}});
    Table& t = *f.table;
    Field& photo = t.field(RegistrationRecord::Photo);
    const QString missing = f.dir.filePath(QStringLiteral("нет.bmp"));
    // The table is still closed, yet the message is about the file: opening the file comes before
    // the check of the table's state.
    QCOMPARE(messageOf([&] { photo.loadFromFile(missing); }),
             QStringLiteral("Cannot open file \"%1\". No such file or directory").arg(missing));

    const QString picture = f.dir.filePath(QStringLiteral("photo.bmp"));
    QFile out(picture);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // A 5 by 5 picture against the stored 2 by 2, so a photo replaced by mistake would show in the
    // comparison below.
    out.write(TestDatabase::bmp(5, 5));
    out.close();
    QCOMPARE(messageOf([&] { photo.loadFromFile(picture); }),
             QStringLiteral("ADOTable1: Dataset not in edit or insert mode")); // closed
    t.open();
    // An open table in browse mode gets the same message as a closed one; loading does not start
    // an edit by itself.
    QCOMPARE(messageOf([&] { photo.loadFromFile(picture); }),
             QStringLiteral("ADOTable1: Dataset not in edit or insert mode"));
    // A failed load during an edit must cost the operator nothing: the table stays in Edit, the
    // old photo remains and the surname already typed is still pending.
    t.edit();
    t.field(RegistrationRecord::Surname).assignText(QStringLiteral("B"));
    QVERIFY(!messageOf([&] { photo.loadFromFile(missing); }).isEmpty());
    QCOMPARE(t.state(), TableState::Edit);
    QCOMPARE(photo.asBytes(), TestDatabase::bmp(2, 2)); // unchanged
    QCOMPARE(t.field(RegistrationRecord::Surname).displayText(), QStringLiteral("B"));
}

void FieldTest::emptyPhotoFileClearsPhoto()
{
    StoreFixture f({{{QStringLiteral("Фото"), TestDatabase::bmp()}}});
    const QString empty = f.dir.filePath(QStringLiteral("empty.bmp"));
    QFile out(empty);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.close();
    Table& t = *f.table;
    t.open();
    QVERIFY(!t.field(RegistrationRecord::Photo).isNull());
    t.edit();
    // A file of zero bytes clears the photo instead of failing or storing empty data.
    t.field(RegistrationRecord::Photo).loadFromFile(empty);
    QVERIFY(t.field(RegistrationRecord::Photo).isNull());
    t.post();
    // SQLite's typeof gives "null" for NULL but "blob" for a blob of no bytes, so this tells the
    // two apart where reading the bytes alone could not.
    QCOMPARE(TestDatabase::value(f.file, QStringLiteral("SELECT %1 FROM \"база\"")
                                             .arg(TestDatabase::typeOf(QStringLiteral("Фото")))),
             QVariant("null"));
    QVERIFY(t.field(RegistrationRecord::Photo).asBytes().isEmpty());
}

// The photo loader's edit, load from file, post, by the state it starts in. Stored: surnames in
// key order with "+" after each row that holds the loaded photo.
void FieldTest::photoLoadSequence_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("stored");
    QTest::newRow("browse") << "browse" << QString() << "A+,B";
    // On an empty table edit() starts a new record, so one row is stored, with a null surname and
    // the photo.
    QTest::newRow("browse, empty table") << "empty" << QString() << "+";
    // The sequence calls edit() on a table already in Edit. The pending X must survive that and be
    // posted together with the photo.
    QTest::newRow("edit with pending change") << "edit" << QString() << "X+,B";
    // Here too edit() must not start afresh: the new record keeps its surname N and comes last in
    // key order.
    QTest::newRow("insert with typed surname") << "insert" << QString() << "A,B,N+";
    QTest::newRow("inactive") << "inactive"
                              << QStringLiteral(
                                     "ADOTable1: Cannot perform this operation on a closed dataset")
                              << "A,B";
}

void FieldTest::photoLoadSequence()
{
    QFETCH(QString, start);
    QFETCH(QString, message);
    QFETCH(QString, stored);

    StoreFixture f(start == QLatin1String("empty") ? QList<TestDatabase::Row>{}
                                                   : surnameRows({QStringLiteral("A"), QStringLiteral("B")}));
    // The rows start without photos, so a "+" can come from nothing but this load.
    const QByteArray bytes = TestDatabase::bmp(6, 4, 0xaa5500);
    const QString picture = f.dir.filePath(QStringLiteral("photo.bmp"));
    QFile out(picture);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();

    Table& t = *f.table;
    if (start != QLatin1String("inactive"))
        t.open();
    if (start == QLatin1String("edit")) {
        t.edit();
        t.field(RegistrationRecord::Surname).assignText(QStringLiteral("X"));
    } else if (start == QLatin1String("insert")) {
        t.insert();
        t.field(RegistrationRecord::Surname).assignText(QStringLiteral("N"));
    }
    // The first failure leaves the lambda, so on a closed table edit() throws and neither the load
    // nor the post is reached.
    const QString thrown = messageOf([&] {
        t.edit();
        t.field(RegistrationRecord::Photo).loadFromFile(picture);
        t.post();
    });
    QCOMPARE(thrown, message);
    QStringList rows;
    for (const QVariantList& row : TestDatabase::query(
             f.file, QStringLiteral("SELECT \"Фамилия\", \"Фото\" FROM \"база\" ORDER BY \"Код\"")))
        rows << row.value(0).toString() +
                    (row.value(1).toByteArray() == bytes ? QStringLiteral("+") : QString());
    QCOMPARE(rows.join(QLatin1Char(',')), stored);
    // After a successful post the table must stand on the record that took the photo, with its key
    // known, even if the row was inserted just now.
    if (message.isEmpty()) {
        QCOMPARE(t.state(), TableState::Browse);
        QCOMPARE(t.field(RegistrationRecord::Photo).asBytes(), bytes);
        QVERIFY(!t.field(RegistrationRecord::Key).isNull());
    }
}

void FieldTest::photoReadByKeyAndFromEditBuffer()
{
    const QByteArray first = TestDatabase::bmp(2, 2, 0x111111);
    const QByteArray second = TestDatabase::bmp(3, 3, 0x222222);
    // Two photos of different size and colour around a row without one, so that bytes from the
    // wrong row, or left over from the previous one, are noticed.
    StoreFixture f({{{QStringLiteral("Фото"), first}},
                    {{QStringLiteral("Фамилия"), QStringLiteral("B")}},
                    {{QStringLiteral("Фото"), second}}});
    Table& t = *f.table;
    t.open();
    Field& photo = t.field(RegistrationRecord::Photo);
    QCOMPARE(photo.asBytes(), first);
    t.next();
    QVERIFY(photo.isNull());
    QVERIFY(photo.asBytes().isEmpty());
    t.next();
    QCOMPARE(photo.asBytes(), second);
    t.first();
    QCOMPARE(photo.asBytes(), first); // again, from the cache or the file
    t.edit();
    photo.assignBytes(second);
    QCOMPARE(photo.asBytes(), second); // unposted, from the edit buffer
    // Cancel drops the edit buffer, and the photo read afterwards is again the one stored for this
    // key.
    t.cancel();
    QCOMPARE(photo.asBytes(), first);
    t.edit();
    photo.clear();
    QVERIFY(photo.isNull());
    t.post();
    // This photo has been read several times under the same key. After the post the old bytes must
    // not come back from a kept copy.
    QVERIFY(photo.asBytes().isEmpty());
    // The two are the second row, which never had a photo, and the first, cleared just now; the
    // third keeps its own.
    QCOMPARE(
        TestDatabase::value(f.file, QStringLiteral("SELECT count(*) FROM \"база\" WHERE \"Фото\" IS NULL")),
        QVariant(2LL));
}

QTEST_GUILESS_MAIN(FieldTest)
#include "tst_Field.moc"
