/*
 * Draws a DrawnComboBox into images and compares single pixels with its palette and its money
 * green. init() makes a new box of fixed size with two items for each test, and the pixel
 * positions in the tests rely on that size. One test grabs the closed box, one asks the popup's
 * view for its row height, and one calls drawItem() directly, without opening the popup.
 */
#include "window/DrawnComboBox.h"

#include <QAbstractItemView>
#include <QImage>
#include <QPainter>
#include <QTest>

// ComboBox2's own drawing: money green under the items, the highlight on the selected item, and
// the two-pixel sunken frame inside the bounds.
class TestDrawnComboBox : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void closedBoxDrawing();
    void itemsAreSixteenPixelsHigh();
    void popupItems();

private:
    DrawnComboBox* m_combo = nullptr;
};

void TestDrawnComboBox::init()
{
    m_combo = new DrawnComboBox;
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(16);
    m_combo->setFont(font);
    m_combo->addItems({QStringLiteral("первичное получение"), QStringLiteral("утеря")});
    m_combo->setGeometry(0, 0, 368, 22);
    // No current item, so no text is drawn in the closed box and the pixel at (100, 10) shows the
    // plain background.
    m_combo->setCurrentIndex(-1);
}

void TestDrawnComboBox::cleanup()
{
    delete m_combo;
}

void TestDrawnComboBox::closedBoxDrawing()
{
    const QImage image = m_combo->grab().toImage();
    const QPalette& colours = m_combo->palette();
    // The frame is two pixels deep: columns 0 and 1 on the left, and on the bottom rows 21 and 20
    // of the 22.
    QCOMPARE(image.pixelColor(0, 5).rgb(), colours.color(QPalette::Mid).rgb());
    QCOMPARE(image.pixelColor(1, 5).rgb(), colours.color(QPalette::Shadow).rgb());
    QCOMPARE(image.pixelColor(100, 21).rgb(), colours.color(QPalette::Light).rgb());
    QCOMPARE(image.pixelColor(100, 20).rgb(), colours.color(QPalette::Button).rgb());
    QCOMPARE(image.pixelColor(100, 10).rgb(), DrawnComboBox::moneyGreen().rgb());
}

void TestDrawnComboBox::itemsAreSixteenPixelsHigh()
{
    QAbstractItemView* view = m_combo->view();
    QCOMPARE(view->sizeHintForRow(0), DrawnComboBox::ItemHeight);
}

void TestDrawnComboBox::popupItems()
{
    QImage image(200, 16, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read. Item 0 fills x 0 to 99
        // unselected and item 1 fills 100 to 199 selected, so (199, 15) is the last corner of the
        // highlight.
        QPainter painter(&image);
        m_combo->drawItem(painter, QRect(0, 0, 100, 16), 0, false, false);
        m_combo->drawItem(painter, QRect(100, 0, 100, 16), 1, true, false);
    }
    QCOMPARE(image.pixelColor(0, 0).rgb(), DrawnComboBox::moneyGreen().rgb());
    QCOMPARE(image.pixelColor(1, 8).rgb(), DrawnComboBox::moneyGreen().rgb()); // the text starts 2 px in
    QCOMPARE(image.pixelColor(199, 15).rgb(), m_combo->palette().color(QPalette::Highlight).rgb());
    // The text is drawn somewhere inside the item.
    bool text = false;
    for (int x = 2; x < 100 && !text; ++x) {
        for (int y = 0; y < 16 && !text; ++y)
            text = image.pixelColor(x, y) != DrawnComboBox::moneyGreen();
    }
    QVERIFY(text);
}

QTEST_MAIN(TestDrawnComboBox)
#include "tst_drawncombobox.moc"
