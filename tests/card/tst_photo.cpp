/*
 * Checks a photo box bound to a table field, and the loader that puts a chosen file into that
 * field. The table has three records, with no photo, a bitmap and a JPEG, and the JPEG is refused
 * for display while its bytes stay stored. init() fills the database and build() puts the controls
 * and the file dialog on it, so build() can be repeated after a test has replaced the database.
 * File names come from TestOperator, and errors are read back from it as texts. Results are
 * checked in the box, in the table state and in the stored row.
 */
#include "dates/RegionalSettings.h"
#include "prompt/ErrorDisplay.h"
#include "tests/card/CardDatabase.h"
#include "tests/support/KeyTyping.h"
#include "tests/support/TestClock.h"
#include "tests/support/TestOperator.h"
#include "window/DBEdit.h"
#include "window/DBImage.h"
#include "window/PhotoDecoder.h"
#include "window/PhotoLoader.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

// The photo box on a real table, and the photo loader behind "Загрузить фото" in every state
// it can start in, with a bitmap, a JPEG, a missing and an empty file.
class TestPhoto : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void showsRecordPhoto();
    void refusedPhotoIsReportedEachTime();
    void focusFrame();
    void dialogSetUp();
    void cancelledDialogChangesNothing();
    void loading_data();
    void loading();
    void loadingIntoClosedTable();
    void copyCutAndPaste();
    void escapeDropsPastedPicture();

private:
    void build();
    QString writeFile(const QString& name, const QByteArray& bytes);
    QImage grabBox();

    std::unique_ptr<TestClock> m_clock;
    std::unique_ptr<CardDatabase> m_database;
    QWidget* m_window = nullptr;
    DBImage* m_image = nullptr;
    DBEdit* m_surname = nullptr;
    QLineEdit* m_other = nullptr;
    // A child of the window like the other controls, so it has to be set up anew whenever build()
    // makes a new window.
    QFileDialog* m_dialog = nullptr;
    std::unique_ptr<TestOperator> m_user;
    // The same bytes go into the records and the files, so a stored photo can be compared byte for
    // byte.
    QByteArray m_bmp;
    QByteArray m_jpeg;
};

void TestPhoto::initTestCase()
{
    RegionalSettings::setCurrent(RegionalSettings::fromLocale(QLocale(QLocale::Russian, QLocale::Russia)));
    m_bmp = Pictures::bmp(12, 9);
    m_jpeg = Pictures::jpeg();
    // Without JPEG bytes the third record would have no photo, and the refusal tests would check
    // nothing.
    QVERIFY(!m_jpeg.isEmpty());
}

void TestPhoto::init()
{
    m_clock = std::make_unique<TestClock>();
    m_user = std::make_unique<TestOperator>();
    // The records get the keys 1, 2 and 3, by which the tests read the stored values later.
    m_database = std::make_unique<CardDatabase>(std::vector<CardDatabase::Person>{
        {QStringLiteral("Без фото"), QStringLiteral("А"), QStringLiteral("1985-03-15 00:00:00"), 1,
         QByteArray()},
        {QStringLiteral("С фото"), QStringLiteral("Б"), QStringLiteral("1985-03-15 00:00:00"), 2, m_bmp},
        {QStringLiteral("С JPEG"), QStringLiteral("В"), QStringLiteral("1985-03-15 00:00:00"), 3, m_jpeg},
    });
    m_database->open();
    build();
}

void TestPhoto::build()
{
    // Does nothing on the call from init(), since the pointer is null then.
    delete m_window;
    m_window = new QWidget;
    auto* layout = new QVBoxLayout(m_window);
    m_surname = new DBEdit(m_window);
    m_surname->setDataSource(&m_database->dataSource());
    m_surname->setDataField(QStringLiteral("Фамилия"));
    layout->addWidget(m_surname);
    m_image = new DBImage(m_window);
    // An odd size that is no multiple of the 12 by 9 picture, so it is filled only if the picture
    // is stretched. The pixel positions in the tests below rely on it.
    m_image->setFixedSize(329, 249);
    m_image->setDataSource(&m_database->dataSource());
    m_image->setDataField(QStringLiteral("Фото"));
    layout->addWidget(m_image);
    m_other = new QLineEdit(m_window);
    layout->addWidget(m_other);
    m_dialog = new QFileDialog(m_window);
    // Sets up the dialog through the loader's own function, so filter, modes and preview are the
    // ones checked in dialogSetUp().
    PhotoLoader::setUpDialog(*m_dialog);
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
}

void TestPhoto::cleanup()
{
    // The controls leave the data source before the database that owns it is reset.
    delete m_window;
    m_window = nullptr;
    m_database.reset();
    m_clock.reset();
    m_user.reset();
}

// Writes into the database's folder, replaces a file of the same name and returns the full path.
QString TestPhoto::writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = m_database->folder() + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QImage TestPhoto::grabBox()
{
    // A fixed format without transparency, so that a pixel compares directly with a palette
    // colour's rgb().
    return m_image->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void TestPhoto::showsRecordPhoto()
{
    const QRgb background = m_image->palette().color(QPalette::Base).rgb();
    QVERIFY(m_image->picture().isNull());
    // A point near the middle of the box: without a photo the plain background must be there.
    QCOMPARE(grabBox().pixel(160, 120), background);

    m_database->table().next();
    QCOMPARE(m_image->picture().size(), QSize(12, 9));
    // Stretched over the whole box: the picture's blue quarter fills the box's top-left quarter.
    const QImage shown = grabBox();
    const QImage sample = Pictures::sample(12, 9);
    QCOMPARE(shown.pixel(2, 2), sample.pixel(0, 0));
    // The box is about 27 times the picture's size each way. 150 * 12 / 329 gives column 5 and 110
    // * 9 / 249 gives row 3, just inside the blue quarter.
    QCOMPARE(shown.pixel(150, 110), sample.pixel(5, 3));
    QCOMPARE(shown.pixel(326, 246), sample.pixel(11, 8));
    QVERIFY(m_user->texts().isEmpty());

    // Closing the table must empty the box as well, not leave the last photo standing.
    m_database->table().close();
    QVERIFY(m_image->picture().isNull());
    QCOMPARE(grabBox().pixel(160, 120), background);
}

void TestPhoto::refusedPhotoIsReportedEachTime()
{
    // The last record has the JPEG. It is refused with a message on arrival, and the box stays
    // empty.
    m_database->table().last();
    QCOMPARE(m_user->texts(), QStringList{QStringLiteral("Bitmap image is not valid.")});
    QVERIFY(m_image->picture().isNull());
    m_database->table().edit(); // starting to edit reads the record again
    QCOMPARE(m_user->texts().size(), 2);
    // Posting another change keeps the stored bytes.
    m_database->table().field(RegistrationRecord::Surname).assignText(QStringLiteral("Иной"));
    m_database->table().post();
    QCOMPARE(m_database->value(QStringLiteral("Фото"), 3).toByteArray(), m_jpeg);
    QCOMPARE(m_database->value(QStringLiteral("Фамилия"), 3).toString(), QStringLiteral("Иной"));
}

void TestPhoto::focusFrame()
{
    m_database->table().next();
    const QRgb frame = m_image->palette().color(QPalette::WindowText).rgb();
    // Taken before the focus is set, to show that the frame colour does not come from the picture
    // itself.
    QVERIFY(grabBox().pixel(0, 0) != frame);
    m_image->setFocus();
    QTRY_VERIFY(m_image->hasFocus());
    const QImage focused = grabBox();
    QCOMPARE(focused.pixel(0, 0), frame);
    QCOMPARE(focused.pixel(328, 248), frame);
    // The middle of the top side, between corners already checked: the frame is a solid line here
    // and not a dotted one.
    QCOMPARE(focused.pixel(164, 0), frame);
    // One pixel further in the picture shows again, so the frame is a single pixel wide.
    QVERIFY(focused.pixel(1, 1) != frame);
}

void TestPhoto::dialogSetUp()
{
    QCOMPARE(m_dialog->nameFilters(), QStringList{QStringLiteral("All (Bitmap Files) (*.bmp)")});
    // The preview is a label inside the dialog, which is possible only in Qt's own dialog and not
    // in the system's.
    QVERIFY(m_dialog->testOption(QFileDialog::DontUseNativeDialog));
    // This mode also accepts the name of a file that does not exist, so the loader has to cope
    // with one. The "missing" rows below cover that.
    QCOMPARE(m_dialog->fileMode(), QFileDialog::AnyFile);
    QCOMPARE(m_dialog->acceptMode(), QFileDialog::AcceptOpen);
    QVERIFY(m_dialog->isSizeGripEnabled());
    auto* preview = m_dialog->findChild<QLabel*>(QStringLiteral("PhotoPreview"));
    QVERIFY(preview);
    // Sends the signal the dialog gives when another file is highlighted, so the preview is tested
    // without opening the dialog.
    emit m_dialog->currentChanged(writeFile(QStringLiteral("photo.bmp"), m_bmp));
    QVERIFY(!preview->pixmap().isNull());
    emit m_dialog->currentChanged(writeFile(QStringLiteral("photo.jpg"), m_jpeg));
    // A file that cannot be shown must clear the preview, or the picture of the file before it
    // would remain.
    QVERIFY(preview->pixmap().isNull());
}

void TestPhoto::cancelledDialogChangesNothing()
{
    // No file name has been given to TestOperator, which counts as a cancelled dialog. The table
    // must not even go into editing.
    PhotoLoader::run(*m_dialog, m_database->dataSource());
    QCOMPARE(m_database->table().state(), TableState::Browse);
    QVERIFY(m_user->texts().isEmpty());
}

void TestPhoto::loading_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("file");
    // Four starting states with four files each make sixteen rows, named like "edit, jpeg".
    for (const char* start : {"browse", "edit", "insert", "empty table"}) {
        for (const char* file : {"bmp", "jpeg", "missing", "empty"})
            QTest::addRow("%s, %s", start, file) << QString::fromLatin1(start) << QString::fromLatin1(file);
    }
}

void TestPhoto::loading()
{
    QFETCH(QString, start);
    QFETCH(QString, file);
    if (start == QLatin1String("empty table")) {
        delete m_window; // the controls leave the old data source before it goes
        // The pointer must be null before build() runs, as build() deletes the window it finds.
        m_window = nullptr;
        m_database = std::make_unique<CardDatabase>(0);
        m_database->open();
        build();
    } else {
        m_database->table().next(); // the record with a bitmap
    }
    Table& table = m_database->table();
    // Counted before insert(), so a new record adds one to it only after it has been posted.
    const int rowsBefore = m_database->rowCount();
    if (start == QLatin1String("edit") || start == QLatin1String("insert")) {
        if (start == QLatin1String("insert"))
            table.insert();
        // The name is typed into the bound box, and it is this typing that takes the "edit" rows
        // from browsing into editing. Its Kazakh letters also have to survive the way into the
        // database.
        m_surname->setFocus();
        QTRY_VERIFY(m_surname->hasFocus());
        m_surname->selectAll();
        KeyTyping::typeText(m_surname, QStringLiteral("Жанұзақов"));
        QCOMPARE(table.state(), start == QLatin1String("insert") ? TableState::Insert : TableState::Edit);
    }
    // The state expected when the file cannot be opened. The loader has begun to edit by then, so
    // a browsing table is left in Edit, or in Insert if it has no records. A table already in one
    // of these states keeps it.
    const TableState stateBefore = table.state() == TableState::Browse
                                       ? (table.isEmpty() ? TableState::Insert : TableState::Edit)
                                       : table.state();

    // Stays empty for the "empty" file, which is how the check further down knows that no photo is
    // expected.
    QByteArray bytes;
    QString path;
    if (file == QLatin1String("bmp"))
        path = writeFile(QStringLiteral("photo.bmp"), bytes = Pictures::bmp(40, 30));
    else if (file == QLatin1String("jpeg"))
        path = writeFile(QStringLiteral("photo.jpg"), bytes = m_jpeg);
    else if (file == QLatin1String("empty"))
        path = writeFile(QStringLiteral("empty.bmp"), bytes);
    else
        path = m_database->folder() + QStringLiteral("/нет такого.bmp");
    m_user->fileNames = QStringList{path};
    // The loader runs inside guarded(), and a failure is afterwards found among the operator's
    // texts.
    guarded([&] { PhotoLoader::run(*m_dialog, m_database->dataSource()); });

    if (file == QLatin1String("missing")) {
        QCOMPARE(m_user->texts().size(), 1);
        // Only the beginning is compared, because the reason that follows the file name comes from
        // the system.
        QVERIFY2(m_user->texts().first().startsWith(QStringLiteral("Cannot open file \"%1\". ").arg(path)),
                 qPrintable(m_user->texts().first()));
        QCOMPARE(table.state(), stateBefore);
        // Nothing has been posted, so an inserted record is not in the table yet and the old photo
        // of record 2 is untouched.
        QCOMPARE(m_database->rowCount(), rowsBefore);
        if (start != QLatin1String("empty table"))
            QCOMPARE(m_database->value(QStringLiteral("Фото"), 2).toByteArray(), m_bmp);
        return;
    }

    // A JPEG is still stored and posted, although the box refuses to show it. The refusal is
    // reported twice on the way.
    const QStringList expectedErrors = file == QLatin1String("jpeg")
                                           ? QStringList(2, QStringLiteral("Bitmap image is not valid."))
                                           : QStringList();
    QCOMPARE(m_user->texts(), expectedErrors);
    // Unlike with the missing file, the loader has posted the record, together with a surname that
    // was still being typed.
    QCOMPARE(table.state(), TableState::Browse);
    const bool newRecord = start == QLatin1String("insert") || start == QLatin1String("empty table");
    QCOMPARE(m_database->rowCount(), rowsBefore + (newRecord ? 1 : 0));
    // Key 2 is the bitmap record that next() moved to. A new record is found by the last key given
    // out.
    const qint64 key = newRecord ? m_database->lastKey() : 2;
    const QVariant stored = m_database->value(QStringLiteral("Фото"), key);
    // An empty file stores null and not an empty value, so loading one removes the photo.
    if (bytes.isEmpty())
        QVERIFY(stored.isNull());
    else
        QCOMPARE(stored.toByteArray(), bytes);
    const QVariant surname = m_database->value(QStringLiteral("Фамилия"), key);
    if (start == QLatin1String("edit") || start == QLatin1String("insert"))
        QCOMPARE(surname.toString(), QStringLiteral("Жанұзақов"));
    else if (start == QLatin1String("browse"))
        QCOMPARE(surname.toString(), QStringLiteral("С фото"));
    else
        QVERIFY(surname.isNull());
    // Only the bitmap rows end with a picture in the box. The JPEG is stored but not shown.
    QCOMPARE(m_image->picture().isNull(), file != QLatin1String("bmp"));
}

void TestPhoto::loadingIntoClosedTable()
{
    m_database->table().close();
    m_user->fileNames = QStringList{writeFile(QStringLiteral("photo.bmp"), m_bmp)};
    guarded([&] { PhotoLoader::run(*m_dialog, m_database->dataSource()); });
    QCOMPARE(m_user->texts(),
             QStringList{QStringLiteral("ADOTable1: Cannot perform this operation on a closed dataset.")});
    // The failed attempt must not open the table or leave it half in editing.
    QCOMPARE(m_database->table().state(), TableState::Inactive);
}

void TestPhoto::copyCutAndPaste()
{
    QClipboard* clipboard = QApplication::clipboard();
    // Emptied so that the picture found after the copy cannot come from an earlier test.
    clipboard->clear();
    m_database->table().next();
    m_image->setFocus();
    QTRY_VERIFY(m_image->hasFocus());

    QTest::keyClick(m_image, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->image().size(), QSize(12, 9));
    QCOMPARE(m_database->table().state(), TableState::Browse);

    clipboard->clear();
    QTest::keyClick(m_image, Qt::Key_Delete, Qt::ShiftModifier); // cut
    // Cutting changes the record, so it starts editing, where the plain copy above left the table
    // browsing.
    QCOMPARE(m_database->table().state(), TableState::Edit);
    QVERIFY(m_image->picture().isNull());
    QCOMPARE(clipboard->image().size(), QSize(12, 9));
    // The box keeps a change to itself until it is left or the record is posted. Here the field
    // becomes null on leaving.
    QTest::keyClick(m_image, Qt::Key_Tab); // leaving hands the empty box over
    QTRY_VERIFY(!m_image->hasFocus());
    QVERIFY(m_database->table().field(RegistrationRecord::Photo).isNull());
    m_database->table().post();
    QVERIFY(m_database->value(QStringLiteral("Фото"), 2).isNull());

    // Paste onto the first record; the post's update request hands the picture over.
    m_database->table().first();
    // Tab has moved the focus on, and the keys for pasting need it back in the photo box.
    m_image->setFocus();
    QTRY_VERIFY(m_image->hasFocus());
    // A size different from the stored 12 by 9 bitmap, so the two pictures cannot be mistaken for
    // each other.
    clipboard->setImage(Pictures::sample(20, 10));
    QTest::keyClick(m_image, Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(m_database->table().state(), TableState::Edit);
    QCOMPARE(m_image->picture().size(), QSize(20, 10));
    m_database->table().post();
    const QByteArray stored = m_database->value(QStringLiteral("Фото"), 1).toByteArray();
    // BM is the signature at the start of a bitmap file: the picture is stored as a complete file
    // that can be decoded again, as the next line does.
    QVERIFY(stored.startsWith("BM"));
    QCOMPARE(PhotoDecoder::decode(stored).size(), QSize(20, 10));
    QVERIFY(m_user->texts().isEmpty());

    // Paste with no picture on the clipboard does nothing.
    clipboard->setText(QStringLiteral("текст"));
    QTest::keyClick(m_image, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(m_database->table().state(), TableState::Browse);
}

void TestPhoto::escapeDropsPastedPicture()
{
    // The table is on its first record, which has no photo, so going back to the stored state
    // means an empty box.
    m_image->setFocus();
    QTRY_VERIFY(m_image->hasFocus());
    QApplication::clipboard()->setImage(Pictures::sample(20, 10));
    QTest::keyClick(m_image, Qt::Key_V, Qt::ControlModifier);
    QVERIFY(!m_image->picture().isNull());
    QTest::keyClick(m_image, Qt::Key_Escape);
    QVERIFY(m_image->picture().isNull());
    // The box must no longer count as changed. Otherwise the post below would hand its contents
    // over to the field.
    QVERIFY(!m_image->isPictureChanged());
    m_database->table().post();
    QVERIFY(m_database->value(QStringLiteral("Фото"), 1).isNull());
}

QTEST_MAIN(TestPhoto)
#include "tst_photo.moc"
