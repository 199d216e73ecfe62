// Text assigned to "Номер документа": accepted exactly when it is optional leading blanks, an
// optional sign and digits within 32 bits (then held as that number), otherwise refused with the
// conversion message while the field keeps its value. Runs against a real table in insert state.

#include "failure/Error.h"
#include "store/Connection.h"
#include "store/Table.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <cstdlib>
#include <memory>

namespace {

std::unique_ptr<Connection> g_connection;
std::unique_ptr<Table> g_table;

std::optional<qint64> reference(const QString& text, bool* valid)
{
    int i = 0;
    // Blanks: spaces and tabs.
    while (i < text.size() && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        negative = text[i++] == QLatin1Char('-');
    const int digitsStart = i;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const ushort c = text[i].unicode();
        if (c < '0' || c > '9')
            break;
        value = qMin<qint64>(value * 10 + (c - '0'), qint64(1) << 40);
    }
    *valid = i == text.size() && i > digitsStart;
    if (negative)
        value = -value;
    if (*valid && (value < -2147483648LL || value > 2147483647LL))
        *valid = false;
    return *valid ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    // A folder of its own, named in the connection string: the fuzzer's folders stay relative to
    // the current one.
    static char folder[] = "/tmp/registr-fuzz-XXXXXX";
    if (!mkdtemp(folder))
        std::abort();
    static const QString file = QString::fromLocal8Bit(folder) + QStringLiteral("/Access.mdb");
    // The records' table alone, as the program's tool makes it.
    const QString mkdb = qEnvironmentVariable("REGISTR_MKDB");
    if (mkdb.isEmpty() ||
        QProcess::execute(mkdb, {QStringLiteral("--records"), QStringLiteral("0"), QStringLiteral("--no-journal"), file}) != 0)
        std::abort();
    g_connection = std::make_unique<Connection>(Connection::connectionStringFor(file));
    g_table = std::make_unique<Table>(*g_connection);
    g_table->open();
    g_table->insert();
    // The table is dropped before the sanitizers look for leaks at exit.
    std::atexit([] {
        g_table.reset();
        g_connection.reset();
        QFile::remove(file);
        QDir().rmdir(QString::fromLocal8Bit(folder));
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::Input input(data, size);
    // Mostly texts of the characters that matter, sometimes anything.
    QString text;
    if (input.byte() % 4 != 0) {
        static const char alphabet[] = " +-0123456789\t.x";
        while (!input.empty())
            text += QLatin1Char(alphabet[input.byte() % (sizeof alphabet - 1)]);
    } else {
        text = input.rest();
    }
    Field& field = g_table->field(RegistrationRecord::DocumentNumber);
    const std::optional<qint32> before = field.asInteger();
    bool valid = false;
    const std::optional<qint64> expected = reference(text, &valid);
    try {
        field.assignText(text);
    } catch (const Error& error) {
        if (text.isEmpty() || valid)
            Fuzz::fail("refused", text + QStringLiteral(": ") + error.message());
        const QString message =
            QStringLiteral("'%1' is not a valid integer value for field 'Номер документа'").arg(text);
        if (error.message() != message)
            Fuzz::fail("message", error.message());
        if (field.asInteger() != before)
            Fuzz::fail("a refused text changed the value", text);
        return 0;
    }
    if (text.isEmpty()) {
        if (!field.isNull() || !field.displayText().isEmpty())
            Fuzz::fail("empty text left a value", field.displayText());
        return 0;
    }
    if (!valid)
        Fuzz::fail("accepted", text + QStringLiteral(" as ") + field.displayText());
    if (field.asInteger() != expected || field.displayText() != QString::number(*expected))
        Fuzz::fail("value", text + QStringLiteral(" -> ") + field.displayText());
    return 0;
}
