// SPDX-License-Identifier: MIT
// The list of items at 5,000 rows, offscreen, over a real session whose
// staging is played by hand: the diff and repaint of one staging update,
// Select All, a page of scrolling, and a plan change until the list is
// idle again; then a page of the grid, the grid's item width, and a step
// through the gallery. A frame is 16 ms.
#include "AssetListModel.h"
#include "BatchTestSupport.h"
#include "BatchViewModel.h"
#include "FileBrowserView.h"
#include "FileGridView.h"
#include "GalleryFileBrowser.h"
#include "ReduceMotion.h"
#include "ThumbnailStore.h"
#include "WidgetDialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QStyleFactory>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

using dorvtest::FakeRunner;
using dorvtest::fileURL;

constexpr int itemCount = 5000;

// The samples of one step, in milliseconds. median() sorts them in place, which is why it is not
// const and why report() takes a reference that is not const.
struct Figures {
    std::vector<double> ms;
    void add(double value) { ms.push_back(value); }
    double median()
    {
        std::sort(ms.begin(), ms.end());
        // An even count takes the upper of the two middle values: 20 samples give ms[10], the
        // eleventh smallest. No samples give 0 rather than a read past the end.
        return ms.empty() ? 0 : ms[ms.size() / 2];
    }
    double worst() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

// Counts just what runs before work returns. Anything the work leaves to the event loop is missed
// unless the work drains the loop itself.
double timed(const std::function<void()>& work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return double(clock.nsecsElapsed()) / 1e6;
}

void report(const char* name, Figures& figures)
{
    std::printf("| %s | %zu | %.2f | %.2f |\n", name, figures.ms.size(), figures.median(), figures.worst());
}

} // namespace

int main(int argc, char* argv[])
{
    dorvtest::ScratchDir scratch;
    std::filesystem::create_directories(scratch / "config");
    std::filesystem::create_directories(scratch / "cache");
    std::filesystem::create_directories(scratch / "images");
    std::filesystem::create_directories(scratch / "runtime");
    // The XDG rules want the runtime directory open to its owner alone.
    std::filesystem::permissions(scratch / "runtime", std::filesystem::perms::owner_all);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (scratch / "cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (scratch / "runtime").c_str(), 1);
    ::setenv("TMPDIR", scratch.path().c_str(), 1);
    // The variables above have to be set by now, because Qt chooses its platform plugin while the
    // application object is constructed.
    QApplication application(argc, argv);
    // A fixed style keeps the painting cost independent of the desktop's own theme.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    UserDefaults defaults(QString::fromStdString((scratch / "settings.ini").native()));
    // Shared with the batch that the factory below makes, so that main can reach the recorded runs
    // and play their events itself.
    auto runner = std::make_shared<FakeRunner>();
    BatchViewModel vm(
        &defaults,
        [&](const OutputPlan& plan, const EncoderRegistry& registry) {
            return std::make_unique<Batch>(plan, runner, registry, scratch / "staging", BatchPersistence(&defaults),
                                           std::chrono::milliseconds(0), std::make_shared<CountingAccess>());
        },
        RecentDocuments(&defaults), std::make_shared<WidgetDialogs>(), [] { return Qt::KeyboardModifiers(); });
    Batch& batch = vm.batch();

    // The items, as if a scan had found them.
    QList<Batch::ImportedSource> imported;
    for (int i = 0; i < itemCount; ++i) {
        const auto file = scratch / "images" / ("photo-" + std::to_string(i) + ".jpg");
        // The file holds one character. The 4000 by 3000 size is stated in the record below, not
        // read from the file.
        DorvTestFixtures::writeText(file, "x");
        const SourceImage source{QUuid::createUuid(), fileURL(file), 2'000'000 + i, SourceKind::still, 4000, 3000, 1};
        imported.append(Batch::ImportedSource{FileIdentity::of(fileURL(file)), source});
    }
    BatchTestAccess::finishImport(batch, imported);

    // The loader returns a default QFuture, which carries no image, so no thumbnail decoding
    // enters the figures.
    ThumbnailStore thumbnails([](const SourceImage&, ThumbnailStore::Usage) { return QFuture<QImage>(); });
    QSet<QUuid> active;
    for (const AssetSet& item : batch.assetSets())
        active.insert(item.id());
    thumbnails.updateActiveSources(active);
    const ReduceMotion reduceMotion(true, nullptr);
    FileBrowserView browser(vm, thumbnails, &reduceMotion, {});
    browser.resize(900, 700);
    browser.show();
    dorvtest::drain();
    QListView& list = browser.listView();
    // repaint() paints before it returns, whereas update() would only post a request and leave the
    // painting outside the timed work.
    auto repaint = [&] { list.viewport()->repaint(); };

    std::printf("File list, %d items, offscreen (milliseconds; a frame is 16)\n\n", itemCount);
    std::printf("| step | runs | median | worst |\n|---|---|---|---|\n");

    // One output staged: the session's change, one diff, one repaint.
    Figures staging;
    // Needs a run to exist already, so it comes after finishImport. The reference is used in the
    // staging loop only, before the plan change further down.
    FakeRunner::Run& run = runner->runs.last();
    for (int i = 0; i < 300 && i < run.jobs.size(); ++i) {
        const EncodeJob& job = run.jobs[i];
        run.sender.yield(BatchEvent::jobStarted(job.id));
        run.sender.yield(BatchEvent::outputCompleted(EncodeResult{
            job.id, job.specs.front().id, fileURL(scratch / "staged.avif"), 0, 400'000, 4000, 3000, std::nullopt}));
        // The same i indexes the jobs and the asset sets, so this relies on both having the same
        // order. The wait stays outside timed(), which leaves only the diff and the repaint in the
        // sample.
        dorvtest::spinUntil([&] { return batch.assetSets()[i].phase().value == AssetSetPhase::Case::staged; });
        staging.add(timed([&] {
            browser.model().applyPendingDiff();
            repaint();
        }));
    }
    report("staging update: diff + repaint", staging);

    Figures selectAll;
    for (int i = 0; i < 20; ++i) {
        // Each run starts from an empty selection, and the work that clearing causes is drained
        // before the clock starts.
        vm.clearSelection();
        dorvtest::drain();
        selectAll.add(timed([&] {
            vm.selectAll();
            repaint();
        }));
    }
    report("Select All + repaint", selectAll);

    Figures paging;
    QScrollBar& bar = *list.verticalScrollBar();
    bar.setValue(0);
    for (int i = 0; i < 100; ++i) {
        paging.add(timed([&] {
            // The scroll bar clamps its value to its maximum, so once the end is reached further
            // runs repaint the last page.
            bar.setValue(bar.value() + bar.pageStep());
            repaint();
        }));
    }
    report("page scroll + repaint", paging);

    Figures planChange;
    for (const double quality : {0.5, 0.6, 0.7}) {
        // Unlike the steps above, the drain is inside the timed work, since the event handling up
        // to idle is part of what this figure measures.
        planChange.add(timed([&] {
            batch.apply(OutputPlan::Change::setQuality(quality));
            dorvtest::drain();
            browser.model().applyPendingDiff();
            repaint();
        }));
    }
    report("plan change until idle", planChange);

    // The grid and the gallery over the same items.
    browser.setMode(FileBrowserMode::grid);
    // Lets the mode change settle before the grid's scroll bar is read and the first page is
    // timed.
    dorvtest::drain();
    FileGridView& grid = browser.gridView();
    QScrollBar& gridBar = *grid.verticalScrollBar();
    Figures gridPaging;
    for (int i = 0; i < 100; ++i) {
        gridPaging.add(timed([&] {
            gridBar.setValue(gridBar.value() + gridBar.pageStep());
            grid.viewport()->repaint();
        }));
    }
    report("grid page scroll + repaint", gridPaging);

    Figures itemWidths;
    // Both ends are included: 120 to 300 in steps of 10 gives 19 samples.
    for (int width = 120; width <= 300; width += 10) {
        itemWidths.add(timed([&] {
            browser.setGridItemWidth(width);
            grid.viewport()->repaint();
        }));
    }
    report("grid item width + repaint", itemWidths);

    browser.setMode(FileBrowserMode::gallery);
    dorvtest::drain();
    // Gives the steps a known starting point, the first item.
    vm.setSelection({QUuid(batch.assetSets().first().id())});
    Figures stepping;
    for (int i = 0; i < 100; ++i) {
        stepping.add(timed([&] {
            vm.moveSelection(1, false);
            browser.galleryView().repaint();
        }));
    }
    report("gallery step + repaint", stepping);
    return 0;
}
