/*
 * Words the message for an exception that stopped start-up and shows it in a modal box.
 * textForCurrentException finds the kind, the message and the module of the fault, text puts them
 * into one string, and show displays it.
 */
#include "prompt/StartupReport.h"

#include "failure/Error.h"
#include "prompt/ModalBox.h"

#include <QFileInfo>

#include <dlfcn.h>

#include <new>

QString StartupReport::text(const QString& kind, const QString& moduleName, quintptr position,
                            const QString& message)
{
    const QString fullStop =
        !message.isEmpty() && !message.endsWith(QLatin1Char('.')) ? QStringLiteral(".") : QString();
    // All five values go into one arg call, so a "%1" inside a message stays as it is.
    return QStringLiteral("Exception %1 in module %2 at %3.\r\n%4%5\r\n")
        .arg(kind, moduleName, QStringLiteral("%1").arg(position, 8, 16, QLatin1Char('0')).toUpper(), message,
             fullStop);
}

QString StartupReport::textForCurrentException(const void* faultAddress)
{
    QString kind = QStringLiteral("Exception");
    QString message;
    try {
        // Rethrown so that the handlers below can sort it by type; without a current exception
        // this would end the program.
        throw;
    } catch (const Error& error) {
        kind = error.kind();
        message = error.message();
    } catch (const std::bad_alloc&) {
        kind = QStringLiteral("OutOfMemory");
        message = QStringLiteral("Out of memory");
    } catch (const std::exception& error) {
        message = QString::fromLocal8Bit(error.what());
    } catch (...) {
        message = UnknownFailureMessage;
    }

    QString moduleName;
    quintptr position = 0;
    Dl_info info{};
    if (dladdr(faultAddress, &info) && info.dli_fname) {
        moduleName = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName();
        position = reinterpret_cast<quintptr>(faultAddress) - reinterpret_cast<quintptr>(info.dli_fbase);
    }
    // The low 32 bits fill the eight digits: an offset of 0x1A2B prints as 00001A2B.
    return text(kind, moduleName, position & 0xFFFFFFFFu, message);
}

void StartupReport::show(const QString& text)
{
    ModalBox::inform(QMessageBox::Critical, Caption, text);
}
