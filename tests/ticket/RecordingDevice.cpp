/*
 * Captures painting as a list of steps instead of producing pixels. A QPainter opened on the
 * device gets its engine from paintEngine and its page size and resolution from metric. The engine
 * remembers the current pen, brush and transform from updateState, and the draw calls combine them
 * with their arguments into steps in device pixels. Steps stay in drawing order and add up over
 * successive painters, since begin does not clear them.
 */
#include "RecordingDevice.h"

#include <QTextItem>

namespace {

class RecordingEngine : public QPaintEngine
{
public:
    // Claiming all features makes QPainter pass transforms on instead of applying them itself, so
    // each recorded position has to be mapped here.
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    std::vector<RecordedStep> steps;

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState& state) override
    {
        // Only the parts flagged as dirty are valid in this state; the others keep the value
        // stored earlier.
        if (state.state() & DirtyPen)
            m_pen = state.pen();
        if (state.state() & DirtyBrush)
            m_brush = state.brush();
        if (state.state() & DirtyTransform)
            m_transform = state.transform();
    }

    void drawRects(const QRectF* rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            steps.push_back(
                {RecordedStep::Fill, m_transform.mapRect(rects[i]), {}, {}, {}, m_brush.color(), {}, 0});
    }
    // The integer overloads convert and hand over one shape at a time, so the steps are built in
    // one place.
    void drawRects(const QRect* rects, int count) override
    {
        for (int i = 0; i < count; ++i) {
            const QRectF rect(rects[i]);
            drawRects(&rect, 1);
        }
    }
    void drawLines(const QLineF* lines, int count) override
    {
        // The end points are mapped but the pen width is not: under a scale of 2, a pen of width 3
        // is still recorded as 3.
        for (int i = 0; i < count; ++i)
            steps.push_back({RecordedStep::Line,
                             {},
                             {},
                             {},
                             {},
                             m_pen.color(),
                             m_transform.map(lines[i]),
                             m_pen.width()});
    }
    void drawLines(const QLine* lines, int count) override
    {
        for (int i = 0; i < count; ++i) {
            const QLineF line(lines[i]);
            drawLines(&line, 1);
        }
    }
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        // Only the origin is mapped; the font is kept as the painter supplied it.
        steps.push_back(
            {RecordedStep::Text, {}, m_transform.map(p), item.text(), item.font(), m_pen.color(), {}, 0});
    }
    void drawPixmap(const QRectF& r, const QPixmap&, const QRectF&) override
    {
        // Just the target area is kept, so tests can check where an image lands but not its
        // content.
        steps.push_back({RecordedStep::Image, m_transform.mapRect(r), {}, {}, {}, {}, {}, 0});
    }
    void drawImage(const QRectF& r, const QImage&, const QRectF&, Qt::ImageConversionFlags) override
    {
        steps.push_back({RecordedStep::Image, m_transform.mapRect(r), {}, {}, {}, {}, {}, 0});
    }
    // Polygons leave no step.
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}

private:
    QPen m_pen;
    QBrush m_brush;
    QTransform m_transform;
};

} // namespace

RecordingDevice::RecordingDevice(int dpi, QSizeF sizeMm)
    : m_dpi(dpi), m_sizeMm(sizeMm), m_engine(std::make_unique<RecordingEngine>())
{
}

RecordingDevice::~RecordingDevice() = default;

QPaintEngine* RecordingDevice::paintEngine() const
{
    return m_engine.get();
}

const std::vector<RecordedStep>& RecordingDevice::steps() const
{
    // The cast holds because the constructor puts a RecordingEngine in m_engine and nothing
    // replaces it. The reference is valid only as long as the device lives.
    return static_cast<RecordingEngine*>(m_engine.get())->steps;
}

int RecordingDevice::metric(PaintDeviceMetric metric) const
{
    switch (metric) {
    case PdmWidth:
        // An 80 mm wide page at 300 dpi gives 80 * 300 / 25.4 = 944.9, rounded to 945 pixels.
        return qRound(m_sizeMm.width() * pixelsPerMm());
    case PdmHeight:
        return qRound(m_sizeMm.height() * pixelsPerMm());
    case PdmWidthMM:
        return qRound(m_sizeMm.width());
    case PdmHeightMM:
        return qRound(m_sizeMm.height());
    // Logical and physical resolution are the same, so fonts sized in points scale with the dpi
    // given to the constructor.
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
        return m_dpi;
    case PdmDepth:
        return 32;
    case PdmNumColors:
        return INT_MAX;
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        // Qt expects this ratio as an integer multiplied by its fixed scale, so the scale alone
        // means a ratio of 1.
        return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
    }
    return 0;
}
