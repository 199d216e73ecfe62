// registr-bench: speed and memory of the store against plain SQLite and Qt's SQL model.
//
//   registr-bench [--quick] [--reps N] [--out DIR] [--data DIR] [--mkdb PATH] [--only a,b]
//
// Each measurement runs in a fresh child process (this program with --child), so that peaks of
// memory do not mix and every open starts from a fresh process.

#include "bench/Measure.h"
#include "bench/Ours.h"
#include "bench/Peers.h"
#include "bench/Runner.h"
#include "bench/ServerPeers.h"
#include "bench/ServerScale.h"

#include "failure/Error.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

using ChildBody = std::function<Metrics(const std::vector<std::string>&)>;

// What application object a child needs: none of its own (core), widgets, or the one the
// program's own start makes (program).
enum class AppKind
{
    // childMain still makes a plain QCoreApplication for these, which needs no display platform.
    Core,
    Widgets,
    // childMain makes no application object here, because Qt allows only one in a process and the
    // measured start brings its own.
    Program
};

// A missing argument counts as 0. Text that is no number makes std::stoi throw, which childMain
// reports as a failed child.
int argInt(const std::vector<std::string>& args, std::size_t i)
{
    return i < args.size() ? std::stoi(args[i]) : 0;
}

// Maps the name given after --child to its body. Required arguments are read with at(), so a
// missing one throws and ends the child with code 3 instead of reading past the list.
const std::map<std::string, std::pair<AppKind, ChildBody>>& children()
{
    // name -> (application object, body); args[0] is the database file.
    using K = AppKind;
    // Built at the first call and kept for the life of the process, so the reference and the
    // iterators into it stay valid.
    static const std::map<std::string, std::pair<AppKind, ChildBody>> table = {
        {"open-ours", {K::Core, [](const auto& a) { return Ours::open(a.at(0)); }}},
        {"first-record-ours",
         {K::Program, [](const auto& a) { return Ours::firstRecord(a.at(0), std::stod(a.at(1))); }}},
        {"move-ours", {K::Widgets, [](const auto& a) { return Ours::move(a.at(0), argInt(a, 1)); }}},
        {"first-action-ours",
         {K::Program, [](const auto& a) { return Ours::firstAction(a.at(0), a.at(1), argInt(a, 2)); }}},
        {"live-change-ours", {K::Program, [](const auto& a) { return Ours::liveChange(a.at(0), argInt(a, 1)); }}},
        {"memory-ours",
         {K::Program, [](const auto& a) { return Ours::memory(a.at(0), a.size() > 1 ? a.at(1) : std::string()); }}},
        {"search-after-idle-ours",
         {K::Program, [](const auto& a) { return Ours::searchAfterIdle(a.at(0), a.at(1)); }}},
        {"prepare-steps-ours",
         {K::Core, [](const auto& a) { return Ours::prepareSteps(a.at(0), a.at(1)); }}},
        {"move-window-ours", {K::Program, [](const auto& a) { return Ours::moveWindow(a.at(0), argInt(a, 1)); }}},
        {"search-ours", {K::Core, [](const auto& a) { return Ours::search(a.at(0), a.at(1), argInt(a, 2)); }}},
        {"post-ours", {K::Core, [](const auto& a) { return Ours::post(a.at(0), argInt(a, 1)); }}},
        {"post-journal", {K::Core, [](const auto& a) { return Ours::post(a.at(0), argInt(a, 1), true); }}},
        {"ticket-ours", {K::Widgets, [](const auto& a) { return Ours::ticket(a.at(0), argInt(a, 1)); }}},
        {"open-floor", {K::Core, [](const auto& a) { return Peers::openFloor(a.at(0)); }}},
        {"open-qsql", {K::Core, [](const auto& a) { return Peers::openQtModel(a.at(0)); }}},
        {"move-floor", {K::Widgets, [](const auto& a) { return Peers::moveFloor(a.at(0), argInt(a, 1)); }}},
        {"search-floor", {K::Core, [](const auto& a) { return Peers::sortFloor(a.at(0), a.at(1)); }}},
        {"search-collate", {K::Core, [](const auto& a) { return Peers::collateSort(a.at(0), a.at(1)); }}},
        {"post-raw", {K::Core, [](const auto& a) { return Peers::postRaw(a.at(0), argInt(a, 1)); }}},
        {"post-raw-journal", {K::Core, [](const auto& a) { return Peers::postRaw(a.at(0), argInt(a, 1), true, argInt(a, 2)); }}},
        {"open-pq", {K::Core, [](const auto& a) { return ServerPeers::openFloor(a.at(0)); }}},
        {"scale-desk",
         {K::Core, [](const auto& a) { return ServerScale::desk(a.at(0), a.at(1), argInt(a, 2), argInt(a, 3), argInt(a, 4)); }}},
        {"scale-desks", {K::Core, [](const auto& a) { return ServerScale::desks(a.at(0), argInt(a, 1)); }}},
        {"post-pq", {K::Core, [](const auto& a) { return ServerPeers::postRaw(a.at(0), argInt(a, 1)); }}},
    };
    return table;
}

// Runs one measurement and prints its figures. The exit code tells the parent what happened: 0
// with figures printed, 2 for a missing or unknown name, 3 when the body threw.
int childMain(int argc, char** argv)
{
    // argv[1] is --child and argv[2] the name, so three entries are the least. The file is not
    // checked here; without it args is empty and the body's at(0) throws.
    if (argc < 3) {
        std::fprintf(stderr, "registr-bench --child NAME FILE [ARGS]\n");
        return 2;
    }
    const auto found = children().find(argv[2]);
    if (found == children().end()) {
        std::fprintf(stderr, "registr-bench: no child %s\n", argv[2]);
        return 2;
    }
    std::vector<std::string> args(argv + 3, argv + argc);

    // Every child of a workload starts with the same application object, so baselines compare.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        // A directory that only its owner can enter is what Qt expects as the runtime directory.
        // It has to be in the environment before an application object is made.
        const QString runtime = QDir::tempPath() + QStringLiteral("/registr-bench-runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    }
    // Widgets go offscreen unless a display or a platform is given.
    const AppKind appKind = found->second.first;
    // Core children load no display platform and are left out. Program children are included,
    // because their application object is made later in this same process and reads the variable
    // then.
    if (appKind != AppKind::Core && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared outside the try block, so the application object outlives the body and the
    // printing. It stays null for Program.
    std::unique_ptr<QCoreApplication> app;
    if (appKind == AppKind::Widgets)
        app = std::make_unique<QApplication>(argc, argv);
    else if (appKind == AppKind::Core)
        app = std::make_unique<QCoreApplication>(argc, argv);

    try {
        // The order matters: the application object exists already, then the peak is reset, then
        // the baselines are read, and only then the body runs. So for Core and Widgets the
        // baseline includes Qt's start, while for Program that start falls within the measured
        // body.
        Measure::resetPeak();
        const long baseKb = Measure::statusKb("VmRSS");
        const long baseFileKb = Measure::statusKb("RssFile");
        Metrics metrics = found->second.second(args);
        metrics["base_kb"] = static_cast<double>(baseKb);
        metrics["base_file_kb"] = static_cast<double>(baseFileKb);
        // A body that took its own peak at a chosen moment keeps it; for the others the peak is
        // read here, after the body has returned.
        if (!metrics.count("hwm_kb"))
            metrics["hwm_kb"] = static_cast<double>(Measure::statusKb("VmHWM"));
        Measure::print(metrics);
        return 0;
    } catch (const Error& error) {
        // Error carries a QString message and is caught on its own, ahead of the standard
        // exceptions.
        std::fprintf(stderr, "%s: %s\n", argv[2], error.message().toUtf8().constData());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[2], error.what());
    }
    // Reached only from the two handlers, since success returns inside the try block.
    return 3;
}

// Goes to standard output, also when the arguments were wrong. The workload names are plain text
// here and have to be kept in step by hand.
void usage()
{
    std::printf("usage: registr-bench [--quick] [--reps N] [--out DIR] [--data DIR] [--mkdb PATH]"
                " [--only WORKLOADS] [--no-huge] [--server ADDRESS] [--display :N]\n"
                "       registr-bench --server-scale ADDRESS [--records N,N...] [--reps N]\n"
                "  workloads: open,open-cold,memory,first-record,first-action,move,move-window,search,post,\n"
                "             ticket, server-open,server-post (these two only with --server),\n"
                "             first-action-outside,move-outside (these two only with --display)\n"
                "  --display :N  an X server (Xvfb) where the program is clicked from outside by XTEST\n"
                "  --no-huge leaves out the 10 000 000-record file\n"
                "  --server ADDRESS  a PostgreSQL database (scripts/local-server.sh address) whose\n"
                "             schemas bench_N get the generated tables\n"
                "  --server-scale ADDRESS  the desk on server tables of N records (1000000 unless\n"
                "             --records says), beside a raw libpq read and the file engine\n");
}

} // namespace

// Chooses between three ways to run: a single child, the comparison on server tables, or the
// ordinary set of benchmarks.
int main(int argc, char** argv)
{
    // Must come before the option loop, which knows no --child and would answer it with the usage
    // text.
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
        return childMain(argc, argv);

    RunOptions options;
    std::string scaleServer;
    std::vector<int> scaleRecords;
    // The resolved path of the running program, so starting it again as a child depends neither on
    // the current directory nor on how it was called.
    options.self = QFileInfo(QString::fromLocal8Bit("/proc/self/exe")).canonicalFilePath().toStdString();
    const std::string binDir = QFileInfo(QString::fromStdString(options.self)).absolutePath().toStdString();
    options.dataDir = binDir + "/data";
    options.outside = binDir + "/registr-bench-outside";
    // The built-in path gives way to the environment variable, and both give way to --mkdb, which
    // is read later. A variable that is set but empty still counts as set.
    options.mkdb = qEnvironmentVariableIsSet("REGISTR_MKDB")
                       ? qEnvironmentVariable("REGISTR_MKDB").toStdString()
                       : binDir + "/../tools/registr-mkdb";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Hands over the next argument and moves i past it, so the loop does not read it as an
        // option. It may be called only once for each option. Without a next argument the program
        // ends with code 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--quick")
            options.quick = true;
        else if (arg == "--no-huge")
            options.huge = false;
        else if (arg == "--reps")
            options.reps = std::stoi(value());
        else if (arg == "--out")
            options.outDir = value();
        else if (arg == "--data")
            options.dataDir = value();
        else if (arg == "--mkdb")
            options.mkdb = value();
        else if (arg == "--server")
            options.server = value();
        else if (arg == "--display")
            options.display = value();
        else if (arg == "--server-scale")
            scaleServer = value();
        else if (arg == "--records") {
            const std::string list = value();
            // Cuts the list at its commas. For "1000,2000" the first piece runs from 0 to 4; then
            // start is 5, no comma is found, and the length 9 ends the second piece. Start becomes
            // 10 and the loop stops.
            for (std::size_t start = 0; start < list.size();) {
                const std::size_t comma = std::min(list.find(',', start), list.size());
                scaleRecords.push_back(std::stoi(list.substr(start, comma - start)));
                start = comma + 1;
            }
        }
        else if (arg == "--only") {
            std::string list = value();
            // The condition includes the end of the list, unlike the one for --records, so an
            // empty value adds one empty name and "a," adds "a" and an empty name.
            for (std::size_t start = 0; start <= list.size();) {
                const std::size_t comma = std::min(list.find(',', start), list.size());
                options.only.push_back(list.substr(start, comma - start));
                start = comma + 1;
            }
        } else {
            usage();
            // Asking for help is a success; an unknown option is an error.
            return arg == "--help" || arg == "-h" ? 0 : 2;
        }
    }
    if (!scaleServer.empty()) {
        // The values are matched to the fields of Options by position, so a field moved there must
        // be moved here too. Only the repetitions, paths and records reach this mode; --quick,
        // --no-huge and --only have no effect on it. A repetition count of 0 or less becomes 3.
        ServerScale::Options scale{scaleServer, scaleRecords.empty() ? std::vector<int>{1000000} : scaleRecords,
                                   options.reps > 0 ? options.reps : 3, options.dataDir, options.mkdb, options.self};
        return ServerScale::run(scale);
    }
    return runBenchmarks(options);
}
