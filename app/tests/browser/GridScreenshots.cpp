// SPDX-License-Identifier: MIT
// The grid with selected cells, cells waiting for or without a picture and
// cells with failed outputs; the gallery with its strip.
#include "GridScreenshots.h"

#include "BatchTestSupport.h"
#include "AssetListModel.h"
#include "BatchViewModel.h"
#include "FileBrowserView.h"
#include "ScreenshotSupport.h"
#include "ThumbnailStore.h"

#include <QImage>
#include <QWidget>

#include <cstdio>

namespace {

using screenshots::render;

// Paints, then waits for every picture that painting asked for.
void settle(FileBrowserView& browser, ThumbnailStore& thumbnails)
{
    // Repeated because a later paint can ask for pictures that an earlier one did not. repaint()
    // paints at once, so its requests are made before the wait below looks for them.
    for (int pass = 0; pass < 3; ++pass) {
        dorvtest::drain();
        browser.repaint();
        dorvtest::spinUntil([&] {
            // Looks at all items of the model in each usage, not just the visible cells. A picture
            // that nobody asked for is not being generated, so it does not hold up the wait.
            for (const AssetSet& item : browser.model().items()) {
                for (const ThumbnailStore::Usage usage : ThumbnailStore::allUsages) {
                    if (thumbnails.isGenerating({item.source.id, usage}))
                        return false;
                }
            }
            return true;
        });
    }
    dorvtest::drain();
}

} // namespace

bool gridAndGalleryScreenshots(FileBrowserView& browser, ThumbnailStore& thumbnails, const QDir& folder, double scale)
{
    // Stays false after one failed write, while the remaining pictures are still rendered and
    // tried.
    bool ok = true;
    auto save = [&](const QString& name) {
        const QString file = folder.filePath(name + QStringLiteral(".png"));
        if (!render(browser, scale).save(file)) {
            std::fprintf(stderr, "dorv_screenshots: cannot write %s\n", qPrintable(file));
            ok = false;
        }
    };

    browser.setMode(FileBrowserMode::grid);
    browser.setGridItemWidth(150);
    browser.resize(760, 620);
    settle(browser, thumbnails);
    save(QStringLiteral("file-grid"));
    // A new width lays the cells out anew, so the pictures have to settle again before the second
    // shot.
    browser.resize(420, 620);
    settle(browser, thumbnails);
    save(QStringLiteral("file-grid-narrow"));

    browser.resize(760, 560);
    browser.setMode(FileBrowserMode::gallery);
    settle(browser, thumbnails);
    save(QStringLiteral("file-gallery"));
    // The view is left in list mode whatever mode it came in with; its last size and the grid item
    // width stay changed.
    browser.setMode(FileBrowserMode::list);
    return ok;
}
