// SPDX-License-Identifier: MIT
#include "KitBevel.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Paints a rim and two glows inside a shape, under a clip that holds for all three. Each glow
// starts as a thin white stroke in its own transparent image, is blurred there with a separable
// Gaussian, and is then drawn back shifted by its offset. The images are sized in device pixels
// while the painter works in points, so the ratio enters three times: in the image size, in the
// blur radius and in the finished image's pixel ratio.
constexpr double lineWidth = 0.5;

// Both values are in points; paint() multiplies the radius by the ratio, while the offset applies
// to the painter's own coordinates.
struct Glow {
    double blurRadius;
    QPointF offset;
};
// The first glow moves right and down, which brings the stroke's top left edge into the shape and
// pushes its bottom right edge out under the clip. The second does the reverse.
constexpr Glow glows[] = {{2, {1.75, 2.5}}, {3, {-1.75, -2.5}}};

// Samples the bell curve at whole pixels out to three sigma on both sides. A sigma of 2 gives a
// reach of 6 and 13 weights, the middle one at index 6.
std::vector<float> gaussianKernel(double sigma)
{
    const int reach = std::max(1, static_cast<int>(std::ceil(sigma * 3)));
    std::vector<float> kernel(static_cast<size_t>(2 * reach + 1));
    double sum = 0;
    for (int i = -reach; i <= reach; ++i) {
        const double w = std::exp(-(i * i) / (2 * sigma * sigma));
        kernel[static_cast<size_t>(i + reach)] = static_cast<float>(w);
        sum += w;
    }
    // Dividing by the sum makes the weights add up to 1, so a blur neither brightens nor dims an
    // even area.
    for (float& w : kernel)
        w = static_cast<float>(w / sum);
    return kernel;
}

// A separable Gaussian blur of a premultiplied image, edges treated as
// transparent.
QImage blurred(const QImage& source, double sigma)
{
    if (sigma <= 0)
        return source;
    const std::vector<float> kernel = gaussianKernel(sigma);
    const int reach = static_cast<int>(kernel.size() / 2);
    const int w = source.width(), h = source.height();
    // The horizontal pass keeps its results as floats, four per pixel, so that rounding happens
    // once, after the vertical pass.
    std::vector<float> across(static_cast<size_t>(w * h * 4), 0.f);
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (int k = -reach; k <= reach; ++k) {
                const int sx = x + k;
                // A neighbour outside the image adds nothing and its weight is not shared out
                // among the others, which is what makes the edges fade.
                if (sx < 0 || sx >= w)
                    continue;
                const float weight = kernel[static_cast<size_t>(k + reach)];
                const QRgb p = row[sx];
                acc[0] += weight * qRed(p);
                acc[1] += weight * qGreen(p);
                acc[2] += weight * qBlue(p);
                acc[3] += weight * qAlpha(p);
            }
            std::copy(acc, acc + 4, &across[static_cast<size_t>((y * w + x) * 4)]);
        }
    }
    QImage result(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < w; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (int k = -reach; k <= reach; ++k) {
                const int sy = y + k;
                if (sy < 0 || sy >= h)
                    continue;
                const float weight = kernel[static_cast<size_t>(k + reach)];
                const float* p = &across[static_cast<size_t>((sy * w + x) * 4)];
                for (int c = 0; c < 4; ++c)
                    acc[c] += weight * p[c];
            }
            auto channel = [](float v) { return std::clamp(static_cast<int>(std::lround(v)), 0, 255); };
            const int a = channel(acc[3]);
            // In a premultiplied pixel no colour may exceed alpha; each channel is rounded on its
            // own, so the limit is enforced here.
            row[x] = qRgba(std::min(channel(acc[0]), a), std::min(channel(acc[1]), a), std::min(channel(acc[2]), a), a);
        }
    }
    return result;
}

} // namespace

QPainterPath KitBevel::capsule(const QRectF& rect)
{
    // Half the shorter side makes the ends full half circles: a 40 by 20 rect gets a radius of 10.
    const double radius = std::min(rect.width(), rect.height()) / 2;
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

void KitBevel::paint(QPainter& painter, double devicePixelRatio) const
{
    if (shape_.isEmpty())
        return;
    // A ratio below 1, zero included, would shrink the layers or leave them empty.
    const double ratio = std::max(devicePixelRatio, 1.0);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setClipPath(shape_, Qt::IntersectClip);

    // 1. The inner border: the outline stroked twice as wide, of which the
    // clip keeps the half inside the shape.
    painter.setPen(QPen(QColor(255, 255, 255, 128), lineWidth * 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape_);

    // 2 and 3. The glows, drawn and blurred in device pixels.
    const QRectF bounds = shape_.boundingRect();
    for (const Glow& glow : glows) {
        // Room for the blur's full reach plus the stroke: a radius of 2 gives 6.5 points on each
        // side. With less, the glow would end in a hard edge.
        const double margin = glow.blurRadius * 3 + lineWidth;
        const QRectF area = bounds.adjusted(-margin, -margin, margin, margin);
        QImage layer(QSize(static_cast<int>(std::ceil(area.width() * ratio)),
                           static_cast<int>(std::ceil(area.height() * ratio))),
                     QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        {
            // The inner scope ends this painter before the layer's pixels are read below.
            QPainter stroke(&layer);
            stroke.setRenderHint(QPainter::Antialiasing, true);
            stroke.scale(ratio, ratio);
            // Moves the area's corner, which lies outside the shape by the margin, to the image's
            // origin. The scale set before it makes this a shift in points.
            stroke.translate(-area.topLeft());
            stroke.setPen(QPen(Qt::white, lineWidth));
            stroke.drawPath(shape_);
        }
        QImage glowImage = blurred(layer, glow.blurRadius * ratio);
        // Without the ratio, the image would be drawn one point per pixel, twice too large at a
        // ratio of 2.
        glowImage.setDevicePixelRatio(ratio);
        painter.drawImage(area.topLeft() + glow.offset, glowImage);
    }
    painter.restore();
}
