#include "bench/Ours.h"

#include "bench/Schema.h"
#include "store/Connection.h"
#include "store/DataSource.h"
#include "dates/DateText.h"
#include "store/RecordSearch.h"
#include "store/Table.h"
#include "ticket/TicketReport.h"
#include "ticket/Unit2.h"
#include "window/DBEdit.h"
#include "window/DBImage.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QStringList>
#include <QWidget>

#include <sqlite3.h>

#include <memory>
#include <random>
#include <stdexcept>

namespace {

QString connectionString(const std::string& file)
{
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Persist Security Info=False")
        .arg(QString::fromStdString(file));
}

// Stored values of a column at random rows, read straight from the file before the table opens.
QStringList randomStoredValues(const std::string& file, const std::string& column, int count)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open " + file);
    const std::string sql = "SELECT " + Schema::quoted(column) + " FROM " + Schema::quoted(Schema::Table) +
                            " WHERE " + Schema::quoted(column) + " IS NOT NULL ORDER BY random() LIMIT " +
                            std::to_string(count);
    sqlite3_stmt* statement = nullptr;
    QStringList values;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW)
            values << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    if (values.isEmpty())
        throw std::runtime_error("no values in " + column);
    return values;
}

// Key texts as the operator types them: a lower-case prefix of a surname, or the date as shown.
QStringList searchKeys(const std::string& file, const std::string& fieldName, int count)
{
    const QStringList stored = randomStoredValues(file, fieldName, count);
    std::mt19937 random(20261220);
    QStringList keys;
    const bool isDate = fieldName.find("Дата") == 0;
    for (int i = 0; i < count; ++i) {
        const QString& value = stored[i % stored.size()];
        if (isDate) {
            const QDate date = QDate::fromString(value.left(10), QStringLiteral("yyyy-MM-dd"));
            keys << DateText::valueToText(DateTimeValue::fromDateTime(date));
        } else {
            const int length = 1 + static_cast<int>(random() % 4);
            keys << value.left(length).toLower();
        }
    }
    return keys;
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

    Metrics metrics;
    int found = 0;
    Stopwatch watch;
    // As the search strip does: the first search gives the table its record search.
    if (!table.rowSearch())
        table.setRowSearch(std::make_shared<RecordSearch>());
    found += table.locate(field, keys[0]) ? 1 : 0;
    metrics["first_ms"] = watch.elapsedMs();

    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(searches));
    for (int i = 1; i <= searches; ++i) {
        watch.restart();
        found += table.locate(field, keys[i]) ? 1 : 0;
        samples.push_back(watch.elapsedUs());
    }
    Measure::addDistribution(metrics, "repeat", samples);
    metrics["found"] = found;
    return metrics;
}

Metrics post(const std::string& file, int posts)
{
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

} // namespace Ours
