// SPDX-License-Identifier: MIT
// The comparison preview's states as PNG files: ready, loading over the old
// snapshot, failed, and with the output picker. Staged by the real session
// from synthetic photographs.
#include "PreviewScreenshots.h"

#include "ScreenshotSupport.h"
#include "BatchViewModel.h"
#include "CompareSurface.h"
#include "ComparisonPreview.h"
#include "PreviewView.h"
#include "ReduceMotion.h"
#include "WidgetDialogs.h"
#include "WorkerPools.h"
#include "model/DorvError.h"
#include "model/PipelinePreset.h"
#include "session/Batch.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QThread>
#include <QThreadPool>

#include <cstdio>

namespace {

using screenshots::save;
using screenshots::spinUntil;

// Stages two generated PNG files through a real batch, then builds a fresh PreviewView for each
// scene, waits for the state it needs and saves a render of it. The scenes share one view model,
// so their order matters: the first two use the starting preset, and the preset is then switched
// so that the first item has two outputs to pick from. A wait or save that fails within a scene
// only clears the result and later scenes still run, but a staging failure returns at once.
constexpr double scale = 2;

// A landscape with sky, hills, a sun and fine stripes that show the codec.
void writePhotograph(const std::filesystem::path& file, int width, int height)
{
    // A new QImage has undefined pixels, so the sky fill below has to cover the whole rectangle
    // before anything else is drawn.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The colours blend down to 60% of the height, row 384 of 640, and the last one carries on
    // below.
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(38, 94, 168));
    sky.setColorAt(0.6, QColor(247, 178, 112));
    painter.fillRect(image.rect(), sky);
    // At 960 by 640 the centre is (672, 224) and the radius 115.2. The outer stop has alpha 0, so
    // filling the whole image leaves everything outside the disc unchanged.
    QRadialGradient sun(width * 0.7, height * 0.35, height * 0.18);
    sun.setColorAt(0, QColor(255, 244, 200));
    sun.setColorAt(1, QColor(255, 200, 120, 0));
    painter.fillRect(image.rect(), sun);
    QPainterPath hills;
    hills.moveTo(0, height * 0.7);
    hills.cubicTo(width * 0.3, height * 0.5, width * 0.6, height * 0.85, width, height * 0.62);
    hills.lineTo(width, height);
    hills.lineTo(0, height);
    painter.fillPath(hills, QColor(46, 92, 58));
    painter.setPen(QPen(QColor(255, 255, 255, 60), 1));
    // Each line runs 40 pixels to the right on its way down, from row 544 to the bottom of a 640
    // pixel image. A step of 3 with a pen of 1 leaves gaps between them.
    for (int x = 0; x < width; x += 3)
        painter.drawLine(x, int(height * 0.85), x + 40, height);
    painter.end();
    image.save(QString::fromStdString(file.native()));
}

// Polishing first applies the style and fonts, so the layout and text in the picture are the final
// ones.
QImage render(QWidget& widget)
{
    widget.ensurePolished();
    return screenshots::render(widget, scale, Qt::black);
}

// False for Failed as well as for Loading, so a wait on this runs to its end when a decode fails.
bool isReady(const PreviewView& view)
{
    return std::holds_alternative<ComparisonPreview::Ready>(view.preview().state());
}

bool allStaged(const Batch& batch)
{
    // Without this test the loops below would find nothing to object to in an empty batch and
    // report success before the import had delivered an item.
    if (batch.assetSets().isEmpty() || batch.activity().importingCount > 0)
        return false;
    for (const AssetSet& set : batch.assetSets())
        for (const Output& output : set.outputs)
            if (!output.isStaged())
                return false;
    return true;
}

} // namespace

bool savePreviewScreenshots(const QDir& folder, const std::filesystem::path& scratch)
{
    BatchViewModel vm(std::make_shared<WidgetDialogs>());
    ReduceMotion motion(true, nullptr);
    Batch& batch = vm.batch();
    std::filesystem::create_directories(scratch / "preview-photos");
    QList<QUrl> urls;
    for (const char* name : {"IMG_0042.png", "IMG_0043.png"}) {
        writePhotograph(scratch / "preview-photos" / name, 960, 640);
        urls.append(QUrl::fromLocalFile(QString::fromStdString((scratch / "preview-photos" / name).native())));
    }
    batch.importURLs(urls, ImportBehavior::stageOnly);
    if (!spinUntil([&] { return allStaged(batch); })) {
        std::fprintf(stderr, "dorv_screenshots: the preview's items did not stage\n");
        return false;
    }
    // front() is valid here because allStaged() is false for an empty batch.
    vm.select(batch.assetSets().front().id(), SelectionMode::replace);
    bool ok = true;

    {
        // The braces destroy this view before the next scene starts, while vm and motion, which it
        // refers to, live until the function returns.
        PreviewView view(vm, std::make_unique<ComparisonPreview>(vm.pipeline()), &motion);
        view.resize(900, 600);
        view.show();
        // The wait stands to the left of && so that it runs whatever ok holds; the same goes for
        // each save.
        ok = spinUntil([&] { return isReady(view); }) && ok;
        view.surface()->fitToWindow();
        ok = save(render(view), folder, QStringLiteral("preview-ready")) && ok;
    }
    {
        // The converted file cannot be read.
        auto preview = std::make_unique<ComparisonPreview>(
            ComparisonPreview::pipelineDecoder(vm.pipeline()),
            [](const QUrl& url) -> QImage { throw DorvError::unreadableSource(url); });
        PreviewView view(vm, std::move(preview), &motion);
        view.resize(900, 600);
        view.show();
        // The original still goes through the pipeline's decoder. Only the second decoder throws,
        // which is enough to bring the whole preview to Failed.
        ok = spinUntil([&] { return std::holds_alternative<ComparisonPreview::Failed>(view.preview().state()); }) && ok;
        ok = save(render(view), folder, QStringLiteral("preview-failed")) && ok;
    }

    vm.setActivePreset(PipelinePreset::builtInWithID(QStringLiteral("webp-with-fallback")));
    // The count is part of the condition because the outputs staged under the earlier preset could
    // satisfy allStaged() on their own.
    if (!spinUntil([&] { return allStaged(batch) && batch.assetSets().front().outputs.size() == 2; })) {
        std::fprintf(stderr, "dorv_screenshots: the preset's outputs did not stage\n");
        return false;
    }
    {
        PreviewView view(vm, std::make_unique<ComparisonPreview>(vm.pipeline()), &motion);
        view.resize(900, 600);
        view.show();
        ok = spinUntil([&] { return isReady(view); }) && ok;
        view.surface()->fitToWindow();
        view.surface()->setDivider(0.4);
        ok = save(render(view), folder, QStringLiteral("preview-picker")) && ok;

        // Another output of the item: drawn before its decode comes back.
        QComboBox* picker = view.outputPicker();
        // Setting the index in code does not make a QComboBox emit activated, so the signal is
        // sent by hand to act as a user's choice.
        picker->setCurrentIndex(1);
        Q_EMIT picker->activated(1);
        ok = save(render(view), folder, QStringLiteral("preview-loading")) && ok;
        // Lets the decode just started finish while the view is still alive, before the closing
        // brace destroys it.
        previewThreadPool().waitForDone();
    }
    return ok;
}
