// registr-bench-plain: the yardsticks of the main window's click-to-repaint, plain Qt windows
// clicked the same way.
//
//   registr-bench-plain [X Y]
//       the smallest Qt window that answers a click with a repaint: a button, and a label that
//       counts its clicks
//   registr-bench-plain --card FILE [X Y]
//       the card's work done the plain Qt way: the main window's thirteen boxes at their places,
//       in their fonts, bound to FILE's rows by a QDataWidgetMapper over a QSqlQueryModel, and a
//       button where the navigator's Next stands that moves the mapper to the next row
//   X Y: where the window stands on the screen; 0 0 unless given

#include "bench/MainWindowLayout.h"

#include <QApplication>
#include <QDataWidgetMapper>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQueryModel>
#include <QWidget>

#include <cstdio>

namespace {

// The main window's boxes: the column each shows, its place in the window, its font's pixel size.
struct CardBox
{
    const char16_t* column;
    int x, y, width, height, pixelSize;
};
constexpr CardBox CardBoxes[] = {
    {u"Фамилия", 167, 238, 417, 22, 11},
    {u"Имя", 167, 270, 417, 22, 11},
    {u"Отчество", 167, 302, 417, 22, 11},
    {u"Дата рождения", 167, 334, 417, 22, 11},
    {u"Номер документа", 159, 473, 137, 23, 13},
    {u"Дата выдачи", 463, 473, 119, 23, 13},
    {u"Орган выдачи", 159, 513, 425, 23, 13},
    {u"Дата регистрации", 175, 549, 407, 23, 13},
    {u"Регистрационный пункт", 797, 169, 185, 23, 13},
    {u"Город", 705, 204, 277, 23, 13},
    {u"Район", 705, 236, 277, 23, 13},
    {u"ЦОН", 705, 268, 277, 23, 13},
    {u"Оператор", 705, 300, 275, 23, 13},
};
// Rows read before the window shows, all of them, so that no click waits for the model's next
// batch and no unfinished statement keeps the file locked for the program's writes.
constexpr int FetchedRows = 5000;

// A date column as the card shows it, dd.mm.yyyy.
bool isDate(const QString& column)
{
    return column.startsWith(QStringLiteral("Дата"));
}

QString selectStatement()
{
    QStringList columns;
    for (const CardBox& box : CardBoxes) {
        const QString column = QString::fromUtf16(box.column);
        const QString quoted = QLatin1Char('"') + column + QLatin1Char('"');
        columns << (isDate(column) ? QStringLiteral("strftime('%d.%m.%Y', %1)").arg(quoted) : quoted);
    }
    return QStringLiteral("SELECT %1 FROM \"база\" ORDER BY \"Код\" LIMIT %2")
        .arg(columns.join(QStringLiteral(", ")))
        .arg(FetchedRows);
}

void place(QWidget& window, int argc, char** argv, int first)
{
    if (argc >= first + 2)
        window.move(QString::fromLocal8Bit(argv[first]).toInt(), QString::fromLocal8Bit(argv[first + 1]).toInt());
}

int labelWindow(QApplication& app, int argc, char** argv)
{
    QWidget window;
    window.setFixedSize(240, 80);
    window.setWindowTitle(QStringLiteral("registr-bench-plain"));
    auto* button = new QPushButton(QStringLiteral("Дальше"), &window);
    button->setGeometry(10, 10, 100, 25);
    auto* label = new QLabel(QStringLiteral("0"), &window);
    label->setGeometry(10, 45, 200, 25);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, label, [&] { label->setNum(++clicks); });
    place(window, argc, argv, 1);
    window.show();
    return app.exec();
}

int cardWindow(QApplication& app, int argc, char** argv)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(QString::fromLocal8Bit(argv[2]));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!db.open()) {
        std::fprintf(stderr, "registr-bench-plain: %s\n", qPrintable(db.lastError().text()));
        return 1;
    }
    QSqlQueryModel model;
    model.setQuery(selectStatement(), db);
    while (model.canFetchMore())
        model.fetchMore();
    if (model.lastError().isValid()) {
        std::fprintf(stderr, "registr-bench-plain: %s\n", qPrintable(model.lastError().text()));
        return 1;
    }

    QWidget window;
    using namespace MainWindowLayout;
    window.setFixedSize(Width, Height);
    window.setWindowTitle(QStringLiteral("registr-bench-plain card"));
    QDataWidgetMapper mapper;
    mapper.setModel(&model);
    int section = 0;
    for (const CardBox& box : CardBoxes) {
        auto* edit = new QLineEdit(&window);
        edit->setGeometry(box.x, box.y, box.width, box.height);
        QFont font(QStringLiteral("Times New Roman"));
        font.setPixelSize(box.pixelSize);
        edit->setFont(font);
        mapper.addMapping(edit, section++);
    }
    auto* next = new QPushButton(QStringLiteral("Дальше"), &window);
    next->setGeometry(NavigatorLeft + NextButton * NavigatorButton, NavigatorTop, NavigatorButton, NavigatorHeight);
    QObject::connect(next, &QPushButton::clicked, &mapper, &QDataWidgetMapper::toNext);
    mapper.toFirst();
    place(window, argc, argv, 3);
    window.show();
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc >= 3 && qstrcmp(argv[1], "--card") == 0)
        return cardWindow(app, argc, argv);
    return labelWindow(app, argc, argv);
}
