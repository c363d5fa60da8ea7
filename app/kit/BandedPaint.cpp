// SPDX-License-Identifier: MIT
#include "BandedPaint.h"

#include "WorkerPools.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <latch>
#include <memory>

namespace {

// Rows per band below which splitting costs more than it saves.
constexpr int minimumBandRows = 64;
constexpr int maximumBands = 32;

// The bands still to paint, claimed by whoever comes first: the painting
// thread claims too, so a busy pool only makes the paint take longer. A
// worker that starts after the last claim touches nothing but this state.
struct Bands {
    explicit Bands(int count, const std::function<void(int)>& paint) : count(count), done(count), paint(&paint) {}

    void work()
    {
        for (int band = next++; band < count; band = next++) {
            (*paint)(band);
            done.count_down();
        }
    }

    const int count;
    std::atomic<int> next{0};
    std::latch done;
    const std::function<void(int)>* paint;
};

void drawClipped(QPainter& painter, const QRectF& area, const std::function<void(QPainter&)>& draw)
{
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    draw(painter);
    painter.restore();
}

} // namespace

void paintInBands(QPainter& painter, const QRectF& area, const std::function<void(QPainter&)>& draw)
{
    QPaintEngine* engine = painter.paintEngine();
    const QTransform toDevice = painter.deviceTransform();
    if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice() ||
        engine->paintDevice()->devType() != QInternal::Image || toDevice.type() > QTransform::TxScale ||
        toDevice.m11() <= 0 || toDevice.m22() <= 0 || painter.hasClipping())
        return drawClipped(painter, area, draw);

    // What `painter` may touch, in device pixels: the area within the
    // repainted region.
    auto* device = static_cast<QImage*>(engine->paintDevice());
    QRegion clip = QRegion(toDevice.mapRect(area).toAlignedRect()) & QRegion(device->rect());
    if (!engine->systemClip().isEmpty())
        clip &= engine->systemClip();
    const QRect bounds = clip.boundingRect();
    const int count = std::min(bounds.height() / minimumBandRows, maximumBands);
    // On one core a helper would only share that core with the painting thread.
    const int helpers = std::min({count - 1, paintThreadPool().maxThreadCount(), QThread::idealThreadCount() - 1});
    if (helpers < 1)
        return drawClipped(painter, area, draw);

    // The engine writes to the image's pixels as they were when painting
    // began; bits() could detach a shared image and write elsewhere.
    uchar* const pixels = const_cast<uchar*>(device->constBits());
    const std::function<void(int)> paintBand = [&](int band) {
        const int top = bounds.top() + bounds.height() * band / count;
        const int bottom = bounds.top() + bounds.height() * (band + 1) / count;
        QImage rows(pixels + qsizetype(top) * device->bytesPerLine(), device->width(), bottom - top,
                    device->bytesPerLine(), device->format());
        QPainter p(&rows);
        p.setRenderHints(painter.renderHints());
        p.setCompositionMode(painter.compositionMode());
        p.setOpacity(painter.opacity());
        p.setClipRegion(clip.intersected(QRect(bounds.left(), top, bounds.width(), bottom - top)).translated(0, -top));
        p.setTransform(toDevice * QTransform::fromTranslate(0, -top));
        draw(p);
    };

    auto bands = std::make_shared<Bands>(count, paintBand);
    for (int i = 0; i < helpers; ++i)
        paintThreadPool().start([bands] { bands->work(); });
    bands->work();
    bands->done.wait();
}
