#include "bench/Ours.h"

#include "app/Application.h"
#include "app/Program.h"
#include "bench/BenchSql.h"
#include "dates/DateText.h"
#include "engines/DatabaseChoice.h"
#include "engines/yardsticks/RawSqlite.h"
#include "store/Connection.h"
#include "store/DataSource.h"
#include "store/RecordSearch.h"
#include "store/Table.h"
#include "ticket/TicketReport.h"
#include "ticket/Unit2.h"
#include "window/DBEdit.h"
#include "window/DBImage.h"
#include "window/DBNavigator.h"
#include "window/Unit1.h"
#include "tools/Schema.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>

namespace {

// prefix, whole, е/ё swapped, miss
constexpr int KeyKinds = 4;
const char* const KeyKindNames[KeyKinds] = {"prefix", "whole", "yo", "miss"};

QString connectionString(const std::string& file)
{
    return Connection::connectionStringFor(QString::fromStdString(file));
}

// Stored values of a column at random rows, read straight from the file before the table opens.
QStringList randomStoredValues(const std::string& file, const std::string& column, int count)
{
    const std::string sql = "SELECT " + BenchSql::quoted(column) + " FROM " + BenchSql::quoted(BenchSql::Table) +
                            " WHERE " + BenchSql::quoted(column) + " IS NOT NULL ORDER BY random() LIMIT " +
                            std::to_string(count);
    QStringList values;
    RawSqlite(file, true).eachText(sql, [&](const char* text, int size) { values << QString::fromUtf8(text, size); });
    if (values.isEmpty())
        throw std::runtime_error("no values in " + column);
    return values;
}

QString swapYo(const QString& text)
{
    QString swapped = text;
    for (QChar& c : swapped) {
        if (c == u'е')
            c = u'ё';
        else if (c == u'ё')
            c = u'е';
        else if (c == u'Е')
            c = u'Ё';
        else if (c == u'Ё')
            c = u'Е';
    }
    return swapped;
}


// The card's bound views of the fields it shows: 13 edit boxes and the photo box, offscreen.
class Card : public QWidget
{
public:
    explicit Card(DataSource* dataSource)
    {
        static const char* const fields[] = {
            "Фамилия",     "Имя",          "Отчество",         "Дата рождения",         "Номер документа",
            "Дата выдачи", "Орган выдачи", "Дата регистрации", "Регистрационный пункт", "Город",
            "Район",       "ЦОН",          "Оператор"};
        int top = 0;
        for (const char* field : fields) {
            auto* edit = new DBEdit(this);
            edit->setGeometry(0, top, 417, 22);
            edit->setDataField(QString::fromUtf8(field));
            edit->setDataSource(dataSource);
            top += 24;
        }
        auto* image = new DBImage(this);
        image->setGeometry(420, 0, 329, 249);
        image->setDataField(QStringLiteral("Фото"));
        image->setDataSource(dataSource);
        resize(760, top);
    }
};

} // namespace

namespace Ours {

// Key texts as the operator types them, in turn of four kinds: a lower-case prefix of a stored
// value (1 to 4 letters), a whole stored value, the whole value with е and ё swapped (a value
// holding neither gets ё in front), and a miss (a stored value with letters after it that no
// value has). Dates: the date as shown, and a date no record holds.
QStringList searchKeys(const std::string& file, const std::string& fieldName, int count)
{
    const QStringList stored = randomStoredValues(file, fieldName, count);
    std::mt19937 random(20261220);
    QStringList keys;
    const bool isDate = fieldName.find("Дата") == 0;
    for (int i = 0; i < count; ++i) {
        const QString& value = stored[i % stored.size()];
        const int kind = i % KeyKinds;
        if (isDate) {
            const QDate date = kind == 3 ? QDate(1901, 2, 3)
                                         : QDate::fromString(value.left(10), QStringLiteral("yyyy-MM-dd"));
            keys << DateText::valueToText(DateTimeValue::fromDateTime(date));
            continue;
        }
        switch (kind) {
        case 0:
            keys << value.left(1 + static_cast<int>(random() % 4)).toLower();
            break;
        case 1:
            keys << value;
            break;
        case 2: {
            const QString swapped = swapYo(value);
            keys << (swapped == value ? QStringLiteral("ё") + value : swapped);
            break;
        }
        default:
            keys << value + QStringLiteral("щъы");
        }
    }
    return keys;
}

Metrics open(const std::string& file)
{
    Metrics metrics;
    const Stopwatch watch;
    Connection connection(connectionString(file));
    Table table(connection);
    table.open();
    const QString firstSurname = table.field(RegistrationRecord::Surname).displayText();
    metrics["ms"] = watch.elapsedMs();
    metrics["hwm_kb"] = static_cast<double>(Measure::statusKb("VmHWM"));
    metrics["rows"] = table.recordCount();
    metrics["checksum"] = firstSurname.size();
    return metrics;
}

Metrics move(const std::string& file, int steps)
{
    Connection connection(connectionString(file));
    Table table(connection);
    table.open();
    DataSource dataSource(&table);
    Card card(&dataSource);
    card.show();
    QApplication::processEvents();

    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(steps));
    for (int direction : stepDirections(table.recordCount(), steps)) {
        const Stopwatch watch;
        if (direction > 0)
            table.next();
        else if (direction < 0)
            table.prior();
        QApplication::processEvents(); // the views repaint
        samples.push_back(watch.elapsedUs());
    }
    Metrics metrics;
    Measure::addDistribution(metrics, "step", samples);
    metrics["last_recno"] = table.recNo();
    return metrics;
}

Metrics search(const std::string& file, const std::string& fieldName, int searches)
{
    const QStringList keys = searchKeys(file, fieldName, searches + 1);
    const QString field = QString::fromStdString(fieldName);
    Connection connection(connectionString(file));
    Table table(connection);
    table.open();
    const long openedKb = Measure::statusKb("VmRSS");

    Metrics metrics;
    int found = 0;
    Stopwatch watch;
    // As the search strip does: the first search gives the table its record search.
    if (!table.rowSearch())
        table.setRowSearch(std::make_shared<RecordSearch>());
    found += table.locate(field, keys[0]) ? 1 : 0;
    metrics["first_ms"] = watch.elapsedMs();
    metrics["opened_kb"] = static_cast<double>(openedKb);
    metrics["searched_kb"] = static_cast<double>(Measure::statusKb("VmRSS"));
    metrics["searched_hwm_kb"] = static_cast<double>(Measure::statusKb("VmHWM"));

    std::vector<double> samples;
    std::vector<std::vector<double>> byKind(KeyKinds);
    samples.reserve(static_cast<std::size_t>(searches));
    for (int i = 1; i <= searches; ++i) {
        watch.restart();
        found += table.locate(field, keys[i]) ? 1 : 0;
        const double us = watch.elapsedUs();
        samples.push_back(us);
        byKind[static_cast<std::size_t>(i % KeyKinds)].push_back(us);
    }
    Measure::addDistribution(metrics, "repeat", samples);
    for (int kind = 0; kind < KeyKinds; ++kind)
        Measure::addDistribution(metrics, std::string("repeat_") + KeyKindNames[kind],
                                 byKind[static_cast<std::size_t>(kind)]);
    metrics["found"] = found;
    return metrics;
}

Metrics prepareSteps(const std::string& file, const std::string& fieldName)
{
    Connection connection(connectionString(file));
    Table table(connection);
    table.open();
    const QString field = QString::fromStdString(fieldName);
    std::vector<double> samples;
    const Stopwatch made;
    for (bool more = true; more;) {
        const Stopwatch watch;
        more = table.prepareSearch(field);
        samples.push_back(watch.elapsedUs());
        // As the window steps: a millisecond between steps, for the operator's keys and clicks.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Metrics metrics;
    metrics["made_ms"] = made.elapsedMs();
    metrics["steps"] = static_cast<double>(samples.size());
    Measure::addDistribution(metrics, "step", samples);
    // Which step took longest (0 is the first), to tell a step that sets up from the usual.
    metrics["step_longest_at"] =
        static_cast<double>(std::max_element(samples.begin(), samples.end()) - samples.begin());
    const Stopwatch search;
    table.locate(field, QStringLiteral("Ка"));
    metrics["search_after_ms"] = search.elapsedMs();
    return metrics;
}

Metrics post(const std::string& file, int posts, bool journal)
{
    // A server's table is posted to as registr-mkdb made it (with its journal); a file is a scratch
    // copy, set up with or without the journal as asked.
    if (!DatabaseChoice::namesServer(QString::fromStdString(file))) {
        // The scratch copy of the file, with or without the journal as asked.
        const std::string sql = journal ? std::string("DROP TABLE IF EXISTS \"журнал\";") + Schema::CreateJournal +
                                              ";" + Schema::CreateJournalIndex
                                        : std::string("DROP TABLE IF EXISTS \"журнал\"");
        try {
            RawSqlite(file).execute(sql);
        } catch (const std::runtime_error&) {
            throw std::runtime_error("cannot set up the journal");
        }
    }
    Connection connection(connectionString(file));
    Table table(connection);
    table.open();
    Field& firstName = table.fieldByName(QStringLiteral("Имя"));

    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(posts));
    for (int i = 0; i < posts && i < table.recordCount(); ++i) {
        const QString value = QStringLiteral("Пётр%1").arg(i);
        const Stopwatch watch;
        table.edit();
        firstName.assignText(value);
        table.post();
        samples.push_back(watch.elapsedUs());
        table.next();
    }
    Metrics metrics;
    Measure::addDistribution(metrics, "post", samples);
    metrics["posts"] = static_cast<double>(samples.size());
    return metrics;
}

Metrics ticket(const std::string& file, int tickets)
{
    Connection connection(connectionString(file));
    Table table(connection);
    table.open();
    TForm2 form2(&table);
    const QString pdf =
        QDir::tempPath() + QStringLiteral("/registr-bench-%1.pdf").arg(QCoreApplication::applicationPid());

    std::vector<double> samples;
    qint64 bytes = 0;
    for (int i = 0; i < tickets; ++i) {
        const Stopwatch watch;
        form2.setDocumentTypeText(QStringLiteral("Паспорт"));
        form2.setApplicationKindText(QStringLiteral("достижение 16-ти летнего возраста"));
        // The report's own printer (A4 landscape as the layout sets it), sent to a PDF file.
        QPrinter& printer = form2.QuickRep1()->printer();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        const Ticket::PageStore pages = form2.QuickRep1()->build(printer.resolution());
        QPainter painter;
        if (!painter.begin(&printer))
            throw std::runtime_error("cannot write the PDF file");
        pages.paintPage(painter, 0);
        painter.end();
        samples.push_back(watch.elapsedUs());
        bytes = QFile(pdf).size();
        if (i + 1 < tickets)
            table.next();
    }
    QFile::remove(pdf);
    Metrics metrics;
    Measure::addDistribution(metrics, "ticket", samples);
    metrics["pdf_bytes"] = static_cast<double>(bytes);
    return metrics;
}

namespace {

// The program's own start (Program::exec, as registr's main runs it) on a folder whose Access.mdb
// is the benchmark's file. The hook runs once the window is shown; it ends the event loop itself.
// serverOptions: added to a server's connection string.
int runProgram(const std::string& file, const std::function<void(TForm1&)>& afterShow,
               const QString& serverOptions = QString())
{
    QTemporaryDir folder;
    // A server's address is given as the database, as a desk started on one gets it.
    static std::string address;
    const bool server = file.rfind("postgres", 0) == 0 || file.rfind("service=", 0) == 0;
    const std::string target = QFileInfo(QString::fromStdString(file)).absoluteFilePath().toStdString();
    if (!folder.isValid() ||
        (!server &&
         symlink(target.c_str(), folder.filePath(QStringLiteral("Access.mdb")).toLocal8Bit().constData()) != 0) ||
        chdir(folder.path().toLocal8Bit().constData()) != 0)
        throw std::runtime_error("cannot make the program's folder");
    address = file;
    static int argc = 1;
    static char name[] = "registr";
    static char* argv[] = {name, nullptr};
    Application application(argc, argv);
    Program::Hooks hooks;
    hooks.afterShow = afterShow;
    if (server)
        return Program::exec(application, hooks,
                             Connection::connectionStringFor(QString::fromStdString(address)) + serverOptions);
    return Program::exec(application, hooks);
}

// Waits until the window has painted what is pending, as far as the window system tells.
void settle()
{
    QApplication::processEvents();
    QGuiApplication::sync();
    QApplication::processEvents();
}

// Waits until every row has come in (a part at a time between events, as for the operator), then
// until the window has painted.
void readRest(TForm1& form1)
{
    while (!form1.ADOTable1->isFullyRead())
        QApplication::processEvents();
    settle();
}

} // namespace

Metrics firstRecord(const std::string& file, double startUs)
{
    // The moment DBEdit1 has painted a surname: the operator sees the first record.
    Metrics metrics;
    class PaintWatch : public QObject
    {
    public:
        explicit PaintWatch(std::function<void()> seen) : m_seen(std::move(seen)) {}
        bool eventFilter(QObject* object, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && !m_done) {
                auto* edit = static_cast<DBEdit*>(object);
                if (!edit->text().isEmpty()) {
                    m_done = true;
                    // After this paint has ended and reached the window system.
                    QTimer::singleShot(0, [this] { m_seen(); });
                }
            }
            return false;
        }

    private:
        std::function<void()> m_seen;
        bool m_done = false;
    };
    std::unique_ptr<PaintWatch> watch;
    const int exitCode = runProgram(file, [&](TForm1& form1) {
        watch = std::make_unique<PaintWatch>([&metrics, &form1, startUs] {
            QGuiApplication::sync();
            metrics["ms"] = Measure::nowUs() / 1000.0 - startUs / 1000.0;
            metrics["hwm_kb"] = static_cast<double>(Measure::statusKb("VmHWM"));
            metrics["surname_chars"] = form1.DBEdit1->text().size();
            QCoreApplication::exit(0);
        });
        form1.DBEdit1->installEventFilter(watch.get());
    });
    if (exitCode != 0 || !metrics.count("ms"))
        throw std::runtime_error("the program did not show a first record");
    return metrics;
}

Metrics liveChange(const std::string& address, int samples)
{
    // Another desk (a table of its own in this process, on a connection of its own) saves a new
    // surname on the record the window shows; timed from the end of its post until DBEdit1 has
    // painted that surname. The saves come at random moments, so the window's checks for other
    // desks' announcements meet them at every phase.
    class SurnameWatch : public QObject
    {
    public:
        QString expected;
        std::function<void()> seen;
        bool eventFilter(QObject* object, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && !expected.isEmpty() &&
                static_cast<DBEdit*>(object)->text() == expected) {
                expected.clear();
                // After this paint has ended and reached the window system.
                QTimer::singleShot(0, [this] { seen(); });
            }
            return false;
        }
    };
    Metrics metrics;
    std::vector<double> delays;
    std::unique_ptr<Connection> otherConnection;
    std::unique_ptr<Table> other;
    SurnameWatch watch;
    QString original;
    std::mt19937 random(23);
    Stopwatch saved;
    std::function<void()> save, later;
    const int exitCode = runProgram(
        address,
        [&](TForm1& form1) {
            if (!form1.ADOTable1->followsOtherDesks())
                throw std::runtime_error("the window does not follow other desks");
            otherConnection = std::make_unique<Connection>(connectionString(address));
            other = std::make_unique<Table>(*otherConnection);
            other->open(); // on the first record, as the window
            original = other->field(RegistrationRecord::Surname).displayText();
            later = [&random, &save] {
                QTimer::singleShot(std::uniform_int_distribution<int>(100, 600)(random), save);
            };
            save = [&] {
                const QString surname = QStringLiteral("Живая%1").arg(delays.size());
                other->edit();
                other->field(RegistrationRecord::Surname).assignText(surname);
                watch.expected = surname;
                other->post();
                saved.restart();
            };
            watch.seen = [&] {
                QGuiApplication::sync();
                delays.push_back(saved.elapsedUs());
                if (int(delays.size()) < samples) {
                    later();
                    return;
                }
                other->edit();
                other->field(RegistrationRecord::Surname).assignText(original);
                other->post();
                QCoreApplication::exit(0);
            };
            form1.DBEdit1->installEventFilter(&watch);
            QTimer::singleShot(0, &form1, [&later] { later(); });
        },
        QStringLiteral(";Live Changes=True"));
    other.reset();
    otherConnection.reset();
    if (exitCode != 0 || int(delays.size()) < samples)
        throw std::runtime_error("the window did not show the other desk's saves");
    Measure::addDistribution(metrics, "shown", delays);
    return metrics;
}

Metrics moveWindow(const std::string& file, int steps)
{
    Metrics metrics;
    const int exitCode = runProgram(file, [&](TForm1& form1) {
        QTimer::singleShot(0, &form1, [&metrics, &form1, steps] {
            // Moves once the rest of the rows has come in (a move meanwhile may wait for a part).
            readRest(form1);
            QToolButton* next = form1.DBNavigator1->button(DBNavigator::Next);
            QToolButton* prior = form1.DBNavigator1->button(DBNavigator::Prior);
            std::vector<double> samples;
            samples.reserve(static_cast<std::size_t>(steps));
            for (int direction : stepDirections(form1.ADOTable1->recordCount(), steps)) {
                const Stopwatch watch;
                (direction < 0 ? prior : next)->click();
                settle(); // the card repaints and the window system has it
                samples.push_back(watch.elapsedUs());
            }
            Measure::addDistribution(metrics, "step", samples);
            metrics["last_recno"] = form1.ADOTable1->recNo();
            QCoreApplication::exit(0);
        });
    });
    if (exitCode != 0 || !metrics.count("step_p50_us"))
        throw std::runtime_error("the window did not move");
    return metrics;
}

namespace {

// The bytes the held columns of the file's rows take as stored (read once the figures are taken).
double heldBytes(const std::string& file)
{
    try {
        return RawSqlite(file, true).number(BenchSql::heldBytesQuery());
    } catch (const std::runtime_error&) {
        return -1;
    }
}

// A key for the search strip's category that the values of the category are compared with.
QString memorySearchKey(const QString& category)
{
    if (category.startsWith(QStringLiteral("Дата")))
        return QStringLiteral("01.01.1990");
    if (category.startsWith(QStringLiteral("Номер")) || category == QStringLiteral("Регистрационный номер"))
        return QStringLiteral("5");
    return QStringLiteral("Ка");
}

// The category chosen in the search strip, as the operator picks it.
void chooseCategory(TForm1& form1, const QString& category)
{
    const int index = form1.ComboBox4->findText(category);
    if (index < 0)
        throw std::runtime_error("no search category " + category.toStdString());
    form1.ComboBox4->setCurrentIndex(index);
}

// One search through the strip by its chosen category, timed from the click on "Поиск" until the
// window system has the repaint.
double timedSearchMs(TForm1& form1)
{
    form1.Edit1->setText(memorySearchKey(form1.ComboBox4->currentText()));
    const Stopwatch watch;
    form1.Button2->click();
    settle();
    return watch.elapsedMs();
}

} // namespace

Metrics memory(const std::string& file, const std::string& category)
{
    Metrics metrics;
    const std::string path = QFileInfo(QString::fromStdString(file)).absoluteFilePath().toStdString();
    const int exitCode = runProgram(file, [&](TForm1& form1) {
        metrics["shown_kb"] = static_cast<double>(Measure::statusKb("VmRSS"));
        const auto shown = std::make_shared<Stopwatch>();
        QTimer::singleShot(0, &form1, [&metrics, &form1, category, shown] {
            readRest(form1);
            metrics["read_ms"] = shown->elapsedMs();
            metrics["rows"] = form1.ADOTable1->recordCount();
            metrics["opened_kb"] = static_cast<double>(Measure::statusKb("VmRSS"));
            metrics["opened_file_kb"] = static_cast<double>(Measure::statusKb("RssFile"));
            if (!category.empty()) {
                chooseCategory(form1, QString::fromStdString(category));
                metrics["search_ms"] = timedSearchMs(form1);
                metrics["searched_kb"] = static_cast<double>(Measure::statusKb("VmRSS"));
                metrics["searched_file_kb"] = static_cast<double>(Measure::statusKb("RssFile"));
            }
            metrics["hwm_kb"] = static_cast<double>(Measure::statusKb("VmHWM"));
            QCoreApplication::exit(0);
        });
    });
    if (exitCode != 0 || !metrics.count("opened_kb"))
        throw std::runtime_error("the program did not read the rows");
    metrics["held_bytes"] = heldBytes(path);
    return metrics;
}

Metrics searchAfterIdle(const std::string& file, const std::string& category)
{
    Metrics metrics;
    const int exitCode = runProgram(file, [&](TForm1& form1) {
        const auto shown = std::make_shared<Stopwatch>();
        QTimer::singleShot(0, &form1, [&metrics, &form1, category, shown] {
            chooseCategory(form1, QString::fromStdString(category));
            readRest(form1);
            const double readMs = shown->elapsedMs();
            metrics["read_ms"] = readMs;
            const auto idle = [readMs] {
                QEventLoop loop;
                QTimer::singleShot(int(readMs) + 1, &loop, &QEventLoop::quit);
                loop.exec();
            };
            const auto post = [&form1] {
                form1.DBNavigator1->button(DBNavigator::Edit)->click();
                Field& name = form1.ADOTable1->fieldByName(QStringLiteral("Имя"));
                const QString value = name.displayText();
                name.assignText(value.endsWith(QLatin1Char('a')) ? value.chopped(1) : value + QLatin1Char('a'));
                form1.DBNavigator1->button(DBNavigator::Post)->click();
                settle();
            };
            idle();
            metrics["idle_kb"] = static_cast<double>(Measure::statusKb("VmRSS"));
            metrics["idle_search_ms"] = timedSearchMs(form1);
            post();
            metrics["search_at_once_after_post_ms"] = timedSearchMs(form1);
            post();
            idle();
            metrics["idle_search_after_post_ms"] = timedSearchMs(form1);
            metrics["rows"] = form1.ADOTable1->recordCount();
            metrics["hwm_kb"] = static_cast<double>(Measure::statusKb("VmHWM"));
            QCoreApplication::exit(0);
        });
    });
    if (exitCode != 0 || !metrics.count("idle_search_after_post_ms"))
        throw std::runtime_error("the searches were not made");
    return metrics;
}

Metrics firstAction(const std::string& file, const std::string& action, int afterMs)
{
    Metrics metrics;
    const int exitCode = runProgram(file, [&](TForm1& form1) {
        QTimer::singleShot(afterMs, &form1, [&metrics, &form1, action] {
            settle();
            metrics["rows_all_read_before"] = form1.ADOTable1->isFullyRead() ? 1 : 0;
            auto click = [&form1](DBNavigator::Button button) { form1.DBNavigator1->button(button)->click(); };
            // What the action needs first, not timed: an edit to post or to cancel.
            if (action == "post" || action == "cancel") {
                click(DBNavigator::Edit);
                form1.ADOTable1->fieldByName(QStringLiteral("Имя")).assignText(QStringLiteral("Пётр"));
                settle();
            }
            const Stopwatch watch;
            if (action == "next")
                click(DBNavigator::Next);
            else if (action == "prior")
                click(DBNavigator::Prior);
            else if (action == "edit")
                click(DBNavigator::Edit);
            else if (action == "post")
                click(DBNavigator::Post);
            else if (action == "cancel")
                click(DBNavigator::Cancel);
            else if (action == "insert")
                click(DBNavigator::Insert);
            else if (action == "delete")
                form1.ADOTable1->deleteRecord(); // the button asks first
            else if (action == "last")
                click(DBNavigator::Last);
            else if (action == "search") {
                form1.ComboBox4->setCurrentIndex(form1.ComboBox4->findText(QStringLiteral("Фамилия")));
                form1.Edit1->setText(QStringLiteral("Ив"));
                form1.Button2->click();
            } else
                throw std::runtime_error("no action " + action);
            settle();
            metrics["ms"] = watch.elapsedMs();
            metrics["rows_all_read_after"] = form1.ADOTable1->isFullyRead() ? 1 : 0;
            metrics["surname_chars"] = form1.DBEdit1->text().size();
            QCoreApplication::exit(0);
        });
    });
    if (exitCode != 0 || !metrics.count("ms"))
        throw std::runtime_error("the action was not made");
    return metrics;
}

} // namespace Ours
