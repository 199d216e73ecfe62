/*
 * Turns a JSON description of a ticket into a Layout: page numbers, fonts by code, the band, an
 * optional picture and the elements. load() reads the bytes and fromJson() checks them while
 * filling a local Layout, so a failed check throws an Error naming the source and no half-filled
 * layout reaches the caller. Fonts are read before the elements because each text element's font
 * code is checked against them. standard() loads the built-in layout from the resources once and
 * shares it.
 */
#include "ticket/TicketLayout.h"

#include "failure/Error.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// Registers the ticket's resources. The call also makes the linker take them from a static
// library, where nothing else would refer to them.
static void initTicketResources()
{
    // Q_INIT_RESOURCE must not be used inside a namespace, which is why this function stands
    // outside Ticket.
    Q_INIT_RESOURCE(ticket);
}

namespace Ticket {

namespace {

// Being noreturn lets the functions below end in fail() without a return value after it.
[[noreturn]] void fail(const QString& source, const QString& what)
{
    throw Error(QStringLiteral("Ticket layout %1: %2").arg(source, what));
}

int wholeNumber(const QJsonValue& value, const QString& source, const QString& what)
{
    // The type check is what rejects text or a missing value, since the fallback -1 is itself
    // whole. 12.0 passes as 12; 12.5 is cut to 12, differs and fails. Negative whole numbers are
    // accepted.
    const double number = value.toDouble(-1.0);
    if (!value.isDouble() || number != static_cast<int>(number))
        fail(source, QStringLiteral("%1 is not a whole number").arg(what));
    return static_cast<int>(number);
}

// Names are matched exactly, case included; an unknown or missing one stops the load rather than
// falling back to a default kind.
ElementKind kindFromName(const QString& name, const QString& source)
{
    if (name == u"label")
        return ElementKind::Label;
    if (name == u"set")
        return ElementKind::SetText;
    if (name == u"data")
        return ElementKind::Data;
    if (name == u"picture")
        return ElementKind::Picture;
    if (name == u"line")
        return ElementKind::Line;
    fail(source, QStringLiteral("unknown element kind \"%1\"").arg(name));
}

BoxRule ruleFromName(const QString& name, const QString& source)
{
    if (name == u"auto")
        return BoxRule::Auto;
    if (name == u"auto-white")
        return BoxRule::AutoWhite;
    if (name == u"fixed-centred")
        return BoxRule::FixedCentred;
    if (name == u"stretched")
        return BoxRule::Stretched;
    if (name == u"line")
        return BoxRule::Line;
    fail(source, QStringLiteral("unknown box rule \"%1\"").arg(name));
}

QFont fontFrom(const QJsonObject& object)
{
    QFont font;
    const QString family = object.value(u"family").toString();
    // Where Times New Roman itself is missing, its metric twin stands in.
    font.setFamilies({family, QStringLiteral("Liberation Serif")});
    // A font without a size gets 12 points; missing bold or underline entries count as false.
    font.setPointSizeF(object.value(u"pointSize").toDouble(12));
    font.setBold(object.value(u"bold").toBool());
    font.setUnderline(object.value(u"underline").toBool());
    font.setKerning(false);
    font.setStyleStrategy(QFont::PreferOutline);
    return font;
}

// QColor from a stored colour number 0x00BBGGRR.
QColor colorFromStored(int value)
{
    // Red sits in the lowest byte: 0x00FF8040 gives red 0x40, green 0x80 and blue 0xFF.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

} // namespace

// The first element of that name wins, and null means there is none. The pointer leads into the
// elements container, so it must not outlive the layout or a change to that list.
const ElementDef* Layout::element(const QString& name) const
{
    for (const ElementDef& element : elements) {
        if (element.name == name)
            return &element;
    }
    return nullptr;
}

QFont Layout::font(const QString& code) const
{
    // An unknown code gives a default QFont, not an error; fromJson() has already checked the
    // codes that text elements use.
    return fonts.value(code);
}

Layout Layout::load(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        fail(fileName, file.errorString());
    return fromJson(file.readAll(), fileName);
}

Layout Layout::fromJson(const QByteArray& json, const QString& source)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (!document.isObject())
        fail(source, parseError.errorString());
    const QJsonObject root = document.object();
    if (root.value(u"format").toString() != u"registr-ticket-layout" || root.value(u"version").toInt() != 1)
        fail(source, QStringLiteral("not a ticket layout of version 1"));

    Layout layout;
    const QJsonArray page = root.value(u"page").toObject().value(u"values").toArray();
    // Checked before the loop below, which fills a fixed array of seven by index.
    if (page.size() != 7)
        fail(source, QStringLiteral("the page needs seven numbers"));
    int values[7];
    for (int i = 0; i < 7; ++i)
        values[i] = wholeNumber(page.at(i), source, QStringLiteral("page value %1").arg(i + 1));
    // The last member is true unless the orientation is exactly "portrait", so a missing
    // orientation also gives true.
    layout.page = {values[0], values[1],
                   values[2], values[3],
                   values[4], values[5],
                   values[6], root.value(u"page").toObject().value(u"orientation").toString() != u"portrait"};

    const QJsonObject fonts = root.value(u"fonts").toObject();
    for (auto it = fonts.begin(); it != fonts.end(); ++it)
        layout.fonts.insert(it.key(), fontFrom(it.value().toObject()));

    const QJsonObject band = root.value(u"band").toObject();
    layout.band.name = band.value(u"name").toString();
    layout.band.sizeMm = QSizeF(wholeNumber(band.value(u"width"), source, QStringLiteral("band width")),
                                wholeNumber(band.value(u"height"), source, QStringLiteral("band height"))) *
                         MmPerUnit;
    layout.band.color =
        colorFromStored(wholeNumber(band.value(u"color"), source, QStringLiteral("band colour")));

    const QString pictureName = root.value(u"picture").toString();
    // A layout may do without a picture: an empty or missing name leaves it null, but a name that
    // cannot be read is an error.
    if (!pictureName.isEmpty() && !layout.picture.load(pictureName))
        fail(source, QStringLiteral("cannot read the picture \"%1\"").arg(pictureName));

    for (const QJsonValue& value : root.value(u"elements").toArray()) {
        const QJsonObject object = value.toObject();
        ElementDef element;
        element.name = object.value(u"name").toString();
        element.kind = kindFromName(object.value(u"kind").toString(), source);
        element.rule = ruleFromName(object.value(u"rule").toString(), source);
        const QJsonArray box = object.value(u"box").toArray();
        if (box.size() != 4)
            fail(source, QStringLiteral("%1 needs four box numbers").arg(element.name));
        // Stored as height, left, top, width.
        const QString what = element.name + QStringLiteral(" box");
        // The order differs from QRectF's left, top, width, height: a stored 5, 20, 30, 40 is 5
        // high and 40 wide, at left 20 and top 30, before scaling by MmPerUnit.
        const int height = wholeNumber(box.at(0), source, what);
        const int left = wholeNumber(box.at(1), source, what);
        const int top = wholeNumber(box.at(2), source, what);
        const int width = wholeNumber(box.at(3), source, what);
        element.boxMm = QRectF(left * MmPerUnit, top * MmPerUnit, width * MmPerUnit, height * MmPerUnit);
        element.caption = object.value(u"caption").toString();
        element.field = object.value(u"field").toString();
        element.fontCode = object.value(u"font").toString();
        // Only these three kinds must name a known font; pictures and lines may leave the code
        // empty.
        const bool isText = element.kind == ElementKind::Label || element.kind == ElementKind::SetText ||
                            element.kind == ElementKind::Data;
        if (isText && !layout.fonts.contains(element.fontCode))
            fail(source,
                 QStringLiteral("%1 names an unknown font \"%2\"").arg(element.name, element.fontCode));
        layout.elements.push_back(element);
    }
    return layout;
}

const Layout& Layout::standard()
{
    // A local static is initialised on the first call only, even with several threads. If loading
    // throws, it stays uninitialised and the next call tries again.
    static const Layout layout = [] {
        // Must run before load(), because the ":/" path is found only once the resources are
        // registered.
        initTicketResources();
        return load(QStringLiteral(":/ticket/ticket-layout.json"));
    }();
    return layout;
}

} // namespace Ticket
