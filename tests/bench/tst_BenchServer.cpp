// registr-bench --server on a server the test starts: open and post on its tables run through
// (the post through the store's server engine, its journal entry included) and give their rows.

#include "tests/support/TestDatabase.h"
#include "tests/support/TestServer.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class BenchServerTest : public QObject
{
    Q_OBJECT

private slots:
    void serverWorkloadsRun();
};

void BenchServerTest::serverWorkloadsRun()
{
    const QString bench = qEnvironmentVariable("REGISTR_BENCH");
    if (bench.isEmpty())
        QSKIP("REGISTR_BENCH names no benchmark program");
    TestServer& server = TestServer::shared();
    QVERIFY2(server.isRunning(), qPrintable(server.problem()));
    QTemporaryDir out;
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(bench, {QStringLiteral("--quick"), QStringLiteral("--reps"), QStringLiteral("1"),
                      QStringLiteral("--only"), QStringLiteral("server-open,server-post"),
                      QStringLiteral("--server"), server.address(), QStringLiteral("--mkdb"),
                      qEnvironmentVariable("REGISTR_MKDB"), QStringLiteral("--out"), out.path()});
    QVERIFY(run.waitForFinished(240000));
    const QString output = QString::fromUtf8(run.readAll());
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, qPrintable(output));
    QVERIFY2(!output.contains(QLatin1String("Not measured")), qPrintable(output));
    QFile results(out.filePath(QStringLiteral("results.md")));
    QVERIFY(results.open(QIODevice::ReadOnly));
    const QString table = QString::fromUtf8(results.readAll());
    QVERIFY2(table.contains(QLatin1String("| open, server |")) &&
                 table.contains(QLatin1String("| post, server |")),
             qPrintable(table));
    // The store's posts reached the table with their journal entries (the raw peer writes none).
    const QString schema = server.address(QStringLiteral("bench_2000"));
    QVERIFY(
        TestDatabase::value(schema, QStringLiteral("SELECT count(*) FROM \"журнал\" WHERE \"Изменения\" LIKE "
                                                   "'%Пётр%'"))
            .toInt() > 0);
}

QTEST_GUILESS_MAIN(BenchServerTest)
#include "tst_BenchServer.moc"
