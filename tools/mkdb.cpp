// registr-mkdb: makes a database file for the program, or the table on a PostgreSQL server.
//   registr-mkdb FILE                                an empty table
//   registr-mkdb --demo FILE                         a few dozen realistic records, some with photos
//   registr-mkdb --records N [--photo-bytes B] [--names realistic|few] FILE
//                                                    N generated records (benchmarks)
//   --no-journal                                     without the change journal "журнал"
//   registr-mkdb --add-journal FILE                  adds the change journal to an existing file
//   registr-mkdb --backup FILE DEST                  a consistent copy of FILE, made while it is in use
//   registr-mkdb --database ADDRESS [...]            the same on the server ADDRESS names
//                                                    (postgresql://..., service=NAME)
// It never overwrites an existing file or table and exits non-zero with a message on any failure.

#include "engines/PostgresBulkWriter.h"
#include "engines/PostgresEngine.h"
#include "engines/SqliteBulkWriter.h"
#include "engines/SqliteOnlineCopy.h"
#include "failure/Error.h"
#include "store/Field.h"
#include "store/RegistrationRecord.h"
#include "store/ServerSearch.h"
#include "tools/CommandLine.h"
#include "tools/Schema.h"
#include "tools/mkdb/PhotoPainter.h"
#include "tools/mkdb/RecordGenerator.h"
#include "tools/mkdb/ServerCopy.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

namespace {

const char* const UsageText =
    "usage: registr-mkdb FILE\n"
    "       registr-mkdb --demo FILE\n"
    "       registr-mkdb --records N [--photo-bytes B] [--names realistic|few] FILE\n"
    "       (each of the three with --no-journal: without the change journal)\n"
    "       registr-mkdb --add-journal FILE\n"
    "       registr-mkdb --backup FILE DEST\n"
    "       registr-mkdb --database ADDRESS [--demo | --records N ... | --from FILE]\n"
    "       registr-mkdb --help | --version\n";

const char* const HelpText = "\n"
    "Makes a database file for registr: the table \"база\" with no records, a few dozen\n"
    "demo records (some with photos), or N generated records for benchmarks. An existing\n"
    "file is never overwritten. New files hold the change journal \"журнал\" unless\n"
    "--no-journal is given; --add-journal adds it to an existing file. With --database,\n"
    "the same table on a PostgreSQL server (postgresql://..., postgres://... or\n"
    "service=NAME; the password comes from ~/.pgpass); an existing table is never touched.\n"
    "\n"
    "  --database ADDRESS  make the table on the server ADDRESS names\n"
    "  --from FILE         with --database: copy every record of FILE (an Access.mdb),\n"
    "                      keys and photos included\n"
    "  --demo              fill the table with demo records\n"
    "  --records N         fill the table with N generated records\n"
    "  --photo-bytes B     give the generated records photos of about B bytes\n"
    "  --names realistic   (the default) tens of thousands of surnames, a skewed mix\n"
    "  --names few         32 surnames and a few dozen first names, evenly mixed\n"
    "  --no-journal        leave out the change journal\n"
    "  --add-journal FILE  add the change journal to an existing FILE\n"
    "  --backup FILE DEST  copy FILE to DEST (a new file) with SQLite's online backup,\n"
    "                      consistent while the program works on FILE\n"
    "  -h, --help          show this help and exit\n"
    "  -v, --version       show the version and exit\n";

// What goes into a new table.
struct Contents
{
    // Takes precedence over records in fill(); main() refuses the two together.
    bool demo = false;
    bool journal = true;
    // Zero differs from -1: "--records 0" counts as a request for generated records in main()'s
    // checks, yet gives an empty table.
    long long records = -1; // none asked for
    // Zero means no photos. Used only for generated records.
    long long photoBytes = 0;
    // Has no effect on demo records, whose generator is always given false.
    bool realisticNames = true;
};

// The refusals before anything is touched; each returns the exit status.
int noSuchFile(const QString& path)
{
    std::fprintf(stderr, "registr-mkdb: %s: no such file.\n", qPrintable(path));
    return 1;
}

int alreadyThere(const QString& path)
{
    std::fprintf(stderr, "registr-mkdb: %s already exists; it was left unchanged.\n", qPrintable(path));
    return 1;
}

// The table comes first because the index is built on it. The caller owns the transaction and must
// commit; addJournal() and makeFile() share this, while the server has its own text for the table.
void createJournal(BulkWriter& db)
{
    db.execute(QString::fromUtf8(Schema::CreateJournal));
    db.execute(QString::fromUtf8(Schema::CreateJournalIndex));
}

// Adds "журнал" to a file that has "база" and no journal yet; the records are not touched.
int addJournal(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return noSuchFile(path);
    try {
        const std::unique_ptr<SqliteBulkWriter> db = SqliteBulkWriter::openFile(path);
        // The transaction begins before the checks. An immediate one takes SQLite's write lock at
        // once, so no other program can change the tables between looking and creating.
        db->beginImmediate();
        // kindOf() answers with the kind of object that bears the name, so a view called "база" is
        // refused as well.
        if (db->kindOf(QStringLiteral("база")) != QLatin1String("table"))
            throw Error(QStringLiteral("the file has no table \"база\"; nothing was changed"));
        const QString journal = db->kindOf(QStringLiteral("журнал"));
        if (journal == QLatin1String("table"))
            throw Error(QStringLiteral("the file has a table \"журнал\" already; nothing was changed"));
        // An empty answer means the name is free. Anything else here is not a table, and its kind
        // goes into the message: for a view, "the file has a view named ...".
        if (!journal.isEmpty())
            throw Error(QStringLiteral("the file has a %1 named \"журнал\", so the change journal cannot be added; "
                                       "remove or rename it first. Nothing was changed")
                            .arg(journal));
        createJournal(*db);
        // Table and index become permanent together here; an error before this point skips the
        // commit.
        db->commit();
    } catch (const Error& e) {
        std::fprintf(stderr, "registr-mkdb: %s: %s\n", qPrintable(path), qPrintable(e.message()));
        return 1;
    }
    return 0;
}

// A copy of the file as it is at one moment, whoever is writing to it meanwhile.
int backup(const QString& source, const QString& target)
{
    if (!QFileInfo(source).isFile())
        return noSuchFile(source);
    // exists() follows a link and answers false when it points nowhere, so a dangling link would
    // pass for a free name without the second test.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        return alreadyThere(target);
    try {
        // The test above can be overtaken by another program, so copy() reports by false that the
        // target has appeared since. That is no Error and gets its own message.
        if (!SqliteOnlineCopy::copy(source, target)) {
            std::fprintf(stderr, "registr-mkdb: %s was made by another program meanwhile; it was left unchanged.\n",
                         qPrintable(target));
            return 1;
        }
    } catch (const Error& e) {
        std::fprintf(stderr, "registr-mkdb: %s: %s\n", qPrintable(target), qPrintable(e.message()));
        return 1;
    }
    return 0;
}

// The generated records (or the demo's) into "база".
void fill(BulkWriter& db, const Contents& contents)
{
    // Reached with demo set or records above zero. The caller has already created the table and
    // commits afterwards, so a failure here simply passes up to it.
    const long long count = contents.demo ? 40 : contents.records;
    // The first arguments are constants rather than taken from the clock, so a run does not depend
    // on when it is made.
    RecordGenerator people(contents.demo ? 1985 : 20240601, !contents.demo && contents.realisticNames);
    std::vector<QByteArray> photos;
    if (contents.demo) {
        for (int i = 0; i < 6; ++i)
            photos.push_back(drawPhoto(150, 200, i));
    } else if (contents.photoBytes > 0) {
        // A 24-bit BMP of width 150 takes 452 bytes a line after a 54-byte header.
        const int height = int(std::max<long long>(1, (contents.photoBytes - 54) / 452));
        for (int i = 0; i < 8; ++i)
            photos.push_back(drawPhoto(150, height, i));
    }
    // Every column but the key, which the database gives.
    QStringList columns;
    for (const FieldDef& def : RegistrationRecord::fields())
        columns << def.name;
    // Relies on the key being the first of fields(). Every later column index is therefore one
    // lower than in RegistrationRecord.
    columns.removeFirst();
    db.beginRows(QStringLiteral("база"), columns);
    // The view only points into bytes and copies nothing, so the QByteArray must stay alive and
    // unchanged until addRow() has been called.
    const auto viewOf = [](const QByteArray& bytes, CellType type) {
        CellView view;
        if (!bytes.isEmpty()) { // an empty value is stored as null
            view.type = type;
            view.data = bytes.constData();
            view.size = int(bytes.size());
        }
        return view;
    };
    // One less because the key was removed from columns.
    constexpr int NumberColumn = RegistrationRecord::DocumentNumber - 1;
    // Reused for all rows. Each pass must therefore set every cell, empty ones included, or a
    // value of the previous record would remain.
    std::vector<CellView> cells(std::size_t(columns.size()));
    for (long long i = 0; i < count; ++i) {
        qint64 documentNumber = 0;
        const std::vector<QByteArray> texts = people.next(documentNumber);
        // The texts come without the document number, so those from its place on move up by one.
        // Were NumberColumn 6, text 5 would go to cell 5 and text 6 to cell 7. There must be one
        // text for each column other than the number and the photo.
        for (std::size_t t = 0; t < texts.size(); ++t)
            cells[t < NumberColumn ? t : t + 1] = viewOf(texts[t], CellType::Text);
        cells[NumberColumn] = CellView{CellType::Integer, documentNumber, 0, nullptr, 0};
        QByteArray photo;
        // Demo records get a photo when i is divisible by 3, so 14 of the 40 have one. Generated
        // records all get one if a photo size was given, taking the eight pictures in turn.
        if (!photos.empty() && (!contents.demo || i % 3 == 0))
            photo = photos[std::size_t(i % qsizetype(photos.size()))];
        // The photo must be the last column. The local QByteArray shares the picture's bytes with
        // photos instead of copying them, and lives until the end of this pass, past addRow().
        cells.back() = viewOf(photo, CellType::Blob);
        db.addRow(cells.data());
    }
}

// The table (and the journal) on the server, filled or copied from a file, in one transaction.
int makeOnServer(const QString& address, const Contents& contents, const QString& from)
{
    try {
        PostgresBulkWriter db(address);
        // False means that the table was there before. Returning now leaves the rest undone and
        // the transaction uncommitted.
        if (!db.createTable(Schema::PostgresCreateTable)) {
            std::fprintf(stderr, "registr-mkdb: %s already has a table \"база\"; it was left unchanged.\n",
                         qPrintable(db.name()));
            return 1;
        }
        // Only the table's statement is particular to PostgreSQL; the index statement is the one
        // used for files.
        if (contents.journal) {
            for (const char* sql : {Schema::PostgresCreateJournal, Schema::CreateJournalIndex})
                db.execute(QString::fromUtf8(sql), QStringLiteral("cannot create the journal"));
        }
        // Stays -1 when nothing is copied, so that copying a file with zero records is still
        // reported below.
        long long copied = -1;
        // The journal choice is handed on because the copy has to know whether the server has that
        // table. main() refuses --from together with --demo or --records, so the order of these
        // branches hides no request.
        if (!from.isEmpty())
            copied = copyFileToServer(db, from, contents.journal);
        else if (contents.demo || contents.records > 0)
            fill(db, contents);
        // The row input has to end before the statements below can run on the same connection.
        db.endRows();
        // Made after the rows, which is quicker than keeping them up to date while rows go in.
        for (const QString& sql : ServerSearch::indexStatements(QStringLiteral("база")))
            db.execute(sql, QStringLiteral("cannot make the search's indexes"));
        // Gives PostgreSQL's planner statistics on the new rows at once. It must follow the
        // filling, or it would describe an empty table.
        db.execute(QStringLiteral("ANALYZE \"база\""));
        db.commit();
        // Printed after the commit, so the count is never announced for a copy that was not kept.
        if (copied >= 0)
            std::printf("registr-mkdb: %lld records copied from %s to %s.\n", copied, qPrintable(from),
                        qPrintable(db.name()));
    } catch (const Error& e) {
        std::fprintf(stderr, "registr-mkdb: %s\n", qPrintable(e.message()));
        return 1;
    } catch (const std::exception& e) {
        // Catches what is not an Error, such as running out of memory. The Error handler stands
        // first so that its message() is used and not what().
        std::fprintf(stderr, "registr-mkdb: %s\n", e.what());
        return 1;
    }
    return 0;
}

// A new file; nothing of it is left when it cannot be made whole.
int makeFile(const QString& path, const Contents& contents)
{
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return alreadyThere(path);
    try {
        // db belongs to the try block, so an exception destroys the writer before the handler
        // below touches the path.
        const std::unique_ptr<SqliteBulkWriter> db = SqliteBulkWriter::createFile(path);
        db->createTable(Schema::CreateTable);
        if (contents.journal)
            createJournal(*db);
        if (contents.demo || contents.records > 0)
            fill(*db, contents);
        db->commit();
    } catch (const std::exception& e) {
        QFile::remove(path);
        // One handler serves both kinds of exception, so the cast finds out whether there is an
        // Error with a message() of its own.
        const Error* error = dynamic_cast<const Error*>(&e);
        std::fprintf(stderr, "registr-mkdb: %s: %s\n", qPrintable(path),
                     error ? qPrintable(error->message()) : e.what());
        return 1;
    }
    return 0;
}

} // namespace

// Works in three steps: read the options, refuse combinations that make no sense, then hand over
// to exactly one of makeOnServer(), addJournal(), backup() and makeFile(). Nothing is created
// before all the checks have passed.
int main(int argc, char** argv)
{
    // Taken straight from argv, since no QCoreApplication is made here; index 0 is the program's
    // name.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    CommandLine line(QStringLiteral("registr-mkdb " REGISTR_VERSION), UsageText, HelpText);
    // value() would silently give the last of several, so a second address is refused instead.
    line.addValue(QStringLiteral("database"), {.once = true});
    line.addValue(QStringLiteral("from"), {.once = true});
    // For "--backup a b" the option's value is a, and b arrives through names().
    line.addValue(QStringLiteral("backup"), {.holdsName = true, .alsoTakes = 1}); // FILE DEST
    // The lower bound of 0 also keeps -1 free to mean that the option was not given.
    line.addValue(QStringLiteral("records"), {.check = CommandLine::wholeNumberOf(0)});
    line.addValue(QStringLiteral("photo-bytes"), {.check = CommandLine::wholeNumberOf(0)});
    line.addValue(QStringLiteral("names"), {.check = CommandLine::oneOf({QStringLiteral("realistic"), QStringLiteral("few")})});
    for (const char* flag : {"demo", "no-journal", "add-journal"})
        line.addFlag(QString::fromLatin1(flag));
    if (const std::optional<int> status = line.read(args))
        return *status;

    Contents contents;
    contents.demo = line.isSet(QStringLiteral("demo"));
    contents.journal = !line.isSet(QStringLiteral("no-journal"));
    const bool addJournalOnly = line.isSet(QStringLiteral("add-journal"));
    std::optional<qint64> records;
    std::optional<qint64> photoBytes;
    if (!line.wholeNumber(QStringLiteral("records"), records) ||
        !line.wholeNumber(QStringLiteral("photo-bytes"), photoBytes))
        return line.wrong();
    contents.records = records.value_or(-1);
    contents.photoBytes = photoBytes.value_or(0);
    const QStringList names = line.values(QStringLiteral("names"));
    // The last --names counts. The list is kept as well, because a check below needs to know
    // whether the option was given at all.
    contents.realisticNames = names.isEmpty() || names.last() == QLatin1String("realistic");

    QString fileName;
    QString backupTarget;
    if (line.isSet(QStringLiteral("backup"))) {
        if (line.names().size() != 1)
            return line.wrong();
        fileName = line.value(QStringLiteral("backup"));
        backupTarget = line.names().first();
    } else if (line.names().size() > 1) {
        return line.wrong();
    } else {
        // value(0) gives an empty string for an empty list, where first() would need an element.
        // An empty fileName then means that no file was named.
        fileName = line.names().value(0);
    }
    QString server = line.value(QStringLiteral("database"));
    const QString from = line.value(QStringLiteral("from"));
    // Applies only when no other file was named. With both, server stays set and the next check
    // refuses the command line.
    if (!server.isEmpty() && fileName.isEmpty() && !PostgresEngine::isServerAddress(server)) {
        fileName = server; // --database FILE: the file, as without the option
        server.clear();
    }
    const bool generated = contents.records >= 0;
    // The first comparison is true when both a file and a server are named, or neither. The others
    // refuse --demo with --records, a photo size or --names without --records, and --from without
    // a server or beside records to be made. "--photo-bytes 0" alone passes, as it asks for
    // nothing.
    if ((fileName.isEmpty() == server.isEmpty()) || (contents.demo && generated) ||
        (contents.photoBytes > 0 && !generated) || (!names.isEmpty() && !generated) ||
        (!from.isEmpty() && (server.isEmpty() || contents.demo || generated)))
        return line.wrong();
    // A separate message names the limit, which the usage does not mention. The status is still
    // that of a wrong command line.
    if (contents.photoBytes > Field::MaxPhotoBytes) {
        std::fprintf(stderr, "registr-mkdb: --photo-bytes %lld is more than a photo may hold (at most %lld bytes); "
                             "nothing was made.\n",
                     contents.photoBytes, Field::MaxPhotoBytes);
        return 2;
    }
    // --add-journal changes an existing file, so options that describe a new table contradict it.
    // --from needs no test here or below: without a server it was refused above.
    if (addJournalOnly && (contents.demo || generated || !contents.journal || !server.isEmpty()))
        return line.wrong();
    if (!backupTarget.isEmpty() && (contents.demo || generated || !contents.journal || addJournalOnly || !server.isEmpty()))
        return line.wrong();
    if (!server.isEmpty())
        return makeOnServer(server, contents, from);

    // Relative names are resolved against the current directory, and messages about this file show
    // the full path.
    const QString path = QFileInfo(fileName).absoluteFilePath();
    // The checks above leave at most one of these two modes, so their order does not matter.
    if (addJournalOnly)
        return addJournal(path);
    if (!backupTarget.isEmpty())
        return backup(path, QFileInfo(backupTarget).absoluteFilePath());
    return makeFile(path, contents);
}
