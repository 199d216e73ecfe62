// A program posting records into a database with the change journal is killed with SIGKILL at
// random moments, many times. After every kill: every post that returned has its entry, no entry
// exists without its change, and each record's entries follow one another (what one entry made is
// what the next one found).

#include "tests/reliability/ReliabilitySupport.h"
#include "tests/support/TestDatabase.h"
#include "tools/Schema.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <set>

using namespace Reliability;

namespace {

// The surname an entry leaves behind (the posting program writes every field at each post).
QString surnameAfter(const QString& changesJson, QString* before)
{
    const QJsonArray fields = QJsonDocument::fromJson(changesJson.toUtf8()).array();
    for (const QJsonValue& v : fields) {
        const QJsonObject field = v.toObject();
        if (field.value(QStringLiteral("поле")).toString() == QStringLiteral("Фамилия")) {
            if (before)
                *before = field.value(QStringLiteral("было")).toString();
            return field.value(QStringLiteral("стало")).toString();
        }
    }
    return {};
}

} // namespace

class JournalCrashTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void killedWhilePosting();
};

void JournalCrashTest::initTestCase()
{
    useTestRegionalSettings();
    QVERIFY2(QFile::exists(peerProgram()), qPrintable(peerProgram()));
}

void JournalCrashTest::killedWhilePosting()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("Access.mdb"));
    TestDatabase::createFile(file, TestDatabase::numberedRows(0));
    TestDatabase::runScript(file, QString::fromUtf8(Schema::CreateJournal) + QLatin1Char(';') +
                      QString::fromUtf8(Schema::CreateJournalIndex));

    const int kills = rounds(50);
    QRandomGenerator random(20261221);
    std::map<qint64, qint64> acknowledged; // key -> the last sequence reported posted there
    int reportedPosts = 0;
    int entriesChecked = 0; // summed over the checks after every kill
    int entriesAtEnd = 0;
    QElapsedTimer total;
    total.start();

    for (int run = 0; run < kills; ++run) {
        const qint64 firstSequence = qint64(run + 1) * 100000;
        const int lifetimeMs = 10 + int(random.bounded(150));
        const QString failure = postUntilKilled(dir.path(), firstSequence, lifetimeMs, [&](qint64 key, qint64 sequence) {
            acknowledged[key] = sequence;
            ++reportedPosts;
        });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        QCOMPARE(TestDatabase::integrityCheck(file), QStringLiteral("ok"));
        const QString after = QStringLiteral("after kill %1: ").arg(run);

        std::map<qint64, QString> surnames; // the records as stored
        for (const QVariantList& row :
             TestDatabase::query(file, QStringLiteral("SELECT \"Код\", \"Фамилия\" FROM \"база\"")))
            surnames[row.value(0).toLongLong()] = row.value(1).toString();

        // Each record's entries in order: an insert first, then changes, each finding what the
        // one before it left.
        std::map<qint64, QString> lastLeft;
        std::map<qint64, std::set<QString>> madeByEntries;
        const auto entries =
            TestDatabase::query(file, QStringLiteral("SELECT \"Код\", \"Действие\", \"Изменения\" FROM "
                                           "\"журнал\" ORDER BY \"Номер\""));
        for (const QVariantList& entry : entries) {
            const qint64 key = entry.value(0).toLongLong();
            const QString action = entry.value(1).toString();
            QString before;
            const QString made = surnameAfter(entry.value(2).toString(), &before);
            QVERIFY2(surnames.count(key),
                     qPrintable(after + QStringLiteral("an entry for key %1, which is not "
                                                       "stored")
                                            .arg(key)));
            if (!lastLeft.count(key)) {
                QVERIFY2(action == QStringLiteral("вставка"),
                         qPrintable(after + QStringLiteral("key %1 begins with %2").arg(key).arg(action)));
            } else {
                QVERIFY2(action == QStringLiteral("изменение"), qPrintable(after + action));
                QVERIFY2(
                    before == lastLeft[key],
                    qPrintable(after + QStringLiteral("key %1: an entry found %2, the one before left %3")
                                           .arg(key)
                                           .arg(before, lastLeft[key])));
            }
            lastLeft[key] = made;
            madeByEntries[key].insert(made);
            ++entriesChecked;
        }
        entriesAtEnd = int(entries.size());
        // No change without its entry, no entry without its change: the newest entry of every
        // record made what is stored.
        for (const auto& [key, surname] : surnames) {
            QVERIFY2(lastLeft.count(key), qPrintable(after + QStringLiteral("key %1 has no entry").arg(key)));
            QVERIFY2(lastLeft[key] == surname,
                     qPrintable(after + QStringLiteral("key %1 holds %2, its newest entry made %3")
                                            .arg(key)
                                            .arg(surname, lastLeft[key])));
        }
        // Every post that returned has its entry.
        for (const auto& [key, sequence] : acknowledged) {
            const QString posted = QStringLiteral("Фамилия%1").arg(sequence);
            QVERIFY2(
                madeByEntries[key].count(posted),
                qPrintable(after +
                           QStringLiteral("the post of %1 to key %2 has no entry").arg(posted).arg(key)));
        }
    }
    qInfo(
        "%d kills in %lld ms, %d posts reported before them, %d journal entries at the end, %d entry checks",
        kills, total.elapsed(), reportedPosts, entriesAtEnd, entriesChecked);
    QVERIFY(reportedPosts > 0);
}

QTEST_GUILESS_MAIN(JournalCrashTest)
#include "JournalCrashTest.moc"
