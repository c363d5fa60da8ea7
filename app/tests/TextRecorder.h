// SPDX-License-Identifier: MIT
#pragma once

#include <QGuiApplication>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QScreen>
#include <QTextItem>

#include <memory>

namespace dorvtest {

// A paint device that draws nothing and keeps the texts painted on it: each
// with the box it takes (within the painter's clip) and the opacity it was
// drawn at.
class TextRecorder final : public QPaintDevice {
public:
    // One record for each text item the painter hands over; a string that Qt splits into several
    // items gives several records.
    struct Text {
        QString text;
        // Within the clip, and as laid out.
        QRectF rect;
        // Equal to rect when no clip is set; where it is larger, the text was cut off.
        QRectF unclipped;
        double opacity = 1;
    };

    // The engine only stores the reference here. It touches texts_ when something is painted, by
    // which time that member, declared after engine_, exists.
    TextRecorder() : engine_(std::make_unique<Engine>(*this)) {}
    ~TextRecorder() override = default;

    // A reference to the live list: clear() and later painting change what a caller holding it
    // sees.
    const QList<Text>& texts() const { return texts_; }
    void clear() { texts_.clear(); }

    // The painter borrows the engine; engine_ keeps owning it.
    QPaintEngine* paintEngine() const override { return engine_.get(); }

protected:
    // Qt asks for these when it sets up a painter and sizes fonts. Needs a running QGuiApplication
    // with a primary screen.
    int metric(PaintDeviceMetric metric) const override
    {
        const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 2000;
        case PdmWidthMM:
        case PdmHeightMM:
            // The width in millimetres that fits 2000 units at the screen's resolution: at 96 dpi,
            // 2000 * 25.4 / 96 gives 529.
            return int(2000 * 25.4 / dpi);
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            // The screen's own logical resolution, so that fonts given in points are laid out at
            // the size they have on a widget there.
            return int(dpi);
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDevicePixelRatio:
            // With a ratio of 1 the recorded boxes stay in the units the painting code uses.
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine final : public QPaintEngine {
    public:
        // Claiming all features lets the painter pass coordinates untransformed, which is why
        // drawTextItem maps them itself.
        explicit Engine(TextRecorder& device) : QPaintEngine(AllFeatures), device_(device) {}
        // QPainter refuses to start on a device whose engine returns false here.
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        // Nothing is kept: drawTextItem reads transform, clip and opacity from the painter at the
        // moment of drawing.
        void updateState(const QPaintEngineState&) override {}
        Type type() const override { return User; }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
        void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
        // Overridden empty, like its neighbours, because the base class's versions of some of
        // these turn one shape into another and draw on.
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
        void drawLines(const QLineF*, int) override {}
        void drawLines(const QLine*, int) override {}
        void drawRects(const QRectF*, int) override {}
        void drawRects(const QRect*, int) override {}
        void drawEllipse(const QRectF&) override {}
        void drawEllipse(const QRect&) override {}
        void drawPoints(const QPointF*, int) override {}
        void drawPoints(const QPoint*, int) override {}

        void drawTextItem(const QPointF& baseline, const QTextItem& item) override
        {
            const QPainter& p = *painter();
            // The position is the left end of the baseline, so the box starts one ascent higher.
            // Baseline (10, 50), width 30, ascent 12 and descent 4 give (10, 38, 30, 16); a
            // painter moved by (5, 100) records (15, 138, 30, 16).
            const QRectF unclipped = p.transform().mapRect(
                QRectF(baseline.x(), baseline.y() - item.ascent(), item.width(), item.ascent() + item.descent()));
            QRectF rect = unclipped;
            // Without a clip clipBoundingRect() is empty, and intersecting with it would drop the
            // text. The clip comes in the painter's coordinates, so it is mapped like the box.
            if (p.hasClipping())
                rect &= p.transform().mapRect(p.clipBoundingRect());
            // A text wholly outside the clip cannot be seen and is not recorded.
            if (!rect.isEmpty())
                device_.texts_.append({item.text(), rect, unclipped, p.opacity()});
        }

    private:
        TextRecorder& device_;
    };

    std::unique_ptr<Engine> engine_;
    QList<Text> texts_;
};

} // namespace dorvtest
