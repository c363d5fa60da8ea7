// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPalette>
#include <QString>
#include <QThread>
#include <QWidget>

#include <cstdio>
#include <functional>

// What every screenshot program's pictures share.
namespace screenshots {

// Writes `image` as `name`.png into `folder`; says why on failure.
inline bool save(const QImage& image, const QDir& folder, const QString& name)
{
    const QString file = folder.filePath(name + QStringLiteral(".png"));
    if (image.save(file))
        return true;
    std::fprintf(stderr, "dorv_screenshots: cannot write %s\n", qPrintable(file));
    return false;
}

// `widget` drawn at `scale` over `background`, by default its window colour.
inline QImage render(QWidget& widget, double scale, const QColor& background)
{
    QImage image(widget.size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(background);
    widget.render(&image);
    return image;
}
inline QImage render(QWidget& widget, double scale)
{
    return render(widget, scale, widget.palette().color(QPalette::Window));
}

// Runs the event loop until `done` holds or `ms` pass; whether it held.
inline bool spinUntil(const std::function<bool()>& done, int ms = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

// Runs the event loop until no animation under `root` runs (fades, slides,
// springs), so a picture shows a state and not the way to it; at most `ms`.
inline bool waitForAnimations(const QObject& root, int ms = 5000)
{
    return spinUntil(
        [&] {
            for (const QAbstractAnimation* animation : root.findChildren<QAbstractAnimation*>())
                if (animation->state() == QAbstractAnimation::Running)
                    return false;
            return true;
        },
        ms);
}

} // namespace screenshots
