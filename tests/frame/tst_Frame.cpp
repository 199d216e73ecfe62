// The main window as defined: its frame, every component's place, font, caption and list items,
// its colours, the header's date and clock, and the code/text pairs.
#include "dates/DateText.h"
#include "dates/RegionalSettings.h"
#include "tests/dates/DateTestSettings.h"
#include "tests/frame/FrameFixture.h"
#include "tests/support/CardLists.h"
#include "tests/support/TestClock.h"
#include "window/DBEdit.h"
#include "window/DrawnComboBox.h"
#include "window/MaskEdit.h"
#include "window/Panel.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace {

// The component a widget belongs to: a single-border panel holds its children in a client widget.
QWidget* owner(QWidget* widget)
{
    // The holder is read from the object names: a direct parent whose name ends in "Client" is
    // stepped over once. The widget must not be null; one without a parent gives null, which
    // geometry() checks before use.
    QWidget* parent = widget->parentWidget();
    if (parent && parent->objectName().endsWith(QLatin1String("Client")))
        parent = parent->parentWidget();
    return parent;
}

// Works on a closed list, since the entries come from the box itself and not from its view; an
// empty box gives an empty list.
QStringList items(const QComboBox* list)
{
    QStringList result;
    for (int i = 0; i < list->count(); ++i)
        result << list->itemText(i);
    return result;
}

// listItems_data() compares ComboBox2 with this list entry by entry, and pairs_data() takes its
// expected texts from it by index. It must hold at least 12 entries for index 11 to exist.
const QStringList& ApplicationKinds = CardLists::applicationKinds();

} // namespace

// Qt Test runs the private slots in the order of their declaration, each one once for every row
// its _data slot adds. The slots that only read properties share one window through
// unshownWindow(). Those that open a list, take a picture, press a key or show the window make a
// FrameFixture of their own, so no selection, focus or clock setting passes from one row to the
// next.
class FrameTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void windowFrame();
    void geometry_data();
    void geometry();
    void fonts_data();
    void fonts();
    void captions_data();
    void captions();
    void noAccelerators();
    void listItems_data();
    void listItems();
    void colours();
    void editBoxEdges();
    void groupCaptions_data();
    void groupCaptions();
    void boundControls();
    void headerDateAndClock();
    void pairs_data();
    void pairs();
    void pairTypeAhead();
    void pairsIgnoreIndexSetByTheProgram();
    void exitEndsWithZero();
    void cleanupTestCase();

private:
    // One unshown window on the demo file for the rows that only look at the definition.
    TForm1* unshownWindow();

    // Made by the first row that asks for it and kept over all later rows of geometry(), fonts()
    // and captions(). Those slots must leave the window as they found it, because later rows read
    // the same one.
    std::unique_ptr<FrameFixture> m_unshown;
};

// Returns null when the window could not be made. The fixture stays in place then, so later calls
// give null at once instead of trying again, and each calling row stops at its own QVERIFY.
TForm1* FrameTest::unshownWindow()
{
    if (!m_unshown) {
        m_unshown = std::make_unique<FrameFixture>();
        // False asks the fixture to leave the window hidden; headerDateAndClock() uses the same
        // call and shows the window itself later.
        if (!m_unshown->make(false))
            m_unshown->form.reset();
    }
    return m_unshown->form.get();
}

// Closes the shared window after the last slot; the fixture is otherwise held for the whole run.
void FrameTest::cleanupTestCase()
{
    m_unshown.reset();
}

void FrameTest::initTestCase()
{
    // Keys pressed within this many milliseconds of each other count as one search text in a list.
    // pairTypeAhead() needs that: its "0" and "5" must arrive as "05".
    QApplication::setKeyboardInputInterval(500);
}

// Runs after each data row as well, also when a check has failed and left the slot early. Settings
// put in place by headerDateAndClock() would otherwise reach the slots after it.
void FrameTest::cleanup()
{
    RegionalSettings::reload();
}

void FrameTest::windowFrame()
{
    FrameFixture f;
    QVERIFY(f.make(false));
    TForm1& form = *f.form;
    QCOMPARE(form.objectName(), QStringLiteral("Form1"));
    QCOMPARE(form.windowTitle(), QString());
    QCOMPARE(form.size(), QSize(1016, 734));
    // Equal smallest and largest sizes are what keep the user from resizing the window.
    QCOMPARE(form.minimumSize(), QSize(1016, 734));
    QCOMPARE(form.maximumSize(), QSize(1016, 734));
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!form.Timer1->isActive()); // the clock starts with the window
    QCOMPARE(form.Timer1->interval(), 1000);
    QCOMPARE(f.user.texts(), QStringList());
}

// Each rectangle is relative to the holder named beside it, not to the window. The values are
// exact, overlaps included: Panel3 starts at -2 and is 186 wide, so it ends at 184, while Panel4
// begins at 181 and covers its last three pixels.
void FrameTest::geometry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("rect");
    const struct
    {
        const char* name;
        const char* parent;
        QRect rect;
    } rows[] = {
        {"Panel1", "Form1", {0, 8, 1017, 81}},          {"Image1", "Panel1", {9, 3, 73, 69}},
        {"Panel2", "Form1", {5, 95, 1006, 630}},        {"Panel3", "Panel2", {-2, -2, 186, 41}},
        {"Panel4", "Panel2", {181, -2, 640, 41}},       {"Panel5", "Panel2", {818, -2, 186, 41}},
        {"GroupBox1", "Panel2", {8, 104, 585, 185}},    {"GroupBox2", "Panel2", {8, 296, 585, 258}},
        {"Panel6", "Panel2", {8, 48, 585, 49}},         {"GroupBox3", "Panel2", {600, 42, 393, 511}},
        {"Panel8", "Panel2", {7, 560, 990, 57}},        {"Label1", "Panel6", {8, 8, 117, 21}},
        {"ComboBox1", "Panel6", {144, 8, 49, 23}},      {"ComboBox2", "Panel6", {200, 8, 368, 22}},
        {"Label2", "GroupBox1", {16, 37, 72, 21}},      {"Label3", "GroupBox1", {16, 69, 34, 21}},
        {"Label4", "GroupBox1", {16, 101, 76, 21}},     {"Label5", "GroupBox1", {16, 133, 122, 21}},
        {"DBEdit1", "GroupBox1", {152, 37, 417, 22}},   {"DBEdit2", "GroupBox1", {152, 69, 417, 22}},
        {"DBEdit3", "GroupBox1", {152, 101, 417, 22}},  {"DBEdit4", "GroupBox1", {152, 133, 417, 22}},
        {"Label7", "GroupBox2", {8, 40, 121, 21}},      {"ComboBox6", "GroupBox2", {144, 40, 49, 23}},
        {"ComboBox3", "GroupBox2", {200, 40, 369, 23}}, {"Label8", "GroupBox2", {8, 80, 107, 21}},
        {"DBEdit9", "GroupBox2", {144, 80, 137, 23}},   {"Label10", "GroupBox2", {376, 80, 53, 21}},
        {"DBEdit11", "GroupBox2", {448, 80, 119, 23}},  {"Label9", "GroupBox2", {8, 120, 115, 21}},
        {"DBEdit10", "GroupBox2", {144, 120, 425, 23}}, {"Label17", "GroupBox2", {8, 156, 143, 21}},
        {"DBEdit13", "GroupBox2", {160, 156, 407, 23}}, {"DBNavigator1", "GroupBox2", {8, 192, 560, 25}},
        {"Panel10", "GroupBox2", {0, 224, 586, 31}},    {"Panel7", "GroupBox3", {8, 16, 375, 185}},
        {"Panel9", "GroupBox3", {8, 208, 373, 297}},    {"Label6", "Panel7", {5, 15, 167, 19}},
        {"DBEdit5", "Panel7", {180, 12, 185, 23}},      {"Label13", "Panel7", {13, 47, 41, 19}},
        {"DBEdit6", "Panel7", {88, 47, 277, 23}},       {"Label14", "Panel7", {13, 79, 42, 19}},
        {"DBEdit7", "Panel7", {88, 79, 277, 23}},       {"Label12", "Panel7", {13, 111, 34, 19}},
        {"DBEdit8", "Panel7", {88, 111, 277, 23}},      {"Label11", "Panel7", {13, 143, 66, 19}},
        {"DBEdit12", "Panel7", {88, 143, 275, 23}},     {"DBImage1", "Panel9", {24, 16, 329, 249}},
        {"Button1", "Panel9", {64, 272, 257, 17}},      {"Label15", "Panel8", {32, 8, 169, 15}},
        {"Label16", "Panel8", {338, 7, 151, 15}},       {"ComboBox4", "Panel8", {16, 24, 257, 23}},
        {"Edit1", "Panel8", {280, 24, 273, 23}},        {"Button2", "Panel8", {560, 24, 75, 25}},
        {"Button4", "Panel8", {816, 24, 75, 25}},       {"Button3", "Panel8", {904, 24, 75, 25}},
    };
    // The component's name is also the row's tag, so a failure names the component and a single
    // one can be run by itself.
    for (const auto& row : rows)
        QTest::newRow(row.name) << row.name << row.parent << row.rect;
}

void FrameTest::geometry()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, rect);
    TForm1* form = unshownWindow();
    QVERIFY(form);
    // The search goes through all levels below the window, so a component is found even under a
    // wrong holder; the comparison of names below is what catches that.
    auto* widget = form->findChild<QWidget*>(name);
    QVERIFY(widget);
    QWidget* holder = owner(widget);
    QVERIFY(holder);
    QCOMPARE(holder->objectName(), parent);
    // Qt gives the position within the direct parent, which is the client widget in a
    // single-border panel. A component at (16, 24) there stands 18 and 26 pixels from the panel's
    // own corner.
    QCOMPARE(widget->geometry(), rect);
    // A single-border panel's client area lies inside its two-pixel sunken edge.
    if (auto* panel = qobject_cast<Panel*>(holder); panel && panel->singleBorder())
        QCOMPARE(widget->parentWidget()->geometry(), QRect(QPoint(2, 2), panel->size() - QSize(4, 4)));
}

void FrameTest::fonts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("italic");
    // One pixel size with all the names that share it, parted by single spaces; a doubled space
    // would add a row with an empty name.
    const std::pair<int, const char*> groups[] = {
        {13,
         "Form1 ComboBox1 ComboBox6 ComboBox3 DBEdit9 DBEdit10 DBEdit11 DBEdit13 Panel10 GroupBox3 DBEdit5 "
         "DBEdit6 DBEdit7 DBEdit8 DBEdit12 Button1 ComboBox4 Edit1 Button2 Button3 Button4 Panel6"},
        {19, "Panel3 Panel4 Panel5 Label1 Label2 Label3 Label4 Label5 Label7 Label8 Label9 Label10 Label17"},
        {16, "ComboBox2 GroupBox1 GroupBox2 Label6 Label11 Label12 Label13 Label14"},
        {11, "DBEdit1 DBEdit2 DBEdit3 DBEdit4"},
    };
    for (const auto& [size, names] : groups)
        for (const QString& name : QString::fromLatin1(names).split(QLatin1Char(' ')))
            QTest::newRow(qPrintable(name)) << name << size << false;
    // The two italic captions get rows of their own, because the groups above are all entered as
    // upright.
    QTest::newRow("Label15") << "Label15" << 13 << true;
    QTest::newRow("Label16") << "Label16" << 13 << true;
}

void FrameTest::fonts()
{
    QFETCH(QString, name);
    QFETCH(int, pixelSize);
    QFETCH(bool, italic);
    TForm1* form = unshownWindow();
    QVERIFY(form);
    // findChild() looks only at descendants, so the window itself has to be taken directly.
    QWidget* widget = name == QLatin1String("Form1") ? form : form->findChild<QWidget*>(name);
    QVERIFY(widget);
    const QFont font = widget->font();
    // This is the family asked for, not the one the system found for it, so the row does not
    // depend on the installed fonts.
    QCOMPARE(font.family(), QStringLiteral("Times New Roman"));
    // QFont answers -1 here when its size was set in points, so the check also holds the fonts to
    // pixel sizes.
    QCOMPARE(font.pixelSize(), pixelSize);
    QCOMPARE(font.italic(), italic);
    QCOMPARE(font.bold(), false);
}

void FrameTest::captions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    const std::pair<const char*, const char*> rows[] = {
        {"Panel3", ""},
        {"Panel4", "Регистрация документов граждан"},
        {"Panel5", ""},
        {"Panel1", ""},
        {"Panel2", ""},
        {"Panel10", ""},
        {"GroupBox1", "Персона"},
        {"GroupBox2", "Документ основан"},
        {"GroupBox3", "Информация"},
        {"Label1", "Вид заявления"},
        {"Label2", "Фамилия"},
        {"Label3", "Имя"},
        {"Label4", "Отчество"},
        {"Label5", "Дата рождения"},
        {"Label6", "Регистрационный пункт"},
        {"Label7", "Вид документа"},
        {"Label8", "№ документа"},
        {"Label9", "Орган выдачи"},
        {"Label10", "Выдан"},
        {"Label11", "Оператор"},
        {"Label12", "ЦОН"},
        {"Label13", "Город"},
        {"Label14", "Район"},
        {"Label15", "Выберите категорию поиска"},
        {"Label16", "Введите искомое значение"},
        {"Label17", "Дата регистрации"},
        {"Button1", "Загрузить фото"},
        {"Button2", "Поиск"},
        {"Button3", "Выход"},
        {"Button4", "Печать"},
        {"Edit1", ""},
    };
    // The captions are stored as UTF-8 bytes and must be decoded as such; fromLatin1, used for the
    // plain names elsewhere, would garble the Cyrillic.
    for (const auto& [name, caption] : rows)
        QTest::newRow(name) << name << QString::fromUtf8(caption);
}

void FrameTest::captions()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    TForm1* form = unshownWindow();
    QVERIFY(form);
    QObject* object = form->findChild<QObject*>(name);
    QVERIFY(object);
    QString shown;
    // A group box keeps its caption in title and has no text property, unlike the labels, buttons
    // and edit boxes read by the other branch.
    if (auto* box = qobject_cast<QGroupBox*>(object))
        shown = box->title();
    else
        shown = object->property("text").toString();
    QCOMPARE(shown, caption);
}

// In a Qt caption "&" marks the next letter as an Alt shortcut and is not drawn, so one left in a
// text would both change the look and add a key.
void FrameTest::noAccelerators()
{
    FrameFixture f;
    QVERIFY(f.make(false));
    for (QWidget* widget : f.form->findChildren<QWidget*>()) {
        if (widget->window() != f.form.get())
            continue; // the file dialog is a window of its own
        // A widget without a text property gives an invalid value, which turns into an empty
        // string and passes, so plain containers need no exception.
        const QString caption = qobject_cast<QGroupBox*>(widget) ? static_cast<QGroupBox*>(widget)->title()
                                                                 : widget->property("text").toString();
        QVERIFY2(!caption.contains(QLatin1Char('&')), qPrintable(widget->objectName()));
    }
}

void FrameTest::listItems_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("itemHeight");
    QStringList codes;
    for (int i = 1; i <= 15; ++i)
        codes << QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
    QTest::newRow("ComboBox1") << "ComboBox1" << codes << 15;
    QTest::newRow("ComboBox2") << "ComboBox2" << ApplicationKinds << 16;
    QTest::newRow("ComboBox6") << "ComboBox6" << QStringList{QStringLiteral("01"), QStringLiteral("02")}
                               << 15;
    QTest::newRow("ComboBox3") << "ComboBox3"
                               << CardLists::documentTypes()
                               << 15;
    QTest::newRow("ComboBox4") << "ComboBox4"
                               << QStringList{QStringLiteral("Фамилия"),
                                              QStringLiteral("Имя"),
                                              QStringLiteral("Отчество"),
                                              QStringLiteral("Вид заявления"),
                                              QStringLiteral("Тип документа"),
                                              QStringLiteral("Номер документа"),
                                              QStringLiteral("Орган выдачи"),
                                              QStringLiteral("Номер уд.личности"),
                                              QStringLiteral("Регистрационный номер"),
                                              QStringLiteral("Дата рождения"),
                                              QStringLiteral("Дата выдачи"),
                                              QStringLiteral("Дата регистрации")}
                               << 15;
}

// The window stays hidden here; the opened list is a window of its own and can be measured all the
// same.
void FrameTest::listItems()
{
    QFETCH(QString, name);
    QFETCH(QStringList, expected);
    QFETCH(int, itemHeight);
    FrameFixture f;
    QVERIFY(f.make(false));
    auto* list = f.form->findChild<QComboBox*>(name);
    QVERIFY(list);
    QCOMPARE(items(list), expected);
    QCOMPARE(list->currentIndex(), -1);
    QCOMPARE(list->currentText(), QString());
    QVERIFY(!list->isEditable());
    QCOMPARE(list->maxVisibleItems(), 8);
    // The opened list shows at most eight items, with a scroll bar for more.
    list->showPopup();
    QAbstractItemView* view = list->view();
    // The list may take a moment to appear, and its sizes mean something only once it is laid out,
    // so the measuring waits for it.
    QTRY_VERIFY(view->isVisible());
    const int rowHeight = view->sizeHintForRow(0);
    QCOMPARE(rowHeight, itemHeight);
    // The second row is measured as drawn, beside the size hint of the first. Index 1 exists in
    // all the lists, the shortest being ComboBox6 with two entries.
    QCOMPARE(view->visualRect(view->model()->index(1, 0)).height(), itemHeight);
    // The division drops a remainder smaller than one row. The 15 codes of ComboBox1 give min(15,
    // 8) = 8 rows, the two of ComboBox6 give 2.
    QCOMPARE(view->viewport()->height() / rowHeight, int(std::min<qsizetype>(expected.size(), 8)));
    QCOMPARE(view->verticalScrollBar()->isVisible(), expected.size() > 8);
    list->hidePopup();
}

void FrameTest::colours()
{
    FrameFixture f;
    QVERIFY(f.make());
    TForm1& form = *f.form;
    QCOMPARE(form.Panel1->faceColor(), QColor(240, 251, 255));
    QCOMPARE(form.Panel2->faceColor(), form.palette().color(QPalette::Button));
    QCOMPARE(form.ComboBox2->palette().color(QPalette::Base), QColor(192, 220, 192));
    // The points below are window coordinates and fit the picture only at a device pixel ratio of
    // 1. They follow from geometry_data(): Panel1 covers y 8 to 88 and Panel2 starts at 95, so y 3
    // and y 92 hit the bare window.
    const QImage shot = form.grab().toImage();
    QCOMPARE(QColor(shot.pixel(500, 3)), QColor(Qt::white));      // above the header
    QCOMPARE(QColor(shot.pixel(2, 92)), QColor(Qt::white));       // between the header and the main area
    QCOMPARE(QColor(shot.pixel(500, 60)), QColor(240, 251, 255)); // the header's face
    // 95 is the top of Panel2, and 620 within it lies below Panel8, which ends at 560 + 57 = 617,
    // or 619 with a two-pixel edge; so the bare face is hit.
    QCOMPARE(QColor(shot.pixel(500, 95 + 620)), form.palette().color(QPalette::Button));
    // The header's emblem: gold on white, stretched over its whole box.
    QCOMPARE(form.Image1->pixmap().size(), QSize(161, 156));
    QVERIFY(form.Image1->hasScaledContents());
}

// Every text box has the two-pixel sunken edge on a white face.
void FrameTest::editBoxEdges()
{
    FrameFixture f;
    QVERIFY(f.make(false));
    const QList<MaskEdit*> boxes = f.form->findChildren<MaskEdit*>();
    // The thirteen boxes listed in boundControls() and Edit1 make fourteen. The count also keeps
    // the loop from passing with nothing to look at.
    QCOMPARE(boxes.size(), 14);
    for (MaskEdit* box : boxes) {
        const QImage shot = box->grab().toImage();
        const QPalette& colours = box->palette();
        const int w = shot.width();
        const int h = shot.height();
        const auto colourAt = [&shot](int x, int y) { return QColor(shot.pixel(x, y)); };
        // Going through rgb() drops the alpha and rounds to eight bits a channel, as in the
        // picture's pixels; QColor's comparison is exact and could fail otherwise.
        const auto role = [&colours](QPalette::ColorRole r) { return QColor(colours.color(r).rgb()); };
        // The sides are probed at their middles, away from the corners where two colours meet. For
        // DBEdit1, 417 by 22, the points are (208, 0), (0, 11), (208, 1), (208, 21), (415, 11)
        // and, just inside the edge, (414, 19). The outer ring is Mid above and left and Light
        // below, the inner one Shadow above and Midlight at the right.
        QVERIFY2(colourAt(w / 2, 0) == role(QPalette::Mid), qPrintable(box->objectName()));
        QVERIFY2(colourAt(0, h / 2) == role(QPalette::Mid), qPrintable(box->objectName()));
        QVERIFY2(colourAt(w / 2, 1) == role(QPalette::Shadow), qPrintable(box->objectName()));
        QVERIFY2(colourAt(w / 2, h - 1) == role(QPalette::Light), qPrintable(box->objectName()));
        QVERIFY2(colourAt(w - 2, h / 2) == role(QPalette::Midlight), qPrintable(box->objectName()));
        QVERIFY2(colourAt(w - 3, h - 3) == QColor(Qt::white), qPrintable(box->objectName()));
    }
}

void FrameTest::groupCaptions_data()
{
    QTest::addColumn<QString>("name");
    for (const char* name : {"GroupBox1", "GroupBox2", "GroupBox3"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// The caption sits on the frame's top line, 8 pixels from the left, the line broken behind it.
void FrameTest::groupCaptions()
{
    QFETCH(QString, name);
    FrameFixture f;
    QVERIFY(f.make(false));
    auto* box = f.form->findChild<QGroupBox*>(name);
    QVERIFY(box);
    const QImage shot = box->grab().toImage();
    const QColor frameColour(box->palette().color(QPalette::Mid).rgb());
    const auto isFrame = [&](int x, int y) { return QColor(shot.pixel(x, y)) == frameColour; };

    // The frame's top line is looked for downwards in a column ten pixels from the right, beyond
    // the caption. It stays -1 when no pixel there has the frame's colour.
    int line = -1;
    for (int y = 0; y < shot.height() && line < 0; ++y) {
        if (isFrame(shot.width() - 10, y))
            line = y;
    }
    // Row 0 is refused too: the line has to lie lower, since the caption's upper part stands above
    // it.
    QVERIFY(line > 0);
    QVERIFY(isFrame(3, line));

    const QFontMetrics metrics(box->font());
    const int captionWidth = metrics.horizontalAdvance(box->title());
    // Grows to the smallest rectangle around all dark pixels in the caption's rows. This works
    // only while the frame's colour has a grey value of 100 or more; a darker frame would count as
    // ink and pull the left edge out to the border.
    QRect ink;
    for (int y = 0; y < metrics.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if (qGray(shot.pixel(x, y)) < 100)
                ink |= QRect(x, y, 1, 1);
        }
    }
    QVERIFY(!ink.isEmpty());
    // Ink on both sides of the line shows that the line passes through the caption's height and
    // not above or below it.
    QVERIFY2(ink.top() < line && ink.bottom() > line,
             qPrintable(QStringLiteral("ink %1..%2, line %3").arg(ink.top()).arg(ink.bottom()).arg(line)));
    // Up to two pixels are allowed for the blank space a glyph may have on its left.
    QVERIFY2(ink.left() >= 8 && ink.left() <= 10, qPrintable(QString::number(ink.left())));
    QVERIFY(ink.right() < 8 + captionWidth + 2);

    // Behind the caption the line is cleared: no more than a glyph's stroke of frame colour.
    int run = 0;
    // The longest unbroken stretch of frame colour behind the text. Pixels frame, frame, other,
    // frame give runs 1, 2, 0, 1 and a longest of 2. Single hits are expected, as a smoothed glyph
    // edge can happen to have that colour; a line not cleared would show long runs in the gaps.
    int longestRun = 0;
    for (int x = 8; x < 8 + captionWidth; ++x) {
        run = isFrame(x, line) ? run + 1 : 0;
        longestRun = std::max(longestRun, run);
    }
    QVERIFY2(longestRun < 4, qPrintable(QString::number(longestRun)));
    // The line has to go on three pixels after the caption's end, so the gap is no wider than the
    // text needs.
    QVERIFY(isFrame(8 + captionWidth + 3, line));
}

void FrameTest::boundControls()
{
    FrameFixture f;
    QVERIFY(f.make(false));
    // Pairs each edit box with the table column it shows. A box bound to a neighbouring column
    // would still show plausible text, so the names are compared one by one.
    const std::pair<DBEdit*, const char*> edits[] = {
        {f.form->DBEdit1, "Фамилия"},
        {f.form->DBEdit2, "Имя"},
        {f.form->DBEdit3, "Отчество"},
        {f.form->DBEdit4, "Дата рождения"},
        {f.form->DBEdit9, "Номер документа"},
        {f.form->DBEdit10, "Орган выдачи"},
        {f.form->DBEdit11, "Дата выдачи"},
        {f.form->DBEdit13, "Дата регистрации"},
        {f.form->DBEdit5, "Регистрационный пункт"},
        {f.form->DBEdit6, "Город"},
        {f.form->DBEdit7, "Район"},
        {f.form->DBEdit8, "ЦОН"},
        {f.form->DBEdit12, "Оператор"},
    };
    for (const auto& [edit, field] : edits)
        QCOMPARE(edit->dataField(), QString::fromUtf8(field));
    for (DBEdit* date : {f.form->DBEdit4, f.form->DBEdit11, f.form->DBEdit13})
        QCOMPARE(date->maxLength(), 8);
}

void FrameTest::headerDateAndClock()
{
    // Set before the window exists, so the window never sees the real time. The 900 milliseconds
    // show that the clock cuts off and does not round: 09:05:07 is expected, not 09:05:08.
    TestClock clock(QDateTime(QDate(2024, 6, 1), QTime(9, 5, 7, 900)));
    RegionalSettings::setCurrent(dateTestSettings(QStringLiteral("dotted")));
    FrameFixture f;
    QVERIFY(f.make(false));
    TForm1& form = *f.form;
    QCOMPARE(form.Panel3->text(), QString());
    form.show();
    // No waiting here: the date has to be in place as soon as show() returns, while the clock text
    // comes from the timer and needs the event loop.
    QCOMPARE(form.Panel3->text(), QStringLiteral("01.06.2024"));
    QCOMPARE(form.Panel5->text(), QString()); // empty until the first tick
    QVERIFY(form.Timer1->isActive());
    QTRY_COMPARE(form.Panel5->text(), QStringLiteral("09:05:07"));

    // New settings show at the next tick; the date stays what it was when the window was shown,
    // also after midnight.
    RegionalSettings twelveHour = dateTestSettings(QStringLiteral("dotted"));
    twelveHour.twelveHourClock = true;
    twelveHour.timeLeadingZero = false;
    twelveHour.amText = QStringLiteral("AM");
    twelveHour.pmText = QStringLiteral("PM");
    // No events run between this line and the clock's change, so one tick sees the new settings
    // and the new time together.
    RegionalSettings::setCurrent(twelveHour);
    clock.set(QDateTime(QDate(2024, 6, 2), QTime(14, 0, 9)));
    QTRY_COMPARE(form.Panel5->text(), DateText::timeText(QTime(14, 0, 9), twelveHour));
    // The line above takes its expected text from DateText, so a mistake there could pass unseen;
    // the written-out text rules that out. 14:00:09 becomes hour 2 without a leading zero, while
    // the minutes keep theirs.
    QCOMPARE(form.Panel5->text(), QStringLiteral("2:00:09 PM"));
    // The test clock already stands on 2 June, so a date renewed by the tick would show here.
    QCOMPARE(form.Panel3->text(), QStringLiteral("01.06.2024"));
    QCOMPARE(f.user.texts(), QStringList());
}

// Indexes count from 0, so code 05 is index 4. A code beyond the last text must clear the partner:
// -1 and an empty text for code 14, index 13.
void FrameTest::pairs_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("picked");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("targetIndex");
    QTest::addColumn<QString>("targetText");
    QTest::newRow("code 05 shows its text")
        << "ComboBox1" << 4 << "ComboBox2" << 4 << "перемена даты рождения";
    QTest::newRow("code 01") << "ComboBox1" << 0 << "ComboBox2" << 0 << ApplicationKinds[0];
    QTest::newRow("code 12, the last text") << "ComboBox1" << 11 << "ComboBox2" << 11 << ApplicationKinds[11];
    QTest::newRow("code 14 has no text") << "ComboBox1" << 13 << "ComboBox2" << -1 << "";
    QTest::newRow("text shows its code") << "ComboBox2" << 2 << "ComboBox1" << 2 << "03";
    QTest::newRow("document code 01") << "ComboBox6" << 0 << "ComboBox3" << 0 << "Паспорт";
    QTest::newRow("document name") << "ComboBox3" << 1 << "ComboBox6" << 1 << "02";
}

void FrameTest::pairs()
{
    QFETCH(QString, source);
    QFETCH(int, picked);
    QFETCH(QString, target);
    QFETCH(int, targetIndex);
    QFETCH(QString, targetText);
    FrameFixture f;
    QVERIFY(f.make());
    auto* from = f.form->findChild<QComboBox*>(source);
    auto* to = f.form->findChild<QComboBox*>(target);
    // The remainder keeps the index inside a short list: 5 stays 5 in the fifteen codes, and
    // becomes 1 in the two entries of ComboBox6.
    to->setCurrentIndex(5 % to->count()); // a selection that the pick must replace
    from->setFocus();
    // Only the key press below counts as the user's choice; this step just stands one entry before
    // it. For index 4 it sets 3 and Down moves to 4; for index 0 it sets -1, nothing chosen, and
    // Down takes the first entry.
    from->setCurrentIndex(picked - 1);
    QTest::keyClick(from, Qt::Key_Down);
    QCOMPARE(from->currentIndex(), picked);
    QCOMPARE(to->currentIndex(), targetIndex);
    QCOMPARE(to->currentText(), targetText);
}

void FrameTest::pairTypeAhead()
{
    FrameFixture f;
    QVERIFY(f.make());
    TForm1& form = *f.form;
    form.ComboBox1->setFocus();
    // The two keys must be joined into one search text. Taken alone, "5" would match nothing,
    // since all the codes begin with 0 or 1.
    QTest::keyClicks(form.ComboBox1, QStringLiteral("05"));
    QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("05"));
    QCOMPARE(form.ComboBox2->currentText(), QStringLiteral("перемена даты рождения"));
}

// The counterpart of pairs(): a setCurrentIndex() call changes only its own list. pairs() builds
// on this when it sets the starting entries, and a partner that followed such calls would break
// it.
void FrameTest::pairsIgnoreIndexSetByTheProgram()
{
    FrameFixture f;
    QVERIFY(f.make());
    TForm1& form = *f.form;
    form.ComboBox1->setCurrentIndex(3);
    form.ComboBox3->setCurrentIndex(1);
    QCOMPARE(form.ComboBox2->currentIndex(), -1);
    QCOMPARE(form.ComboBox6->currentIndex(), -1);
}

void FrameTest::exitEndsWithZero()
{
    FrameFixture f;
    QVERIFY(f.make());
    QTest::mouseClick(f.form->Button3, Qt::LeftButton);
    // The list must hold exactly one ending, with code 0; a second one or another code fails. The
    // fixture notes the ending instead of letting it stop the test program.
    QCOMPARE(f.user.endings, QList<int>{0});
}

// Makes the QApplication that the widgets need and runs the slots. The moc file has to be included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(FrameTest)

#include "tst_Frame.moc"
