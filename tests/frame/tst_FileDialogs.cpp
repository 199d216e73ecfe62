// The program's file dialogs run for real. The photo file dialog: a name typed with its completion
// list open and taken with Enter loads the photo, and no window of the dialog stays on the screen
// afterwards. The save dialog: it offers the suggested name and adds the suffix to a typed name.
#include "prompt/FileDialogs.h"
#include "store/Table.h"
#include "tests/app/AppFixture.h"
#include "tests/support/KeyTyping.h"
#include "tests/support/TestDatabase.h"
#include "window/DBImage.h"
#include "tests/support/MainWindowFixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileInfo>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

QStringList visibleWindowsOtherThan(const QWidget* window)
{
    QStringList names;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != window && top->isVisible())
            names << QString::fromLatin1(top->metaObject()->className()) + QLatin1Char(' ') + top->objectName();
    }
    return names;
}

} // namespace

class FileDialogsTest : public QObject
{
    Q_OBJECT
private slots:
    void noWindowStaysAfterEnter_data();
    void noWindowStaysAfterEnter();
    void saveDialogOffersTheNameAndAddsTheSuffix_data();
    void saveDialogOffersTheNameAndAddsTheSuffix();
};

void FileDialogsTest::noWindowStaysAfterEnter_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("Enter") << true;
    QTest::newRow("Esc") << false;
}

void FileDialogsTest::noWindowStaysAfterEnter()
{
    QFETCH(bool, accept);
    WindowOnFolder window; // the real file dialog
    QVERIFY(TestDatabase::createWithTool(window.database()));
    for (const char* name : {"photo1.bmp", "photo2.bmp", "portrait.bmp"}) {
        QFile file(window.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(TestDatabase::bmp());
    }
    QVERIFY(window.open());
    TForm1& form = *window.form;
    QFileDialog& dialog = *form.OpenDialog1;
    dialog.setDirectory(window.folder());

    QStringList duringDialog;
    bool typed = false;
    QTimer::singleShot(0, &dialog, [&] {
        if (!QTest::qWaitForWindowActive(&dialog))
            return;
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name)
            return;
        name->setFocus();
        KeyTyping::typeText(name, QStringLiteral("pho"));
        QCompleter* completer = name->completer();
        const bool listShown = QTest::qWaitFor([&] { return completer && completer->popup()->isVisible(); }, 3000);
        if (listShown)
            duringDialog = visibleWindowsOtherThan(&form);
        KeyTyping::typeText(name, QStringLiteral("to2.bmp"));
        typed = true;
        QTest::keyClick(QApplication::focusWidget(), accept ? Qt::Key_Return : Qt::Key_Escape);
        if (dialog.isVisible() && accept)
            QTest::keyClick(name, Qt::Key_Return);
        if (dialog.isVisible() && !accept)
            QTest::keyClick(name, Qt::Key_Escape);
    });
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QVERIFY(typed);
    // The completion list was open over the dialog when the key was pressed.
    QVERIFY2(duringDialog.size() == 2, qPrintable(duringDialog.join(QLatin1String(", "))));
    QCOMPARE(form.ADOTable1->state(), TableState::Browse);
    // The chosen file is the 4 × 3 picture; cancelled, the record keeps its own photo.
    QCOMPARE(form.DBImage1->picture().size() == QSize(4, 3), accept);
    QCOMPARE(visibleWindowsOtherThan(&form), QStringList());
    // The file system model keeps reporting for a while; nothing of the dialog comes back.
    for (int i = 0; i < 20; ++i) {
        QTest::qWait(100);
        QCOMPARE(visibleWindowsOtherThan(&form), QStringList());
    }
}

void FileDialogsTest::saveDialogOffersTheNameAndAddsTheSuffix_data()
{
    QTest::addColumn<QString>("typed"); // "" keeps the offered name
    QTest::addColumn<QString>("saved");
    QTest::newRow("the offered name") << "" << "Иванов_Пётр_17.pdf";
    QTest::newRow("a name without suffix") << "rec1" << "rec1.pdf";
    QTest::newRow("a name with the suffix") << "rec2.pdf" << "rec2.pdf";
}

void FileDialogsTest::saveDialogOffersTheNameAndAddsTheSuffix()
{
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    QString offered;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !QTest::qWaitForWindowActive(dialog))
            return;
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name)
            return;
        offered = name->text();
        if (!typed.isEmpty()) {
            name->selectAll();
            KeyTyping::typeText(name, typed);
        }
        QTest::keyClick(name, Qt::Key_Return);
        if (dialog->isVisible())
            QTest::keyClick(name, Qt::Key_Return); // the first closed the completion list
        if (dialog->isVisible())
            dialog->reject();
    });
    const QString chosen = FileDialogs::askSaveName(nullptr, QStringLiteral("Save as PDF"),
                                                    QStringLiteral("PDF files (*.pdf)"),
                                                    QStringLiteral("Иванов_Пётр_17"), QStringLiteral("pdf"));
    QCOMPARE(offered, QStringLiteral("Иванов_Пётр_17"));
    // In the folder the dialog opens on (the last one visited, else the current one).
    QCOMPARE(QFileInfo(chosen).fileName(), saved);
    QVERIFY(QFileInfo(chosen).isAbsolute());
}

QTEST_MAIN(FileDialogsTest)

#include "tst_FileDialogs.moc"
