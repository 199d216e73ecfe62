// What a screen reader learns of the main window: the window is named by its header's title, each
// box is named by its own label and is read only while no table is open, the lists are labelled,
// the navigator bar has a name of its own and its buttons are named by their action and pressed
// with their key, the photo box says whether there is a photo, the header's date, title and clock
// are exposed (the clock without a notice each second), the emblem is named and the record's
// history is a dialog; the labels' buddies change no pixel.
#include "tests/frame/FrameFixture.h"
#include "tests/support/KeyTyping.h"
#include "store/Table.h"
#include "window/DBEdit.h"
#include "window/DBImage.h"
#include "window/DBNavigator.h"
#include "window/Panel.h"
#include "window/RecordHistory.h"
#include "window/RecordKeys.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

namespace {

// Qt keeps the interface and owns it, so callers must not delete it. The result is null for an
// object without one.
QAccessibleInterface* accessible(QObject* object)
{
    return QAccessible::queryAccessibleInterface(object);
}

// Gives a readable placeholder instead of using a null interface, so a comparison fails with a
// clear text and does not crash.
QString nameOf(QObject* object)
{
    QAccessibleInterface* iface = accessible(object);
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

// Whether label is given as the control's label to a screen reader.
bool isLabelledBy(QAccessibleInterface* control, QObject* label)
{
    // Each entry pairs an interface with its kind of relation; asking for Label leaves only those
    // that act as a label for the control. The match is by object, so another label with the same
    // text does not count.
    for (const auto& [other, relation] : control->relations(QAccessible::Label)) {
        if (other->object() == label)
            return true;
    }
    return false;
}

} // namespace

// Each test builds a fixture of its own, so focus, current row and typed text do not carry over to
// the next. The form may be used only after make() or open() has succeeded.
class AccessibilityTest : public QObject
{
    Q_OBJECT
private slots:
    void boxNamedByItsLabel_data();
    void boxNamedByItsLabel();
    void listsAreLabelled_data();
    void listsAreLabelled();
    void navigatorButtonsNamedByAction();
    void photoBoxAndHeader();
    void buddiesChangeNoPixel();
    void mainWindowNamedByItsTitle();
    void navigatorBarHasItsOwnName();
    void boxesReadOnlyWhileNoTableIsOpen_data();
    void boxesReadOnlyWhileNoTableIsOpen();
    void photoDescriptionTellsThePhoto();
    void clockDoesNotAnnounceEachSecond();
    void emblemIsNamed();
    void navigatorKeysThroughTheActionInterface();
    void historyWindowIsADialog();
};


void AccessibilityTest::boxNamedByItsLabel_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("box");
    // Object names of a label and its box. The box gives the row its name, so it must be there
    // only once.
    const char* const pairs[][2] = {
        {"Label2", "DBEdit1"},  {"Label3", "DBEdit2"},   {"Label4", "DBEdit3"},  {"Label5", "DBEdit4"},
        {"Label8", "DBEdit9"},  {"Label9", "DBEdit10"},  {"Label10", "DBEdit11"}, {"Label17", "DBEdit13"},
        {"Label6", "DBEdit5"},  {"Label13", "DBEdit6"},  {"Label14", "DBEdit7"}, {"Label12", "DBEdit8"},
        {"Label11", "DBEdit12"}, {"Label16", "Edit1"},
    };
    for (const auto& [label, box] : pairs)
        QTest::newRow(box) << label << box;
}

void AccessibilityTest::boxNamedByItsLabel()
{
    QFETCH(QString, label);
    QFETCH(QString, box);
    FrameFixture f;
    QVERIFY(f.make());
    auto* caption = f.form->findChild<QLabel*>(label);
    auto* edit = f.form->findChild<QWidget*>(box);
    // findChild() gives null for a name that is not there, so a renamed control stops the test
    // here.
    QVERIFY(caption && edit);
    QAccessibleInterface* iface = accessible(edit);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::EditableText);
    // The name is the label's text unchanged, which works because no label contains an ampersand;
    // buddiesChangeNoPixel() checks that.
    QCOMPARE(iface->text(QAccessible::Name), caption->text());
    // Equal text could also come from a name set by hand; only the relation shows that the label
    // itself is tied to the box.
    QVERIFY(isLabelledBy(iface, caption));
}

void AccessibilityTest::listsAreLabelled_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("label");       // its label, or ""
    QTest::addColumn<QString>("emptyName");   // read while nothing is chosen
    QTest::addColumn<QString>("description");
    QTest::newRow("ComboBox1") << "ComboBox1" << "Label1" << "Вид заявления" << "Код вида заявления";
    // The second list of a pair has no label of its own and must bring the same name itself; the
    // description tells the two lists apart.
    QTest::newRow("ComboBox2") << "ComboBox2" << "" << "Вид заявления" << "Текст вида заявления";
    QTest::newRow("ComboBox6") << "ComboBox6" << "Label7" << "Вид документа" << "Код вида документа";
    QTest::newRow("ComboBox3") << "ComboBox3" << "" << "Вид документа" << "Название вида документа";
    QTest::newRow("ComboBox4") << "ComboBox4" << "Label15" << "Выберите категорию поиска" << "";
}

void AccessibilityTest::listsAreLabelled()
{
    QFETCH(QString, list);
    QFETCH(QString, label);
    QFETCH(QString, emptyName);
    QFETCH(QString, description);
    FrameFixture f;
    QVERIFY(f.make());
    auto* combo = f.form->findChild<QComboBox*>(list);
    QVERIFY(combo);
    QAccessibleInterface* iface = accessible(combo);
    QCOMPARE(iface->role(), QAccessible::ComboBox);
    // The expected names hold while nothing is chosen, so this state is made sure of first.
    QCOMPARE(combo->currentIndex(), -1);
    QCOMPARE(iface->text(QAccessible::Name), emptyName);
    QCOMPARE(iface->text(QAccessible::Description), description);
    // Lists without a label of their own are checked by name and description alone.
    if (!label.isEmpty())
        QVERIFY(isLabelledBy(iface, f.form->findChild<QLabel*>(label)));
    // A chosen item is read as the list's value.
    combo->setCurrentIndex(1);
    QCOMPARE(iface->text(QAccessible::Value), combo->itemText(1));
}

void AccessibilityTest::navigatorButtonsNamedByAction()
{
    FrameFixture f;
    QVERIFY(f.make());
    // Names and keys stand in the order of DBNavigator::Button and are looked up by its number. A
    // new or moved button needs its entry at the same place in both lists, or the index no longer
    // fits.
    const QStringList names = QStringLiteral("Первая запись|Предыдущая запись|Следующая запись|Последняя запись|"
                                             "Вставить запись|Удалить запись|Изменить запись|Сохранить изменения|"
                                             "Отменить изменения|Обновить данные")
                                  .split(QLatin1Char('|'));
    // The keys themselves contain plus and minus signs, so the bar is used to split them.
    const QStringList keys = QStringLiteral("Ctrl+Home|Ctrl+PgUp|Ctrl+PgDown|Ctrl+End|Ctrl++|Ctrl+-|F2|"
                                            "Shift+Return|Shift+Esc|F5")
                                 .split(QLatin1Char('|'));
    for (int i = 0; i < DBNavigator::ButtonCount; ++i) {
        QToolButton* button = f.form->DBNavigator1->button(DBNavigator::Button(i));
        QAccessibleInterface* iface = accessible(button);
        QCOMPARE(iface->role(), QAccessible::Button);
        QCOMPARE(iface->text(QAccessible::Name), names[i]);
        QCOMPARE(iface->text(QAccessible::Description), keys[i]);
        QVERIFY(button->toolTip().isEmpty()); // still no hints
    }
}

void AccessibilityTest::photoBoxAndHeader()
{
    FrameFixture f;
    QVERIFY(f.make());
    TForm1& form = *f.form;
    QAccessibleInterface* photo = accessible(form.DBImage1);
    QCOMPARE(photo->role(), QAccessible::Graphic);
    QCOMPARE(photo->text(QAccessible::Name), QStringLiteral("Фото"));

    // The timer's handler is called directly, so the header has its texts without waiting for a
    // tick.
    form.Timer1Timer(form.Timer1);
    // Panel, expected description and role. The name is what the panel shows, and the description
    // says what kind of text that is, since "12:34:56" alone does not.
    const QList<std::tuple<Panel*, QString, QAccessible::Role>> header = {
        {form.Panel3, QStringLiteral("Дата"), QAccessible::StaticText},
        {form.Panel4, QStringLiteral("Заголовок"), QAccessible::StaticText},
        {form.Panel5, QStringLiteral("Время"), QAccessible::Clock},
    };
    for (const auto& [panel, description, role] : header) {
        QVERIFY(!panel->text().isEmpty());
        QAccessibleInterface* iface = accessible(panel);
        QCOMPARE(iface->role(), role);
        QCOMPARE(iface->text(QAccessible::Name), panel->text());
        QCOMPARE(iface->text(QAccessible::Description), description);
    }
    QCOMPARE(nameOf(form.Panel4), QStringLiteral("Регистрация документов граждан"));
    // The clock is read as it shows now.
    form.Panel5->setText(QStringLiteral("12:34:56"));
    QCOMPARE(nameOf(form.Panel5), QStringLiteral("12:34:56"));
    // A panel that holds controls is a pane, not a text.
    QCOMPARE(accessible(form.Panel8)->role(), QAccessible::Pane);
}

void AccessibilityTest::buddiesChangeNoPixel()
{
    FrameFixture f;
    QVERIFY(f.make());
    TForm1& form = *f.form;
    // A fixed text keeps the time of day out of both pictures.
    form.Panel5->setText(QStringLiteral("12:00:00"));
    const QImage withBuddies = form.grab().toImage();
    for (QLabel* label : form.findChildren<QLabel*>()) {
        // In a label with a buddy an ampersand marks a shortcut letter and is not drawn as such,
        // so its text would look different once the buddy is gone.
        QVERIFY2(!label->text().contains(QLatin1Char('&')), qPrintable(label->objectName()));
        label->setBuddy(nullptr);
    }
    // The second picture is taken after all buddies are removed; with equal pixels, tying labels
    // to boxes has no visible effect.
    QCOMPARE(form.grab().toImage(), withBuddies);
}

void AccessibilityTest::mainWindowNamedByItsTitle()
{
    FrameFixture f;
    QVERIFY(f.make());
    QAccessibleInterface* window = accessible(f.form.get());
    QCOMPARE(window->role(), QAccessible::Window);
    // The name follows the header panel, although the window has no title that Qt could use for
    // it.
    QCOMPARE(window->text(QAccessible::Name), f.form->Panel4->text());
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Регистрация документов граждан"));
    QVERIFY(f.form->windowTitle().isEmpty()); // the title bar stays empty
}

void AccessibilityTest::navigatorBarHasItsOwnName()
{
    FrameFixture f;
    QVERIFY(f.make());
    // The bar is asked itself, apart from its buttons, which navigatorButtonsNamedByAction()
    // covers.
    QAccessibleInterface* bar = accessible(f.form->DBNavigator1);
    QCOMPARE(bar->role(), QAccessible::ToolBar);
    QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("Навигатор записей"));
}

void AccessibilityTest::boxesReadOnlyWhileNoTableIsOpen_data()
{
    QTest::addColumn<bool>("withDatabase");
    QTest::newRow("no database") << false;
    QTest::newRow("demo database") << true;
}

// Uses MainWindowFixture directly, because FrameFixture::make() creates the demo database in every
// case. The database has to be there before open(), which decides whether the table becomes
// active.
void AccessibilityTest::boxesReadOnlyWhileNoTableIsOpen()
{
    QFETCH(bool, withDatabase);
    MainWindowFixture window; // its operator answers the two boxes of the missing file
    if (withDatabase)
        QVERIFY(TestDatabase::createDemo(window.database()));
    QVERIFY(window.open());
    TForm1& form = *window.form;
    QCOMPARE(form.ADOTable1->isActive(), withDatabase);
    const QList<DBEdit*> boxes = form.findChildren<DBEdit*>();
    // The count keeps the loop from passing on an empty list. Edit1 is not among these boxes, as
    // it is no DBEdit.
    QCOMPARE(boxes.size(), 13);
    for (DBEdit* box : boxes) {
        const QAccessible::State state = accessible(box)->state();
        // The state flags are single bits and are turned into bool for the comparison. Read only
        // and editable must be opposites: with the database false and true, without it true and
        // false.
        QVERIFY2(bool(state.readOnly) != withDatabase, qPrintable(box->objectName()));
        QVERIFY2(bool(state.editable) == withDatabase, qPrintable(box->objectName()));
    }
    if (!withDatabase) {
        // Typing indeed changes nothing.
        KeyTyping::typeText(form.DBEdit1, QStringLiteral("Иванов"));
        QCOMPARE(form.DBEdit1->text(), QString());
    }
}

void AccessibilityTest::photoDescriptionTellsThePhoto()
{
    FrameFixture f;
    QVERIFY(f.make());
    TForm1& form = *f.form;
    // Fetched once and asked again on each record, so the description has to follow the picture
    // that is shown now.
    QAccessibleInterface* photo = accessible(form.DBImage1);
    // The demo records have a 150 x 200 photo on every third record.
    bool sawPhoto = false, sawNone = false;
    // With a photo on every third record, any four records in a row include some with and some
    // without one.
    for (int step = 0; step < 4; ++step) {
        const QImage& picture = form.DBImage1->picture();
        if (picture.isNull()) {
            sawNone = true;
            QCOMPARE(photo->text(QAccessible::Description), QStringLiteral("Нет фотографии"));
        } else {
            sawPhoto = true;
            QCOMPARE(picture.size(), QSize(150, 200));
            QCOMPARE(photo->text(QAccessible::Description), QStringLiteral("Фотография 150 × 200 пикселей"));
        }
        QCOMPARE(photo->text(QAccessible::Name), QStringLiteral("Фото"));
        // Moves on only after the checks, so the first record is looked at too.
        form.DBNavigator1->press(DBNavigator::Next);
    }
    // Without this the loop could pass while only one of the two descriptions was ever checked.
    QVERIFY(sawPhoto && sawNone);
}

void AccessibilityTest::clockDoesNotAnnounceEachSecond()
{
    // A clock is read when the screen reader asks, not announced as a changed name each second
    // (the notices themselves reach only a running accessibility bridge, not an offscreen test).
    FrameFixture f;
    QVERIFY(f.make());
    TForm1& form = *f.form;
    // Only the time panel is marked as a clock; date and title stay ordinary text.
    QVERIFY(form.Panel5->isClock());
    QVERIFY(!form.Panel3->isClock() && !form.Panel4->isClock());
    QAccessibleInterface* clock = accessible(form.Panel5);
    QCOMPARE(clock->role(), QAccessible::Clock);
    form.Panel5->setText(QStringLiteral("10:00:01"));
    // The name is still up to date when asked for, so leaving out the notice loses nothing.
    QCOMPARE(clock->text(QAccessible::Name), QStringLiteral("10:00:01"));
}

void AccessibilityTest::emblemIsNamed()
{
    FrameFixture f;
    QVERIFY(f.make());
    auto* emblem = f.form->findChild<QLabel*>(QStringLiteral("Image1"));
    QVERIFY(emblem);
    QAccessibleInterface* iface = accessible(emblem);
    // The emblem is a QLabel, but it must be reported as a picture and not as text.
    QCOMPARE(iface->role(), QAccessible::Graphic);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Эмблема"));
}

void AccessibilityTest::navigatorKeysThroughTheActionInterface()
{
    FrameFixture f;
    QVERIFY(f.make());
    TForm1& form = *f.form;
    // Goes through the interface that assistive tools use to press a button, not through mouse or
    // keyboard events.
    for (int i = 0; i < DBNavigator::ButtonCount; ++i) {
        const auto which = DBNavigator::Button(i);
        QAccessibleActionInterface* action = accessible(form.DBNavigator1->button(which))->actionInterface();
        QVERIFY(action);
        // Pressing must be the only action offered, so a tool has nothing else to choose from.
        QCOMPARE(action->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
        // The key is compared with RecordKeys, so both must agree; the literal key texts are
        // checked in navigatorButtonsNamedByAction().
        QCOMPARE(action->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
                 QStringList{RecordKeys::keyText(which)});
    }
    // Pressed through the interface, a button does what its click does.
    const int before = form.ADOTable1->currentRow();
    accessible(form.DBNavigator1->button(DBNavigator::Next))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(form.ADOTable1->currentRow(), before + 1);
    // A greyed button does nothing.
    QVERIFY(!form.DBNavigator1->button(DBNavigator::Post)->isEnabled());
    // Nothing is being edited, so there is nothing to save and the button is disabled; the table
    // must still be in Browse afterwards.
    accessible(form.DBNavigator1->button(DBNavigator::Post))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(form.ADOTable1->state(), TableState::Browse);
}

void AccessibilityTest::historyWindowIsADialog()
{
    FrameFixture f;
    QVERIFY(f.make());
    TForm1& form = *f.form;
    // The key is meant for the box of a record, so the focus is put there first.
    form.DBEdit1->setFocus();
    QTest::keyClick(form.DBEdit1, Qt::Key_F8);
    // Asked for only after the key press, which opens the window; the check below stops the test
    // if it did not.
    RecordHistory* history = form.recordHistory();
    QVERIFY(history);
    QAccessibleInterface* iface = accessible(history);
    QCOMPARE(iface->role(), QAccessible::Dialog);
    // The window's own title serves as its name, so the two cannot drift apart.
    QCOMPARE(iface->text(QAccessible::Name), history->windowTitle());
}

// These tests need widgets and focus, so this main function creates a QApplication, unlike
// QTEST_GUILESS_MAIN.
QTEST_MAIN(AccessibilityTest)

#include "tst_Accessibility.moc"
