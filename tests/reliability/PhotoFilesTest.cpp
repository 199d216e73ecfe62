// Files given to the photo loader that are not photo files of a sensible size: a device that never
// ends, a named pipe nobody writes, a folder, a socket, sparse files of 1.2 and 2.16 GB. Each is
// refused before it is read, with a message that names it; the record keeps its photo and its
// edit, nothing is held in memory for it, and the program never waits on the file.
// The loads run in the second program under a memory limit and a time-out, so that a load that
// reads without end or blocks fails the test instead of taking the machine or the run with it.

#include "store/Field.h"
#include "tests/reliability/CrashRecord.h"
#include "tests/reliability/ReliabilitySupport.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Reliability;

class PhotoFilesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void specialFile_data();
    void specialFile();
};

namespace {

// A BMP header for width × height at 24 bits, the rest of the file a hole: no disk, no memory.
void makeSparseBitmap(const QString& path, qint64 width, qint64 height)
{
    const qint64 rowBytes = (width * 3 + 3) / 4 * 4;
    const qint64 size = 54 + rowBytes * height;
    QByteArray header(54, '\0');
    const auto put32 = [&](int at, qint64 value) {
        for (int i = 0; i < 4; ++i)
            header[at + i] = char((value >> (8 * i)) & 0xff);
    };
    header[0] = 'B';
    header[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, width);
    put32(22, height);
    header[26] = 1;
    header[28] = 24;
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(header), qint64(header.size()));
    QVERIFY(file.resize(size));
}

bool underAddressSanitizer()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

} // namespace

void PhotoFilesTest::initTestCase()
{
    useTestRegionalSettings();
    QVERIFY2(QFile::exists(peerProgram()), qPrintable(peerProgram()));
}

void PhotoFilesTest::specialFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message"); // %1: the file's full path

    const QString cannotOpen = QStringLiteral("Cannot open file \"%1\". ");
    const QString tooLarge = QStringLiteral("The file \"%1\" is too large for a photo: it holds %2 bytes, and a "
                                            "photo may hold at most 268435456 bytes. The record keeps its photo.");
    QTest::newRow("device that never ends") << "device" << cannotOpen + QStringLiteral("It is a device, not a file.");
    QTest::newRow("link to a device") << "link" << cannotOpen + QStringLiteral("It is a device, not a file.");
    QTest::newRow("named pipe") << "pipe" << cannotOpen + QStringLiteral("It is a named pipe, not a file.");
    QTest::newRow("folder") << "folder" << cannotOpen + QStringLiteral("It is a folder, not a file.");
    QTest::newRow("socket") << "socket" << cannotOpen + QStringLiteral("It is a socket, not a file.");
    QTest::newRow("1.2 GB bitmap") << "1.2 GB" << tooLarge.arg(QStringLiteral("%1"), QString::number(54 + 20000LL * 3 * 20000));
    QTest::newRow("2.16 GB bitmap") << "2.16 GB"
                                    << tooLarge.arg(QStringLiteral("%1"), QString::number(54 + 24000LL * 3 * 30000));
    QTest::newRow("one byte over the bound")
        << "bound + 1" << tooLarge.arg(QStringLiteral("%1"), QString::number(Field::MaxPhotoBytes + 1));
}

void PhotoFilesTest::specialFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("Access.mdb"));
    TestDatabase::createFile(file, TestDatabase::numberedRows(3));
    const QByteArray photo = CrashRecord::photo(5000, 7);
    TestDatabase::runScript(file, QStringLiteral("UPDATE \"база\" SET \"Фото\" = x'%1' WHERE \"Код\" = 2")
                      .arg(QString::fromLatin1(photo.toHex())));

    QString path = dir.filePath(QStringLiteral("фото.bmp"));
    int socketFd = -1;
    if (kind == QLatin1String("device")) {
        path = QStringLiteral("/dev/zero");
    } else if (kind == QLatin1String("link")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (kind == QLatin1String("pipe")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == QLatin1String("socket")) {
        path = dir.filePath(QStringLiteral("photo.sock"));
        socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray local = QFile::encodeName(path);
        QVERIFY(size_t(local.size()) < sizeof(address.sun_path));
        std::memcpy(address.sun_path, local.constData(), size_t(local.size()));
        QCOMPARE(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    } else if (kind == QLatin1String("1.2 GB")) {
        makeSparseBitmap(path, 20000, 20000);
    } else if (kind == QLatin1String("2.16 GB")) {
        makeSparseBitmap(path, 24000, 30000);
    } else {
        QFile sparse(path);
        QVERIFY(sparse.open(QIODevice::WriteOnly));
        QVERIFY(sparse.resize(Field::MaxPhotoBytes + 1));
    }

    Peer program;
    // A load that reads without end meets this limit instead of the machine's memory.
    if (!underAddressSanitizer())
        program.process().setChildProcessModifier([] {
            const rlimit limit{2048UL << 20, 2048UL << 20};
            ::setrlimit(RLIMIT_AS, &limit);
        });
    QVERIFY(program.start(dir.path()));
    QCOMPARE(program.command(QStringLiteral("open")), QStringLiteral("ok"));
    QCOMPARE(program.command(QStringLiteral("goto 2")), QStringLiteral("ok"));
    QCOMPARE(program.command(QStringLiteral("edit")), QStringLiteral("ok"));
    QCOMPARE(program.command(QStringLiteral("set 2 Новое")), QStringLiteral("ok"));
    const Reply before = Reply::parse(program.command(QStringLiteral("maxrss")));
    QVERIFY(before.ok);

    // Blocking on the file: no reply within the time-out.
    const QString reply = program.command(QStringLiteral("loadphoto ") + path, 10000);
    qInfo("%s", qPrintable(reply));
    QVERIFY2(!reply.isEmpty(), "the load did not return: it waits on the file");
    QCOMPARE(reply, QStringLiteral("err ") + message.arg(path));

    const Reply after = Reply::parse(program.command(QStringLiteral("maxrss")));
    QVERIFY(after.ok);
    const qint64 growthMiB = (after.text.toLongLong() - before.text.toLongLong()) / 1024;
    QVERIFY2(growthMiB < 32, qPrintable(QStringLiteral("peak memory grew by %1 MiB").arg(growthMiB)));

    // Still editing, with the photo the record had and what was typed; posting stores that.
    QCOMPARE(program.command(QStringLiteral("state")), QStringLiteral("ok 2 3"));
    QCOMPARE(program.command(QStringLiteral("photosize")), QStringLiteral("ok %1").arg(photo.size()));
    QCOMPARE(program.command(QStringLiteral("post")), QStringLiteral("ok"));
    QCOMPARE(TestDatabase::value(file, QStringLiteral("SELECT \"Фото\" FROM \"база\" WHERE \"Код\" = 2")).toByteArray(),
             photo);
    QCOMPARE(TestDatabase::value(file, QStringLiteral("SELECT \"Имя\" FROM \"база\" WHERE \"Код\" = 2")).toString(),
             QStringLiteral("Новое"));
    if (socketFd >= 0)
        ::close(socketFd);
}

QTEST_GUILESS_MAIN(PhotoFilesTest)
#include "PhotoFilesTest.moc"
