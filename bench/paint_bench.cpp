// SPDX-License-Identifier: MIT
// Time of one paint of the comparison surface: a 12 MP original and output
// in a 1600 x 1000 point view at device pixel ratio 2, fitted and at actual
// size, against a blit of the same device pixels (a plain copy of an image
// as large as the view) timed in turn with it, in wall and CPU time. The
// same is measured again in a process held to one core, where the goal is
// at most 1.3 times the blit. Also shown: the first paint after a zoom
// change (before its reduced copies exist), the repaint of the strip a
// divider move crosses, and, for comparison, full-image smoothing.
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
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <vector>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr QSize view(1600, 1000);
constexpr double ratio = 2;
constexpr double goal = 1.3;
constexpr char oneCoreFlag[] = "--one-core";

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

// Copies a ready image of the view's device pixels: what any paint of
// that many pixels costs at least.
class PlainBlit final : public QWidget {
public:
    PlainBlit() : pixels_(view * ratio, QImage::Format_ARGB32_Premultiplied)
    {
        pixels_.fill(Qt::darkGray);
        pixels_.setDevicePixelRatio(ratio);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPointF(0, 0), pixels_);
    }

private:
    QImage pixels_;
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

double cpuMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Cost {
    double wall = 0;
    double cpu = 0;
};

Cost measured(const std::function<void()>& paint)
{
    QElapsedTimer timer;
    const double cpu = cpuMilliseconds();
    timer.start();
    paint();
    return {timer.nsecsElapsed() / 1e6, cpuMilliseconds() - cpu};
}

struct Timing {
    Cost blit;
    Cost paint;
};

Cost medians(std::vector<Cost> costs)
{
    std::vector<double> wall, cpu;
    for (const Cost& c : costs) {
        wall.push_back(c.wall);
        cpu.push_back(c.cpu);
    }
    return {median(wall), median(cpu)};
}

// Median costs of `paint` and of the blit, taken in turns so that both
// find the machine, and its caches, in the same state.
Timing timeAgainstBlit(const std::function<void()>& blit, const std::function<void()>& paint, int runs = 41)
{
    blit(); // warm
    paint();
    std::vector<Cost> blits;
    std::vector<Cost> paints;
    for (int i = 0; i < runs; ++i) {
        blits.push_back(measured(blit));
        paints.push_back(measured(paint));
    }
    return {medians(blits), medians(paints)};
}

// One paint of the widget and its children, as a window's repaint draws
// it: no window background first.
void paint(QWidget& widget, QImage& into, const QRegion& region = QRegion())
{
    widget.render(&into, QPoint(), region, QWidget::DrawChildren);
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

// Measures and prints one set of figures; whether the goal was met.
bool measure(const char* title)
{
    const QImage original = photograph(4000, 3000, 1);
    const QImage output = photograph(4000, 3000, 2);
    ReduceMotion motion(true, nullptr);
    CompareSurface surface(original, output, QStringLiteral("Original · 4.2 MB"),
                           QStringLiteral("AVIF · 4000 × 3000 · 610 kB · −85% · Ready"), &motion);
    surface.resize(view);
    QImage into = target();

    // The blit goes the surface's way: a widget of its size, rendered.
    PlainBlit plain;
    plain.resize(view);
    const auto blit = [&] { paint(plain, into); };

    surface.fitToWindow();
    waitForReducedCopies(surface, into);
    const Timing fit = timeAgainstBlit(blit, [&] { paint(surface, into); });

    // A divider move repaints the strip it crosses: here 8 points.
    const QRegion strip(QRect(view.width() / 2 - 2, 0, 12, view.height()));
    const Timing divider = timeAgainstBlit(blit, [&] { paint(surface, into, strip); });

    surface.setZoom(1);
    const Timing actual = timeAgainstBlit(blit, [&] { paint(surface, into); });

    // The first paint at a new zoom below 1, before its reduced copies.
    std::vector<Cost> firsts;
    for (int i = 0; i < 9; ++i) {
        surface.setZoom(0.3 + 0.01 * i);
        firsts.push_back(measured([&] { paint(surface, into); }));
        surface.setZoom(1);
    }
    const Cost first = medians(firsts);

    const Timing smoothed = timeAgainstBlit(
        blit,
        [&] {
            QPainter painter(&into);
            painter.fillRect(QRectF(QPointF(0, 0), QSizeF(view)), Qt::black);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(QRectF(133, 0, 1333, 1000), original);
        },
        9);

    std::printf("%s\n", title);
    std::printf("  median ms (wall / cpu), each beside a blit of the view's device pixels timed in turn with it\n");
    const auto line = [](const char* name, const Timing& t, const char* note) {
        std::printf("  %-24s %7.2f / %7.2f  blit %5.2f / %5.2f  %5.2fx%s\n", name, t.paint.wall, t.paint.cpu,
                    t.blit.wall, t.blit.cpu, t.paint.wall / t.blit.wall, note);
    };
    line("fit (reduced copies)", fit, "");
    line("actual size", actual, "");
    line("divider strip, 12 pt", divider, "");
    line("full-image smoothing", smoothed, " (not used)");
    std::printf("  %-24s %7.2f / %7.2f\n", "first paint at a new zoom", first.wall, first.cpu);
    return fit.paint.wall <= goal * fit.blit.wall && actual.paint.wall <= goal * actual.blit.wall;
}

int main(int argc, char* argv[])
{
    const bool oneCore = argc > 1 && std::strcmp(argv[1], oneCoreFlag) == 0;
    if (oneCore) {
        // Before any thread exists, so every pool sizes itself to one core.
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("QT_SCALE_FACTOR", "2", 1);
    QApplication application(argc, argv);
    char title[160];
    std::snprintf(title, sizeof title, "comparison surface paint, %d x %d points at ratio %.0f, 12 MP images, %s",
                  view.width(), view.height(), ratio, oneCore ? "one core" : "all cores");
    const bool met = measure(title);
    if (oneCore) {
        std::printf("  goal on one core: fit and actual size within %.1fx of the blit: %s\n", goal,
                    met ? "met" : "MISSED");
        return met ? 0 : 1;
    }
    std::fflush(stdout);
    // The one-core figures in a process of their own.
    const pid_t child = fork();
    if (child == 0) {
        execl("/proc/self/exe", argv[0], oneCoreFlag, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
