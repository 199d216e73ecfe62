/*
 * Holds built pages as lists of drawing steps in millimetres and replays them on a painter,
 * streams them to and from a device, or turns them into a PDF. Replay scales by the logical
 * resolution of the painter's device, so one store suits screen, printer and PDF alike. The write
 * and read methods must stay mirror images, field by field, because the stream carries no names or
 * lengths for the steps. Saving and loading wrap these two with a file and report failures as
 * Error.
 */
#include "ticket/TicketPage.h"

#include "failure/Error.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace Ticket {

namespace {

// "RGTP": registration ticket pages. Version 1: little-endian QDataStream of Qt 6.0,
// pictures as PNG, fonts as family, point size, bold, underline.
constexpr quint32 Magic = 0x52475450;
// The reader accepts this number only, so a change to the streamed fields needs a new one;
// otherwise older files would be parsed with the wrong fields.
constexpr quint16 Version = 1;
// A register of a busy month runs to a few thousand pages; a page is only kept once it was read.
constexpr int MaxPages = 100000;
// Limit for one page, checked before its steps are read; a negative count is refused as well.
constexpr int MaxCommands = 100000;

// Four values in the order readFont takes them. Italic and weights other than bold do not travel,
// and a font sized in pixels gives a point size of -1, which readFont passes over.
void writeFont(QDataStream& out, const QFont& font)
{
    out << font.families() << font.pointSizeF() << font.bold() << font.underline();
}

QFont readFont(QDataStream& in)
{
    QStringList families;
    double pointSize = 0;
    bool bold = false, underline = false;
    in >> families >> pointSize >> bold >> underline;
    QFont font;
    font.setFamilies(families);
    // A size outside this range leaves the default size of QFont in place instead of refusing the
    // file.
    if (pointSize > 0 && pointSize < 1000)
        font.setPointSizeF(pointSize);
    font.setBold(bold);
    font.setUnderline(underline);
    // Kerning and the outline preference are not in the stream, so each font read back gets these
    // same two settings.
    font.setKerning(false);
    font.setStyleStrategy(QFont::PreferOutline);
    return font;
}

// A null image becomes an empty array, which the reader takes as "no picture" and not as a damaged
// one.
QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    if (image.isNull())
        return bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

double pixelsPerMmX(const QPainter& painter)
{
    return painter.device()->logicalDpiX() / 25.4;
}

double pixelsPerMmY(const QPainter& painter)
{
    return painter.device()->logicalDpiY() / 25.4;
}

// Replays the steps in stored order, so later ones cover earlier ones. An index out of range
// throws std::out_of_range from at(). The painter's pen, font and hints are put back at the end.
void PageStore::paintPage(QPainter& painter, int index, QPointF paperOrigin) const
{
    const Page& page = pages.at(index);
    const double sx = pixelsPerMmX(painter);
    const double sy = pixelsPerMmY(painter);
    // The origin is already in device pixels and is therefore added after scaling: at 254 dpi, 10
    // mm is 100 pixels, and with an origin of -20 the point lands at 80.
    const auto toDevice = [&](QPointF mm) { return paperOrigin + QPointF(mm.x() * sx, mm.y() * sy); };
    const auto rectToDevice = [&](const QRectF& mm) {
        return QRectF(toDevice(mm.topLeft()), QSizeF(mm.width() * sx, mm.height() * sy));
    };

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const DrawCommand& command : page.commands) {
        switch (command.type) {
        case DrawCommand::FillRect:
            painter.fillRect(rectToDevice(command.rect), command.color);
            break;
        case DrawCommand::Text: {
            painter.setFont(command.font);
            painter.setPen(command.color);
            // The step stores the top of the line, but drawText wants the baseline, so the ascent
            // is added. The metrics are taken for the painter's device to get that ascent in its
            // pixels.
            const QFontMetricsF metrics(command.font, painter.device());
            painter.drawText(toDevice(command.rect.topLeft()) + QPointF(0, metrics.ascent()), command.text);
            break;
        }
        case DrawCommand::Line:
            painter.setPen(QPen(command.color, 0)); // cosmetic: one device pixel
            painter.drawLine(QLineF(toDevice(command.line.p1()), toDevice(command.line.p2())));
            break;
        case DrawCommand::Picture:
            painter.drawImage(rectToDevice(command.rect), command.image);
            break;
        }
    }
    painter.restore();
}

void PageStore::write(QIODevice& device) const
{
    QDataStream out(&device);
    // A pinned version and byte order keep the encoding of QRectF, QColor and QFont's parts the
    // same whichever Qt 6 release or machine writes the file.
    out.setVersion(QDataStream::Qt_6_0);
    out.setByteOrder(QDataStream::LittleEndian);
    // Counts are cast to a fixed 32 bits because the width of size() depends on the platform.
    out << Magic << Version << static_cast<qint32>(pages.size());
    for (const Page& page : pages) {
        out << page.paperMm << static_cast<qint32>(page.commands.size());
        for (const DrawCommand& command : page.commands) {
            out << static_cast<quint8>(command.type);
            switch (command.type) {
            case DrawCommand::FillRect:
                out << command.rect << command.color;
                break;
            case DrawCommand::Text:
                out << command.rect << command.color << command.text;
                writeFont(out, command.font);
                break;
            case DrawCommand::Line:
                out << command.line << command.color;
                break;
            case DrawCommand::Picture:
                out << command.rect << pngBytes(command.image);
                break;
            }
        }
    }
}

PageStore PageStore::read(QIODevice& device, const QString& sourceName)
{
    const auto bad = [&] { return Error(QStringLiteral("\"%1\" is not a report file").arg(sourceName)); };
    QDataStream in(&device);
    in.setVersion(QDataStream::Qt_6_0);
    in.setByteOrder(QDataStream::LittleEndian);
    quint32 magic = 0;
    quint16 version = 0;
    qint32 pageCount = 0;
    in >> magic >> version >> pageCount;
    // The status comes first: after a short read the values mean nothing. The count is bounded
    // here, before the loop relies on it.
    if (in.status() != QDataStream::Ok || magic != Magic || version != Version || pageCount < 0 ||
        pageCount > MaxPages)
        throw bad();
    PageStore store;
    for (qint32 p = 0; p < pageCount; ++p) {
        Page page;
        qint32 commandCount = 0;
        in >> page.paperMm >> commandCount;
        if (in.status() != QDataStream::Ok || commandCount < 0 || commandCount > MaxCommands)
            throw bad();
        for (qint32 c = 0; c < commandCount; ++c) {
            DrawCommand command;
            quint8 type = 0;
            in >> type;
            // The cast may yield a value outside the enum's names; the default branch below
            // refuses it, since the length of an unknown step cannot be known and the rest could
            // not be found.
            command.type = static_cast<DrawCommand::Type>(type);
            switch (command.type) {
            case DrawCommand::FillRect:
                in >> command.rect >> command.color;
                break;
            case DrawCommand::Text:
                in >> command.rect >> command.color >> command.text;
                command.font = readFont(in);
                break;
            case DrawCommand::Line:
                in >> command.line >> command.color;
                break;
            case DrawCommand::Picture: {
                QByteArray png;
                in >> command.rect >> png;
                if (!png.isEmpty() && !command.image.loadFromData(png, "PNG"))
                    throw bad();
                break;
            }
            default:
                throw bad();
            }
            // QDataStream keeps its first error, so one check after the step covers each field
            // read in it, before the step is stored.
            if (in.status() != QDataStream::Ok)
                throw bad();
            page.commands.push_back(std::move(command));
        }
        store.pages.push_back(std::move(page));
    }
    return store;
}

// An empty store returns without creating a file.
void PageStore::writePdf(const QString& fileName) const
{
    if (pages.empty())
        return;
    QPdfWriter writer(fileName);
    // Must be set before the painter begins, as paintPage takes its scale from it: 25.4 mm become
    // 1200 pixels.
    writer.setResolution(1200);
    writer.setCreator(QStringLiteral("Registr"));
    const QSizeF paper = pages.front().paperMm;
    const bool landscape = paper.width() > paper.height();
    // QPageSize is given the upright size and the orientation turns it back: paper of 210 x 100 mm
    // goes in as 100 x 210, landscape. Zero margins put the painter's origin at the paper's
    // corner, where the steps are measured from.
    writer.setPageLayout(QPageLayout(QPageSize(landscape ? paper.transposed() : paper, QPageSize::Millimeter),
                                     landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF()));
    QPainter painter;
    if (!painter.begin(&writer))
        throw Error(QStringLiteral("Cannot create file \"%1\".").arg(fileName), ErrorKind::FileOpen);
    for (int i = 0; i < pageCount(); ++i) {
        // Beginning the painter already opened the first page, so a new one is needed only between
        // pages.
        if (i > 0)
            writer.newPage();
        paintPage(painter, i);
    }
    if (!painter.end())
        throw Error(QStringLiteral("Cannot write file \"%1\".").arg(fileName), ErrorKind::FileOpen);
}

void PageStore::save(const QString& fileName) const
{
    // QSaveFile writes to a temporary file and replaces the target at commit, so an existing
    // report survives a failed save. A write error on the way also makes commit fail, which is why
    // it is checked there.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()),
                    ErrorKind::FileOpen);
    write(file);
    if (!file.commit())
        throw Error(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, file.errorString()),
                    ErrorKind::FileOpen);
}

PageStore PageStore::load(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw fileOpenFailure(fileName, file.errorString());
    return read(file, fileName);
}

} // namespace Ticket
