// registr-report: the register of a period, from a database file or a server, as a PDF or CSV.
//   registr-report FILE|--database ADDRESS [--from DATE] [--to DATE] [--point NAME]
//                  [--centre NAME] [--operator NAME] (--pdf OUT | --csv OUT)
// Exits 0 on success, 1 with a message on any failure, 2 on a wrong command line.

#include "failure/Error.h"
#include "report/Csv.h"
#include "report/Register.h"
#include "report/RegisterPages.h"
#include "store/Clock.h"
#include "engines/DatabaseChoice.h"
#include "engines/Engine.h"
#include "tools/CommandLine.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

// The resolution the PDF is laid out and written at.
constexpr int PdfDpi = 1200;

const char* const UsageText =
    "usage: registr-report FILE|--database ADDRESS [--from YYYY-MM-DD] [--to YYYY-MM-DD]\n"
    "                      [--point NAME] [--centre NAME] [--operator NAME] (--pdf OUT | --csv OUT)\n"
    "       registr-report --help | --version\n";

const char* const HelpText = "\n"
    "Writes the register of a period: the applications whose \"Дата регистрации\" falls on\n"
    "its days, in the order of that date and then of \"Код\", optionally of one registration\n"
    "point, service centre or operator (names match with letter case ignored).\n"
    "\n"
    "  --database ADDRESS  the database: a file, or a server (postgresql://..., service=NAME)\n"
    "  --from DATE         the first day of the period (default: the last day)\n"
    "  --to DATE           the last day of the period (default: today)\n"
    "  --point NAME        only the applications of this \"Регистрационный пункт\"\n"
    "  --centre NAME       only those of this \"ЦОН\"\n"
    "  --operator NAME     only those of this \"Оператор\"\n"
    "  --pdf OUT           write the register as a PDF (A4, with its header and counts) to OUT\n"
    "  --csv OUT           write the lines as CSV (UTF-8, RFC 4180) to OUT; - is standard output\n"
    "  -h, --help          show this help and exit\n"
    "  -v, --version       show the version and exit\n";

// Writes all the bytes or throws Error; a write that stops short counts as a failure as well. Only
// the CSV comes through here, since RegisterPages writes the PDF file on its own.
void writeFile(const QString& fileName, const QByteArray& bytes)
{
    // The QFile only borrows the C stream: it is opened without taking over the handle, so
    // destroying it leaves stdout open.
    if (fileName == QLatin1String("-")) {
        QFile out;
        if (!out.open(stdout, QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            throw Error(QStringLiteral("Cannot write to standard output."));
        return;
    }
    // QSaveFile collects the bytes in a temporary file and puts it in place of the target on
    // commit(). When any of the three steps fails, a report already stored under that name keeps
    // its old contents.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Error(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, file.errorString()));
}

} // namespace

// The command line is read before any application object exists, because the choice between --pdf
// and --csv decides which kind of application is made. Wrong usage therefore ends the program
// before fonts or a database are touched.
int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    CommandLine line(QStringLiteral("registr-report " REGISTR_VERSION), UsageText, HelpText);
    line.addValue(QStringLiteral("database"), {.holdsName = true});
    // The check turns down "-" here, so standard output can be chosen for the CSV alone.
    line.addValue(QStringLiteral("pdf"), {.once = true, .check = [](const QString& out) { return out != QLatin1String("-"); }});
    line.addValue(QStringLiteral("csv"), {.once = true});
    for (const char* option : {"from", "to"})
        line.addValue(QString::fromLatin1(option), {.check = CommandLine::aDate()});
    for (const char* option : {"point", "centre", "operator"})
        line.addValue(QString::fromLatin1(option));
    // A status means that the command line has already settled the outcome and the program ends
    // with it; an empty optional means go on.
    if (const std::optional<int> status = line.read(args))
        return *status;
    // Optionals keep "not given" apart from a real date until the defaults are filled in below.
    std::optional<QDate> from;
    std::optional<QDate> to;
    if (!line.date(QStringLiteral("from"), from) || !line.date(QStringLiteral("to"), to))
        return line.wrong();
    Report::RegisterQuery query;
    query.point = line.value(QStringLiteral("point"));
    query.serviceCentre = line.value(QStringLiteral("centre"));
    query.operatorName = line.value(QStringLiteral("operator"));
    const QString csvFile = line.value(QStringLiteral("csv"));
    const QString pdfFile = line.value(QStringLiteral("pdf"));
    // Addresses given with --database and bare names go into one list, so exactly one database is
    // accepted whichever way it is written; one of each makes two and is wrong usage.
    const QStringList databases = line.values(QStringLiteral("database")) + line.names();
    // The two isEmpty() results are equal when both outputs are given or neither is. With only
    // --csv out.csv they are false and true, and the program goes on.
    if (databases.size() != 1 || csvFile.isEmpty() == pdfFile.isEmpty())
        return line.wrong();
    const QString database = databases.first();

    // The PDF's fonts are measured and drawn without a display; CSV needs no fonts at all.
    std::unique_ptr<QCoreApplication> application;
    if (!pdfFile.isEmpty()) {
        // Qt picks its platform plugin while QGuiApplication is constructed, so the variable has
        // to be set before that. A value already in the environment is kept.
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    // The last day is settled first because the first day falls back on it: --to 2024-03-05 alone
    // gives that single day, --from alone runs up to today, and neither gives just today.
    query.to = to.value_or(Clock::today());
    query.from = from.value_or(query.to);
    // Tested only now, since a lone --from becomes a full period only once today's date has been
    // filled in.
    if (!query.isValid())
        return line.wrong();

    try {
        // The engine is local to the try block, so it is destroyed before the application object
        // declared above it, on success and on failure alike.
        const std::unique_ptr<Engine> engine = DatabaseChoice::open(database, 5000, true);
        const Report::Register reg = Report::Register::read(*engine, query);
        if (!csvFile.isEmpty()) {
            writeFile(csvFile, Report::Csv::registerLines(reg));
        } else {
            Report::RegisterPages(PdfDpi, Clock::localDateTime()).build(reg).writePdf(pdfFile);
        }
    } catch (const Error& e) {
        // The message goes to standard error, so it does not mix with CSV lines sent to standard
        // output.
        std::fprintf(stderr, "registr-report: %s\n", e.message().toUtf8().constData());
        return 1;
    }
    return 0;
}
