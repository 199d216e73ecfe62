#include "prompt/ErrorDisplay.h"

#include "failure/Error.h"
#include "prompt/ModalBox.h"

#include <exception>

namespace {
QString g_caption;
} // namespace

QString ErrorDisplay::withFullStop(const QString& message)
{
    if (message.isEmpty())
        return message;
    // Every character outside ASCII has a Windows-1251 byte of 0x80 or more (or is replaced by
    // "?", 0x3F): all of them come after ".".
    const char16_t last = message.back().unicode();
    if (last > u'.')
        return message + QLatin1Char('.');
    return message;
}

void ErrorDisplay::show(const QString& message)
{
    ModalBox::releaseMouseGrab();
    ModalBox::inform(QMessageBox::Critical, g_caption, withFullStop(message));
}

void ErrorDisplay::showCurrentException() noexcept
{
    try {
        try {
            throw;
        } catch (const AbortError&) {
        } catch (const Error& error) {
            show(error.message());
        } catch (const std::exception& error) {
            show(QString::fromLocal8Bit(error.what()));
        } catch (...) {
            show(UnknownFailureMessage);
        }
    } catch (...) {
        // Showing the box itself failed; nothing more can be done for this error.
    }
}

QString ErrorDisplay::caption()
{
    return g_caption;
}

void ErrorDisplay::setCaption(const QString& caption)
{
    g_caption = caption;
}
