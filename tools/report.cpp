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

int usage()
{
    std::fputs(UsageText, stderr);
    return 2;
}

int help()
{
    std::fputs(UsageText, stdout);
    std::fputs("\n"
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
               "  -v, --version       show the version and exit\n",
               stdout);
    return 0;
}

void writeFile(const QString& fileName, const QByteArray& bytes)
{
    if (fileName == QLatin1String("-")) {
        QFile out;
        if (!out.open(stdout, QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            throw Error(QStringLiteral("Cannot write to standard output."));
        return;
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Error(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, file.errorString()));
}

} // namespace

int main(int argc, char** argv)
{
    // The PDF's fonts are measured and drawn without a display; CSV needs no fonts at all.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    std::unique_ptr<QCoreApplication> application;
    if (args.contains(QLatin1String("--pdf"))) {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    QString database;
    std::optional<QDate> from;
    std::optional<QDate> to;
    Report::RegisterQuery query;
    QString csvFile;
    QString pdfFile;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        bool ok = true;
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            return help();
        } else if (a == QLatin1String("--version") || a == QLatin1String("-v")) {
            std::fputs("registr-report " REGISTR_VERSION "\n", stdout);
            return 0;
        } else if (a == QLatin1String("--database") && hasValue && database.isEmpty()) {
            database = args[++i];
        } else if ((a == QLatin1String("--from") || a == QLatin1String("--to")) && hasValue) {
            const QDate date = QDate::fromString(args[++i], QStringLiteral("yyyy-MM-dd"));
            ok = date.isValid();
            (a == QLatin1String("--from") ? from : to) = date;
        } else if (a == QLatin1String("--point") && hasValue) {
            query.point = args[++i];
        } else if (a == QLatin1String("--centre") && hasValue) {
            query.serviceCentre = args[++i];
        } else if (a == QLatin1String("--operator") && hasValue) {
            query.operatorName = args[++i];
        } else if (a == QLatin1String("--pdf") && hasValue && pdfFile.isEmpty() && args[i + 1] != QLatin1String("-")) {
            pdfFile = args[++i];
        } else if (a == QLatin1String("--csv") && hasValue && csvFile.isEmpty()) {
            csvFile = args[++i];
        } else if (!a.startsWith(QLatin1String("--")) && database.isEmpty()) {
            database = a;
        } else {
            ok = false;
        }
        if (!ok)
            return usage();
    }
    query.to = to.value_or(Clock::today());
    query.from = from.value_or(query.to);
    if (database.isEmpty() || csvFile.isEmpty() == pdfFile.isEmpty() || !query.isValid())
        return usage();

    try {
        const std::unique_ptr<Engine> engine = DatabaseChoice::open(database, 5000, true);
        const Report::Register reg = Report::Register::read(*engine, query);
        if (!csvFile.isEmpty()) {
            writeFile(csvFile, Report::Csv::registerLines(reg));
        } else {
            Report::RegisterPages(PdfDpi, Clock::localDateTime()).build(reg).writePdf(pdfFile);
        }
    } catch (const Error& e) {
        std::fprintf(stderr, "registr-report: %s\n", e.message().toUtf8().constData());
        return 1;
    }
    return 0;
}
