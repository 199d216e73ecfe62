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
    QTest::addColumn<QString>("message"); // what the operator reads first, or a part of it after "~"
    QTest::newRow("random bytes") << BadFile::RandomBytes << QStringLiteral("~not a database");
    QTest::newRow("another program's database file")
        << BadFile::OtherProgramsDatabase << QStringLiteral("~not a database");
    QTest::newRow("empty file") << BadFile::Empty << QStringLiteral("~база");
    QTest::newRow("truncated") << BadFile::Truncated << QStringLiteral("~malformed");
    QTest::newRow("corrupted pages") << BadFile::CorruptedPages << QStringLiteral("~malformed");
    QTest::newRow("no table") << BadFile::NoTable << QStringLiteral("~база");
    QTest::newRow("column missing") << BadFile::ColumnMissing
                                    << QStringLiteral("ADOTable1: Field 'Фото' not found.");
    QTest::newRow("column of wrong kind")
        << BadFile::DateColumnOfWrongKind
        << QStringLiteral(
               "ADOTable1: Type mismatch for field 'Дата рождения', expecting: DateTime actual: Integer.");
    QTest::newRow("folder") << BadFile::Folder << QStringLiteral("~folder");
    QTest::newRow("named pipe") << BadFile::Pipe << QStringLiteral("~named pipe");
    QTest::newRow("key not unique") << BadFile::KeyNotUnique
                                    << QStringLiteral("~ADOTable1: Field 'Код' is not a key");
    QTest::newRow("view") << BadFile::View << QStringLiteral("~is a view, not a table");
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
        if (message.startsWith(QLatin1Char('~')))
            QVERIFY2(user.texts().first().contains(message.mid(1), Qt::CaseInsensitive),
                     qPrintable(user.texts().first()));
        else
            QCOMPARE(user.texts().first(), message);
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
