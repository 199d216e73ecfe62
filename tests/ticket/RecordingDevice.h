#pragma once

#include <QColor>
#include <QFont>
#include <QLineF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

// A paged device that keeps what is drawn on it, in device pixels, for the tests to inspect.
struct RecordedStep
{
    enum Kind
    {
        Fill,
        Text,
        Line,
        Image
    };
    Kind kind;
    QRectF rect;    // Fill, Image
    QPointF origin; // Text: the baseline's start
    QString text;
    QFont font;
    QColor color; // brush of a fill, pen of a text or line
    QLineF line;
    int penWidth = 0;
};

class RecordingDevice : public QPaintDevice
{
public:
    RecordingDevice(int dpi, QSizeF sizeMm);
    ~RecordingDevice() override;

    QPaintEngine* paintEngine() const override;
    const std::vector<RecordedStep>& steps() const;
    double pixelsPerMm() const { return m_dpi / 25.4; }

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    int m_dpi;
    QSizeF m_sizeMm;
    std::unique_ptr<QPaintEngine> m_engine;
};
