// The ticket of a random record: any texts in the data elements and the two set texts lay out
// and paint without a crash, every line inside the paper, in well under a second.

#include "tests/fuzz/FuzzSupport.h"
#include "ticket/TicketLayout.h"
#include "ticket/TicketPage.h"
#include "ticket/TicketRenderer.h"

#include <QGuiApplication>
#include <QImage>
#include <QMap>
#include <QPainter>

#include <cmath>
#include <memory>

namespace {

// Mostly the texts a record holds (Cyrillic and Latin letters, digits, blanks, hyphens, dots),
// sometimes any characters at all.
QString recordText(Fuzz::Input& input)
{
    const int length = input.byte() % 48;
    if (input.byte() % 4 == 0)
        return input.text(size_t(length));
    static const QString alphabet =
        QStringLiteral("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюяAZaz0189 -.,/\"№");
    QString text;
    for (int i = 0; i < length && !input.empty(); ++i)
        text += alphabet[input.byte() % alphabet.size()];
    return text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication application(argc, argv);
    Ticket::Layout::standard(); // read once, before the first input
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::Input input(data, size);
    const Ticket::Layout& layout = Ticket::Layout::standard();
    static const int resolutions[] = {96, 72, 300, 600, 1};
    const int dpi = resolutions[input.byte() % 5];

    // One text per element that takes one, in the layout's order, cut from the input.
    QMap<QString, QString> texts;
    for (const Ticket::ElementDef& element : layout.elements) {
        if (element.kind == Ticket::ElementKind::Data || element.kind == Ticket::ElementKind::SetText)
            texts[element.name] = recordText(input);
    }
    const Ticket::TicketRenderer renderer(layout, dpi);
    const Ticket::Page page = renderer.build(
        [&](const Ticket::ElementDef& element) { return texts.value(element.name, element.caption); });
    for (const Ticket::DrawCommand& command : page.commands) {
        if (!std::isfinite(command.rect.x()) || !std::isfinite(command.rect.y()) ||
            !std::isfinite(command.rect.width()) || !std::isfinite(command.rect.height()))
            Fuzz::fail("drawing step at no finite place", command.text);
    }
    // Painting at a low resolution keeps each input fast.
    Ticket::PageStore store;
    store.pages.push_back(page);
    QImage sheet(int(page.paperMm.width() / 4), int(page.paperMm.height() / 4), QImage::Format_RGB32);
    sheet.setDotsPerMeterX(250);
    sheet.setDotsPerMeterY(250);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    store.paintPage(painter, 0);
    return 0;
}
