/*
 * Measures the program against rival ways of doing the same work and prints the outcome as a
 * Markdown table. runBenchmarks builds a list of Jobs, each joining one Dataset to several Peers,
 * makes the databases that are absent, then runs each peer in its own child process and stores the
 * figures in Job::runs. addRows afterwards turns those figures into Rows through medians, and
 * table prints them. The parts are tied together by strings: peer names, metric names, workload
 * names and even words inside labels must agree between the job list, the children and addRows. A
 * figure that was not measured travels as NaN and ends as a dash or "pending".
 */
#include "bench/Runner.h"

#include "bench/ChildProcess.h"
#include "bench/Measure.h"
#include "bench/BenchSql.h"
#include "bench/ServerPeers.h"
#include "engines/yardsticks/RawSqlite.h"

#include <QtGlobal>

#include <locale.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace {

// One database that several jobs may share by pointer. A heldBytes of 0 marks a file not yet made
// or measured, and runBenchmarks then calls makeDataset; a server dataset has its figure filled in
// beforehand and so skips that step.
struct Dataset
{
    int records = 0;
    int photoBytes = 0;
    // For a server dataset this holds the address with its schema instead of a file's path, so
    // file operations must not be applied to it.
    std::string path;
    double heldBytes = 0;
    bool onServer = false;

    // Used both in the table and in the progress lines. With 10000 records and photoBytes 51200
    // the text is "10000 rows, 50 KB photos", as 51200 / 1024 = 50.
    std::string name() const
    {
        std::string text = std::to_string(records) + " rows" + (onServer ? " on the server" : "");
        if (photoBytes)
            text += ", " + std::to_string(photoBytes / 1024) + " KB photos";
        return text;
    }
};

// A peer of a job: the child that measures it, or the sqlite3 tool when child is empty (with sql,
// or the held columns' SELECT when that is empty).
struct Peer
{
    // The key under which the runs and failures are stored and which addRows asks for, such as
    // "ours", "floor" or "raw". A name addRows does not ask for is still run, but gets no column
    // in the table.
    std::string name;
    std::string child;
    std::vector<std::string> args; // after the file
    std::string sql = {};
    // Or a command of its own, run on a text file exported from the column first (not timed).
    std::vector<std::string> command = {};
    // Used together with command: the exported text file's path is appended as the command's last
    // argument.
    std::string exportColumn = {};
};

// The locale GNU sort is run in beside the search's collation, when this machine has it (glibc
// finds it where LOCPATH says, else among the installed locales).
const char* const RussianLocale = "ru_RU.UTF-8";
bool hasLocale(const char* name)
{
    // Builds a locale object with the collation category alone and leaves the process's own locale
    // as it was. A null result means the machine cannot supply that locale, and the GNU sort peer
    // is then left out of the search jobs.
    locale_t locale = newlocale(LC_COLLATE_MASK, name, static_cast<locale_t>(nullptr));
    if (!locale)
        return false;
    freelocale(locale);
    return true;
}

// The column's values, one a line, in a text file beside the database file (made once).
std::string exportedColumn(const std::string& file, const std::string& column)
{
    // Spaces become underscores in the file name alone, while the query keeps the column's real
    // name: "номер уд личности" is read from the table and lands in a file ending in
    // ".номер_уд_личности.txt".
    std::string name = column;
    std::replace(name.begin(), name.end(), ' ', '_');
    const std::string path = file + "." + name + ".txt";
    if (!fs::exists(path)) {
        const ChildResult exported =
            runChild({"sqlite3", file, "SELECT " + BenchSql::quoted(column) + " FROM " + BenchSql::quoted(BenchSql::Table)});
        // The empty path tells runBenchmarks not to start the command for this peer.
        if (exported.exitCode != 0)
            return {};
        // The temporary stream is closed at the end of this statement, so the text is flushed
        // before the rename. Writing under the ".part" name keeps a run killed halfway from
        // leaving a partial file under the name that the exists check looks for.
        std::ofstream(path + ".part") << exported.output;
        fs::rename(path + ".part", path);
    }
    return path;
}

// One line of work in the plan and the store of its results. The run loop fills runs and failures,
// after which median and growthMb read them. The dataset is not owned here, so it must outlive the
// job.
struct Job
{
    // Takes the five things each job needs; the three flags keep their false defaults and are set
    // on a named Job before it is copied into the list.
    Job(std::string workload, std::string label, Dataset* data, std::vector<Peer> peers, int reps)
        : workload(std::move(workload)), label(std::move(label)), data(data), peers(std::move(peers)),
          reps(reps)
    {
    }

    std::string workload; // what --only names
    std::string label;    // what the table shows
    Dataset* data = nullptr;
    std::vector<Peer> peers;
    int reps = 1;
    bool scratchCopy = false; // the workload writes: each run gets a fresh copy of the file
    bool coldCache = false;   // each run starts with the file dropped from the page cache
    bool outside = false;     // the peers' arguments go to registr-bench-outside (it copies the file itself)
    // Holds one Metrics per successful run, in the order of the repetitions. A peer that fails
    // later keeps its earlier runs here, and they still count in the medians.
    std::map<std::string, std::vector<Metrics>> runs; // by peer
    // A peer named here is not started again for this job, and the report lists it under "Not
    // measured" with the text stored.
    std::map<std::string, std::string> failures;      // by peer

    // Gathers one metric over the peer's runs and takes the median. NaN comes back for a peer with
    // no successful run, which is also the case for a peer the job never had, so addRows can ask
    // for optional peers without checking first. Runs that lack the metric are passed over and do
    // not count as 0.
    double median(const std::string& peer, const std::string& metric) const
    {
        const auto found = runs.find(peer);
        if (found == runs.end())
            return NAN;
        std::vector<double> values;
        for (const auto& m : found->second) {
            const auto value = m.find(metric);
            if (value != m.end())
                values.push_back(value->second);
        }
        return Measure::median(values);
    }
    // Memory taken by the work itself: peak minus what the process held before it, in MB.
    double growthMb(const std::string& peer) const
    {
        const auto found = runs.find(peer);
        if (found == runs.end())
            return NAN;
        std::vector<double> values;
        for (const auto& m : found->second) {
            const auto base = m.find("base_kb");
            // The base is subtracted run by run, before the median is taken. A missing base_kb
            // counts as 0, but a missing hwm_kb makes at() throw std::out_of_range. For example,
            // hwm_kb 61440 with base_kb 20480 gives (61440 - 20480) / 1024 = 40 MB.
            values.push_back((m.at("hwm_kb") - (base == m.end() ? 0 : base->second)) / 1024.0);
        }
        return Measure::median(values);
    }
};

// Chooses the number of decimals by magnitude so that small and large figures keep a similar
// precision: 250.4 becomes "250", 12.34 becomes "12.3", 2.5 becomes "2.50" and 0.05 becomes
// "0.050". NaN must be caught first, as it would fail each comparison and be printed as a number.
std::string format(double value)
{
    if (std::isnan(value))
        return "–";
    char text[32];
    const double magnitude = std::fabs(value);
    std::snprintf(text, sizeof text,
                  magnitude >= 100  ? "%.0f"
                  : magnitude >= 10 ? "%.1f"
                  : magnitude >= 1  ? "%.2f"
                                    : "%.3f",
                  value);
    return text;
}

// Gives ours divided by other, so 3 ms against 2 ms reads "1.50×" and a value below 1 means ours
// is the smaller. A divisor of zero or less yields the dash, like a figure that was not measured.
std::string ratio(double ours, double other)
{
    if (std::isnan(ours) || std::isnan(other) || other <= 0)
        return "–";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f×", ours / other);
    return text;
}

// Asks SQLite for the size of the held columns. A std::runtime_error becomes NaN, so the
// benchmarks go on with dashes in the ratios to held bytes. NaN does not equal 0 either, so
// runBenchmarks treats the dataset as already measured and does not ask again for the next job.
double heldBytes(const std::string& file)
{
    try {
        return RawSqlite(file, true).number(BenchSql::heldBytesQuery());
    } catch (const std::runtime_error&) {
        return NAN;
    }
}

// Makes sure the file exists and measures its held bytes. A file left by an earlier run is reused
// as it is, which spares the long generation of the large ones; delete it by hand to have it
// generated anew.
bool makeDataset(Dataset& data, const RunOptions& options)
{
    if (!fs::exists(data.path)) {
        const std::string part = data.path + ".part";
        // Clears what an interrupted run may have left, so that the generator starts on a path
        // with no file. The finished database gets its real name by the rename below, and the
        // exists check above therefore does not meet a half-made one.
        fs::remove(part);
        std::vector<std::string> argv = {options.mkdb, "--no-journal", "--records", std::to_string(data.records)};
        if (data.photoBytes)
            argv.insert(argv.end(), {"--photo-bytes", std::to_string(data.photoBytes)});
        argv.push_back(part);
        std::fprintf(stderr, "making %s: %s\n", data.name().c_str(), data.path.c_str());
        const ChildResult made = runChild(argv, false);
        // Both signs of success are needed before the rename: a zero exit code and a file that is
        // really there. False makes runBenchmarks stop before anything is measured.
        if (made.exitCode != 0 || !fs::exists(part)) {
            std::fprintf(stderr, "registr-bench: %s could not make %s\n", options.mkdb.c_str(), part.c_str());
            return false;
        }
        fs::rename(part, data.path);
    }
    data.heldBytes = heldBytes(data.path);
    return true;
}

// Takes the first "model name" line of /proc/cpuinfo and skips the colon and the blank after it.
// Where the file is absent or has no such line, the loop ends at once or runs out and the answer
// is "unknown".
std::string cpuModel()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("model name", 0) == 0)
            return line.substr(line.find(':') + 2);
    }
    return "unknown";
}

// One line of the table, all of it already text. Rows are filled by position, so the order of
// these members must not change without changing each initializer in addRows. The last two have
// defaults because just the search rows set them, by name, after construction. An empty text means
// that the column does not apply, a dash that there was no figure.
struct Row
{
    std::string workload, file, figure, ours, floor, cli, qt, vsFloor, vsQt, target, met, collate = "", gnuSort = "";
};

// Fills the "met" column. The NaN test has to come before met is used: comparisons with NaN are
// false, so a figure that was never measured would otherwise be shown as a missed target.
std::string verdict(bool applies, double measured, bool met)
{
    if (!applies)
        return "";
    if (std::isnan(measured))
        return "pending";
    return met ? "yes" : "**no**";
}

// p50, p99 and mean of a per-step distribution, in ms; the target, when given, is on p99.
void addDistributionRows(const Job& job, const std::string& prefix, const std::string& floorPeer,
                         double p99TargetMs, std::vector<Row>& rows)
{
    const std::string file = job.data->name();
    for (const char* q : {"p50", "p99", "mean"}) {
        // Builds the metric's name as the child prints it, for example "step_p99_us" from the
        // prefix "step". The children give microseconds, hence the division by 1000 on the next
        // lines.
        const std::string metric = prefix + "_" + q + "_us";
        const double ours = job.median("ours", metric) / 1000;
        const double floor = floorPeer.empty() ? NAN : job.median(floorPeer, metric) / 1000;
        const bool checked = std::string(q) == "p99" && p99TargetMs > 0;
        rows.push_back({job.label, file, prefix + " " + q + ", ms", format(ours), format(floor), "", "",
                        ratio(ours, floor), "", checked ? "≤ " + format(p99TargetMs) + " ms" : "",
                        verdict(checked, ours, ours <= p99TargetMs)});
    }
}

// Turns one finished job into table rows, choosing the figures and targets by the workload's name.
// A workload without a branch here would be run and yet add no rows. Targets mostly apply from a
// certain number of records on; on smaller files the figures are shown with an empty target and
// verdict.
void addRows(const Job& job, std::vector<Row>& rows)
{
    const Dataset& d = *job.data;
    const std::string file = d.name();
    const double held = d.heldBytes / (1024.0 * 1024.0);
    if (job.workload == "open") {
        const double ours = job.median("ours", "ms"), floor = job.median("floor", "ms");
        const double qt = job.median("qsqltablemodel", "ms");
        // The Qt figure is part of the condition because that peer is not run on the largest file.
        // Without the check, the comparison with NaN would be false and the row would show a
        // missed target.
        const bool big = d.records >= 100000 && !std::isnan(qt);
        // Both limits must hold. With a floor of 100 ms and 600 ms for Qt they are 200 ms and 180
        // ms, so 190 ms would keep within the floor's limit and still fail.
        rows.push_back({job.label, file, "time, ms", format(ours), format(floor),
                        format(job.median("sqlite3", "ms")), format(qt), ratio(ours, floor), ratio(ours, qt),
                        big ? "≤ 2.0× floor, ≤ 0.3× Qt" : "",
                        verdict(big, ours, ours <= 2.0 * floor && ours <= 0.3 * qt)});
        const double grown = job.growthMb("ours");
        // The sqlite3 tool is timed from outside and has no base_kb, so its column shows the whole
        // peak, while the other peers show growth over their own base.
        rows.push_back(
            {job.label, file, "memory, MB", format(grown), format(job.growthMb("floor")),
             format(job.median("sqlite3", "hwm_kb") / 1024.0), format(job.growthMb("qsqltablemodel")),
             ratio(grown, held) + " held", ratio(grown, job.growthMb("qsqltablemodel")),
             d.records >= 100000 ? "≤ 2 × held " + format(held) + " MB" : "",
             verdict(d.records >= 100000, grown, grown <= 2 * held)});
    } else if (job.workload == "server-open") {
        const double ours = job.median("ours", "ms"), floor = job.median("floor", "ms");
        const bool big = d.records >= 100000;
        rows.push_back({job.label, file, "time, ms", format(ours), format(floor), "", "", ratio(ours, floor), "",
                        big ? "≤ 1.5× libpq read" : "", verdict(big, ours, ours <= 1.5 * floor)});
        const double grown = job.growthMb("ours");
        rows.push_back({job.label, file, "memory, MB", format(grown), format(job.growthMb("floor")), "", "",
                        ratio(grown, held) + " held", "", big ? "≤ 2 × held " + format(held) + " MB" : "",
                        verdict(big, grown, grown <= 2 * held)});
    } else if (job.workload == "open-cold") {
        const double ours = job.median("ours", "ms"), floor = job.median("floor", "ms");
        rows.push_back({job.label, file, "time, ms", format(ours), format(floor),
                        format(job.median("sqlite3", "ms")), "", ratio(ours, floor), "", "", ""});
    } else if (job.workload == "first-record") {
        const double ours = job.median("ours", "ms"), cli = job.median("sqlite3", "ms");
        const double first200 = job.median("sqlite3-200", "ms");
        // The ratio here is to the whole sqlite3 process, not to the floor column, which holds the
        // LIMIT 200 run; the "CLI" suffix tells the reader so. The second row gives the ratio to
        // that smaller read and carries no target.
        rows.push_back({job.label, file, "from start, ms", format(ours), format(first200), format(cli), "",
                        ratio(ours, cli) + " CLI", "", "≤ 0.25× sqlite3 CLI",
                        verdict(true, ours, ours <= 0.25 * cli)});
        rows.push_back({job.label, file, "beside the same work, ms", format(ours), format(first200), "", "",
                        ratio(ours, first200) + " LIMIT 200", "", "", ""});
    } else if (job.workload == "memory") {
        // Resident memory above the process before the work, beside the held bytes the child read.
        const double heldMb = job.median("ours", "held_bytes") / (1024.0 * 1024.0);
        const auto resident = [&](const char* figure) {
            return (job.median("ours", figure) - job.median("ours", "base_kb")) / 1024.0;
        };
        const bool big = d.records >= 100000;
        rows.push_back({job.label, file, "held, MB", format(heldMb), "", "", "", "", "", "", ""});
        // The kind of memory job is read from its label: "memory, first search …" contains
        // "search" and plain "memory" does not. Rewording the label in runBenchmarks would
        // silently drop the search rows.
        const bool searched = job.label.find("search") != std::string::npos;
        // Of the resident memory, the pages of mapped files (the libraries' code, the fonts) that
        // the work touched: what is left is the program's own.
        const auto mappedFiles = [&](const std::string& figure) {
            // Cuts the three characters "_kb" and adds the other ending, so "opened_kb" becomes
            // "opened_file_kb" and "searched_kb" becomes "searched_file_kb". A new figure in the
            // loop below must end in "_kb" for this to work.
            const std::string files = figure.substr(0, figure.size() - 3) + "_file_kb";
            return (job.median("ours", files) - job.median("ours", "base_file_kb")) / 1024.0;
        };
        for (const std::string figure : {"opened_kb", "searched_kb"}) {
            if (figure == "searched_kb" && !searched)
                continue;
            const std::string when = searched && figure == "searched_kb" ? "after the first search" : "every row read";
            const double mb = resident(figure.c_str());
            rows.push_back({job.label, file, "resident " + when + ", MB", format(mb), format(heldMb), "", "",
                            ratio(mb, heldMb) + " held", "", big ? "≤ 1.15× held" : "",
                            verdict(big, mb, mb <= 1.15 * heldMb)});
            const double own = mb - mappedFiles(figure);
            rows.push_back({job.label, file, "of it not mapped files, " + when + ", MB", format(own),
                            format(heldMb), "", "", ratio(own, heldMb) + " held", "", "", ""});
        }
    } else if (job.workload == "first-action") {
        const double ours = job.median("ours", "ms");
        // Just the search action has a floor peer; for the other actions this is NaN and the
        // column shows a dash.
        const double floor = job.median("floor", "first_ms");
        const bool search = job.label.find("search") != std::string::npos;
        const bool big = d.records >= 1000000;
        // Whether the rows were still being read when the action came, and after it.
        const double before = job.median("ours", "rows_all_read_before");
        const double after = job.median("ours", "rows_all_read_after");
        // Works through the two flags in order: no flag at all gives an empty text, rows complete
        // before the action comes first, and then rows that became complete during it, which means
        // that the action waited. Neither set leaves "rest still unread".
        const std::string reading = std::isnan(before) ? ""
                                    : before > 0      ? "rows all read before"
                                    : after > 0       ? "waited for the rest"
                                                      : "rest still unread";
        // A search has a floor, so its ratio takes the ratio column and the reading state moves to
        // the next one. The other actions have no ratio and put the state in the ratio column. The
        // limit differs likewise: the floor's time for a search, 100 ms for the rest.
        Row row{job.label, file, "from the click, ms", format(ours), format(floor), "", "",
                search ? ratio(ours, floor) : reading, search ? reading : "",
                big ? (search ? "≤ 1.0× ORDER BY" : "≤ 100 ms") : "",
                verdict(big, ours, search ? ours <= floor : ours <= 100)};
        rows.push_back(row);
    } else if (job.workload == "first-action-outside") {
        const double ours = job.median("ours", "action_us") / 1000;
        const bool big = d.records >= 1000000;
        rows.push_back({job.label, file, "click to repaint, from outside, ms", format(ours), "", "", "", "", "",
                        big ? "≤ 100 ms" : "", verdict(big, ours, ours <= 100)});
    } else if (job.workload == "move-outside") {
        for (const char* q : {"p50", "p99"}) {
            const double ours = job.median("ours", std::string("next_") + q + "_us") / 1000;
            // The plain window's figures come from the same child as ours, so they are asked from
            // the "ours" peer; this job has no second peer.
            const double plain = job.median("ours", std::string("plain_") + q + "_us") / 1000;
            rows.push_back({job.label, file, std::string("Next ") + q + ", ms", format(ours), format(plain), "", "",
                            ratio(ours, plain) + " plain", "", "≤ 1.1× plain window",
                            verdict(true, ours, ours <= 1.1 * plain)});
        }
        for (const char* q : {"p50", "p99"}) {
            // The yardstick is a sum, as posting includes both the statements and a repaint. With
            // raw at 2 ms and plain at 3 ms the floor column shows 5 ms and the p50 limit is 1.2 ×
            // 5 = 6 ms.
            const double ours = job.median("ours", std::string("post_") + q + "_us") / 1000;
            const double raw = job.median("ours", std::string("raw_") + q + "_us") / 1000;
            const double plain = job.median("ours", std::string("plain_") + q + "_us") / 1000;
            const bool checked = std::string(q) == "p50";
            rows.push_back({job.label, file, std::string("Post ") + q + ", ms", format(ours), format(raw + plain), "",
                            "", ratio(ours, raw + plain) + " raw+plain", "",
                            checked ? "≤ 1.2× (raw statements + plain window)" : "",
                            verdict(checked, ours, ours <= 1.2 * (raw + plain))});
        }
    } else if (job.workload == "move") {
        addDistributionRows(job, "step", "floor", 5, rows);
    } else if (job.workload == "move-window") {
        // No floor peer is named, so the floor and ratio columns show dashes; the 5 ms target on
        // p99 still applies.
        addDistributionRows(job, "step", "", 5, rows);
    } else if (job.workload == "search") {
        const bool big = d.records >= 1000000;
        // Until the table has its search, locate finds nothing: then the figures mean nothing.
        const bool searches = job.median("ours", "found") > 0;
        const double first = searches ? job.median("ours", "first_ms") : NAN;
        const double floor = job.median("floor", "first_ms");
        Row firstRow{job.label, file, "first, ms", searches ? format(first) : "pending", format(floor), "", "",
                     ratio(first, floor), "", big ? "≤ 1.0× floor" : "", verdict(big, first, first <= floor)};
        // These two peers exist for text fields on files other than the largest, and GNU sort
        // needs the Russian locale as well. Where one was not run its median is NaN and the column
        // shows a dash.
        firstRow.collate = format(job.median("collate", "first_ms"));
        firstRow.gnuSort = format(job.median("gnu-sort", "first_ms"));
        rows.push_back(firstRow);
        // Resident memory once the first search is done, beside the held bytes.
        const auto grownMb = [&](const std::string& peer) {
            // Subtracts the median base from the median after the search, whereas growthMb takes
            // the difference within each run. The GNU sort peer reports neither figure, so its
            // memory column stays empty.
            return (job.median(peer, "searched_kb") - job.median(peer, "base_kb")) / 1024.0;
        };
        const double grown = grownMb("ours");
        Row memory{job.label, file, "memory after first, MB", format(grown), "", "", "",
                   ratio(grown, held) + " held", "", big ? "≤ 1.5 × held " + format(held) + " MB" : "",
                   verdict(big, grown, grown <= 1.5 * held)};
        memory.collate = format(grownMb("collate"));
        rows.push_back(memory);
        for (const char* q : {"p50", "p99", "mean"}) {
            // Stays in microseconds, unlike the other workloads' figures, and the row's name and
            // its target of 10 µs follow that.
            const double value = searches ? job.median("ours", std::string("repeat_") + q + "_us") : NAN;
            const bool checked = big && std::string(q) == "p99";
            rows.push_back({job.label, file, std::string("later, ") + q + ", µs", format(value), "", "", "", "",
                            "", checked ? "≤ 10 µs" : "", verdict(checked, value, value <= 10)});
        }
        // Decided from the label, which runBenchmarks builds as "search " plus the field's name.
        // Date fields get no rows by kind of key; for the other fields, a kind the child did not
        // report is left out by the NaN check below.
        const bool textField = job.label.find("Дата") == std::string::npos;
        for (const char* kind : {"prefix", "whole", "yo", "miss"}) {
            if (!textField)
                break;
            const double value = job.median("ours", std::string("repeat_") + kind + "_p99_us");
            if (!std::isnan(value))
                rows.push_back({job.label, file, std::string("later, ") + kind + " keys, p99, µs", format(value),
                                "", "", "", "", "", "", ""});
        }
    } else if (job.workload == "post" || job.workload == "server-post") {
        for (const char* q : {"p50", "p99", "mean"}) {
            const std::string metric = std::string("post_") + q + "_us";
            const double ours = job.median("ours", metric) / 1000, raw = job.median("raw", metric) / 1000;
            const bool checked = std::string(q) == "p50";
            rows.push_back({job.label, file, std::string("post ") + q + ", ms", format(ours), format(raw), "",
                            "", ratio(ours, raw), "", checked ? "≤ 1.5× raw UPDATE" : "",
                            verdict(checked, ours, ours <= 1.5 * raw)});
        }
        // The server job shares the rows above but has no journal peer, so this row is for the
        // local file alone.
        if (job.workload == "post") {
            // The same posts with the change journal's entry written in each one's transaction.
            const double ours = job.median("ours", "post_p50_us") / 1000;
            const double journal = job.median("journal", "post_p50_us") / 1000;
            // The floor column holds our own post without the journal, since the ratio shows what
            // the journal adds. With 2.0 ms without it, 2.4 ms with it is the limit.
            rows.push_back({job.label, file, "post with journal p50, ms", format(journal), format(ours), "", "",
                            ratio(journal, ours), "", "≤ 1.2× post without", verdict(true, journal, journal <= 1.2 * ours)});
        }
    } else if (job.workload == "ticket") {
        for (const char* q : {"p50", "p99", "mean"}) {
            const double ours = job.median("ours", std::string("ticket_") + q + "_us") / 1000;
            const bool checked = std::string(q) == "p50";
            rows.push_back({job.label, file, std::string("ticket ") + q + ", ms", format(ours), "", "", "", "",
                            "", checked ? "≤ 50 ms" : "", verdict(checked, ours, ours <= 50)});
        }
    }
}

// Writes the header and then one Markdown line per row. The order of the fields in the loop must
// follow the header; it differs from the order of the members in Row, as the two sort columns are
// printed between the Qt figure and the ratio.
std::string table(const std::vector<Row>& rows)
{
    std::ostringstream out;
    out << "| workload | file | figure | ours | floor | sqlite3 CLI | QSqlTableModel | collation sort "
           "| GNU sort | ratio | ours/Qt | target | met |\n"
        << "|---|---|---|--:|--:|--:|--:|--:|--:|--:|--:|---|---|\n";
    for (const Row& r : rows)
        out << "| " << r.workload << " | " << r.file << " | " << r.figure << " | " << r.ours << " | "
            << r.floor << " | " << r.cli << " | " << r.qt << " | " << r.collate << " | " << r.gnuSort << " | " << r.vsFloor << " | "
            << r.vsQt << " | " << r.target << " | " << r.met << " |\n";
    return out.str();
}

// Fixed text printed below the table. It repeats values set elsewhere in the code, such as the 200
// rows of the first-record peer and the 0.5 s that the jobs pass as "500", so a change there has
// to be made here too.
const char* const Notes =
    "Medians over the repetitions; the peers of a job run interleaved, one fresh process per run.\n"
    "The files hold realistic names (registr-mkdb's default): tens of thousands of distinct surnames\n"
    "drawn with a Zipf-like skew. Ratios are to the peer named in the ratio column (default: floor).\n"
    "- open: time from connecting to standing on the first record, measured inside the child; the\n"
    "  sqlite3 CLI is timed from outside (process start included). Memory: peak resident memory of the\n"
    "  child minus what it held before opening (the CLI: its whole peak). Floor: a plain sqlite3_step\n"
    "  loop over the same 17 held columns; Qt: QSqlTableModel on QSQLITE selecting the same columns,\n"
    "  fetchMore() to the end, every cell read once. Held: the bytes of the held columns as stored\n"
    "  (text as UTF-8, integers by SQLite's serial size).\n"
    "- open-cold: the same, each run starting with the file dropped from the page cache\n"
    "  (posix_fadvise POSIX_FADV_DONTNEED).\n"
    "- first-record: from starting the process to the first record painted in the real main window\n"
    "  (the program's own start, Program::exec, on a folder whose Access.mdb is the file), beside the\n"
    "  sqlite3 CLI process selecting the held columns to /dev/null.\n"
    "  Beside the same work: the sqlite3 CLI selecting the held columns of the first 200 rows (LIMIT 200).\n"
    "- memory: the program's own start on the file (registr-bench --child memory-ours), resident memory\n"
    "  (VmRSS) above what the process held before the work, once every row is read and after the first\n"
    "  search of the named category through the search strip, beside the held bytes (the held columns'\n"
    "  bytes as stored, in the floor column); and the same without the pages of mapped files that the\n"
    "  work touched (RssFile: the libraries' code, the fonts), which leaves the program's own memory.\n"
    "- first action: the program's own start on the file; 0.5 s after the window is shown, one action\n"
    "  through the real window (a navigator button's click; delete: the table's delete, as the button\n"
    "  does once the operator says yes; search: \"Ив\" in \"Фамилия\" and the search button), timed until\n"
    "  the window has painted its outcome (processEvents, then QGuiApplication::sync). The ratio column\n"
    "  says whether every row had been read before the action, the action waited for the rest, or the\n"
    "  rest was still unread after it. Floor of the search: SQLite's ORDER BY of \"Фамилия\".\n"
    "- first action from outside (with --display): registr started as the operator starts it, on a copy of\n"
    "  the file; the click by XTEST 0.5 s after the process was started, timed until the repaint of the\n"
    "  card (next, last) or of the navigator's Cancel (edit, insert, post, cancel) reached the X server\n"
    "  (a DAMAGE event). Post and cancel follow an untimed edit of \"Имя\".\n"
    "- Next and Post from outside (with --display): registr-bench-outside; Next clicked in the real window\n"
    "  by XTEST, timed until the card's repaint reached the X server, each click beside a click on a plain\n"
    "  Qt window (a button and a label) on the same display; Post after an edit of \"Имя\", timed until the\n"
    "  navigator shows the record posted, beside the raw UPDATE and journal INSERT in one transaction\n"
    "  (registr-bench --child post-raw-journal), one post each time the window posted (a flush after a\n"
    "  quiet spell takes longer than one in a burst), plus the plain window's click-to-repaint.\n"
    "- move: one step is next or prior with a bare card (13 bound edit boxes and the photo box)\n"
    "  updated and repainted. Floor: the photo read by its key and decoded, nothing else.\n"
    "- move-window: one step is a click on the navigator bar's Next or Prior in the real main\n"
    "  window, until its repaint has reached the window system (QGuiApplication::sync).\n"
    "- search: locate on the table as the search button calls it; the first makes the sorted view. Every\n"
    "  category's field on the file of the default size; the surname and \"номер уд личности\" (mostly\n"
    "  distinct values) on the others.\n"
    "  Floor: SQLite's ORDER BY of that column (binary order, no collation), stepped to the end.\n"
    "  Collation sort: the same texts read and sorted in memory by the search's collation, one sort\n"
    "  key per row, on up to 8 threads (parts sorted, then merged), timed once the texts are in memory\n"
    "  (the read from the file is left out, as the table already holds its rows). GNU sort: the column exported to a\n"
    "  text file (not timed), then `sort` in the ru_RU.UTF-8 locale (its own threads), when the machine\n"
    "  has that locale (LOCPATH or installed). Memory after first: resident memory after the first search minus before opening.\n"
    "  Later keys in turn: a prefix of 1-4 letters, a whole value, the value with е/ё swapped, a miss.\n"
    "- post: edit, assign one field, post (its own transaction). Floor: the raw conditional UPDATE of\n"
    "  one row, prepared once, bound and stepped.\n"
    "- server-open, server-post (with --server): the same on a PostgreSQL table made by registr-mkdb\n"
    "  --database from the same generator. Floor: a raw libpq read in single-row mode of the same\n"
    "  columns in the key's order, every value touched; the raw conditional UPDATE prepared once and\n"
    "  run in autocommit over one connection. Held: the file's figure for the same rows.\n";

// Says where the windows were shown, as paint times depend on it. QT_QPA_PLATFORM is looked at
// before DISPLAY, and a variable that is set but empty counts as not set.
std::string platformNote()
{
    if (const char* platform = std::getenv("QT_QPA_PLATFORM"); platform && *platform)
        return std::string("windows on the ") + platform + " platform";
    if (const char* display = std::getenv("DISPLAY"); display && *display)
        return std::string("windows on the X display ") + display;
    return "windows offscreen";
}

} // namespace

// Works in phases: plan the datasets and jobs, make the files, run the peers, then report. It
// returns 1 early, without a report, when a dataset cannot be made. A failing peer does not stop
// the rest: the report is still written and 1 is returned at the end.
int runBenchmarks(const RunOptions& options)
{
    fs::create_directories(options.dataDir);
    // Describes a dataset without creating its file. Both parameters go into the name, as in
    // "people-10000-photo-51200.mdb", so that files of different shapes lie side by side and later
    // runs find them again. The pointer returned must go to keep, which takes ownership.
    auto dataset = [&](int records, int photoBytes) {
        auto* d = new Dataset{records, photoBytes, {}, 0};
        d->path = options.dataDir + "/people-" + std::to_string(records) +
                  (photoBytes ? "-photo-" + std::to_string(photoBytes) : std::string()) + ".mdb";
        return d;
    };
    const int photo = 50 * 1024;
    // Holds the datasets behind pointers: when the vector grows, the pointers move but the
    // Datasets stay where they are, so the raw pointers in the jobs remain valid until the
    // function returns.
    std::vector<std::unique_ptr<Dataset>> owned;
    auto keep = [&](Dataset* d) {
        owned.emplace_back(d);
        return d;
    };
    const bool quick = options.quick;
    Dataset* small = keep(dataset(quick ? 2000 : 10000, 0));
    // In a quick run the larger datasets are null pointers, and so is the largest unless it was
    // asked for. The loops below that can meet one test it before use.
    Dataset* medium = quick ? nullptr : keep(dataset(100000, 0));
    Dataset* large = quick ? nullptr : keep(dataset(1000000, 0));
    Dataset* huge = quick || !options.huge ? nullptr : keep(dataset(10000000, 0));
    Dataset* smallPhotos = keep(dataset(quick ? 500 : 10000, photo));
    Dataset* mediumPhotos = quick ? nullptr : keep(dataset(100000, photo));

    // A repetition count given by the caller replaces all three defaults, including the single run
    // on the largest file; 0 means none was given.
    const int openReps = options.reps ? options.reps : quick ? 2 : 5;
    const int reps = options.reps ? options.reps : quick ? 2 : 3;
    const int hugeReps = options.reps ? options.reps : 1;
    // Kept as text because these counts are passed on as the children's arguments.
    const std::string steps = quick ? "200" : "10000";
    const std::string windowSteps = quick ? "100" : "2000";
    const std::string searches = quick ? "100" : "1000";
    const std::string posts = quick ? "50" : "1000";
    const std::string tickets = quick ? "5" : "100";

    std::vector<Job> jobs;
    // An empty list means that all workloads are wanted. The names compared here are those stored
    // in Job::workload, not the labels shown in the table.
    auto wanted = [&](const std::string& workload) {
        return options.only.empty() ||
               std::find(options.only.begin(), options.only.end(), workload) != options.only.end();
    };
    const std::string held = BenchSql::heldSelect();
    // With neither child nor sql set, this peer runs the sqlite3 tool on the held columns' SELECT.
    const Peer cli{"sqlite3", "", {}};
    for (Dataset* d : {small, medium, large, huge, smallPhotos, mediumPhotos}) {
        if (!d || !wanted("open"))
            continue;
        std::vector<Peer> peers = {{"ours", "open-ours", {}}, {"floor", "open-floor", {}}, cli};
        if (d != huge) // QSqlTableModel takes 13 GB and minutes there
            peers.push_back({"qsqltablemodel", "open-qsql", {}});
        jobs.push_back({"open", "open", d, peers, d == huge ? hugeReps : openReps});
    }
    for (Dataset* d : {quick ? small : large}) {
        if (!wanted("open-cold"))
            continue;
        Job job{"open-cold", "open, cold cache", d,
                {{"ours", "open-ours", {}}, {"floor", "open-floor", {}}, cli}, reps};
        job.coldCache = true;
        jobs.push_back(job);
    }
    // Resident memory of the program's own start beside the bytes it holds, at every N: once every
    // row is read and, on the files of 1 000 000 rows and more, after the first search in the
    // mostly distinct "Номер уд.личности".
    for (Dataset* d : {small, medium, large, huge}) {
        if (!d || !wanted("memory"))
            continue;
        jobs.push_back({"memory", "memory", d, {{"ours", "memory-ours", {}}}, d == huge ? hugeReps : reps});
        // The quick run has no file of a million rows, so the small one is let through to exercise
        // the search part as well.
        if (d->records >= 1000000 || (quick && d == small))
            jobs.push_back({"memory", "memory, first search Номер уд.личности", d,
                            {{"ours", "memory-ours", {"Номер уд.личности"}}}, d == huge ? hugeReps : reps});
    }
    // The first record's peer of the same work: the sqlite3 tool reading the first 200 rows.
    const Peer first200{"sqlite3-200", "", {}, held + " LIMIT 200"};
    for (Dataset* d : {quick ? small : large, huge}) {
        if (d && wanted("first-record"))
            jobs.push_back({"first-record", "first record", d,
                            {{"ours", "first-record-ours", {"{now}"}}, cli, first200}, d == huge ? hugeReps : openReps});
    }
    // Each action 0.5 s after the window is shown, while the rows may still be coming in.
    for (Dataset* d : {quick ? small : large, huge}) {
        for (const char* action : {"next", "prior", "edit", "post", "cancel", "insert", "delete", "last", "search"}) {
            if (!d || !wanted("first-action"))
                continue;
            const std::string name = action;
            std::vector<Peer> peers = {{"ours", "first-action-ours", {name, "500"}}};
            if (name == "search")
                peers.push_back({"floor", "search-floor", {"Фамилия"}});
            Job job{"first-action", "first action, " + name, d, peers, d == huge ? hugeReps : reps};
            // These actions change the table. Without a fresh copy, a delete in one run would
            // leave the next one a different file, and the stored dataset would be altered for
            // later jobs.
            job.scratchCopy = name == "post" || name == "delete" || name == "insert";
            jobs.push_back(job);
        }
    }
    // The same from outside: the program started as the operator starts it, the click by XTEST
    // 0.5 s after the start, timed until the repaint reached the X server.
    for (Dataset* d : {quick ? small : large, huge}) {
        for (const char* action : {"next", "last", "edit", "insert", "post", "cancel"}) {
            if (!d || options.display.empty() || !wanted("first-action-outside"))
                continue;
            Job job{"first-action-outside", std::string("first action from outside, ") + action, d,
                    {{"ours", "", {"--first-action", action, "--after", "500"}}}, d == huge ? hugeReps : reps};
            // Set here because the peer has no child name: the flag makes the run loop pass the
            // arguments to the outside tool instead of taking the empty name as a call of sqlite3.
            job.outside = true;
            jobs.push_back(job);
        }
    }
    // Next and Post clicked from outside in the real window, beside a plain Qt window.
    for (Dataset* d : {quick ? small : large}) {
        if (!d || options.display.empty() || !wanted("move-outside"))
            continue;
        Job job{"move-outside", "Next and Post from outside", d,
                {{"ours", "", {"--nexts", quick ? "30" : "200", "--posts", quick ? "10" : "100"}}}, reps};
        job.outside = true;
        jobs.push_back(job);
    }
    for (Dataset* d : {smallPhotos, mediumPhotos}) {
        if (d && wanted("move"))
            jobs.push_back({"move",
                            "move, bare card",
                            d,
                            {{"ours", "move-ours", {steps}}, {"floor", "move-floor", {steps}}},
                            reps});
    }
    for (Dataset* d : {quick ? smallPhotos : mediumPhotos, large}) {
        if (d && wanted("move-window"))
            jobs.push_back({"move-window", "move, main window", d, {{"ours", "move-window-ours", {windowSteps}}},
                            reps});
    }
    // The fields the search strip's categories search ("Номер уд.личности" searches "номер уд
    // личности", "Регистрационный номер" the key): every one on the realistic file of the default
    // size, the surname and the mostly distinct number on the others.
    const std::vector<std::string> categories = {"Фамилия",       "Имя",          "Отчество",
                                                 "Вид заявления", "Тип документа", "Номер документа",
                                                 "Орган выдачи",  "номер уд личности", "Код",
                                                 "Дата рождения", "Дата выдачи",   "Дата регистрации"};
    Dataset* everyCategory = quick ? small : large;
    const bool russianLocale = hasLocale(RussianLocale);
    for (Dataset* d : {quick ? nullptr : medium, everyCategory, huge}) {
        for (const std::string& field : categories) {
            // All twelve fields are searched on one file and two of them on the others. A full run
            // without the largest file thus plans 2 + 12 = 14 search jobs, and the largest adds 2
            // more.
            const bool asked = d == everyCategory || field == "Фамилия" || field == "номер уд личности";
            if (!d || !wanted("search") || !asked)
                continue;
            std::vector<Peer> peers = {{"ours", "search-ours", {field, searches}},
                                       {"floor", "search-floor", {field}}};
            // The two sorting peers compare texts, so date fields and integer columns go without
            // them. They are also left out on the largest file.
            const bool text = field.rfind("Дата", 0) != 0 && !BenchSql::isIntegerColumn(field);
            if (d != huge && text)
                peers.push_back({"collate", "search-collate", {field}});
            if (d != huge && text && russianLocale)
                peers.push_back({"gnu-sort", "", {}, "",
                                 {"env", std::string("LC_ALL=") + RussianLocale, "sort", "-o", "/dev/null"}, field});
            jobs.push_back({"search", "search " + field, d, peers, d == huge ? hugeReps : reps});
        }
    }
    if (wanted("post")) {
        Job job{"post",
                "post",
                quick ? small : medium,
                {{"ours", "post-ours", {posts}}, {"raw", "post-raw", {posts}}, {"journal", "post-journal", {posts}}},
                reps};
        // All three peers write, so each run starts from the same unchanged copy and none works on
        // rows that another has posted.
        job.scratchCopy = true;
        jobs.push_back(job);
    }
    // Declared outside the condition below because the server jobs keep raw pointers to these
    // datasets until the report is done.
    std::vector<std::unique_ptr<Dataset>> onServer;
    if (!options.server.empty() && (wanted("server-open") || wanted("server-post"))) {
        for (int records : quick ? std::vector<int>{2000} : std::vector<int>{100000, 1000000}) {
            auto d = std::make_unique<Dataset>(Dataset{records, 0, {}, 0, true});
            const std::string schema = "bench_" + std::to_string(records);
            d->heldBytes = ServerPeers::prepare(options.server, schema, options.mkdb, records);
            // A negative size signals that the server's table could not be prepared; the function
            // gives up here, before any job has run.
            if (d->heldBytes < 0)
                return 1;
            d->path = ServerPeers::withSchema(options.server, schema);
            onServer.push_back(std::move(d));
        }
        for (const auto& d : onServer) {
            if (wanted("server-open"))
                jobs.push_back({"server-open", "open, server", d.get(),
                                {{"ours", "open-ours", {}}, {"floor", "open-pq", {}}}, openReps});
        }
        // Uses the first, smaller server dataset: 100000 rows, or 2000 in a quick run. scratchCopy
        // stays false, as there is no file to copy, so successive runs post to the same table.
        if (wanted("server-post"))
            jobs.push_back({"server-post", "post, server", onServer.front().get(),
                            {{"ours", "post-ours", {posts}}, {"raw", "post-pq", {posts}}}, reps});
    }
    if (wanted("ticket"))
        jobs.push_back({"ticket", "ticket", smallPhotos, {{"ours", "ticket-ours", {tickets}}}, reps});

    // Goes through the planned jobs rather than the datasets, so a file that no wanted job needs
    // is not generated. Jobs sharing a dataset make it once, as heldBytes is no longer 0 after the
    // first. All files exist before the first measurement starts.
    for (Job& job : jobs) {
        if (job.data->path.empty() || (job.data->heldBytes == 0 && !makeDataset(*job.data, options)))
            return 1;
    }

    for (Job& job : jobs) {
        for (int rep = 0; rep < job.reps; ++rep) {
            // The order of the peers turns with each repetition, so no peer always runs first.
            for (std::size_t k = 0; k < job.peers.size(); ++k) {
                // With three peers the orders are 0 1 2, then 1 2 0, then 2 0 1. A job with a
                // single repetition keeps the listed order.
                const Peer& peer = job.peers[(k + static_cast<std::size_t>(rep)) % job.peers.size()];
                if (job.failures.count(peer.name))
                    continue;
                std::string file = job.data->path;
                if (job.scratchCopy) {
                    // One name serves all jobs, which works because the runs follow one another
                    // and each copy is removed right after its child ends.
                    file = options.dataDir + "/scratch.mdb";
                    fs::copy_file(job.data->path, file, fs::copy_options::overwrite_existing);
                    Measure::syncToDisk(file);
                }
                // Comes after the scratch copy is chosen, so that it acts on the very file the
                // child will open.
                if (job.coldCache)
                    Measure::dropFromPageCache(file);
                ChildResult result;
                Metrics metrics;
                // The order of these branches matters. Outside peers and command peers have an
                // empty child name too, so they must be recognized before the test for an empty
                // name, which would run the sqlite3 tool for them.
                if (job.outside) {
                    std::vector<std::string> argv = {options.outside, "--display", options.display, "--file", file,
                                                     "--work", options.dataDir};
                    argv.insert(argv.end(), peer.args.begin(), peer.args.end());
                    result = runChild(argv);
                    metrics = Measure::parse(result.output);
                } else if (!peer.command.empty()) {
                    // The export comes before the command is started and so stays out of wallMs.
                    // Later repetitions find the text file already there.
                    const std::string text = exportedColumn(file, peer.exportColumn);
                    std::vector<std::string> argv = peer.command;
                    argv.push_back(text);
                    result = text.empty() ? ChildResult{} : runChild(argv, false);
                    // A foreign command prints no metrics, so they are made from the process's
                    // wall time and peak memory. The name first_ms is the one the search rows ask
                    // for.
                    metrics = {{"first_ms", result.wallMs}, {"hwm_kb", static_cast<double>(result.maxRssKb)}};
                } else if (peer.child.empty()) {
                    result = runChild({"sqlite3", file, peer.sql.empty() ? held : peer.sql}, false);
                    metrics = {{"ms", result.wallMs}, {"hwm_kb", static_cast<double>(result.maxRssKb)}};
                } else {
                    // Starts this same program again in its child mode, which gives each
                    // measurement a process with fresh memory and no state from the earlier ones.
                    std::vector<std::string> argv = {options.self, "--child", peer.child, file};
                    argv.insert(argv.end(), peer.args.begin(), peer.args.end());
                    // Works on the argument list made for this run and leaves the peer as it is,
                    // so the mark is still there for the next repetition and gets a new time.
                    for (std::string& arg : argv) {
                        if (arg == "{now}") // the moment the process is started
                            arg = std::to_string(Measure::nowUs());
                    }
                    result = runChild(argv);
                    metrics = Measure::parse(result.output);
                    // Added beside the child's own figures. The table does not use it, but it is
                    // written to runs.csv.
                    metrics["maxrss_kb"] = static_cast<double>(result.maxRssKb);
                }
                // Done before the exit code is looked at, so a failed child does not leave its
                // copy behind.
                if (job.scratchCopy)
                    fs::remove(file);
                if (result.exitCode != 0) {
                    // From now on the peer is skipped in this job, and the figures of the failed
                    // run are not stored. The other peers go on, and the same peer is tried again
                    // in other jobs.
                    job.failures[peer.name] = "exit " + std::to_string(result.exitCode);
                    std::fprintf(stderr, "%s, %s, %s: failed (exit %d)\n", job.label.c_str(),
                                 job.data->name().c_str(), peer.name.c_str(), result.exitCode);
                    continue;
                }
                std::fprintf(stderr, "%s, %s, %s, run %d: %.0f ms\n", job.label.c_str(),
                             job.data->name().c_str(), peer.name.c_str(), rep + 1, result.wallMs);
                job.runs[peer.name].push_back(metrics);
            }
        }
    }

    std::vector<Row> rows;
    for (const Job& job : jobs)
        addRows(job, rows);

    // The text is built once, and the same string goes to the standard output and to results.md,
    // so the two cannot differ.
    std::ostringstream report;
    char date[64];
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
    report << table(rows) << "\n"
           << Notes << "\nMachine: " << std::thread::hardware_concurrency() << " CPUs, " << cpuModel()
           << "; SQLite " << RawSqlite::version() << ", Qt " << qVersion() << "; " << platformNote() << "; "
           << date
           << (quick ? "; --quick" : "") << ".\n";
    for (const Job& job : jobs) {
        for (const auto& [peer, why] : job.failures)
            report << "Not measured: " << job.label << ", " << job.data->name() << ", " << peer << " (" << why
                   << ").\n";
    }
    std::fputs(report.str().c_str(), stdout);

    if (!options.outDir.empty()) {
        fs::create_directories(options.outDir);
        std::ofstream(options.outDir + "/results.md") << report.str();
        // Keeps each single figure beside the medians of the table, one per line, so that the
        // spread between runs can be looked at later.
        std::ofstream raw(options.outDir + "/runs.csv");
        raw << "workload,file,peer,run,figure,value\n";
        for (const Job& job : jobs) {
            for (const auto& [peer, runs] : job.runs) {
                // The run number is the place in the list plus one. It matches the repetition,
                // because a peer is stored without gaps until its first failure and not started
                // again after it.
                for (std::size_t r = 0; r < runs.size(); ++r) {
                    for (const auto& [figure, value] : runs[r])
                        raw << job.label << ",\"" << job.data->name() << "\"," << peer << "," << r + 1 << ","
                            << figure << "," << value << "\n";
                }
            }
        }
    }
    // Evaluated after the report is out, so the caller learns of a failed peer from the exit code
    // and still has the other results.
    const bool failed =
        std::any_of(jobs.begin(), jobs.end(), [](const Job& job) { return !job.failures.empty(); });
    return failed ? 1 : 0;
}
