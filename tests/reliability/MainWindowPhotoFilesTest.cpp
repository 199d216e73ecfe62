// "Загрузить фото" in the real main window with a typed name that is no photo file: a named pipe
// nobody writes and a 2.16 GB sparse bitmap. The window shows the refusal at once and keeps the
// record in edit state with its photo; it never waits on the file.

#include "store/Table.h"
#include "tests/reliability/ReliabilitySupport.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/MainWindowFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Reliability;

class MainWindowPhotoFilesTest : public QObject
{
    Q_OBJECT

private slots:
    void refusedAtOnce_data();
    void refusedAtOnce();
};

namespace {

// Should the window open the pipe and wait for a writer, this lets it go after a few seconds
// (by opening the writing end and closing it), so that the test fails instead of hanging.
class PipeWatchdog
{
public:
    explicit PipeWatchdog(QByteArray path)
        : m_thread([this, path = std::move(path)] {
              for (int waited = 0; !m_done && waited < 5000; waited += 50)
                  std::this_thread::sleep_for(std::chrono::milliseconds(50));
              while (!m_done) {
                  const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
                  if (fd >= 0) {
                      m_released = true;
                      ::close(fd);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(50));
              }
          })
    {
    }
    ~PipeWatchdog()
    {
        m_done = true;
        m_thread.join();
    }
    bool released() const { return m_released; }

private:
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_released{false};
    std::thread m_thread;
};

} // namespace

void MainWindowPhotoFilesTest::refusedAtOnce_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("named pipe") << "pipe" << QStringLiteral("Cannot open file \"%1\". It is a named pipe, not a file.");
    QTest::newRow("2.16 GB bitmap") << "sparse"
                                    << QStringLiteral("The file \"%1\" is too large for a photo: it holds 2160000054 "
                                                      "bytes, and a photo may hold at most 268435456 bytes. The "
                                                      "record keeps its photo.");
}

void MainWindowPhotoFilesTest::refusedAtOnce()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    MainWindowFixture window;
    TestOperator& user = window.user;
    const QString file = TestDatabase::createFile(window.database(), TestDatabase::numberedRows(3));
    const QByteArray photo = TestDatabase::bmp(2, 2);
    TestDatabase::runScript(file, QStringLiteral("UPDATE \"база\" SET \"Фото\" = x'%1' WHERE \"Код\" = 1")
                      .arg(QString::fromLatin1(photo.toHex())));
    const QString path = window.filePath(QStringLiteral("фото.bmp"));
    if (kind == QLatin1String("pipe")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        QFile sparse(path);
        QVERIFY(sparse.open(QIODevice::WriteOnly));
        QVERIFY(sparse.write("BM") == 2);
        QVERIFY(sparse.resize(2160000054LL));
    }
    PipeWatchdog watchdog(QFile::encodeName(path));
    {
        QVERIFY(window.open(MainWindowFixture::Show::Exposed));
        TForm1* const form = window.form.get();
        user.fileNames << path;
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QVERIFY2(!watchdog.released(), "the window waited on the pipe");
        QCOMPARE(user.texts(), QStringList{message.arg(path)});
        QCOMPARE(form->ADOTable1->state(), TableState::Edit);
        QCOMPARE(form->ADOTable1->field(RegistrationRecord::Photo).asBytes(), photo);
        form->ADOTable1->cancel();
        window.close();
    }
    QCOMPARE(TestDatabase::value(file, QStringLiteral("SELECT \"Фото\" FROM \"база\" WHERE \"Код\" = 1")).toByteArray(),
             photo);
}

QTEST_MAIN(MainWindowPhotoFilesTest)
#include "MainWindowPhotoFilesTest.moc"
