// The change journal: each insert, change and delete writes exactly its entry in the same
// transaction; a journal that cannot be written refuses the change and leaves the file as it was;
// reading and moving never write.
#include "dates/RegionalSettings.h"
#include "store/ChangeJournal.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/TestFiles.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSysInfo>
#include <QtTest>

namespace {

QByteArray photoA()
{
    // Photos A and B differ in both dimensions and colour, so an entry that mixed up the old and
    // the new one would not match the expected text.
    return TestDatabase::bmp(4, 3, 0x3366cc);
}
QByteArray photoB()
{
    return TestDatabase::bmp(5, 2, 0xcc3366);
}

QString photoText(const QByteArray& bytes)
{
    // The form in which an entry's changes name a photo: its size and digest instead of its bytes,
    // so one changed byte shows even when the length is the same.
    return QStringLiteral("фото, %1 байт, SHA-256 %2")
        .arg(bytes.size())
        .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
}

// Everything the database holds, as far as the tests can tell on either engine: every row of
// both tables (and on SQLite the file's bytes).
QString contents(const QString& file)
{
    QStringList rows;
    for (const char* table : {"база", "журнал"}) {
        for (const QVariantList& row : TestDatabase::query(
                 file, QStringLiteral("SELECT * FROM \"%1\"").arg(QString::fromUtf8(table)))) {
            QStringList cells;
            // Null is spelled out, so that a null turned into an empty text counts as a
            // difference.
            for (const QVariant& v : row)
                cells << (v.isNull() ? QStringLiteral("NULL") : v.toString());
            rows << cells.join(QLatin1Char('|'));
        }
    }
    // The digest of the whole file also catches a write that leaves both tables reading the same.
    // A server has no such file, so there the rows alone are compared.
    if (!TestDatabase::onServer())
        rows << QString::fromLatin1(
            QCryptographicHash::hash(fileBytes(file), QCryptographicHash::Sha256).toHex());
    return rows.join(QLatin1Char('\n'));
}

// A database with "база" (one record, key 1) and a journal made by the given statements.
struct JournalFixture
{
    // By default the journal has its proper shape. A test passes altered statements for a damaged
    // journal, or an empty list for a database without one. The table is left closed, so a test
    // can look at the file before open().
    explicit JournalFixture(const QStringList& journalSql = {QString::fromUtf8(Schema::CreateJournal),
                                                             QString::fromUtf8(Schema::CreateJournalIndex)})
    {
        file = TestDatabase::createWithSql(dir.path(),
                                           QStringList{QString::fromUtf8(Schema::CreateTable)} + journalSql);
        // Written past the Table, so the record leaves no journal entry: whatever a test finds
        // there comes from its own operations. It takes key 1, hence the 2 in the entries of later
        // inserts.
        TestDatabase::insert(file, {{QStringLiteral("Фамилия"), QStringLiteral("Иванов")},
                                    {QStringLiteral("Имя"), QStringLiteral("Иван")},
                                    {QStringLiteral("Номер документа"), 7},
                                    {QStringLiteral("Дата рождения"), QStringLiteral("1985-03-15 00:00:00")},
                                    {QStringLiteral("Фото"), photoA()}});
        connection = std::make_unique<Connection>(connectionStringFor(file));
        table = std::make_unique<Table>(*connection);
    }

    int entryCount() const
    {
        return TestDatabase::value(file, QStringLiteral("SELECT count(*) FROM \"журнал\"")).toInt();
    }

    // Members are destroyed in reverse order: the table goes before the connection it refers to,
    // and the folder is removed last, when nothing holds the file open.
    QTemporaryDir dir;
    QString file;
    std::unique_ptr<Connection> connection;
    std::unique_ptr<Table> table;
};

// Runs "insert; set 1 Петров; photo B; post" style scripts.
void run(Table& t, const QString& script)
{
    // Operations are separated by semicolons and trimmed, so an empty script does nothing. That
    // lets a test pass "all but the last operation" even when there is only one.
    for (QString op : script.split(QLatin1Char(';'))) {
        op = op.trimmed();
        if (op.isEmpty())
            continue;
        const QString word = op.section(QLatin1Char(' '), 0, 0);
        // For "set 1 Петров" this is "1 Петров": field 1, then the text, which may itself contain
        // spaces. "set 7" leaves no text after the number, so the field is assigned an empty text.
        const QString rest = op.section(QLatin1Char(' '), 1);
        if (word == QLatin1String("insert"))
            t.insert();
        else if (word == QLatin1String("edit"))
            t.edit();
        else if (word == QLatin1String("post"))
            t.post();
        else if (word == QLatin1String("delete"))
            t.deleteRecord();
        else if (word == QLatin1String("set"))
            t.field(rest.section(QLatin1Char(' '), 0, 0).toInt())
                .assignText(rest.section(QLatin1Char(' '), 1));
        else if (word == QLatin1String("photo"))
            t.field(RegistrationRecord::Photo).assignBytes(rest == QLatin1String("A") ? photoA() : photoB());
        else if (word == QLatin1String("nophoto"))
            t.field(RegistrationRecord::Photo).clear();
        else
            QFAIL(qPrintable(QStringLiteral("unknown operation ") + op));
    }
}

// "вставка 2 | Фамилия=Петров; Фото=…" for an entry: "F=v" for one side, "F:before>after" for both.
QString render(const ChangeJournal::Entry& e)
{
    // The entry's JSON as one line that a test can compare. An insert's fields carry only "стало",
    // a delete's only "было", a change's both.
    QStringList fields;
    for (const QJsonValue& v : e.changes) {
        const QJsonObject o = v.toObject();
        const QString name = o.value(QStringLiteral("поле")).toString();
        // What counts is whether the key is there, not its value: a field that was emptied has
        // "стало" with null and shows as "Номер документа:7>", with nothing after the sign.
        const bool before = o.contains(QStringLiteral("было"));
        const bool after = o.contains(QStringLiteral("стало"));
        if (before && after)
            fields << name + QLatin1Char(':') + ChangeJournal::valueText(o.value(QStringLiteral("было"))) +
                          QLatin1Char('>') + ChangeJournal::valueText(o.value(QStringLiteral("стало")));
        else
            fields << name + QLatin1Char('=') +
                          ChangeJournal::valueText(
                              o.value(before ? QStringLiteral("было") : QStringLiteral("стало")));
    }
    // A missing key shows as -1, so it cannot pass for the key of a record in these tests.
    return QStringLiteral("%1 %2 | %3")
        .arg(e.action)
        .arg(e.key.value_or(-1))
        .arg(fields.join(QStringLiteral("; ")));
}

} // namespace

// Most tests build a JournalFixture, drive its Table through run() and then look at both sides:
// the entries read back through the table's journal, and the file read apart from it by
// TestDatabase. The data functions hold the scripts and the exact texts expected.
class JournalTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void entryOfEachAction_data();
    void entryOfEachAction();
    void deleteKeepsTheWholeRow();
    void unwritableJournalRefusesAndChangesNothing_data();
    void unwritableJournalRefusesAndChangesNothing();
    void readingNeverWrites_data();
    void readingNeverWrites();
    void photoReplacedMeanwhileIsAConflict();
    void journalNamedInCapitals();
};

void JournalTest::initTestCase()
{
    // Dates are typed by the regional settings, so these are fixed for all tests: "01.02.1990"
    // must mean 1 February on a machine with any locale.
    RegionalSettings::setCurrent(RegionalSettings::fromLocale(QLocale(QStringLiteral("ru_RU"))));
}

void JournalTest::entryOfEachAction_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("entry");

    // Fields the script does not set stay out of the entry of an insert, unlike that of a delete,
    // which lists the whole row.
    QTest::newRow("insert") << "insert; set 1 Петров; set 7 42; photo B; post"
                            << QStringLiteral("вставка 2 | Фамилия=Петров; Номер документа=42; Фото=") +
                                   photoText(photoB());
    QTest::newRow("insert of nothing but a photo")
        << "insert; photo A; post" << QStringLiteral("вставка 2 | Фото=") + photoText(photoA());
    QTest::newRow("change") << "edit; set 1 Петров; set 2 Пётр; post"
                            << "изменение 1 | Фамилия:Иванов>Петров; Имя:Иван>Пётр";
    // The date is typed in the regional form but journalled as stored, with its time. The empty
    // "set 7" turns the number 7 into null.
    QTest::newRow("change of a date and a number")
        << "edit; set 4 01.02.1990; set 7 ; post"
        << "изменение 1 | Дата рождения:1985-03-15 00:00:00>1990-02-01 00:00:00; Номер документа:7>";
    QTest::newRow("change of the photo")
        << "edit; photo B; post"
        << QStringLiteral("изменение 1 | Фото:%1>%2").arg(photoText(photoA()), photoText(photoB()));
    QTest::newRow("photo removed") << "edit; nophoto; post"
                                   << QStringLiteral("изменение 1 | Фото:%1>").arg(photoText(photoA()));
    // Surname is assigned but equal to the stored one, so only the patronymic is listed; it was
    // null, hence nothing before the sign.
    QTest::newRow("a field set to its own value is no change") << "edit; set 1 Иванов; set 3 Иванович; post"
                                                               << "изменение 1 | Отчество:>Иванович";
}

void JournalTest::entryOfEachAction()
{
    QFETCH(QString, script);
    QFETCH(QString, entry);
    JournalFixture f;
    f.table->open();
    // The journal must have been found at open, or the read below would go through a null pointer.
    QVERIFY(f.table->journal());
    // Taken in UTC like the entry's time. The second subtracted leaves room for rounding between
    // the two clocks' readings.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    run(*f.table, script);
    QCOMPARE(f.table->state(), TableState::Browse);

    const auto entries = f.table->journal()->read(f.connection->engine());
    // Exactly one entry for the whole script: assigning fields writes nothing, only post does.
    QCOMPARE(int(entries.size()), 1);
    const ChangeJournal::Entry& e = entries.front();
    QCOMPARE(render(e), entry);
    QCOMPARE(e.user, ChangeJournal::userName());
    // Without this, two empty names would compare as equal above.
    QVERIFY(!e.user.isEmpty());
    QCOMPARE(e.machine, QSysInfo::machineHostName());
    // The pattern demands milliseconds. The text carries no zone and is parsed as local time, so
    // below only the dates are compared, not the moments.
    const QDateTime utc = QDateTime::fromString(e.timeUtc, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    QVERIFY2(utc.isValid(), qPrintable(e.timeUtc));
    QVERIFY(utc.date() >= before.date());
    // The local time carries its offset from UTC, as in "2001-02-03 04:05:06 +05:00", so it can be
    // read on a machine in another zone.
    QVERIFY2(e.localTime.contains(QRegularExpression(
                 QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d [+-]\\d\\d:\\d\\d$"))),
             qPrintable(e.localTime));
    QVERIFY(e.photo.isEmpty()); // only a delete keeps photo bytes
    // The entry names the record as it is stored.
    QVERIFY(TestDatabase::value(f.file, QStringLiteral("SELECT count(*) FROM \"база\" WHERE \"Код\" = ?"),
                                {*e.key})
                .toInt() == 1);
}

void JournalTest::deleteKeepsTheWholeRow()
{
    JournalFixture f;
    f.table->open();
    // Open leaves the table on its first record, the only one here, so the delete needs no move
    // before it.
    f.table->deleteRecord();
    QCOMPARE(f.table->recordCount(), 0);
    const auto entries = f.table->journal()->read(f.connection->engine(), 1);
    QCOMPARE(int(entries.size()), 1);
    // Fields that were null are listed too, with nothing after the sign, so the entry shows the
    // complete row.
    QCOMPARE(
        render(entries.front()),
        QStringLiteral("удаление 1 | Код=1; Фамилия=Иванов; Имя=Иван; Отчество=; Дата рождения=1985-03-15 "
                       "00:00:00; Вид заявления=; Тип документа=; Номер документа=7; Орган выдачи=; Дата "
                       "выдачи=; Дата регистрации=; номер уд личности=; Регистрационный пункт=; Город=; "
                       "Район=; ЦОН=; Оператор=; Фото=") +
            photoText(photoA()));
    // The changes hold only the photo's digest, so the bytes themselves are kept in the entry's
    // own photo value.
    QCOMPARE(entries.front().photo, photoA());
    // Each stored value is kept with its kind: null stays null, the number a number.
    const QJsonArray changes = entries.front().changes;
    // The rendered line shows null and an empty text alike, so the JSON is asked directly.
    // Positions follow the field order with the key at 0: 3 is Отчество, 7 is Номер документа. A
    // missing "было" would be undefined, not null, and fail here.
    QVERIFY(changes.at(3).toObject().value(QStringLiteral("было")).isNull());
    // toInteger() gives 0 for a JSON string, so a number journalled as the text "7" would not
    // pass.
    QCOMPARE(changes.at(7).toObject().value(QStringLiteral("было")).toInteger(), 7);
}

void JournalTest::unwritableJournalRefusesAndChangesNothing_data()
{
    QTest::addColumn<QStringList>("journalSql");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("message");

    const QString full = QString::fromUtf8(Schema::CreateJournal);
    // The altered shapes are cut out of the real schema by exact text, spacing included. If the
    // schema's text changes and a replacement finds nothing, the journal stays whole, the change
    // succeeds and the row fails for want of a message.
    QString withoutChanges = full;
    withoutChanges.replace(QStringLiteral("\"Изменения\"     TEXT NOT NULL,"), QString());
    QString keyAsText = full;
    keyAsText.replace(QStringLiteral("\"Код\"           INTEGER"), QStringLiteral("\"Код\" TEXT"));
    // The journal has all the columns it needs plus one that must not be null and has no default.
    // Its shape passes the check, and the failure comes only when the entry is inserted.
    QString extraRequired = full;
    extraRequired.replace(QStringLiteral("\"Фото\"          BLOB"),
                          QStringLiteral("\"Фото\" BLOB, \"Подпись\" TEXT NOT NULL"));
    // There are two kinds of message: this one for a journal whose shape is wrong, and another,
    // with the database's own reason, for an entry that the database rejects.
    const QString refusal =
        QStringLiteral("The change journal of this database (table \"журнал\") cannot be written: ");
    const QString bySpec =
        QStringLiteral(" Nothing was changed; the journal must have the shape that registr-mkdb gives it.");

    QTest::newRow("no column Изменения, change") << QStringList{withoutChanges} << "edit; set 1 Петров; post"
                                                 << refusal + "it has no column \"Изменения\"." + bySpec;
    QTest::newRow("no column Изменения, insert")
        << QStringList{withoutChanges} << "insert; set 1 Петров; post"
        << refusal + "it has no column \"Изменения\"." + bySpec;
    QTest::newRow("no column Изменения, delete")
        << QStringList{withoutChanges} << "delete" << refusal + "it has no column \"Изменения\"." + bySpec;
    QTest::newRow("key column of text") << QStringList{keyAsText} << "edit; set 1 Петров; post"
                                        << refusal + "its column \"Код\" is of the kind WideString." + bySpec;
    // A view takes no entry: the changes would go unjournalled.
    const QString view = QStringLiteral(
        "CREATE VIEW \"журнал\" AS SELECT 1 AS \"Номер\", '' AS \"Время UTC\", '' AS \"Местное время\", "
        "'' AS \"Пользователь\", '' AS \"Компьютер\", 1 AS \"Код\", '' AS \"Действие\", '' AS \"Изменения\", "
        "NULL AS \"Фото\" WHERE 0");
    // The view offers every expected column name, so it can be refused only for being a view. All
    // three kinds of change must meet that check.
    for (const char* script : {"edit; set 1 Петров; post", "insert; set 1 Петров; post", "delete"})
        QTest::addRow("a view named журнал: %s", script)
            << QStringList{view} << script << refusal + "\"журнал\" is a view, not a table." + bySpec;
    // Here the entry itself fails, so this row shows that the record's change is undone together
    // with it.
    QTest::newRow("a further required column, change")
        << QStringList{extraRequired} << "edit; set 1 Петров; post"
        << "The change could not be written to the journal (table \"журнал\"): NOT NULL constraint failed: "
           "журнал.Подпись. Nothing was changed.";
    QTest::newRow("a further required column, insert")
        << QStringList{extraRequired} << "insert; set 1 Петров; post"
        << "The change could not be written to the journal (table \"журнал\"): NOT NULL constraint failed: "
           "журнал.Подпись. Nothing was changed.";
    QTest::newRow("a further required column, delete")
        << QStringList{extraRequired} << "delete"
        << "The change could not be written to the journal (table \"журнал\"): NOT NULL constraint failed: "
           "журнал.Подпись. Nothing was changed.";
}

void JournalTest::unwritableJournalRefusesAndChangesNothing()
{
    QFETCH(QStringList, journalSql);
    QFETCH(QString, script);
    QFETCH(QString, message);
    // The rows are told apart by their tags, so the word "view" has to stay in the names of those
    // that use one.
    if (TestDatabase::onServer() && QByteArray(QTest::currentDataTag()).contains("view"))
        QSKIP("a view in a file");
    JournalFixture f(journalSql);
    // Taken before open, so that a write made while opening or preparing the edit would show as
    // well.
    const QString before = contents(f.file);
    f.table->open();
    // Only the last operation, a post or a delete, writes. Those before it are run first, so that
    // the state and count noted between them are the ones a refusal must leave.
    const QStringList ops = script.split(QLatin1Char(';'));
    const QString last = ops.last().trimmed();
    run(*f.table, ops.mid(0, ops.size() - 1).join(QLatin1Char(';')));
    const TableState state = f.table->state();
    const int count = f.table->recordCount();
    const QString refusal = messageOf([&] { run(*f.table, last); });
    const QString writeFailed =
        QStringLiteral("The change could not be written to the journal (table \"журнал\"): ");
    if (TestDatabase::onServer() && message.startsWith(writeFailed)) {
        // The server's reason is told in the engine's own words.
        QVERIFY2(refusal.startsWith(writeFailed) && refusal.endsWith(QStringLiteral(" Nothing was changed.")),
                 qPrintable(refusal));
    } else {
        // SQLite's reason is part of the expected text, so the message is compared whole.
        QCOMPARE(refusal, message);
    }
    // Nothing was written, and the operator's values are still there to cancel or retry.
    QCOMPARE(contents(f.file), before);
    // A refused post stays in edit or insert; a refused delete stays in browse.
    QCOMPARE(f.table->state(), state);
    QCOMPARE(f.table->recordCount(), count);
    // After a refused delete there are no typed values to look for, so the surname is checked only
    // in edit or insert.
    if (state != TableState::Browse)
        QCOMPARE(f.table->field(RegistrationRecord::Surname).displayText(), QStringLiteral("Петров"));
}

void JournalTest::readingNeverWrites_data()
{
    QTest::addColumn<bool>("journal");
    QTest::addColumn<QString>("connectionMode");
    QTest::newRow("with a journal") << true << "";
    QTest::newRow("without a journal") << false << "";
    QTest::newRow("with a journal, Mode=Read") << true << ";Mode=Read";
}

void JournalTest::readingNeverWrites()
{
    QFETCH(bool, journal);
    QFETCH(QString, connectionMode);
    if (TestDatabase::onServer())
        QSKIP("the bytes of a file");
    JournalFixture f(journal ? QStringList{QString::fromUtf8(Schema::CreateJournal)} : QStringList{});
    // A second record, without a photo, gives the moves and the search below somewhere to go.
    TestDatabase::insert(f.file, {{QStringLiteral("Фамилия"), QStringLiteral("Петров")}});
    // Taken after the fixture's last insert. The fixture's own table is never opened here; a
    // second connection does all the reading.
    const QByteArray before = fileBytes(f.file);
    const QDateTime modified = QFileInfo(f.file).lastModified();
    {
        // The block closes this connection before the file is compared, so anything written on
        // closing would be seen too.
        Connection connection(connectionStringFor(f.file) + connectionMode);
        Table table(connection);
        table.open();
        QCOMPARE(table.journal() != nullptr, journal);
        table.last();
        table.first();
        // The search takes the beginning of a surname: "Пет" finds Петров, the record whose photo
        // is empty.
        QVERIFY(table.locate(QStringLiteral("Фамилия"), QStringLiteral("Пет")));
        QCOMPARE(table.field(RegistrationRecord::Photo).asBytes().isEmpty(), true);
        table.first();
        QCOMPARE(table.field(RegistrationRecord::Photo).asBytes(), photoA());
        // With Mode=Read the table may refuse to be changed, and the edit is left out.
        if (table.canModify()) {
            table.edit(); // an edit given up writes nothing either
            table.cancel();
        }
        table.refresh();
        table.close();
    }
    QCOMPARE(fileBytes(f.file), before);
    // The time of change also catches a rewrite with the very same bytes.
    QCOMPARE(QFileInfo(f.file).lastModified(), modified);
    // SQLite keeps its rollback journal under this name while it writes; one left behind would
    // mean that a write had begun.
    QVERIFY(!QFile::exists(f.file + QStringLiteral("-journal")));
}

// The delete entry keeps the photo byte for byte: a photo that another program replaced with one
// of the same length since it was read is not deleted under the old one's name.
void JournalTest::photoReplacedMeanwhileIsAConflict()
{
    JournalFixture f;
    f.table->open();
    // Reading the photo makes the table hold the old bytes before the other program replaces them.
    QCOMPARE(f.table->field(RegistrationRecord::Photo).asBytes(), photoA());
    const QByteArray sameLength = TestDatabase::bmp(4, 3, 0x00ff00);
    // Equal lengths are the point of the test: a comparison by length alone would take the new
    // photo for the old one.
    QCOMPARE(sameLength.size(), photoA().size());
    TestDatabase::execute(f.file, QStringLiteral("UPDATE \"база\" SET \"Фото\" = ?"), {sameLength});
    QVERIFY(messageOf([&] { f.table->deleteRecord(); }).startsWith(QStringLiteral("The record was changed")));
    // The refused delete leaves no entry, as the entry and the deletion stand or fall together.
    QCOMPARE(f.entryCount(), 0);
    // After the refresh the new photo is the one known to the table, so the same delete goes
    // through and its entry keeps the new bytes.
    f.table->refresh();
    f.table->deleteRecord();
    const auto entries = f.table->journal()->read(f.connection->engine());
    QCOMPARE(int(entries.size()), 1);
    QCOMPARE(entries.front().photo, sameLength);
}

// "ЖУРНАЛ" is the journal to the program, which compares names without regard to letter case, but
// not to SQLite, which folds ASCII letters only: it is written under its own spelling.
void JournalTest::journalNamedInCapitals()
{
    if (TestDatabase::onServer())
        QSKIP("names in a file");
    // Both statements are joined into one text, so that the one replacement below renames the
    // table wherever either of them quotes it.
    QString journal = QString::fromUtf8(Schema::CreateJournal) + QLatin1Char(';') +
                      QString::fromUtf8(Schema::CreateJournalIndex);
    journal.replace(QStringLiteral("\"журнал\""), QStringLiteral("\"ЖУРНАЛ\""));
    JournalFixture f({journal});
    f.table->open();
    QVERIFY(f.table->journal());
    run(*f.table, QStringLiteral("edit; set 1 Петров; post"));
    // The query must use the capitals as well: to SQLite "журнал" would be a table that does not
    // exist, which is also why entryCount() is no use here.
    QCOMPARE(TestDatabase::value(f.file, QStringLiteral("SELECT \"Действие\" FROM \"ЖУРНАЛ\"")).toString(),
             QStringLiteral("изменение"));
    // Reading the history has to use the journal's own spelling just as writing does.
    QCOMPARE(f.table->currentRecordHistory().size(), std::size_t(1));
}

QTEST_GUILESS_MAIN(JournalTest)
#include "tst_Journal.moc"
