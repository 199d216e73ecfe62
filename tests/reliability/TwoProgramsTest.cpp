// Two programs on one Access.mdb: this test's store and a second store in another process
// (reliability-peer), or the sqlite3 command-line tool. A post or delete that finds its row changed
// or removed meanwhile must be refused with a message that says so, keeping the typed values.

#include "failure/Error.h"
#include "store/Connection.h"
#include "store/Table.h"
#include "tests/reliability/ReliabilitySupport.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Reliability;
using namespace RegistrationRecord;

// A case drives two stores over one temporary database: the Table in this process by direct calls,
// and the peer process by text commands with text replies. init gives it a new file of five rows
// with both stores open, and cleanup takes everything down again. One side changes or removes a
// row while the other still holds the earlier values, and the other side then posts or deletes.
// The result is judged by the error message, by the values still in the edited fields, and by the
// file itself, read with separate SQL queries.
class TwoProgramsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sameRecordEditedByBoth_data();
    void sameRecordEditedByBoth();
    void recordDeletedByTheOther_data();
    void recordDeletedByTheOther();
    void deleteOfARecordChangedByTheOther();
    void changeMadeWithTheCommandLineTool();
    void photoChangedByTheOther();
    void changesOfOtherRecordsDoNotConflict();

private:
    QString surnameInFile(qint64 key) const;
    qint64 rowsWithKey(qint64 key) const;
    static void verifyConflictMessage(const QString& message);

    // Declared in the order init fills them. Members are destroyed in reverse, so even without
    // cleanup the table goes before the connection it was built on, and the folder goes last.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;
    std::unique_ptr<Connection> m_connection;
    std::unique_ptr<Table> m_table;
    std::unique_ptr<Peer> m_peer;
};

// A missing peer program is reported once, with its path, and no case is run; otherwise init would
// fail to start the peer for every case.
void TwoProgramsTest::initTestCase()
{
    useTestRegionalSettings();
    QVERIFY2(QFile::exists(peerProgram()), qPrintable(peerProgram()));
}

// The connection is made without a path, so the current directory must be the new folder before it
// is created. The peer is told the same folder when it starts.
void TwoProgramsTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
    m_file = m_dir->filePath(QStringLiteral("Access.mdb"));
    // Keys run from 1 to 5 and the surnames carry the key, Фамилия1 to Фамилия5. The row counts
    // and untouched surnames expected by the cases rest on this.
    TestDatabase::createFile(m_file, TestDatabase::numberedRows(5));
    m_connection = std::make_unique<Connection>();
    m_table = std::make_unique<Table>(*m_connection);
    m_table->open();
    m_peer = std::make_unique<Peer>();
    QVERIFY(m_peer->start(m_dir->path()));
    QCOMPARE(m_peer->command(QStringLiteral("open")), QStringLiteral("ok"));
}

// The peer goes first, while the folder it works in still exists. This process then leaves the
// folder before it is removed, because Windows does not delete a directory that is some process's
// current one.
void TwoProgramsTest::cleanup()
{
    m_peer.reset();
    m_table.reset();
    m_connection.reset();
    QDir::setCurrent(QDir::rootPath());
    m_dir.reset();
}

// Asks the file by a query of its own, not m_table, which may still show typed values that were
// refused.
QString TwoProgramsTest::surnameInFile(qint64 key) const
{
    return TestDatabase::value(m_file, QStringLiteral("SELECT \"Фамилия\" FROM \"база\" WHERE \"Код\" = ?"), {key})
        .toString();
}

qint64 TwoProgramsTest::rowsWithKey(qint64 key) const
{
    return TestDatabase::value(m_file, QStringLiteral("SELECT count(*) FROM \"база\" WHERE \"Код\" = ?"), {key})
        .toLongLong();
}

// A failed check returns from this helper only: the calling case is marked as failed but runs on
// to its next line. Any wording around the phrase is accepted.
void TwoProgramsTest::verifyConflictMessage(const QString& message)
{
    // The operator must learn that someone else changed the record, not just that the post failed.
    QVERIFY2(message.contains(QStringLiteral("another program"), Qt::CaseInsensitive), qPrintable(message));
}

// The City row has the two programs change different fields. It must be refused like the others,
// since a conflict concerns the whole record and not just the fields both sides typed into.
void TwoProgramsTest::sameRecordEditedByBoth_data()
{
    QTest::addColumn<bool>("peerPostsFirst");
    QTest::addColumn<int>("peerField");
    QTest::newRow("the other program posts first, same field") << true << int(Surname);
    QTest::newRow("the other program posts first, another field") << true << int(City);
    QTest::newRow("this program posts first") << false << int(Surname);
}

void TwoProgramsTest::sameRecordEditedByBoth()
{
    QFETCH(bool, peerPostsFirst);
    QFETCH(int, peerField);
    const int total = rounds(25);
    const qint64 key = 3;
    // A completed round adds one to exactly one of these counters, so a good run of 25 rounds ends
    // with 25, 0 and 0.
    int refused = 0;
    int silentOverwrites = 0;
    int otherFailures = 0;

    for (int round = 0; round < total; ++round) {
        // Both programs see the record as it is in the file now.
        m_table->refresh();
        // Both sides are put on the key explicitly, so a round does not depend on where a refresh
        // leaves the current record.
        gotoKey(*m_table, key);
        QCOMPARE(m_peer->command(QStringLiteral("refresh")), QStringLiteral("ok"));
        QCOMPARE(m_peer->command(QStringLiteral("goto %1").arg(key)), QStringLiteral("ok"));

        // The round number makes each value unique: in round 7 the file can hold Наша7 or Их7,
        // which tells whose post got in and cannot be mistaken for a value left by round 6.
        const QString ours = QStringLiteral("Наша%1").arg(round);
        const QString theirs = QStringLiteral("Их%1").arg(round);
        m_table->edit();
        m_table->field(Surname).assignText(ours);
        // A second typed field, so that a refusal has to keep the whole edit and not only the
        // surname.
        m_table->field(DocumentNumber).assignText(QString::number(1000 + round));
        QCOMPARE(m_peer->command(QStringLiteral("edit")), QStringLiteral("ok"));
        QCOMPARE(m_peer->command(QStringLiteral("set %1 %2").arg(peerField).arg(theirs.left(10))),
                 QStringLiteral("ok"));

        if (peerPostsFirst) {
            QCOMPARE(m_peer->command(QStringLiteral("post")), QStringLiteral("ok"));
            // Read after the peer's post, so it fits both fields: in round 0 it is Их0 when the
            // peer changed the surname, and still Фамилия3 when it changed the city.
            const QString before = surnameInFile(key);
            try {
                m_table->post();
                // Reached only when post did not throw. Our surname in the file then means that
                // the peer's change was passed over without a word.
                if (surnameInFile(key) == ours)
                    ++silentOverwrites;
                else
                    ++otherFailures;
                continue;
            } catch (const Error& error) {
                verifyConflictMessage(error.message());
                ++refused;
            }
            // Refused: our typed values are still there to post again or cancel, the file untouched.
            QCOMPARE(m_table->state(), TableState::Edit);
            QCOMPARE(m_table->field(Surname).displayText(), ours);
            QCOMPARE(m_table->field(DocumentNumber).displayText(), QString::number(1000 + round));
            QCOMPARE(surnameInFile(key), before);
            // Gives up the refused edit, so the next round's refresh and edit do not start with
            // this one still open.
            m_table->cancel();
        } else {
            // Not inside a try: the peer has typed but not posted, so nothing in the file has
            // changed and this post must succeed.
            m_table->post();
            QCOMPARE(surnameInFile(key), ours);
            // The peer's refusal arrives as a reply that is not ok, with the message as its text,
            // where our own side gets an exception.
            const Reply reply = Reply::parse(m_peer->command(QStringLiteral("post")));
            if (reply.ok) {
                ++silentOverwrites;
                continue;
            }
            verifyConflictMessage(reply.text);
            ++refused;
            // section counts from 0, so this takes the second word of the reply, the one after the
            // leading "ok".
            QCOMPARE(m_peer->command(QStringLiteral("state")).section(QLatin1Char(' '), 1, 1),
                     QStringLiteral("2"));
            QCOMPARE(m_peer->command(QStringLiteral("get %1").arg(peerField)),
                     QStringLiteral("ok ") + theirs.left(10));
            QCOMPARE(surnameInFile(key), ours);
            QCOMPARE(m_peer->command(QStringLiteral("cancel")), QStringLiteral("ok"));
        }
    }
    qInfo("%d rounds: %d refused, %d silent overwrites, %d other outcomes", total, refused, silentOverwrites,
          otherFailures);
    QCOMPARE(silentOverwrites, 0);
    QCOMPARE(otherFailures, 0);
    QCOMPARE(refused, total);
    QCOMPARE(TestDatabase::integrityCheck(m_file), QStringLiteral("ok"));
}

// The fourth combination, a post while browsing, is not listed: it has no edit to post.
void TwoProgramsTest::recordDeletedByTheOther_data()
{
    QTest::addColumn<bool>("editing");
    QTest::addColumn<bool>("ourDelete");
    QTest::newRow("post of the edited record") << true << false;
    QTest::newRow("delete while editing") << true << true;
    QTest::newRow("delete while browsing") << false << true;
}

void TwoProgramsTest::recordDeletedByTheOther()
{
    QFETCH(bool, editing);
    QFETCH(bool, ourDelete);
    const qint64 key = 2;
    gotoKey(*m_table, key);
    if (editing) {
        m_table->edit();
        m_table->field(Surname).assignText(QStringLiteral("Изменена"));
    }
    QCOMPARE(m_peer->command(QStringLiteral("goto %1").arg(key)), QStringLiteral("ok"));
    QCOMPARE(m_peer->command(QStringLiteral("delete")), QStringLiteral("ok"));
    QCOMPARE(rowsWithKey(key), 0);

    try {
        if (ourDelete)
            m_table->deleteRecord();
        else
            m_table->post();
        QFAIL("the operation on a record removed by another program was not refused");
    } catch (const Error& error) {
        verifyConflictMessage(error.message());
    }
    // A refused delete must leave an open edit as it was, just like a refused post.
    if (editing) {
        QCOMPARE(m_table->state(), TableState::Edit);
        QCOMPARE(m_table->field(Surname).displayText(), QStringLiteral("Изменена"));
    }
    // The deleted row never comes back, whatever the operator does next.
    QCOMPARE(rowsWithKey(key), 0);
    // Also called for the browsing row, where there is no edit to give up.
    m_table->cancel();
    m_table->refresh();
    QCOMPARE(rowsWithKey(key), 0);
    // Five rows less the one the peer deleted. The table after its refresh and the file must agree
    // on it.
    QCOMPARE(m_table->recordCount(), 4);
    QCOMPARE(TestDatabase::value(m_file, QStringLiteral("SELECT count(*) FROM \"база\"")).toInt(), 4);
}

// Nothing is being edited here, yet the delete must be refused: it would remove values that the
// operator at this program has not seen.
void TwoProgramsTest::deleteOfARecordChangedByTheOther()
{
    const qint64 key = 4;
    gotoKey(*m_table, key);
    QCOMPARE(m_peer->command(QStringLiteral("goto %1").arg(key)), QStringLiteral("ok"));
    QCOMPARE(m_peer->command(QStringLiteral("edit")), QStringLiteral("ok"));
    // Field 1 of the peer's command is the surname, as the check of the file at the end confirms.
    QCOMPARE(m_peer->command(QStringLiteral("set 1 Новее")), QStringLiteral("ok"));
    QCOMPARE(m_peer->command(QStringLiteral("post")), QStringLiteral("ok"));
    try {
        m_table->deleteRecord();
        QFAIL("deleting a record another program changed was not refused");
    } catch (const Error& error) {
        verifyConflictMessage(error.message());
    }
    QCOMPARE(surnameInFile(key), QStringLiteral("Новее"));
}

// The other writer is a plain SQL statement with no store code behind it, so the conflict has to
// be found from what the file holds.
void TwoProgramsTest::changeMadeWithTheCommandLineTool()
{
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite3.isEmpty())
        QSKIP("the sqlite3 command-line tool is not installed");
    const qint64 key = 1;
    gotoKey(*m_table, key);
    m_table->edit();
    m_table->field(Surname).assignText(QStringLiteral("Оператор"));

    QProcess tool;
    tool.setWorkingDirectory(m_dir->path());
    tool.start(sqlite3, {QStringLiteral("Access.mdb"),
                         QStringLiteral("UPDATE \"база\" SET \"Город\" = 'Снаружи' WHERE \"Код\" = 1;")});
    // False if the tool could not be started or is still running after 30 seconds. The exit code
    // then shows that the UPDATE worked, which also means our open edit does not lock other
    // writers out.
    QVERIFY(tool.waitForFinished(30000));
    QCOMPARE(tool.exitCode(), 0);

    try {
        m_table->post();
        QFAIL("a post over a change made with sqlite3 was not refused");
    } catch (const Error& error) {
        verifyConflictMessage(error.message());
    }
    QCOMPARE(m_table->state(), TableState::Edit);
    QCOMPARE(m_table->field(Surname).displayText(), QStringLiteral("Оператор"));
    // The refused post wrote nothing, not even the surname, which the tool had not touched. The
    // two changes are not merged.
    QCOMPARE(surnameInFile(key), QStringLiteral("Фамилия1"));
    QCOMPARE(
        TestDatabase::value(m_file, QStringLiteral("SELECT \"Город\" FROM \"база\" WHERE \"Код\" = 1")).toString(),
        QStringLiteral("Снаружи"));

    // After a refresh the operator sees the other change and can make the edit again.
    m_table->cancel();
    m_table->refresh();
    gotoKey(*m_table, key);
    QCOMPARE(m_table->field(City).displayText(), QStringLiteral("Снаружи"));
    m_table->edit();
    m_table->field(Surname).assignText(QStringLiteral("Оператор"));
    m_table->post();
    QCOMPARE(surnameInFile(key), QStringLiteral("Оператор"));
}

void TwoProgramsTest::photoChangedByTheOther()
{
    // The photo is not held with the rows; its length stands for it in the check.
    const qint64 key = 5;
    gotoKey(*m_table, key);
    m_table->edit();
    m_table->field(Surname).assignText(QStringLiteral("БезФото"));
    QCOMPARE(m_peer->command(QStringLiteral("goto %1").arg(key)), QStringLiteral("ok"));
    QCOMPARE(m_peer->command(QStringLiteral("edit")), QStringLiteral("ok"));
    // The first number is the photo's length in bytes, which the query below reads back. The peer
    // changes only the photo and we change only the surname, and our post must still be refused.
    QCOMPARE(m_peer->command(QStringLiteral("photo 5000 1")), QStringLiteral("ok"));
    QCOMPARE(m_peer->command(QStringLiteral("post")), QStringLiteral("ok"));
    try {
        m_table->post();
        QFAIL("a post over another program's new photo was not refused");
    } catch (const Error& error) {
        verifyConflictMessage(error.message());
    }
    QCOMPARE(m_table->field(Surname).displayText(), QStringLiteral("БезФото"));
    QCOMPARE(
        TestDatabase::value(m_file, QStringLiteral("SELECT length(\"Фото\") FROM \"база\" WHERE \"Код\" = 5")).toInt(),
        5000);
    QCOMPARE(surnameInFile(key), QStringLiteral("Фамилия5"));
}

// Our edit of record 1 stays open while the peer changes record 5 and adds a row. The post has no
// try around it, because neither change may get in its way.
void TwoProgramsTest::changesOfOtherRecordsDoNotConflict()
{
    gotoKey(*m_table, 1);
    m_table->edit();
    m_table->field(Surname).assignText(QStringLiteral("Первая"));
    QCOMPARE(m_peer->command(QStringLiteral("goto 5")), QStringLiteral("ok"));
    QCOMPARE(m_peer->command(QStringLiteral("edit")), QStringLiteral("ok"));
    QCOMPARE(m_peer->command(QStringLiteral("set 1 Пятая")), QStringLiteral("ok"));
    QCOMPARE(m_peer->command(QStringLiteral("post")), QStringLiteral("ok"));
    QCOMPARE(m_peer->command(QStringLiteral("insert")), QStringLiteral("ok"));
    QCOMPARE(m_peer->command(QStringLiteral("set 1 Новая")), QStringLiteral("ok"));
    QCOMPARE(m_peer->command(QStringLiteral("post")), QStringLiteral("ok"));
    m_table->post();
    // Both programs add a record at the same time: each gets a key of its own.
    QCOMPARE(m_peer->command(QStringLiteral("insert")), QStringLiteral("ok"));
    QCOMPARE(m_peer->command(QStringLiteral("set 1 ЕщёИх")), QStringLiteral("ok"));
    m_table->insert();
    m_table->field(Surname).assignText(QStringLiteral("ЕщёНаша"));
    // The peer's row is stored between our insert and our post, so a key chosen when our insert
    // began could already be taken by now.
    QCOMPARE(m_peer->command(QStringLiteral("post")), QStringLiteral("ok"));
    m_table->post();
    // DISTINCT makes a shared key count once, so 2 means that both rows are stored and their keys
    // differ.
    QCOMPARE(
        TestDatabase::value(m_file, QStringLiteral("SELECT count(DISTINCT \"Код\") FROM \"база\" WHERE \"Фамилия\" IN "
                                          "('ЕщёИх', 'ЕщёНаша')"))
            .toInt(),
        2);
    QCOMPARE(surnameInFile(1), QStringLiteral("Первая"));
    QCOMPARE(surnameInFile(5), QStringLiteral("Пятая"));
    m_table->refresh();
    // Five rows at the start, then Новая and ЕщёИх from the peer and ЕщёНаша from this side make
    // eight.
    QCOMPARE(TestDatabase::value(m_file, QStringLiteral("SELECT count(*) FROM \"база\"")).toInt(), 8);
}

// No widgets are created here, so a QCoreApplication is enough and the test runs without a
// display.
QTEST_GUILESS_MAIN(TwoProgramsTest)
#include "TwoProgramsTest.moc"
