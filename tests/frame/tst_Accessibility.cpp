// What a screen reader learns of the main window: each box is named by its own label, the lists
// are labelled, the navigator buttons are named by their action with their key, the photo box
// and the header's date, title and clock are exposed; the labels' buddies change no pixel.
#include "tests/frame/FrameFixture.h"
#include "window/DBImage.h"
#include "window/DBNavigator.h"
#include "window/Panel.h"
#include "window/RecordKeys.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

namespace {

QAccessibleInterface* accessible(QObject* object)
{
    return QAccessible::queryAccessibleInterface(object);
}

QString nameOf(QObject* object)
{
    QAccessibleInterface* iface = accessible(object);
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

// Whether label is given as the control's label to a screen reader.
bool isLabelledBy(QAccessibleInterface* control, QObject* label)
{
    for (const auto& [other, relation] : control->relations(QAccessible::Label)) {
        if (other->object() == label)
            return true;
    }
    return false;
}

} // namespace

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
};

void AccessibilityTest::boxNamedByItsLabel_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("box");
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
    QVERIFY(caption && edit);
    QAccessibleInterface* iface = accessible(edit);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::EditableText);
    QCOMPARE(iface->text(QAccessible::Name), caption->text());
    QVERIFY(isLabelledBy(iface, caption));
}

void AccessibilityTest::listsAreLabelled_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("label");       // its label, or ""
    QTest::addColumn<QString>("emptyName");   // read while nothing is chosen
    QTest::addColumn<QString>("description");
    QTest::newRow("ComboBox1") << "ComboBox1" << "Label1" << "Вид заявления" << "Код вида заявления";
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
    QCOMPARE(combo->currentIndex(), -1);
    QCOMPARE(iface->text(QAccessible::Name), emptyName);
    QCOMPARE(iface->text(QAccessible::Description), description);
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
    const QStringList names = QStringLiteral("Первая запись|Предыдущая запись|Следующая запись|Последняя запись|"
                                             "Вставить запись|Удалить запись|Изменить запись|Сохранить изменения|"
                                             "Отменить изменения|Обновить данные")
                                  .split(QLatin1Char('|'));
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

    form.Timer1Timer(form.Timer1);
    const QList<QPair<Panel*, QString>> header = {
        {form.Panel3, QStringLiteral("Дата")},
        {form.Panel4, QStringLiteral("Заголовок")},
        {form.Panel5, QStringLiteral("Время")},
    };
    for (const auto& [panel, description] : header) {
        QVERIFY(!panel->text().isEmpty());
        QAccessibleInterface* iface = accessible(panel);
        QCOMPARE(iface->role(), QAccessible::StaticText);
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
    form.Panel5->setText(QStringLiteral("12:00:00"));
    const QImage withBuddies = form.grab().toImage();
    for (QLabel* label : form.findChildren<QLabel*>()) {
        QVERIFY2(!label->text().contains(QLatin1Char('&')), qPrintable(label->objectName()));
        label->setBuddy(nullptr);
    }
    QCOMPARE(form.grab().toImage(), withBuddies);
}

QTEST_MAIN(AccessibilityTest)

#include "tst_Accessibility.moc"
