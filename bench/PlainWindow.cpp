// registr-bench-plain: the smallest Qt window that answers a click with a repaint, the yardstick
// of the main window's click-to-repaint: a button, and a label that counts its clicks.
//
//   registr-bench-plain [X Y]   (where the window stands on the screen; 0 0 unless given)

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setFixedSize(240, 80);
    window.setWindowTitle(QStringLiteral("registr-bench-plain"));
    auto* button = new QPushButton(QStringLiteral("Дальше"), &window);
    button->setGeometry(10, 10, 100, 25);
    auto* label = new QLabel(QStringLiteral("0"), &window);
    label->setGeometry(10, 45, 200, 25);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, label, [&] { label->setNum(++clicks); });
    if (argc >= 3)
        window.move(QString::fromLocal8Bit(argv[1]).toInt(), QString::fromLocal8Bit(argv[2]).toInt());
    window.show();
    return app.exec();
}
