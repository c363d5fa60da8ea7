// SPDX-License-Identifier: MIT
#include "ShellScreenshots.h"

#include "ScreenshotSupport.h"
#include "BatchViewModel.h"
#include "ContentView.h"
#include "DorvApp.h"
#include "DorvCommands.h"
#include "ImageFixtures.h"
#include "OutputMenus.h"

#include "session/Batch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QThread>
#include <QToolBar>
#include <QWidget>

#include <cstdio>
#include <functional>

namespace {

using screenshots::save;
using screenshots::spinUntil;

// Opens the app's menus and toolbar pull-downs one after another and saves a picture of each. One
// app with a small session in the scratch folder serves for all of them; between pictures only the
// view model's settings change. Each menu is popped up, rendered and closed, then painted with its
// button and submenu onto one canvas. The same scale has to serve for rendering and for the
// canvas, or the parts would not match its pixels. A picture that fails to save makes the result
// false but does not stop the rest.
constexpr double scale = 2;

QImage grab(QWidget& widget)
{
    return screenshots::render(widget, scale);
}

// `menu` open below `anchor` (if any), with `submenu` open beside it.
QImage openMenu(QMenu& menu, QWidget* anchor = nullptr, QMenu* submenu = nullptr)
{
    // The position on screen does not matter, because the parts are rendered one by one and laid
    // out on the canvas below.
    menu.popup(QPoint(0, 0));
    spinUntil([&] { return menu.isVisible(); });
    // Rendered while the menu is open, so the button appears as it does then.
    QImage top = anchor ? grab(*anchor) : QImage();
    const QImage body = grab(menu);
    QImage side;
    if (submenu) {
        submenu->popup(QPoint(0, 0));
        spinUntil([&] { return submenu->isVisible(); });
        side = grab(*submenu);
        submenu->close();
    }
    menu.close();

    // Sizes are in device-independent units: at scale 2, an image 400 pixels wide counts as 200.
    const QSizeF topSize = top.isNull() ? QSizeF() : top.deviceIndependentSize();
    const QSizeF bodySize = body.deviceIndependentSize();
    const QSizeF sideSize = side.isNull() ? QSizeF() : side.deviceIndependentSize();
    const double margin = 12;
    // With a button of 100 by 30, a menu of 200 by 300 and a submenu of 150 by 200, the width is
    // 24 + max(100, 350) = 374 and the height 24 + 30 + 300 + 100 = 454. Half the submenu's height
    // is enough because it starts halfway down the menu, as long as it is no taller than the menu.
    const QSizeF size(margin * 2 + std::max(topSize.width(), bodySize.width() + sideSize.width()),
                      margin * 2 + topSize.height() + bodySize.height() + sideSize.height() / 2);
    // Allocated in real pixels, 748 by 908 for a size of 374 by 454. The ratio is set before the
    // painter starts, so all drawing below stays in device-independent units.
    QImage canvas((size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(scale);
    canvas.fill(QColor(226, 228, 232));
    QPainter painter(&canvas);
    if (!top.isNull())
        painter.drawImage(QPointF(margin, margin), top);
    const QPointF bodyAt(margin, margin + topSize.height());
    painter.drawImage(bodyAt, body);
    // The submenu overlaps the menu's right edge by 4 units and starts at half its height,
    // wherever its entry is.
    if (!side.isNull())
        painter.drawImage(bodyAt + QPointF(bodySize.width() - 4, bodySize.height() / 2), side);
    return canvas;
}

} // namespace

bool shellScreenshots(const QDir& folder, const std::filesystem::path& scratch)
{
    bool ok = true;
    DorvApp app;
    BatchViewModel& viewModel = app.viewModel();
    Batch& batch = viewModel.batch();
    ContentView& window = app.mainWindow();
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);

    // Two images in the list, both selected, one recent folder besides.
    std::filesystem::create_directories(scratch / "photos" / "Holiday & Trips");
    QList<QUrl> urls;
    for (const char* name : {"IMG_0042.png", "IMG_0043.png"}) {
        const auto path = scratch / "photos" / name;
        DorvTestFixtures::writePNGWithAlpha(path, 64, 48);
        urls.append(QUrl::fromLocalFile(QString::fromStdString(path.native())));
    }
    // The ampersand in the folder's name puts the escaping of titles into the Open Recent picture.
    viewModel.noteRecentDocuments(
        {QUrl::fromLocalFile(QString::fromStdString((scratch / "photos" / "Holiday & Trips").native()))});
    window.importOpenedURLs(urls);
    // Imports and encodes have to be over, or the menus would show the enabled states of a busy
    // session.
    spinUntil([&] { return batch.activity().importingCount == 0 && !batch.isProcessing(); });
    viewModel.selectAll();
    QApplication::processEvents();

    QMenuBar& bar = *window.menuBar();
    const QStringList names{QStringLiteral("menu-file"), QStringLiteral("menu-edit"), QStringLiteral("menu-help")};
    // Stops at the shorter of the two lists. Here and below, save stands to the left of ok, so it
    // is called even after an earlier failure.
    for (qsizetype i = 0; i < names.size() && i < bar.actions().size(); ++i)
        ok = save(openMenu(*bar.actions().at(i)->menu()), folder, names.at(i)) && ok;
    QMenu& file = *bar.actions().at(0)->menu();
    ok = save(openMenu(file, nullptr, app.commands().openRecentMenu()), folder, QStringLiteral("menu-open-recent")) &&
         ok;

    // The toolbar's pull-downs (the empty state has its own).
    FormatMenu* format = window.toolBar()->findChild<FormatMenu*>();
    QualityMenu* quality = window.toolBar()->findChild<QualityMenu*>();
    // Without both pull-downs there is nothing more to picture, so this fails at once, although
    // the menu pictures are already written.
    if (!format || !quality)
        return false;
    struct State {
        const char* name;
        bool presetsOpen;
        std::function<void()> arrange;
    };
    // The states build on one another in this order: automatic has to drop the preset that the one
    // before it set.
    const State states[] = {
        {"single-format", false, [&] { viewModel.setFormat(OutputFormat::avif); }},
        {"preset", true,
         [&] { viewModel.setActivePreset(PipelinePreset::builtInWithID(QStringLiteral("modern-with-fallback"))); }},
        {"automatic", false,
         [&] {
             viewModel.setActivePreset(std::nullopt);
             viewModel.setFormat(OutputFormat::webp);
             viewModel.setAutoOptimize(true);
         }},
    };
    for (const State& state : states) {
        state.arrange();
        QApplication::processEvents();
        const QString name = QString::fromUtf8(state.name);
        ok = save(openMenu(*format->menu(), format, state.presetsOpen ? format->presetMenu() : nullptr), folder,
                  QStringLiteral("format-menu-") + name) &&
             ok;
        ok = save(openMenu(*quality->menu(), quality), folder, QStringLiteral("quality-menu-") + name) && ok;
    }
    // The last state left automatic quality on and WebP chosen; this ends with plain AVIF.
    viewModel.setAutoOptimize(false);
    viewModel.setFormat(OutputFormat::avif);
    return ok;
}
