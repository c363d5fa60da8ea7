// SPDX-License-Identifier: MIT
// Time of one paint of the comparison surface: a 12 MP original and output
// in a 1600 x 1000 point view at device pixel ratio 2, fitted and at actual
// size, against a plain fill of the same area timed in turn with it. The
// goal is at most 2.5 times the fill; smoothing the full image on every
// paint, shown for comparison, costs several times more.
#include "CompareSurface.h"
#include "ReduceMotion.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

namespace {

constexpr QSize view(1600, 1000);
constexpr double ratio = 2;
constexpr double goal = 2.5;

QImage photograph(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int n = int(random() & 15);
            row[x] = qRgb((x * 255 / width + n) & 255, (y * 255 / height + n) & 255, ((x ^ y) & 255));
        }
    }
    return image;
}

class PlainFill final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
    }
};

QImage target()
{
    QImage image(view * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    return image;
}

double median(std::vector<double> times)
{
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
}

double milliseconds(const std::function<void()>& paint)
{
    QElapsedTimer timer;
    timer.start();
    paint();
    return timer.nsecsElapsed() / 1e6;
}

struct Timing {
    double fill;
    double paint;
};

// Median timings of `paint` and of the plain fill, taken in turns so that
// both find the machine, and its caches, in the same state.
Timing timeAgainstFill(const std::function<void()>& fill, const std::function<void()>& paint, int runs = 41)
{
    fill(); // warm
    paint();
    std::vector<double> fills;
    std::vector<double> paints;
    for (int i = 0; i < runs; ++i) {
        fills.push_back(milliseconds(fill));
        paints.push_back(milliseconds(paint));
    }
    return {median(fills), median(paints)};
}

// One paint of the widget and its children, as a window's repaint draws
// it: no window background first.
void paint(QWidget& widget, QImage& into)
{
    widget.render(&into, QPoint(), QRegion(), QWidget::DrawChildren);
}

void waitForReducedCopies(CompareSurface& surface, QImage& into)
{
    QEventLoop loop;
    int ready = 0;
    QObject::connect(&surface, &CompareSurface::reducedCopyReady, &loop, [&] {
        if (++ready == 2)
            loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    paint(surface, into);
    loop.exec();
}

} // namespace

int main(int argc, char* argv[])
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("QT_SCALE_FACTOR", "2", 1);
    QApplication application(argc, argv);

    const QImage original = photograph(4000, 3000, 1);
    const QImage output = photograph(4000, 3000, 2);
    ReduceMotion motion(true, nullptr);
    CompareSurface surface(original, output, QStringLiteral("Original · 4.2 MB"),
                           QStringLiteral("AVIF · 4000 × 3000 · 610 kB · −85% · Ready"), &motion);
    surface.resize(view);
    QImage into = target();

    // The fill goes the surface's way: a widget of its size, rendered.
    PlainFill plain;
    plain.resize(view);
    const auto fill = [&] { paint(plain, into); };

    surface.fitToWindow();
    waitForReducedCopies(surface, into);
    const Timing fit = timeAgainstFill(fill, [&] { paint(surface, into); });

    surface.setZoom(1);
    const Timing actual = timeAgainstFill(fill, [&] { paint(surface, into); });

    const Timing smoothed = timeAgainstFill(
        fill,
        [&] {
            QPainter painter(&into);
            painter.fillRect(QRectF(QPointF(0, 0), QSizeF(view)), Qt::black);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(QRectF(133, 0, 1333, 1000), original);
        },
        9);

    // For comparison only: back to back, each fill finds the last one's
    // pixels still in cache, as no paint of other pixels does.
    std::vector<double> hot;
    for (int i = 0; i < 41; ++i)
        hot.push_back(milliseconds(fill));
    const double alone = median(hot);

    std::printf("comparison surface paint, %d x %d points at ratio %.0f, 12 MP images\n", view.width(),
                view.height(), ratio);
    std::printf("  median ms, each beside a plain fill timed in turn with it\n");
    const auto line = [](const char* name, const Timing& t, const char* note) {
        std::printf("  %-22s %7.2f  fill %5.2f  %5.2fx%s\n", name, t.paint, t.fill, t.paint / t.fill, note);
    };
    line("fit (reduced copies)", fit, "");
    line("actual size", actual, "");
    line("full-image smoothing", smoothed, " (not used)");
    std::printf("  plain fill alone       %7.2f  (fit %.2fx, actual size %.2fx of it)\n", alone, fit.paint / alone,
                actual.paint / alone);
    const bool met = fit.paint <= goal * fit.fill && actual.paint <= goal * actual.fill;
    std::printf("  goal: within %.1fx of the fill: %s\n", goal, met ? "met" : "MISSED");
    return met ? 0 : 1;
}
