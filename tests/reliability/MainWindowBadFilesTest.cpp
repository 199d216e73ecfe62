// The real main window started on an Access.mdb that is not what it expects: it shows the
// failure through the default error display, opens with the table closed, refuses the photo
// loader with the closed table's message, and leaves the file's bytes (and the folder) as they were.

#include "store/Table.h"
#include "tests/reliability/BadFiles.h"
#include "tests/reliability/ReliabilitySupport.h"
#include "tests/support/MainWindowFixture.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Reliability;

class MainWindowBadFilesTest : public QObject
{
    Q_OBJECT

private slots:
    void startOnABadFile_data();
    void startOnABadFile();
};

void MainWindowBadFilesTest::startOnABadFile_data()
{
    QTest::addColumn<BadFile>("kind");
    QTest::addColumn<QString>("message"); // what the operator reads first: see BadFileCase
    for (const BadFileCase& c : badFileCases()) {
        if (c.windowName)
            QTest::newRow(c.windowName) << c.kind << c.message;
    }
}

void MainWindowBadFilesTest::startOnABadFile()
{
    QFETCH(BadFile, kind);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString work = dir.filePath(QStringLiteral("work"));
    QVERIFY(QDir().mkpath(work));
    makeBadFile(kind, work + QStringLiteral("/Access.mdb"), dir.filePath(QStringLiteral("scratch.mdb")));
    const QString photo = dir.filePath(QStringLiteral("photo.bmp"));
    writeFile(photo, QByteArray("BM") + QByteArray(60, '\0'));
    const QStringList before = folderSnapshot(work);
    {
        MainWindowFixture window(work);
        TestOperator& user = window.user;
        user.fileNames = QStringList{photo};
        QVERIFY(window.open(MainWindowFixture::Show::Exposed));
        TForm1* const form = window.form.get();
        qInfo() << user.texts();
        QVERIFY2(!user.texts().isEmpty(), "the window opened a bad file without a word");
        QVERIFY2(matchesBadFileMessage(user.texts().first(), message, true), qPrintable(user.texts().first()));
        QVERIFY(!form->ADOTable1->isActive());

        // The card is inert; the photo loader meets the closed table.
        user.shown.clear();
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QCOMPARE(user.texts(), QStringList{QStringLiteral(
                                      "ADOTable1: Cannot perform this operation on a closed dataset.")});
    }
    QCOMPARE(folderSnapshot(work), before);
}

QTEST_MAIN(MainWindowBadFilesTest)
#include "MainWindowBadFilesTest.moc"
