/*
 * Compares a desk working on a PostgreSQL server with one working on a database file, at several
 * table sizes. For each size, run prepares both stores, starts every measurement as a child
 * process of this same program, collects the printed metrics by peer and name, and prints their
 * medians as rows of a Markdown table. desk and desks are measurements made inside one process:
 * the first walks a single table through opening, stepping, searching and refreshing, the second
 * opens many tables at once.
 */
#include "bench/ServerScale.h"

#include "bench/ChildProcess.h"
#include "bench/Ours.h"
#include "bench/ServerPeers.h"
#include "engines/PostgresKeyedRows.h"
#include "store/Connection.h"
#include "store/RecordSearch.h"
#include "store/Table.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace {

QString connectionString(const std::string& database)
{
    return Connection::connectionStringFor(QString::fromStdString(database));
}

// A NaN passes through unchanged, so a missing figure still reaches format as a dash.
double mb(double kb)
{
    return kb / 1024.0;
}

// Keeps about three significant digits: 123.4 prints as 123, 12.34 as 12.3 and 1.234 as 1.23. NaN
// marks a figure that was not measured.
std::string format(double value)
{
    if (std::isnan(value))
        return "–";
    char text[32];
    std::snprintf(text, sizeof text, value >= 100 ? "%.0f" : value >= 10 ? "%.1f" : "%.2f", value);
    return text;
}

} // namespace

namespace ServerScale {

// Runs its phases in a fixed order on one open table, so each starts from the state the last one
// left: the steps move on from the first record, and the memory read after the searches includes
// what opening and stepping left behind.
Metrics desk(const std::string& database, const std::string& keysFile, int steps, int searches, int refreshes)
{
    // One key more than searches: keys[0] is for the first search, keys[1] to keys[searches] for
    // the later ones. They are fetched before the watch starts, so this cost stays out of open_ms.
    const QStringList keys = Ours::searchKeys(keysFile, "Фамилия", searches + 1);
    Metrics metrics;
    // The counter is read before and after, and only the difference is reported, so rows received
    // earlier in the process don't count.
    const qint64 receivedBefore = PostgresKeyedRows::rowsReceived();
    Stopwatch watch;
    Connection connection(connectionString(database));
    Table table(connection);
    table.open();
    // Reading the field belongs to the timed span: opening counts as finished only when the first
    // record's text is at hand.
    const QString first = table.field(RegistrationRecord::Surname).displayText();
    metrics["open_ms"] = watch.elapsedMs();
    metrics["open_rss_kb"] = double(Measure::statusKb("VmRSS"));
    metrics["open_rows"] = double(PostgresKeyedRows::rowsReceived() - receivedBefore);

    std::vector<double> samples;
    for (int i = 0; i < steps; ++i) {
        watch.restart();
        table.next();
        (void)table.field(RegistrationRecord::Surname).displayText();
        samples.push_back(watch.elapsedUs());
    }
    Measure::addDistribution(metrics, "next", samples);

    // A row search already in place after opening is kept; only a table without one gets a
    // RecordSearch, and that before the watch restarts.
    if (!table.rowSearch())
        table.setRowSearch(std::make_shared<RecordSearch>());
    int found = 0;
    // Timed apart from the rest, so that work done only once, on the first search, doesn't distort
    // the percentiles of the later ones.
    watch.restart();
    found += table.locate(QStringLiteral("Фамилия"), keys[0]) ? 1 : 0;
    metrics["search_first_ms"] = watch.elapsedMs();
    samples.clear();
    for (int i = 1; i <= searches; ++i) {
        watch.restart();
        found += table.locate(QStringLiteral("Фамилия"), keys[i]) ? 1 : 0;
        samples.push_back(watch.elapsedUs());
    }
    Measure::addDistribution(metrics, "search", samples);
    metrics["found"] = found;
    metrics["searched_rss_kb"] = double(Measure::statusKb("VmRSS"));

    samples.clear();
    for (int i = 0; i < refreshes; ++i) {
        watch.restart();
        table.refresh();
        samples.push_back(watch.elapsedUs());
    }
    Measure::addDistribution(metrics, "refresh", samples);
    metrics["checksum"] = first.size();
    return metrics;
}

// Opens count tables at the same time, each thread with a connection and table of its own. The
// time runs until the last thread has ended, so it includes closing the connections.
Metrics desks(const std::string& database, int count)
{
    const qint64 before = PostgresKeyedRows::rowsReceived();
    const Stopwatch watch;
    std::vector<std::thread> threads;
    // One int per thread, each written by its own thread only, so no lock is needed. A vector of
    // bool would pack neighbours into shared bytes and make these writes race.
    std::vector<int> shown(std::size_t(count), 0);
    for (int i = 0; i < count; ++i) {
        // i is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([&, i] {
            Connection connection(connectionString(database));
            Table table(connection);
            table.open();
            shown[std::size_t(i)] = table.field(RegistrationRecord::Surname).displayText().isEmpty() ? 0 : 1;
        });
    }
    for (std::thread& t : threads)
        t.join();
    Metrics metrics;
    metrics["all_ms"] = watch.elapsedMs();
    // Read after the joins, so the rows of every thread are in the difference.
    metrics["rows"] = double(PostgresKeyedRows::rowsReceived() - before);
    int total = 0;
    for (int s : shown)
        total += s;
    metrics["shown"] = total;
    return metrics;
}

// Returns 1 as soon as a server table or a file can't be made, leaving the sizes already printed
// in place.
int run(const Options& options)
{
    struct Peer
    {
        std::string name;
        std::vector<std::string> argv; // {database} stands for the server's or the file's
        bool onServer;
    };
    // The row labels below repeat some of these as fixed text: "101 searches" is the first search
    // plus Searches, and "ten desks" and the factors of 10 stand for Desks. Change them together.
    constexpr int Steps = 2000, Searches = 100, Refreshes = 50, WindowSteps = 400, Desks = 10, LiveSaves = 40;
    std::printf("| records | figure | server desk | file desk | raw libpq read of the table | goal |\n"
                "|---|---|---|---|---|---|\n");
    for (const int records : options.records) {
        const std::string schema = "bench_scale_" + std::to_string(records);
        if (ServerPeers::prepare(options.server, schema, options.mkdb, records) < 0)
            return 1;
        const std::string address = ServerPeers::withSchema(options.server, schema);
        fs::create_directories(options.dataDir);
        const std::string file = options.dataDir + "/scale-" + std::to_string(records) + ".mdb";
        if (!fs::exists(file)) {
            std::fprintf(stderr, "making %s\n", file.c_str());
            // Built under a .part name and renamed only on success, so an interrupted build is
            // never taken for a finished file by the exists check on the next run.
            if (runChild({options.mkdb, "--no-journal", "--records", std::to_string(records), file + ".part"}, false)
                        .exitCode != 0)
                return 1;
            fs::rename(file + ".part", file);
        }
        // The file's store-level desk holds every row: at ten million that is gigabytes, so only
        // its window (which reads in parts) runs there.
        const bool fileDesk = records <= 1000000;
        // Both desk peers get the file as their source of search keys, so the server and the file
        // are asked for the same surnames.
        std::vector<Peer> peers = {
            {"desk-server", {"scale-desk", address, file, std::to_string(Steps), std::to_string(Searches), std::to_string(Refreshes)}, true},
            {"pq", {"open-pq", address}, true},
            {"first-server", {"first-record-ours", address, "{now}"}, true},
            {"first-file", {"first-record-ours", file, "{now}"}, false},
            {"window-server", {"move-window-ours", address, std::to_string(WindowSteps)}, true},
            {"window-file", {"move-window-ours", file, std::to_string(WindowSteps)}, false},
            {"desks", {"scale-desks", address, std::to_string(Desks)}, true},
            {"live-server", {"live-change-ours", address, std::to_string(LiveSaves)}, true},
        };
        if (fileDesk)
            peers.push_back({"desk-file", {"scale-desk", file, file, std::to_string(Steps), std::to_string(Searches), std::to_string(Refreshes)}, false});
        std::map<std::string, std::map<std::string, std::vector<double>>> figures;
        for (int rep = 0; rep < options.reps; ++rep) {
            for (std::size_t k = 0; k < peers.size(); ++k) {
                // Each repetition starts one peer further on, so that no peer always runs first or
                // right after a pause. Repetition 0 begins with desk-server; repetition 1 begins
                // with pq and ends with desk-server.
                const Peer& peer = peers[(k + std::size_t(rep)) % peers.size()];
                std::vector<std::string> argv = {options.self, "--child"};
                // {now} is filled in just before the launch, not when the list is built, so the
                // child can count its own start-up from that moment.
                for (const std::string& a : peer.argv)
                    argv.push_back(a == "{now}" ? std::to_string(Measure::nowUs()) : a);
                const ChildResult result = runChild(argv);
                // A failed run adds no figures and the others go on; the median is then taken over
                // the runs that succeeded.
                if (result.exitCode != 0) {
                    std::fprintf(stderr, "registr-bench: %s failed\n", peer.name.c_str());
                    continue;
                }
                for (const auto& [name, value] : Measure::parse(result.output))
                    figures[peer.name][name].push_back(value);
                figures[peer.name]["maxrss_kb"].push_back(double(result.maxRssKb));
            }
        }
        // Gives NaN for a peer that was not run or never succeeded, such as desk-file above
        // 1000000 records, and the table shows a dash there.
        const auto median = [&](const std::string& peer, const std::string& metric) -> double {
            const auto p = figures.find(peer);
            if (p == figures.end() || !p->second.count(metric))
                return NAN;
            return Measure::median(p->second.at(metric));
        };
        const std::string n = std::to_string(records);
        const auto row = [&](const std::string& figure, double server, double onFile, double pq, const std::string& goal) {
            std::printf("| %s | %s | %s | %s | %s | %s |\n", n.c_str(), figure.c_str(), format(server).c_str(),
                        format(onFile).c_str(), format(pq).c_str(), goal.c_str());
        };
        row("first record shown after start (real window), ms", median("first-server", "ms"),
            median("first-file", "ms"), median("pq", "ms"), "≤ 300");
        row("store: open to the first record, ms", median("desk-server", "open_ms"), median("desk-file", "open_ms"),
            NAN, "");
        // The libpq column holds that process's peak, while the two desks report what is resident
        // at the moment after opening.
        row("resident memory after open, MB", mb(median("desk-server", "open_rss_kb")),
            mb(median("desk-file", "open_rss_kb")), mb(median("pq", "hwm_kb")), "≤ 100");
        row("resident memory after 101 searches, MB", mb(median("desk-server", "searched_rss_kb")),
            mb(median("desk-file", "searched_rss_kb")), NAN, "≤ 100");
        row("peak resident memory of the real window, MB", mb(median("first-server", "hwm_kb")),
            mb(median("first-file", "hwm_kb")), NAN, "");
        row("first search by surname, ms", median("desk-server", "search_first_ms"),
            median("desk-file", "search_first_ms"), NAN, "≤ 50 (p99, at 10 M)");
        // The samples are in microseconds and the rows in milliseconds, hence the division: 1500
        // becomes 1.50. A missing figure stays NaN through it.
        for (const char* q : {"p50", "p99"})
            row(std::string("later searches by surname, ") + q + ", ms", median("desk-server", std::string("search_") + q + "_us") / 1000,
                median("desk-file", std::string("search_") + q + "_us") / 1000, NAN, "");
        // The goal goes on the p99 row only. Wrapping the literal in std::string makes == compare
        // the text; two plain char pointers would be compared by address.
        for (const char* q : {"p50", "p99"})
            row(std::string("Next in the real window, ") + q + ", ms",
                median("window-server", std::string("step_") + q + "_us") / 1000,
                median("window-file", std::string("step_") + q + "_us") / 1000, NAN, q == std::string("p99") ? "≤ 5" : "");
        for (const char* q : {"p50", "p99"})
            row(std::string("store: Next, ") + q + ", ms", median("desk-server", std::string("next_") + q + "_us") / 1000,
                median("desk-file", std::string("next_") + q + "_us") / 1000, NAN, "");
        for (const char* q : {"p50", "p99"})
            row(std::string("Refresh, ") + q + ", ms", median("desk-server", std::string("refresh_") + q + "_us") / 1000,
                median("desk-file", std::string("refresh_") + q + "_us") / 1000, NAN, q == std::string("p99") ? "≤ 300" : "");
        // Measured on the server only, so the file column stays a dash.
        for (const char* q : {"p50", "p99"})
            row(std::string("another desk's save shown (real window, --live-changes), ") + q + ", ms",
                median("live-server", std::string("shown_") + q + "_us") / 1000, NAN, NAN,
                q == std::string("p99") ? "≤ 2000" : "");
        row("ten desks starting at once: all show a record after, ms", median("desks", "all_ms"), NAN, NAN, "");
        // The figure in the libpq column is computed, not measured: the rows sent if ten desks
        // each read the whole table, 10000000 for 1000000 records. The goal comes to 1280 rows
        // whatever the table's size.
        row("ten desks starting at once: rows the server sent", median("desks", "rows"), NAN, 10.0 * records,
            "≤ 10 × the window (" + std::to_string(10 * 128) + ")");
        // Pushes out the finished rows before the next size, whose preparation can take long;
        // output to a pipe or file would otherwise sit in the buffer.
        std::fflush(stdout);
    }
    return 0;
}

} // namespace ServerScale
