// registr-bench-register: the register of a period on a large database, as the operator meets it
// after F9: the engine's selection, the pages' build, the preview up to its first page shown, each
// step to the next page in the open preview, and the memory it all takes.
//   registr-bench-register DATABASE --from YYYY-MM-DD [--to YYYY-MM-DD] [--point NAME] [--reps N]
// DATABASE is a file or a server's address. Prints one line per figure: median, p99 and max
// over the runs (page steps: over every step of every run).
#include "engines/DatabaseChoice.h"
#include "engines/Engine.h"
#include "failure/Error.h"
#include "prompt/StandIn.h"
#include "report/Register.h"
#include "report/RegisterPages.h"
#include "report/RegisterReport.h"
#include "ticket/PrintPreviewWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto index = std::size_t(std::min<double>(double(values.size() - 1), p * double(values.size() - 1) + 0.5));
    return values[index];
}

void report(const char* what, const std::vector<double>& ms)
{
    std::printf("%-34s p50 %9.2f ms   p99 %9.2f ms   max %9.2f ms   (n=%zu)\n", what, percentile(ms, 0.5),
                percentile(ms, 0.99), percentile(ms, 1.0), ms.size());
}

// Peak resident memory of this process, MB.
double peakMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Stands in for the operator at the preview: notes when its pages are shown, pages through
// them to the last, and closes it.
class PreviewHand : public StandIn
{
public:
    QElapsedTimer* clock = nullptr;
    double shownMs = 0;
    std::vector<double> stepMs;
    int pages = 0;

private:
    void showBox(const QString&, const QString& text) override
    {
        std::fprintf(stderr, "box: %s\n", text.toUtf8().constData());
    }
    std::optional<bool> confirm(const QString&, const QString&) override { return false; }
    QString chooseFile(const FileRequest&) override { return {}; }
    std::optional<bool> printerAvailable() override { return false; }
    void setUpPrinter(QPrinter&) override {}
    void endProgram(int) override {}
    void waitingOn(QWidget& window) override
    {
        auto& preview = static_cast<Ticket::PrintPreviewWindow&>(window);
        preview.repaint();
        shownMs = double(clock->nsecsElapsed()) / 1e6;
        pages = preview.pageCount();
        QElapsedTimer step;
        for (int p = 2; p <= pages; ++p) {
            step.start();
            preview.setCurrentPage(p);
            QCoreApplication::processEvents();
            preview.repaint();
            stepMs.push_back(double(step.nsecsElapsed()) / 1e6);
        }
        preview.close();
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QStringList args = application.arguments().mid(1);
    if (args.isEmpty()) {
        std::fputs("usage: registr-bench-register DATABASE --from YYYY-MM-DD [--to YYYY-MM-DD] [--point NAME] "
                   "[--reps N]\n",
                   stderr);
        return 2;
    }
    const QString database = args[0];
    Report::RegisterQuery query;
    int reps = 5;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--from"))
            query.from = QDate::fromString(args[i + 1], Qt::ISODate);
        else if (args[i] == QLatin1String("--to"))
            query.to = QDate::fromString(args[i + 1], Qt::ISODate);
        else if (args[i] == QLatin1String("--point"))
            query.point = args[i + 1];
        else if (args[i] == QLatin1String("--reps"))
            reps = args[i + 1].toInt();
    }
    if (!query.to.isValid())
        query.to = query.from;

    std::vector<double> selectMs, pagesMs, previewMs, totalMs, steps, printMs;
    std::size_t lines = 0;
    int pages = 0;
    const double before = peakMb();
    try {
        for (int r = 0; r < reps; ++r) {
            QElapsedTimer clock;
            clock.start();
            const auto engine = DatabaseChoice::open(database, 5000, true);
            Report::Register reg = Report::Register::read(*engine, query);
            const double selected = double(clock.nsecsElapsed()) / 1e6;
            selectMs.push_back(selected);
            lines = reg.lines.size();

            // The pages alone, at the printer's resolution, as the preview builds them.
            QElapsedTimer build;
            build.start();
            pages = Report::RegisterPages(QPrinter(QPrinter::HighResolution).resolution(), QDateTime::currentDateTime())
                        .build(reg)
                        .pageCount();
            pagesMs.push_back(double(build.nsecsElapsed()) / 1e6);

            // F9's path from the dialog's answer: the selection, then the preview until its first
            // page is on the screen.
            PreviewHand hand;
            hand.clock = &clock;
            clock.start();
            const auto engine2 = DatabaseChoice::open(database, 5000, true);
            Report::RegisterReport reportObject;
            reportObject.setRegister(Report::Register::read(*engine2, query), QDateTime::currentDateTime());
            const double selectedAgain = double(clock.nsecsElapsed()) / 1e6;
            reportObject.preview();
            totalMs.push_back(hand.shownMs);
            previewMs.push_back(hand.shownMs - selectedAgain);
            steps.insert(steps.end(), hand.stepMs.begin(), hand.stepMs.end());

            // The preview's Print, with "Print to File" chosen in the printer setup.
            QTemporaryDir dir;
            reportObject.printer().setOutputFormat(QPrinter::PdfFormat);
            reportObject.printer().setOutputFileName(dir.filePath(QStringLiteral("printed.pdf")));
            QElapsedTimer printing;
            printing.start();
            reportObject.print();
            printMs.push_back(double(printing.nsecsElapsed()) / 1e6);
        }
    } catch (const Error& e) {
        std::fprintf(stderr, "registr-bench-register: %s\n", e.message().toUtf8().constData());
        return 1;
    }
    std::printf("register of %s..%s%s: %zu lines, %d pages, %d runs\n", qPrintable(query.from.toString(Qt::ISODate)),
                qPrintable(query.to.toString(Qt::ISODate)),
                query.point.isEmpty() ? "" : qPrintable(QStringLiteral(" at ") + query.point), lines, pages, reps);
    report("selection by the engine", selectMs);
    report("pages built (1200 dpi)", pagesMs);
    report("F9 answer to first page shown", totalMs);
    report("  of which preview (build+show)", previewMs);
    report("preview: step to the next page", steps);
    report("print (to a PDF file)", printMs);
    std::printf("%-34s %.1f MB (peak resident, %.1f MB before)\n", "memory", peakMb(), before);
    return 0;
}
