// registr-bench-outside: the main window's moves and posts timed from outside the process, as the
// operator meets them: the program is started on a copy of the file under an X server, its
// navigator is clicked by XTEST, and a step ends when the window's repaint of the card (or of the
// navigator, after a post) has reached the server (a DAMAGE event). A plain Qt window
// (registr-bench-plain) stands beside it on the same display and is clicked in turn, so both
// distributions come from the same moments of the same machine. The posts' peer is the same
// statements run raw on the file afterwards, at the window's pace.
// With --card-peer a third window is clicked in turn: the card's boxes bound to the file's rows the
// plain Qt way (registr-bench-plain --card), the same work as the card's without this program's
// code. It stands beside the main window, so the screen must be wide enough for both
// (CardPeerScreenWidth; --xvfb makes it so).
//
//   registr-bench-outside --file FILE [--xvfb N | --display :N] [--nexts 200] [--posts 100]
//                         [--program PATH] [--plain PATH] [--bench PATH] [--work DIR]
//                         [--show-damage] [--at-start] [--card-peer]
//       --at-start: the clicks begin as soon as the window shows, while the program may still be
//       reading the rows and making the day's copy (otherwise once it has been idle for a second)
//   registr-bench-outside --file FILE --first-action ACTION [--after 500] [--xvfb N | --display :N]
//                         [--in-place]   (the file itself instead of a copy: for a copy of your own)
//       one action (next, last, edit, insert, post, cancel, search) issued AFTER ms after the
//       program was started, while it may still be reading the rows, timed from the click until its
//       repaint (the card for a move or a search, the navigator's Cancel for the others) has reached
//       the server; search: "Номер уд.личности" with the key "08", chosen and typed first
//
// Standard output: one "name=value" line per figure (what registr-bench reads); standard error:
// the same figures for a person.

#include "bench/MainWindowLayout.h"
#include "bench/Measure.h"
#include "bench/XSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

// The main window's layout is fixed; these are its places in window coordinates.
namespace MainWindow {
using namespace MainWindowLayout;
// A navigator button's face, inside its edges (so a neighbour's repaint does not touch it).
WindowRect button(int index)
{
    return {NavigatorLeft + index * NavigatorButton + 3, NavigatorTop + 3, NavigatorButton - 6, NavigatorHeight - 6};
}
const WindowRect Next = button(NextButton), Last = button(3), Insert = button(4), Edit = button(6),
                 Post = button(7), Cancel = button(8);
const WindowRect DocumentNumber{159 + 3, 473 + 3, 137 - 6, 23 - 6}; // "Номер документа"
const WindowRect FirstName{167 + 3, 270 + 3, 417 - 6, 22 - 6};      // "Имя"
// The search strip, in the command bar at 14 + 3, 657 + 3 (its borders and bevels).
constexpr int StripLeft = 17, StripTop = 660;
const WindowRect Categories{StripLeft + 16, StripTop + 24, 257, 23}; // ComboBox4
const WindowRect SearchValue{StripLeft + 280, StripTop + 24, 273, 23}; // Edit1
const WindowRect SearchButton{StripLeft + 560, StripTop + 24, 75, 25}; // "Поиск"
// "Номер уд.личности": its values are digits, which the keyboard types on any layout.
constexpr int IdentityCategory = 7;
} // namespace MainWindow

namespace Plain {
const WindowRect Button{10, 10, 100, 25};
const WindowRect Label{10, 45, 200, 25};
constexpr int Left = 0, Top = 900;
} // namespace Plain

// registr-bench-plain --card: a window of the main window's size with its boxes and Next button
// at the same places, so MainWindow's rectangles serve for it too. The main window stands in the
// middle of the screen; the card peer beside it, a gap apart, needs a screen this wide.
constexpr int CardPeerGap = 8;
constexpr int CardPeerScreenWidth = 3 * MainWindowLayout::Width + 2 * CardPeerGap;

// Keysyms of the keys typed (X11/keysymdef.h).
constexpr unsigned KeyEnd = 0xff57, KeyBackSpace = 0xff08, KeyA = 0x61, KeyDown = 0xff54, KeyEscape = 0xff1b,
                   Key0 = 0x30, Key8 = 0x38;

constexpr double StepTimeoutMs = 5000;
constexpr double QuietMs = 30;

struct Options
{
    std::string file;
    std::string display;
    int xvfb = 0;
    int nexts = 200;
    int posts = 100;
    bool showDamage = false; // prints what one click on each window draws
    bool atStart = false;    // no wait for the program to be idle before the clicks
    bool cardPeer = false;   // the plain Qt card clicked in turn as well
    std::string firstAction; // with it, one action soon after the start instead of the moves and posts
    int afterMs = 500;
    bool inPlace = false; // the program works on the file itself, not on a copy (a caller's own copy)
    std::string program, plain, bench, work;
};

[[noreturn]] void usage()
{
    std::fprintf(stderr, "usage: registr-bench-outside --file FILE [--xvfb N | --display :N] [--nexts N]"
                         " [--posts N] [--program PATH] [--plain PATH] [--bench PATH] [--work DIR] [--at-start]"
                         " [--card-peer]\n"
                         "       registr-bench-outside --file FILE --first-action next|last|edit|insert|post|cancel|search"
                         " [--after MS] [--xvfb N | --display :N] [--program PATH] [--work DIR] [--in-place]\n");
    std::exit(2);
}

// CPU time the process has used so far, in clock ticks.
long cpuTicks(qint64 pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stol(field);
        if (i == 15)
            stime = std::stol(field);
    }
    return utime + stime;
}

// Waits until the process is idle: under 5 % of one CPU for a second (the rows read, the day's
// copy made); gives up after timeoutS.
void waitUntilIdle(qint64 pid, double timeoutS)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutS);
    const long perSecond = sysconf(_SC_CLK_TCK);
    long before = cpuTicks(pid);
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const long now = cpuTicks(pid);
        if (now < 0 || now - before <= perSecond / 20)
            return;
        before = now;
    }
}

class Child
{
public:
    Child(const QString& program, const QStringList& arguments, const QString& folder, const QString& display)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        m_process.setProcessEnvironment(environment);
        m_process.setWorkingDirectory(folder);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(program, arguments);
        if (!m_process.waitForStarted())
            throw std::runtime_error("cannot start " + program.toStdString());
    }
    ~Child()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished();
    }
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
};

// One click on a window's point, timed until the window's drawing touches the watched rectangle.
// The pointer is moved there first and the window left to draw its hover look, so the time is the
// click's alone. Negative when nothing came; firstUs, when given, gets the time until the window's
// first drawing (the pressed look).
double timedClick(XSession& x, xcb_window_t window, const WindowRect& target, const WindowRect& watched,
                  double* firstUs = nullptr)
{
    x.moveTo(window, target.centreX(), target.centreY());
    x.waitForQuiet(window, QuietMs, 1000);
    const double start = Measure::nowUs();
    x.click();
    double first = -1;
    const double end = x.waitForDamage(window, watched, StepTimeoutMs, &first);
    x.waitForQuiet(window, QuietMs, 1000);
    if (firstUs)
        *firstUs = first < 0 ? -1 : first - start;
    return end < 0 ? -1 : end - start;
}

void report(Metrics& metrics, const std::string& name, const std::vector<double>& samples, int missed)
{
    Measure::addDistribution(metrics, name, samples);
    metrics[name + "_missed"] = missed;
    if (!samples.empty())
        std::fprintf(stderr, "%-34s p50 %7.2f ms   p99 %7.2f ms   (%zu steps, %d with no repaint)\n", name.c_str(),
                     metrics[name + "_p50_us"] / 1000, metrics[name + "_p99_us"] / 1000, samples.size(), missed);
}

// The edit made before a post or a cancel: the pointer into "Имя", Edit, a letter typed at its end.
void startEdit(XSession& x, xcb_window_t window)
{
    timedClick(x, window, MainWindow::FirstName, MainWindow::FirstName);
    x.key(KeyEnd);
    x.waitForQuiet(window, QuietMs, 1000);
    timedClick(x, window, MainWindow::Edit, MainWindow::Cancel);
    x.key(KeyA);
    x.waitForDamage(window, MainWindow::FirstName, StepTimeoutMs);
}

// Before a search: "Номер уд.личности" chosen in the strip from the keyboard (the list opened by
// the click is closed again, then Down moves from no choice to the category), "08" typed as the key
// (registr-mkdb's numbers begin with 0).
void startSearch(XSession& x, xcb_window_t window)
{
    x.moveTo(window, MainWindow::Categories.centreX(), MainWindow::Categories.centreY());
    x.click();
    x.waitForQuiet(window, QuietMs, 1000);
    x.key(KeyEscape);
    x.waitForQuiet(window, QuietMs, 1000);
    for (int i = 0; i <= MainWindow::IdentityCategory; ++i)
        x.key(KeyDown);
    x.waitForQuiet(window, QuietMs, 1000);
    timedClick(x, window, MainWindow::SearchValue, MainWindow::SearchValue);
    x.key(Key0);
    x.key(Key8);
    x.waitForDamage(window, MainWindow::SearchValue, StepTimeoutMs);
}

// One action afterMs after the program was started, as an operator who starts the program and
// at once presses a button meets it: the rows may still be coming in.
void firstAction(const Options& options, XSession& x, const QString& folder, const QString& display,
                 Metrics& metrics)
{
    const std::string& action = options.firstAction;
    WindowRect target, watched = MainWindow::Cancel;
    if (action == "next" || action == "post" || action == "cancel")
        target = action == "next" ? MainWindow::Next : action == "post" ? MainWindow::Post : MainWindow::Cancel;
    else if (action == "last")
        target = MainWindow::Last;
    else if (action == "edit")
        target = MainWindow::Edit;
    else if (action == "insert")
        target = MainWindow::Insert;
    else if (action == "search")
        target = MainWindow::SearchButton;
    else
        throw std::runtime_error("no first action " + action);
    if (action == "next" || action == "last" || action == "search")
        watched = MainWindow::DocumentNumber;

    const double startUs = Measure::nowUs();
    Child program(QString::fromStdString(options.program), {}, folder, display);
    const xcb_window_t window = x.waitForWindowOf(static_cast<pid_t>(program.pid()), 60000);
    if (!window)
        throw std::runtime_error("the window did not show");
    x.watch(window);
    metrics["window_ms"] = (Measure::nowUs() - startUs) / 1000;
    if (action == "post" || action == "cancel")
        startEdit(x, window);
    if (action == "search")
        startSearch(x, window);
    x.moveTo(window, target.centreX(), target.centreY());
    const double dueUs = startUs + options.afterMs * 1000.0;
    // Events are taken in meanwhile (the first record's painting), none is waited for.
    x.waitForQuiet(window, 1e9, std::max(0.0, (dueUs - Measure::nowUs()) / 1000));
    metrics["issued_ms"] = (Measure::nowUs() - startUs) / 1000;
    const double clickUs = Measure::nowUs();
    x.click();
    const double end = x.waitForDamage(window, watched, 120000);
    if (end < 0)
        throw std::runtime_error("no repaint after " + action);
    metrics["action_us"] = end - clickUs;
    std::fprintf(stderr, "%s issued %.0f ms after the start (window shown after %.0f ms): %.2f ms to the repaint\n",
                 action.c_str(), metrics["issued_ms"], metrics["window_ms"], metrics["action_us"] / 1000);
}

// The run's own X server (with --xvfb), stopped however the run ends; the session on it is
// declared after it and so closed first.
struct OwnXServer
{
    std::unique_ptr<QProcess> process;
    ~OwnXServer()
    {
        if (process) {
            process->terminate();
            process->waitForFinished();
        }
    }
};

int run(const Options& options)
{
    OwnXServer ownServer;
    std::string display = options.display;
    if (options.xvfb > 0) {
        display = ":" + std::to_string(options.xvfb);
        ownServer.process = std::make_unique<QProcess>();
        QProcess* xvfb = ownServer.process.get();
        xvfb->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QString size = QStringLiteral("%1x1024x24").arg(options.cardPeer ? CardPeerScreenWidth : 1280);
        xvfb->start(QStringLiteral("Xvfb"), {QString::fromStdString(display), QStringLiteral("-screen"),
                                               QStringLiteral("0"), size,
                                               QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!xvfb->waitForStarted())
            throw std::runtime_error("cannot start Xvfb");
    }
    std::unique_ptr<XSession> x;
    for (int attempt = 0; !x; ++attempt) {
        try {
            x = std::make_unique<XSession>(display);
        } catch (const std::exception&) {
            if (attempt == 100)
                throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    QTemporaryDir scratch(options.work.empty() ? QDir::tempPath() + QStringLiteral("/registr-outside-XXXXXX")
                                               : QString::fromStdString(options.work) + QStringLiteral("/XXXXXX"));
    const QString folder = scratch.path();
    const QString copy = folder + QStringLiteral("/Access.mdb");
    const QString original = QFileInfo(QString::fromStdString(options.file)).absoluteFilePath();
    if (options.inPlace ? !QFile::link(original, copy) : !QFile::copy(original, copy))
        throw std::runtime_error("cannot copy " + options.file);
    if (!options.inPlace)
        Measure::syncToDisk(copy.toStdString());
    const QString qdisplay = QString::fromStdString(display);

    Metrics metrics;
    if (!options.firstAction.empty()) {
        firstAction(options, *x, folder, qdisplay, metrics);
        Measure::print(metrics);
        return 0;
    }
    {
        Child plain(QString::fromStdString(options.plain),
                    {QString::number(Plain::Left), QString::number(Plain::Top)}, folder, qdisplay);
        Child program(QString::fromStdString(options.program), {}, folder, qdisplay);
        const xcb_window_t plainWindow = x->waitForWindowOf(static_cast<pid_t>(plain.pid()), 30000);
        pid_t programPid = 0;
        const xcb_window_t mainWindow = x->waitForWindowOf(static_cast<pid_t>(program.pid()), 60000, &programPid);
        if (!plainWindow || !mainWindow)
            throw std::runtime_error("a window did not show");
        x->watch(plainWindow);
        x->watch(mainWindow);
        std::unique_ptr<Child> card;
        xcb_window_t cardWindow = 0;
        if (options.cardPeer) {
            if (x->screenWidth() < CardPeerScreenWidth)
                throw std::runtime_error("the card peer needs a screen " + std::to_string(CardPeerScreenWidth) +
                                         " pixels wide");
            int left = 0, top = 0;
            x->origin(mainWindow, left, top);
            card = std::make_unique<Child>(QString::fromStdString(options.plain),
                                           QStringList{QStringLiteral("--card"), copy,
                                                       QString::number(left + MainWindowLayout::Width + CardPeerGap),
                                                       QString::number(top)},
                                           folder, qdisplay);
            cardWindow = x->waitForWindowOf(static_cast<pid_t>(card->pid()), 60000);
            if (!cardWindow)
                throw std::runtime_error("the card peer's window did not show");
            x->watch(cardWindow);
        }
        if (!options.atStart)
            waitUntilIdle(programPid, 900);

        std::vector<double> plainSteps, cardSteps, nextSteps, postSteps, plainPressed, nextPressed;
        int plainMissed = 0, cardMissed = 0, nextMissed = 0, postMissed = 0, pressMissed = 0;
        auto keep = [](std::vector<double>& samples, int& missed, double us) {
            if (us < 0)
                ++missed;
            else
                samples.push_back(us);
        };
        // A few unmeasured clicks first: the first paint of a changed text loads its glyphs.
        for (int i = 0; i < 5; ++i) {
            timedClick(*x, plainWindow, Plain::Button, Plain::Label);
            if (cardWindow)
                timedClick(*x, cardWindow, MainWindow::Next, MainWindow::DocumentNumber);
            timedClick(*x, mainWindow, MainWindow::Next, MainWindow::DocumentNumber);
        }
        // What a click draws varies from click to click (a glyph loaded, a timer's repaint): a
        // few clicks on each window show the usual and the unusual.
        if (options.showDamage) {
            for (int i = 0; i < 10; ++i) {
                for (auto [window, target, name] : {std::tuple{plainWindow, Plain::Button, "plain window"},
                                                     std::tuple{mainWindow, MainWindow::Next, "Next"}}) {
                    x->moveTo(window, target.centreX(), target.centreY());
                    x->waitForQuiet(window, QuietMs, 1000);
                    std::fprintf(stderr, "drawn after a click on %s:", name);
                    x->click();
                    x->printDamage(window, 200);
                }
            }
        }
        for (int i = 0; i < options.nexts; ++i) {
            double pressed = 0;
            keep(plainSteps, plainMissed, timedClick(*x, plainWindow, Plain::Button, Plain::Label, &pressed));
            keep(plainPressed, pressMissed, pressed);
            if (cardWindow)
                keep(cardSteps, cardMissed, timedClick(*x, cardWindow, MainWindow::Next, MainWindow::DocumentNumber));
            keep(nextSteps, nextMissed,
                 timedClick(*x, mainWindow, MainWindow::Next, MainWindow::DocumentNumber, &pressed));
            keep(nextPressed, pressMissed, pressed);
        }

        // The card peer goes before the posts: the keys typed must reach the main window, and
        // without a window manager the window shown last may hold the keyboard.
        card.reset();
        // Posts: Edit, a letter typed at the end of "Имя" (or taken away again), then Post, timed
        // until the navigator shows the record posted (Cancel no longer available).
        if (options.posts > 0) {
            timedClick(*x, mainWindow, MainWindow::FirstName, MainWindow::FirstName);
            x->key(KeyEnd);
            x->waitForQuiet(mainWindow, QuietMs, 1000);
        }
        const double postsStartUs = Measure::nowUs();
        for (int i = 0; i < options.posts; ++i) {
            timedClick(*x, mainWindow, MainWindow::Edit, MainWindow::Cancel);
            x->key(i % 2 ? KeyBackSpace : KeyA);
            x->waitForDamage(mainWindow, MainWindow::FirstName, StepTimeoutMs);
            x->waitForQuiet(mainWindow, QuietMs, 1000);
            keep(postSteps, postMissed, timedClick(*x, mainWindow, MainWindow::Post, MainWindow::Cancel));
        }
        if (options.posts > 0)
            metrics["post_pace_ms"] = (Measure::nowUs() - postsStartUs) / 1000 / options.posts;
        report(metrics, "plain", plainSteps, plainMissed);
        if (cardWindow)
            report(metrics, "plain_card", cardSteps, cardMissed);
        report(metrics, "next", nextSteps, nextMissed);
        report(metrics, "plain_pressed_look", plainPressed, 0);
        report(metrics, "next_pressed_look", nextPressed, 0);
        report(metrics, "post", postSteps, postMissed);
    }

    // The same posts' statements, raw, on the same file once the program has gone: back to back,
    // and at the window's pace (the peer the window's posts are compared with: a disk's flush after
    // a quiet spell takes longer than one in a burst).
    if (options.posts > 0 && !options.bench.empty()) {
        const int paceMs = static_cast<int>(metrics["post_pace_ms"]);
        for (const auto& [prefix, pauseMs] : {std::pair{"raw_burst_", 0}, std::pair{"raw_", paceMs}}) {
            QProcess raw;
            raw.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            raw.start(QString::fromStdString(options.bench),
                      {QStringLiteral("--child"), QStringLiteral("post-raw-journal"), copy,
                       QString::number(options.posts), QString::number(pauseMs)});
            if (!raw.waitForFinished(600000) || raw.exitCode() != 0)
                continue;
            const Metrics rawMetrics = Measure::parse(raw.readAllStandardOutput().toStdString());
            for (const char* q : {"p50", "p99", "mean"}) {
                const auto found = rawMetrics.find(std::string("post_") + q + "_us");
                if (found != rawMetrics.end())
                    metrics[std::string(prefix) + q + "_us"] = found->second;
            }
            metrics["raw_journal"] = rawMetrics.count("journal") ? rawMetrics.at("journal") : 0;
            const std::string name = pauseMs > 0 ? "raw, one post each " + std::to_string(pauseMs) + " ms"
                                                 : std::string("raw, back to back");
            std::fprintf(stderr, "%-34s p50 %7.2f ms   p99 %7.2f ms\n", name.c_str(),
                         metrics[std::string(prefix) + "p50_us"] / 1000, metrics[std::string(prefix) + "p99_us"] / 1000);
        }
    }
    const auto ratio = [&](const char* ours, const char* other) { return metrics[ours] / metrics[other]; };
    std::fprintf(stderr, "Next / plain window: p50 %.2f×, p99 %.2f×\n", ratio("next_p50_us", "plain_p50_us"),
                 ratio("next_p99_us", "plain_p99_us"));
    if (metrics.count("plain_card_p50_us"))
        std::fprintf(stderr, "Next / plain Qt card: p50 %.2f×, p99 %.2f×\n", ratio("next_p50_us", "plain_card_p50_us"),
                     ratio("next_p99_us", "plain_card_p99_us"));
    if (metrics.count("raw_p50_us"))
        std::fprintf(stderr, "Post / (raw at the window's pace + plain window): p50 %.2f×\n",
                     metrics["post_p50_us"] / (metrics["raw_p50_us"] + metrics["plain_p50_us"]));
    Measure::print(metrics);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString binDir = QCoreApplication::applicationDirPath();
    Options options;
    options.program = (binDir + QStringLiteral("/../registr")).toStdString();
    options.plain = (binDir + QStringLiteral("/registr-bench-plain")).toStdString();
    options.bench = (binDir + QStringLiteral("/registr-bench")).toStdString();
    if (const char* display = std::getenv("DISPLAY"))
        options.display = display;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                usage();
            return argv[++i];
        };
        if (arg == "--file")
            options.file = value();
        else if (arg == "--display")
            options.display = value();
        else if (arg == "--xvfb")
            options.xvfb = std::stoi(value());
        else if (arg == "--nexts")
            options.nexts = std::stoi(value());
        else if (arg == "--posts")
            options.posts = std::stoi(value());
        else if (arg == "--program")
            options.program = value();
        else if (arg == "--plain")
            options.plain = value();
        else if (arg == "--bench")
            options.bench = value();
        else if (arg == "--show-damage")
            options.showDamage = true;
        else if (arg == "--at-start")
            options.atStart = true;
        else if (arg == "--card-peer")
            options.cardPeer = true;
        else if (arg == "--work")
            options.work = value();
        else if (arg == "--first-action")
            options.firstAction = value();
        else if (arg == "--after")
            options.afterMs = std::stoi(value());
        else if (arg == "--in-place")
            options.inPlace = true;
        else
            usage();
    }
    if (options.file.empty() || (options.display.empty() && options.xvfb <= 0))
        usage();
    try {
        return run(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "registr-bench-outside: %s\n", error.what());
        return 3;
    }
}
