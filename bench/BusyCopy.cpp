// registr-bench-copy: the daily copy of a large file while another desk posts into it.
//
//   registr-bench-copy [--mb N] [--rates 0,1,5] [--data DIR] [--mkdb PATH]
//
// Makes (once, in DIR) a database of about N MB: generated records with photos, and the change
// journal. For each rate, a second process posts that many changes a second (0: none) through the
// store, as a desk does, while this one copies the file the way the program's daily copy does.
// Prints, per rate: the copy's wall time, the CPU the copying process used meanwhile (user +
// system), and the posting desk's posts with their median, p99 and longest wait. Then the same
// for the program's own posts while it makes the day's copy: in one process, the posts through
// its table, the copy either on a connection and a thread of its own or stepped from the table's
// connection between the posts (as the window does it; "longest step" is then the longest a
// click can wait for a step).

#include "bench/Measure.h"
#include "engines/SqliteEngine.h"
#include "engines/SqliteOnlineCopy.h"
#include "failure/Error.h"
#include "store/Connection.h"
#include "store/Table.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QThread>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The first record's surname changed and posted: the milliseconds it took, and whether it was saved.
std::pair<double, bool> timedPost(Table& table, int i)
{
    QElapsedTimer post;
    post.start();
    bool posted = true;
    try {
        table.first();
        table.edit();
        table.fieldByName(QStringLiteral("Фамилия")).assignText(i % 2 ? QStringLiteral("Иванов") : QStringLiteral("Петров"));
        table.post();
    } catch (const Error& e) {
        posted = false;
        std::fprintf(stderr, "post failed: %s\n", qPrintable(e.message()));
        table.cancel();
    }
    return {double(post.nsecsElapsed()) / 1e6, posted};
}

// The posting desk: a change of the first record every 1/rate s until its standard input closes;
// then one line with each post's duration in milliseconds.
int writerMain(const QString& file, double rate)
{
    Connection connection(Connection::connectionStringFor(file));
    Table table(connection);
    table.open();
    std::printf("ready\n");
    std::fflush(stdout);
    std::vector<double> waits;
    QElapsedTimer clock;
    clock.start();
    qint64 next = 0;
    // The parent closes our input when its copy is done; a thread notices.
    std::atomic<bool> stop{false};
    std::thread watcher([&] {
        std::string line;
        while (std::getline(std::cin, line)) {
        }
        stop = true;
    });
    for (int i = 0; !stop.load(); ++i) {
        const qint64 now = clock.elapsed();
        if (now < next) {
            QThread::msleep(ulong(std::min<qint64>(next - now, 20)));
            continue;
        }
        next += qint64(1000.0 / rate);
        waits.push_back(timedPost(table, i).first);
    }
    watcher.join();
    for (double w : waits)
        std::printf("%.3f ", w);
    std::printf("\n");
    return 0;
}

struct OwnRun
{
    double seconds = 0;
    std::vector<double> posts;
    int failed = 0;
    double longestStep = 0;
};

// The program's own posts at rate while it copies file to copy: stepped from the table's
// connection (a step every millisecond between them), or on a connection of its own on a thread.
OwnRun ownPosts(const QString& file, const QString& copy, double rate, bool stepped)
{
    Connection connection(Connection::connectionStringFor(file));
    Table table(connection);
    table.open();
    OwnRun run;
    std::atomic<bool> copied{false};
    std::unique_ptr<SqliteOnlineCopy::SteppedCopy> steps;
    std::thread onItsOwn;
    if (stepped)
        steps = dynamic_cast<const SqliteEngine&>(connection.engine()).steppedCopyTo(copy);
    else
        onItsOwn = std::thread([&] {
            try {
                SqliteOnlineCopy::copy(file, copy);
            } catch (const Error& e) {
                std::fprintf(stderr, "copy failed: %s\n", qPrintable(e.message()));
            }
            copied = true;
        });
    QElapsedTimer clock;
    clock.start();
    qint64 nextPost = 0;
    for (int i = 0; !copied.load(); ++i) {
        if (clock.elapsed() >= nextPost) {
            nextPost += qint64(1000.0 / rate);
            const auto [ms, posted] = timedPost(table, i);
            run.posts.push_back(ms);
            run.failed += posted ? 0 : 1;
        }
        if (steps) {
            QElapsedTimer step;
            step.start();
            const SqliteOnlineCopy::SteppedCopy::Step result = steps->step();
            run.longestStep = std::max(run.longestStep, double(step.nsecsElapsed()) / 1e6);
            if (result == SqliteOnlineCopy::SteppedCopy::Step::StartedAgain) {
                std::fprintf(stderr, "the stepped copy started again\n");
                break;
            }
            if (result == SqliteOnlineCopy::SteppedCopy::Step::Copied) {
                steps->finish();
                copied = true;
            }
        }
        QThread::msleep(1);
    }
    if (onItsOwn.joinable())
        onItsOwn.join();
    run.seconds = double(clock.elapsed()) / 1000.0;
    return run;
}

// Nearest rank, as every other benchmark figure; 0 for a run with no samples (no writer).
double percentile(const std::vector<double>& values, double fraction)
{
    return values.empty() ? 0 : Measure::percentile(values, fraction);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() >= 4 && args[1] == QLatin1String("--writer"))
        return writerMain(args[2], args[3].toDouble());

    int megabytes = 1024;
    QStringList rates{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("5")};
    QString data = QDir::temp().filePath(QStringLiteral("registr-bench-copy"));
    QString mkdb = QFileInfo(args[0]).absolutePath() + QStringLiteral("/../tools/registr-mkdb");
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--mb"))
            megabytes = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--rates"))
            rates = args[i + 1].split(QLatin1Char(','));
        else if (args[i] == QLatin1String("--data"))
            data = args[i + 1];
        else if (args[i] == QLatin1String("--mkdb"))
            mkdb = args[i + 1];
    }
    QDir().mkpath(data);
    // 50 KB photos: 20 records a megabyte.
    const QString file = QDir(data).filePath(QStringLiteral("Access-%1MB.mdb").arg(megabytes));
    if (!QFile::exists(file)) {
        QProcess maker;
        maker.setProcessChannelMode(QProcess::ForwardedChannels);
        maker.start(mkdb, {QStringLiteral("--records"), QString::number(megabytes * 20), QStringLiteral("--photo-bytes"),
                           QStringLiteral("50000"), file});
        if (!maker.waitForFinished(-1) || maker.exitCode() != 0) {
            std::fprintf(stderr, "could not make %s with %s\n", qPrintable(file), qPrintable(mkdb));
            return 1;
        }
    }
    std::printf("file: %s, %.0f MB\n", qPrintable(file), double(QFileInfo(file).size()) / 1e6);
    std::printf("%-12s %10s %12s %7s %14s %14s %14s\n", "posts/s", "copy s", "copy CPU s", "posts",
                "median ms", "p99 ms", "longest ms");
    for (const QString& rateText : rates) {
        const double rate = rateText.toDouble();
        QProcess writer;
        if (rate > 0) {
            writer.start(args[0], {QStringLiteral("--writer"), file, rateText});
            if (!writer.waitForReadyRead(60000) || !writer.readLine().startsWith("ready")) {
                std::fprintf(stderr, "the posting desk did not start: %s\n", writer.readAllStandardError().constData());
                return 1;
            }
            QThread::msleep(1500); // a few posts before the copy starts
        }
        const QString copy = QDir(data).filePath(QStringLiteral("copy.mdb"));
        QFile::remove(copy);
        const double cpuBefore = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        try {
            SqliteOnlineCopy::copy(file, copy);
        } catch (const Error& e) {
            std::fprintf(stderr, "copy failed: %s\n", qPrintable(e.message()));
        }
        const double seconds = double(wall.elapsed()) / 1000.0;
        const double cpu = cpuSeconds() - cpuBefore;
        std::vector<double> waits;
        if (rate > 0) {
            writer.closeWriteChannel();
            writer.waitForFinished(60000);
            std::fputs(writer.readAllStandardError().constData(), stderr);
            for (const QByteArray& w : writer.readAllStandardOutput().simplified().split(' '))
                if (!w.isEmpty())
                    waits.push_back(w.toDouble());
        }
        QFile::remove(copy);
        std::printf("%-12s %10.2f %12.2f %7zu %14.2f %14.2f %14.2f\n", qPrintable(rateText), seconds, cpu,
                    waits.size(), percentile(waits, 0.5), percentile(waits, 0.99),
                    waits.empty() ? 0.0 : *std::max_element(waits.begin(), waits.end()));
        std::fflush(stdout);
    }

    std::printf("\nthe program's own posts while it copies the file\n");
    std::printf("%-12s %-22s %10s %7s %7s %12s %12s %12s %14s\n", "posts/s", "copy", "copy s", "posts", "failed",
                "median ms", "p99 ms", "longest ms", "longest step");
    for (const QString& rateText : rates) {
        const double rate = rateText.toDouble();
        if (rate <= 0)
            continue;
        for (const bool stepped : {false, true}) {
            const QString copy = QDir(data).filePath(QStringLiteral("copy.mdb"));
            QFile::remove(copy);
            const OwnRun run = ownPosts(file, copy, rate, stepped);
            QFile::remove(copy);
            std::printf("%-12s %-22s %10.2f %7zu %7d %12.2f %12.2f %12.2f %14.2f\n", qPrintable(rateText),
                        stepped ? "stepped, own connection" : "thread, its connection", run.seconds,
                        run.posts.size(), run.failed, percentile(run.posts, 0.5), percentile(run.posts, 0.99),
                        run.posts.empty() ? 0.0 : *std::max_element(run.posts.begin(), run.posts.end()),
                        run.longestStep);
            std::fflush(stdout);
        }
    }
    return 0;
}
