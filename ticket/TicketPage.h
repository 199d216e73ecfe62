#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLineF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <vector>

class QIODevice;
class QPainter;

namespace Ticket {

// One drawing step of a built page, in millimetres from the paper's top-left corner.
struct DrawCommand
{
    enum Type : quint8
    {
        FillRect = 1, // rect filled with color
        Text = 2,     // one line of text; rect.topLeft() is the top of the line, rect.width() its advance
        Line = 3,     // a one-device-pixel line
        Picture = 4   // image stretched into rect
    };

    Type type = FillRect;
    QRectF rect;
    QColor color;
    QFont font;
    QString text;
    QLineF line;
    QImage image;
};

struct Page
{
    QSizeF paperMm;
    std::vector<DrawCommand> commands;
};

// The page store of a build: the pages as drawing steps, replayed on any paged device.
// Saved as a file of its own ("Save Report", *.qrp) that loads back exactly. The file is a
// little-endian QDataStream (Qt 6.0 format): quint32 "RGTP" (0x52475450), quint16 version 1,
// qint32 page count; per page QSizeF paper (mm) and qint32 step count; per step quint8 type, then
//   1 fill:    QRectF, QColor
//   2 text:    QRectF (top-left of the line, advance, line height), QColor, QString, font as
//              QStringList families, double points, bool bold, bool underline
//   3 line:    QLineF, QColor
//   4 picture: QRectF, QByteArray PNG
// all lengths in millimetres from the paper's top-left corner. Anything else is refused.
class PageStore
{
public:
    std::vector<Page> pages;

    int pageCount() const { return static_cast<int>(pages.size()); }

    // Draws one page; paperOrigin is where the paper's top-left corner lies, in device pixels.
    void paintPage(QPainter& painter, int index, QPointF paperOrigin = {}) const;

    // A PDF of the pages, one PDF page for each, on the first page's paper; throws Error when
    // the file cannot be written.
    void writePdf(const QString& fileName) const;

    // Throws Error when the file cannot be written or read, or is not a page file.
    void save(const QString& fileName) const;
    static PageStore load(const QString& fileName);
    void write(QIODevice& device) const;
    static PageStore read(QIODevice& device, const QString& sourceName);
};

// Millimetres and device pixels for the painter's device.
double pixelsPerMmX(const QPainter& painter);
double pixelsPerMmY(const QPainter& painter);

} // namespace Ticket
