// SPDX-License-Identifier: MIT
#include "SettingsScreenshots.h"

#include "BatchViewModel.h"
#include "FileSettings.h"
#include "ReduceMotion.h"
#include "SettingsView.h"
#include "UpdateController.h"
#include "UpdateSettings.h"
#include "UpdaterManager.h"
#include "WidgetDialogs.h"

#include "model/PipelinePreset.h"
#include "persistence/UserDefaults.h"
#include "session/Batch.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>

#include <cstdio>

namespace {

// Renders the Settings window to PNG files at twice its logical size. saveSettingsScreenshots
// builds one window over one batch, then alternates between changing the output plan, choosing a
// pane and calling save, which draws the window as it stands. The batch is shared by every shot,
// so each picture shows the edits made before it and the order of the blocks matters.
constexpr double scale = 2;

bool save(QWidget& window, const QDir& folder, const QString& name)
{
    QApplication::processEvents();
    QApplication::processEvents();
    window.ensurePolished();
    // A 460 by 300 window gives a 920 by 600 image; the device pixel ratio then lets the window
    // paint in its own logical coordinates across all of it. A new QImage holds undefined pixels,
    // so it is filled before rendering.
    QImage image(window.size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(window.palette().color(QPalette::Window));
    window.render(&image);
    const QString file = folder.filePath(QStringLiteral("settings-") + name + QStringLiteral(".png"));
    if (image.save(file))
        return true;
    std::fprintf(stderr, "dorv_screenshots: cannot write %s\n", qPrintable(file));
    return false;
}

} // namespace

bool saveSettingsScreenshots(const QDir& folder, const std::filesystem::path& scratch)
{
    BatchViewModel viewModel(std::make_shared<WidgetDialogs>());
    // With motion reduced, a pane switch does not hide the panes while the height springs, so save
    // can draw straight after showPane.
    ReduceMotion reduceMotion(true, nullptr);
    // The Updates pane the app shows, over an updater with no feed, so that
    // nothing leaves the machine.
    UserDefaults updateSettings(QString::fromStdString((scratch / "settings-updates.ini").native()));
    UpdateController::Options options;
    options.currentVersion = QVersionNumber(0, 0, 12);
    options.settings = &updateSettings;
    UpdaterManager updater(std::make_unique<UpdateController>(std::move(options)));
    updater.startUpdater();
    // The chooser is never shown here.
    SettingsView window(viewModel, reduceMotion, new UpdateSettings(updater),
                        [](QWidget*, SettingsView::FolderChoice done) { done(std::nullopt); });
    Batch& batch = viewModel.batch();
    bool ok = true;

    for (SettingsPane pane : SettingsView::allPanes()) {
        window.showPane(pane);
        // save stands on the left of && so that it still runs after an earlier failure; one file
        // that cannot be written does not stop the rest.
        ok = save(window, folder, SettingsView::rawValue(pane)) && ok;
    }

    batch.apply(OutputPlan::Change::setPreset(PipelinePreset::builtIn().first()));
    window.showPane(SettingsPane::general);
    ok = save(window, folder, QStringLiteral("general-preset")) && ok;
    window.showPane(SettingsPane::presets);
    ok = save(window, folder, QStringLiteral("presets-preset")) && ok;
    window.showPane(SettingsPane::files);
    ok = save(window, folder, QStringLiteral("files-preset")) && ok;

    // The preset is cleared first, so the folder and suffix below are edits to a plan without one.
    batch.apply(OutputPlan::Change::setPreset(std::nullopt));
    const std::filesystem::path exports = scratch / "Exports";
    std::filesystem::create_directories(exports);
    batch.setExportFolder(QUrl::fromLocalFile(QString::fromStdString(exports.native())));
    batch.apply(OutputPlan::Change::setFilenameSuffix(QStringLiteral("-web")));
    window.showPane(SettingsPane::files);
    ok = save(window, folder, QStringLiteral("files-folder")) && ok;

    batch.apply(OutputPlan::Change::setFormat(OutputFormat::webp));
    batch.apply(OutputPlan::Change::setAutoOptimize(true));
    batch.apply(OutputPlan::Change::setResizeEnabled(true));
    window.showPane(SettingsPane::general);
    ok = save(window, folder, QStringLiteral("general-automatic")) && ok;
    return ok;
}
