// The classic look's focus cue: a push button reached by Tab shows a dotted rectangle inside its
// edge, and the drawn list ComboBox2 with nothing chosen a highlighted text field; once the focus
// has gone, each looks exactly as before.
#include "tests/frame/FrameFixture.h"
#include "window/ClassicStyle.h"
#include "window/DBEdit.h"
#include "window/DBImage.h"
#include "window/DrawnComboBox.h"
#include "window/MaskEdit.h"

#include <QComboBox>
#include <QStyle>
#include <QPushButton>

namespace {

// The rectangle holding every pixel that differs between two images of one size; null when none.
QRect changedArea(const QImage& a, const QImage& b)
{
    QRect area;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

QImage look(QWidget* widget)
{
    return widget->grab().toImage();
}

} // namespace

class FocusCueTest : public QObject
{
    Q_OBJECT
private slots:
    void focusedButtonShowsDots_data();
    void focusedButtonShowsDots();
    void focusedEmptyListIsHighlighted();
};

void FocusCueTest::focusedButtonShowsDots_data()
{
    QTest::addColumn<QString>("before"); // the Tab stop before the button
    QTest::addColumn<QString>("button");
    QTest::newRow("Загрузить фото") << "DBImage1" << "Button1";
    QTest::newRow("Поиск") << "Edit1" << "Button2";
    QTest::newRow("Выход") << "Button2" << "Button3";
    QTest::newRow("Печать") << "Button3" << "Button4";
}

void FocusCueTest::focusedButtonShowsDots()
{
    QFETCH(QString, before);
    QFETCH(QString, button);
    FrameFixture f;
    QVERIFY(f.make());
    auto* previous = f.form->findChild<QWidget*>(before);
    auto* target = f.form->findChild<QPushButton*>(button);
    previous->setFocus();
    QCOMPARE(target->style(), ClassicStyle::shared());
    // The button as the application's own style draws it now, beside the window's look.
    const auto plainLook = [target] {
        target->setStyle(QApplication::style());
        const QImage image = look(target);
        target->setStyle(ClassicStyle::shared());
        return image;
    };
    QCOMPARE(look(target), plainLook());

    QTest::keyClick(previous, Qt::Key_Tab);
    QCOMPARE(focusName(), button);
    const QImage focused = look(target);
    const int inset = ClassicStyle::FocusInset;
    QCOMPARE(changedArea(plainLook(), focused), target->rect().adjusted(inset, inset, -inset, -inset));
    // Dotted: of two neighbouring pixels on its top line, one is the button's text colour.
    const QColor dots = target->palette().color(QPalette::ButtonText);
    QCOMPARE(QColor(focused.pixel(inset, inset)), dots);
    QVERIFY(QColor(focused.pixel(inset + 1, inset)) != dots);

    QTest::keyClick(target, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focusName(), before);
    QCOMPARE(look(target), plainLook());
    QCOMPARE(f.user.endings, QList<int>());
}

void FocusCueTest::focusedEmptyListIsHighlighted()
{
    FrameFixture f;
    QVERIFY(f.make());
    TForm1& form = *f.form;
    QCOMPARE(form.ComboBox2->currentIndex(), -1);
    form.ComboBox1->setFocus();
    const QImage unfocused = look(form.ComboBox2);

    QTest::keyClick(form.ComboBox1, Qt::Key_Tab);
    QCOMPARE(focusName(), QStringLiteral("ComboBox2"));
    const QImage focused = look(form.ComboBox2);
    const QRect changed = changedArea(unfocused, focused);
    QVERIFY(!changed.isNull());
    // Only the text field changes, not the frame or the button.
    const int frame = 2;
    const int button = form.ComboBox2->height() - 2 * frame + 1;
    QVERIFY(form.ComboBox2->rect().adjusted(frame, frame, -frame - button, -frame).contains(changed));
    const QPoint middle(form.ComboBox2->width() / 3, form.ComboBox2->height() / 2);
    const QColor field(focused.pixel(middle));
    const QColor highlight = form.ComboBox2->palette().color(QPalette::Highlight);
    QVERIFY2(std::abs(field.red() - highlight.red()) <= 2 && std::abs(field.green() - highlight.green()) <= 2 &&
                 std::abs(field.blue() - highlight.blue()) <= 2,
             qPrintable(field.name()));
    QCOMPARE(form.ComboBox2->currentIndex(), -1); // the focus chose nothing

    QTest::keyClick(form.ComboBox2, Qt::Key_Tab);
    QCOMPARE(look(form.ComboBox2), unfocused);
}

QTEST_MAIN(FocusCueTest)

#include "tst_FocusCue.moc"
