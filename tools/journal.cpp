// registr-journal: reads the change journal of a database and puts deleted records back.
//   registr-journal FILE|--database ADDRESS [--record N] [--since YYYY-MM-DD] [--csv]
//   registr-journal FILE|--database ADDRESS --restore N
// Exits 0 on success, 1 with a message on any failure, 2 on a wrong command line.

#include "failure/Error.h"
#include "store/ChangeJournal.h"
#include "store/Connection.h"
#include "store/JournalRestore.h"
#include "store/RegistrationRecord.h"
#include "tools/CommandLine.h"

#include <QCoreApplication>
#include <QDate>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

// CommandLine keeps these texts as bare pointers, so they must outlive it; string literals last as
// long as the program.
const char* const UsageText =
    "usage: registr-journal FILE|--database ADDRESS [--record N] [--since YYYY-MM-DD] [--csv]\n"
    "       registr-journal FILE|--database ADDRESS --restore N\n"
    "       registr-journal --help | --version\n";

// The leading empty line separates this text from the usage, which --help prints first.
const char* const HelpText =
    "\n"
    "Reads the change journal \"журнал\" of a database made by registr-mkdb: every insert,\n"
    "change and delete with its time, user, machine, record and the fields' old and new values,\n"
    "in the order they were written. --restore puts a deleted record back with its old key and photo.\n"
    "\n"
    "  --database ADDRESS  the database: a file, postgresql://..., postgres://... or service=NAME\n"
    "  --record N          only the entries of the record whose \"Код\" is N\n"
    "  --since YYYY-MM-DD  only the entries from that day (UTC) on\n"
    "  --csv               print the entries as CSV instead of a table\n"
    "  --restore N         put the deleted record N back as it was deleted\n"
    "  -h, --help          show this help and exit\n"
    "  -v, --version       show the version and exit\n";

// Writes UTF-8 whatever the locale. The length is passed and no format string is involved, so a
// "%" in a journal value is printed as it stands.
void print(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
}

// Must be called inside main's try block, whose handler adds the program's name and returns 1.
// Being noreturn, it lets main use lookup.journal after the checks without an else.
[[noreturn]] void refuse(const QString& message)
{
    throw Error(message);
}

// One line per changed field (an entry without fields keeps one line of its own).
struct Line
{
    // Borrowed from the vector given to linesOf(): that vector must outlive the lines and must not
    // grow meanwhile. printTable() also compares this address to tell where a new entry begins.
    const ChangeJournal::Entry* entry;
    QString field;
    QString before;
    QString after;
};

// Flattens the entries for both output forms, keeping their order and the lines of one entry
// together. An entry with three changed fields gives three lines with the same entry pointer.
// Never pass a temporary vector, since the lines point into it.
std::vector<Line> linesOf(const std::vector<ChangeJournal::Entry>& entries)
{
    std::vector<Line> lines;
    for (const ChangeJournal::Entry& e : entries) {
        // Without this line such an entry would vanish from the output, as the loop below adds
        // nothing for it.
        if (e.changes.isEmpty())
            lines.push_back({&e, {}, {}, {}});
        // An element that is not a JSON object becomes an empty one, so it still yields a line,
        // with an empty field name.
        for (const QJsonValue& v : e.changes) {
            const QJsonObject field = v.toObject();
            lines.push_back({&e, field.value(ChangeJournal::FieldKey).toString(),
                             ChangeJournal::valueText(field.value(ChangeJournal::BeforeKey)),
                             ChangeJournal::valueText(field.value(ChangeJournal::AfterKey))});
        }
    }
    return lines;
}

// A field of RFC 4180 CSV. A spreadsheet runs a cell that begins like a formula, whoever typed it:
// such a cell gets a leading apostrophe, which the spreadsheet shows as text (OWASP's advice).
QString csvField(QString text)
{
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    // The emptiness test must come first, because front() needs a character. The apostrophe goes
    // in before the quoting so that it ends up inside the quotes: =1,2 becomes "'=1,2". Numbers
    // pass through here too, so a key of -5 is written as '-5.
    if (!text.isEmpty() && formulaStarts.contains(text.front()))
        text.prepend(QLatin1Char('\''));
    if (text.contains(QLatin1Char('"')) || text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('\n')) ||
        text.contains(QLatin1Char('\r'))) {
        // Inner quotes are doubled before the outer pair is added, or the outer pair would be
        // doubled as well: a"b becomes "a""b".
        text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
}

// Unlike the table, this repeats the entry's own columns on every line, so a row can be sorted or
// filtered by itself. Without entries the heading is still printed.
void printCsv(const std::vector<ChangeJournal::Entry>& entries)
{
    print(QStringLiteral(
        "Номер,Время UTC,Местное время,Пользователь,Компьютер,Код,Действие,Поле,Было,Стало\n"));
    for (const Line& l : linesOf(entries)) {
        const ChangeJournal::Entry& e = *l.entry;
        // The order must match the ten headings above; nothing checks it.
        const QStringList cells{QString::number(e.number),
                                e.timeUtc,
                                e.localTime,
                                e.user,
                                e.machine,
                                e.key ? QString::number(*e.key) : QString(),
                                e.action,
                                l.field,
                                l.before,
                                l.after};
        QStringList quoted;
        for (const QString& c : cells)
            quoted << csvField(c);
        print(quoted.join(QLatin1Char(',')) + QLatin1Char('\n'));
    }
}

// A table with one line per field; an entry's own columns only on its first line.
void printTable(const std::vector<ChangeJournal::Entry>& entries)
{
    // The number of headings sets how many cells of a row are measured below, so every row must
    // have eight cells too.
    const QStringList header{QStringLiteral("Номер"), QStringLiteral("Местное время"), QStringLiteral("Кто"),
                             QStringLiteral("Код"),   QStringLiteral("Действие"),      QStringLiteral("Поле"),
                             QStringLiteral("Было"),  QStringLiteral("Стало")};
    std::vector<QStringList> rows;
    const ChangeJournal::Entry* previous = nullptr;
    for (const Line& l : linesOf(entries)) {
        const ChangeJournal::Entry& e = *l.entry;
        // Comparing addresses is enough because linesOf() keeps an entry's lines adjacent.
        // previous starts as null, so the very first line always counts as first.
        const bool first = &e != previous;
        previous = &e;
        // An entry 7 with two changed fields gives one row beginning with "7" and a second whose
        // first five cells are empty.
        rows.push_back({first ? QString::number(e.number) : QString(), first ? e.localTime : QString(),
                        first ? e.user + QLatin1Char('@') + e.machine : QString(),
                        first && e.key ? QString::number(*e.key) : QString(), first ? e.action : QString(),
                        l.field, l.before, l.after});
    }
    std::vector<qsizetype> widths(std::size_t(header.size()));
    for (qsizetype c = 0; c < header.size(); ++c) {
        // A column starts as wide as its heading and grows to its longest cell: "Было" with a
        // longest value of 10 characters gets width 10.
        widths[std::size_t(c)] = header[c].size();
        for (const QStringList& row : rows)
            widths[std::size_t(c)] = std::max(widths[std::size_t(c)], row[c].size());
    }
    auto printRow = [&](const QStringList& row) {
        QString line;
        // The last column is not padded, which avoids trailing spaces after short values. Columns
        // stand two spaces apart.
        for (qsizetype c = 0; c < row.size(); ++c)
            line += (c ? QStringLiteral("  ") : QString()) +
                    (c + 1 < row.size() ? row[c].leftJustified(widths[std::size_t(c)]) : row[c]);
        print(line + QLatin1Char('\n'));
    };
    printRow(header);
    QStringList rule;
    for (qsizetype w : widths)
        rule << QString(w, QLatin1Char('-'));
    // The dashes go through printRow() as an ordinary row, so they line up with the columns.
    printRow(rule);
    for (const QStringList& row : rows)
        printRow(row);
    // Only the table says this; CSV output stays free of lines that are not data.
    if (entries.empty())
        print(QStringLiteral("(no entries)\n"));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    CommandLine line(QStringLiteral("registr-journal " REGISTR_VERSION), UsageText, HelpText);
    // A repeated --database is not refused here but by the count of databases below.
    line.addValue(QStringLiteral("database"), {.holdsName = true});
    // No lower bound is given, so negative keys are accepted: in "--record -5" the next argument
    // is the value, whatever it looks like.
    for (const char* option : {"record", "restore"})
        line.addValue(QString::fromLatin1(option), {.check = CommandLine::wholeNumberOf()});
    line.addValue(QStringLiteral("since"), {.check = CommandLine::aDate()});
    line.addFlag(QStringLiteral("csv"));
    // The test asks whether there is a status, not whether it is non-zero: --help gives 0 and must
    // still end the command.
    if (const std::optional<int> status = line.read(application.arguments().mid(1)))
        return *status;

    std::optional<qint64> record;
    std::optional<qint64> restoreKey;
    std::optional<QDate> since;
    if (!line.wholeNumber(QStringLiteral("record"), record) ||
        !line.wholeNumber(QStringLiteral("restore"), restoreKey) || !line.date(QStringLiteral("since"), since))
        return line.wrong();
    const bool csv = line.isSet(QStringLiteral("csv"));
    const QStringList databases = line.values(QStringLiteral("database")) + line.names();
    // Exactly one database must be named, by either form. --restore stands alone, as the filters
    // and --csv concern only listing. restoreKey is tested for presence, so "--restore 0" counts
    // as given.
    if (databases.size() != 1 || (restoreKey && (record || since || csv)))
        return line.wrong();
    const QString database = databases.first();

    try {
        Connection connection(Connection::connectionStringFor(database));
        connection.open();
        Engine& engine = connection.engine();
        const ChangeJournal::Lookup lookup = ChangeJournal::find(engine);
        // Two refusals in order: no journal at all, then one that cannot be used, for which the
        // lookup carries its own explanation. Only after both may lookup.journal be dereferenced.
        if (!lookup.present)
            refuse(QStringLiteral(
                       "%1 has no change journal (table \"%2\"); registr-mkdb --add-journal adds one.")
                       .arg(engine.fileName(), ChangeJournal::TableName));
        if (!lookup.journal)
            refuse(lookup.problem);
        if (restoreKey) {
            JournalRestore::restore(engine, *lookup.journal, *restoreKey);
            print(QStringLiteral("The record with \"Код\" %1 was restored.\n").arg(*restoreKey));
            return 0;
        }
        // Held in a local variable because the printing functions keep pointers into it while they
        // work.
        const std::vector<ChangeJournal::Entry> entries = lookup.journal->read(engine, record, since);
        if (csv)
            printCsv(entries);
        else
            printTable(entries);
    } catch (const Error& e) {
        // Standard error keeps the message out of a table or CSV that is redirected to a file.
        std::fprintf(stderr, "registr-journal: %s\n", e.message().toUtf8().constData());
        return 1;
    }
    return 0;
}
