#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QMap>
#include <QRectF>
#include <QString>

#include <vector>

// The ticket definition: page, band and elements, read from the layout file at start.
// Lengths are kept in millimetres; boxes come from whole 1/96-inch steps of the file.
namespace Ticket {

enum class ElementKind
{
    Label,   // fixed text
    SetText, // caption replaced before every build
    Data,    // display text of a field of the current record
    Picture,
    Line
};

enum class BoxRule
{
    Auto,         // sized to its text, left-aligned
    AutoWhite,    // auto, and its box filled with white before the text
    FixedCentred, // fixed width, lines broken at spaces and hyphens, each centred
    Stretched,    // picture filling its box
    Line          // one-pixel line at half the element's height
};

struct PageSetup
{
    // Tenths of a millimetre, in the file's order.
    int bottomMargin = 0;
    int paperLength = 0;
    int topMargin = 0;
    int paperWidth = 0;
    int leftMargin = 0;
    int rightMargin = 0;
    int columnSpace = 0;
    bool landscape = true;

    QSizeF paperSizeMm() const { return {paperWidth / 10.0, paperLength / 10.0}; }
    QPointF originMm() const { return {leftMargin / 10.0, topMargin / 10.0}; }
};

struct Band
{
    QString name;
    QSizeF sizeMm;
    QColor color;
};

struct ElementDef
{
    QString name;
    ElementKind kind = ElementKind::Label;
    BoxRule rule = BoxRule::Auto;
    QRectF boxMm;    // from the band's top-left corner
    QString caption; // labels and set texts (the designed caption)
    QString field;   // data texts
    QString fontCode;
};

struct Layout
{
    PageSetup page;
    Band band;
    QMap<QString, QFont> fonts; // by code: R12, B12, BU12, B13, BU10
    QImage picture;
    std::vector<ElementDef> elements;

    const ElementDef* element(const QString& name) const;
    QFont font(const QString& code) const;

    // Reads a layout file; throws Error naming the file and what is wrong with it.
    static Layout load(const QString& fileName);
    static Layout fromJson(const QByteArray& json, const QString& sourceName);
    // The program's ticket, from the resources (read once, then shared).
    static const Layout& standard();
};

inline constexpr double MmPerUnit = 25.4 / 96.0; // one 1/96-inch step

} // namespace Ticket
