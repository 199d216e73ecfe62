/*
 * Finds the database for a start from the desktop menu. chooseDatabase() first tries the
 * remembered one and returns without a dialog if it is still there. Otherwise it repeats the
 * dialog until a choice succeeds or the operator leaves, running the external registr-mkdb when a
 * new register is wanted. Only a choice that got through is written back to the settings.
 */
#include "app/MenuStart.h"

#include "engines/PostgresEngine.h"
#include "prompt/ErrorDisplay.h"
#include "prompt/StartDialog.h"
#include "store/Connection.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

namespace {

// QSettings cannot be copied; returning the temporary directly builds it in the caller's variable.
QSettings settings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("registr"),
                     QStringLiteral("registr"));
}

// registr-mkdb beside the program (the package's /usr/bin, the build's tools/ folder), else on
// the path.
QString mkdbProgram()
{
    const QString folder = QCoreApplication::applicationDirPath();
    for (const QString& candidate : {folder + QStringLiteral("/registr-mkdb"), folder + QStringLiteral("/tools/registr-mkdb")}) {
        if (QFileInfo(candidate).isExecutable())
            return candidate;
    }
    return QStandardPaths::findExecutable(QStringLiteral("registr-mkdb"));
}

// Makes the register file with registr-mkdb; the tool's message when it fails.
std::optional<QString> makeRegister(const QString& file, bool demo)
{
    // An empty name means the tool was found neither beside the program nor on the path.
    const QString program = mkdbProgram();
    if (program.isEmpty())
        return QStringLiteral("Программа registr-mkdb не найдена; реестр не создан.");
    QStringList arguments;
    if (demo)
        arguments << QStringLiteral("--demo");
    arguments << file; // absolute, so never taken for an option
    QProcess mkdb;
    mkdb.start(program, arguments);
    // Blocks for up to two minutes (120000 ms). waitForFinished() also gives false when the
    // program could not be started, so the exit status and code are read only after a real end.
    if (!mkdb.waitForFinished(120000) || mkdb.exitStatus() != QProcess::NormalExit || mkdb.exitCode() != 0) {
        // A tool that never started has written nothing, so Qt's own description of the error
        // takes the place of its message.
        const QString said = QString::fromLocal8Bit(mkdb.readAllStandardError()).trimmed();
        return QStringLiteral("Реестр не создан: %1").arg(said.isEmpty() ? mkdb.errorString() : said);
    }
    return std::nullopt;
}

// A server's address passes without being contacted; a file must exist now, and a folder of that
// name does not count.
bool isThere(const QString& database)
{
    return PostgresEngine::isServerAddress(database) || QFileInfo(database).isFile();
}

} // namespace

namespace MenuStart {

QString registerFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/registr");
}

std::optional<QString> chooseDatabase()
{
    QSettings kept = settings();
    const QString last = kept.value(QLatin1String(DatabaseKey)).toString();
    if (!last.isEmpty() && isThere(last))
        return Connection::connectionStringFor(last);
    // A failed creation comes back here with a fresh dialog; leaving the dialog keeps the
    // remembered database as it was.
    for (;;) {
        StartDialog dialog(registerFolder(), last);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        QString database = dialog.database();
        // A relative name would point elsewhere when the next menu start has another current
        // folder. A server's address is no path and must stay as typed.
        if (dialog.choice() != StartDialog::Choice::Server)
            database = QFileInfo(database).absoluteFilePath();
        if (dialog.choice() == StartDialog::Choice::MakeEmpty || dialog.choice() == StartDialog::Choice::MakeDemo) {
            if (const auto failure = makeRegister(database, dialog.choice() == StartDialog::Choice::MakeDemo)) {
                ErrorDisplay::show(*failure);
                continue;
            }
        }
        // Reached only after any register was made, so a failed creation is never remembered.
        kept.setValue(QLatin1String(DatabaseKey), database);
        kept.sync();
        return Connection::connectionStringFor(database);
    }
}

} // namespace MenuStart
