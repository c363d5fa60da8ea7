// SPDX-License-Identifier: MIT
// The list of items with a row in every phase and several rows selected,
// over a real session whose staging runs are played by hand.
#include "BrowserScreenshots.h"

#include "BatchTestSupport.h"
#include "AssetListModel.h"
#include "BatchViewModel.h"
#include "FileBrowserView.h"
#include "GridScreenshots.h"
#include "ReduceMotion.h"
#include "ScreenshotSupport.h"
#include "ThumbnailStore.h"
#include "WidgetDialogs.h"

#include <QListView>
#include <QPainter>

namespace {

using dorvtest::FakeRunner;
using dorvtest::fileURL;
using dorvtest::spinUntil;
using screenshots::render;

// Plays staging events of the session's latest run.
class Stager {
public:
    // Holds references, so the batch and the runner must outlive it.
    Stager(Batch& batch, FakeRunner& runner, std::filesystem::path staging)
        : batch_(batch), runner_(runner), staging_(std::move(staging))
    {
    }

    // `results` per output of the item's job: true staged, false failed,
    // none left as it is; a job with any result started first.
    void play(const QUuid& item, const QList<std::optional<bool>>& results)
    {
        // The run is looked up at each call, so there must be one already, and an item that is
        // only in an earlier run is passed over without a word.
        FakeRunner::Run& run = runner_.runs.last();
        for (const EncodeJob& job : run.jobs) {
            if (job.id != item)
                continue;
            // Sent before the results are looked at, so a job with no result at all still counts
            // as started.
            run.sender.yield(BatchEvent::jobStarted(job.id));
            // Stops at the shorter of the two lists; outputs beyond the given results stay as they
            // are.
            for (qsizetype i = 0; i < job.specs.size() && i < results.size(); ++i) {
                const OutputSpec& spec = job.specs[i];
                if (!results[i])
                    continue;
                if (!*results[i]) {
                    // The failure names the item's own source file, so the row has a real message
                    // to show.
                    run.sender.yield(
                        BatchEvent::outputFailed(job.id, spec.id, DorvError::unreadableSource(job.source.url)));
                    continue;
                }
                // The output's id is the file name, which keeps the outputs of one item, and of
                // different items, apart in the one staging folder.
                const auto file =
                    staging_ / (spec.id.toString(QUuid::WithoutBraces) + QLatin1Char('.') + spec.format.fileExtension())
                                   .toStdString();
                // 5000 bytes for the first output and 9000 for the second, so that their sizes
                // differ. The file really has that length, in agreement with the size the event
                // reports.
                const qint64 bytes = 5000 + 4000 * i;
                DorvTestFixtures::writeText(file, std::string(size_t(bytes), 'x'));
                // Sent after the file is written, since the result points at it.
                run.sender.yield(BatchEvent::outputCompleted(
                    EncodeResult{job.id, spec.id, fileURL(file), 0, bytes, 640, 480, std::nullopt}));
            }
        }
    }

private:
    Batch& batch_;
    FakeRunner& runner_;
    std::filesystem::path staging_;
};

} // namespace

bool browserScreenshots(const QDir& folder, const std::filesystem::path& scratch, double scale)
{
    namespace F = DorvTestFixtures;
    // Sources and staged files get folders of their own, so outputs written alongside the sources
    // do not mix with staged ones.
    const auto images = scratch / "browser-images";
    const auto staging = scratch / "browser-staging";
    std::filesystem::create_directories(images);
    std::filesystem::create_directories(staging);
    // Settings live in a file of this scratch folder.
    UserDefaults defaults(QString::fromStdString((scratch / "browser-settings.ini").native()));
    // Shared: the batch gets the same runner, and this function goes on playing events through it.
    auto runner = std::make_shared<FakeRunner>();
    // Two outputs per item, hence the two results in each play() call below.
    const OutputPlan plan({dorvtest::definition(QStringLiteral("avif"), OutputFormat::avif),
                           dorvtest::definition(QStringLiteral("webp"), OutputFormat::webp)},
                          QString(), OutputDestination::alongside(), std::nullopt);
    // The factory ignores the plan it is handed and uses the one above. It captures locals by
    // reference, so they are declared before the view model and outlive it.
    BatchViewModel vm(
        &defaults,
        [&](const OutputPlan&, const EncoderRegistry& registry) {
            return std::make_unique<Batch>(plan, runner, registry, staging, BatchPersistence(&defaults),
                                           std::chrono::milliseconds(0), std::make_shared<CountingAccess>());
        },
        RecentDocuments(&defaults), std::make_shared<WidgetDialogs>(), [] { return Qt::KeyboardModifiers(); });
    Batch& batch = vm.batch();
    Stager stager(batch, *runner, staging);

    // Writes the named files, imports them in one call and returns only when the import is over,
    // so that idOf finds the items.
    auto import = [&](const QStringList& names) {
        QList<QUrl> urls;
        for (const QString& name : names) {
            const auto file = images / name.toStdString();
            // A name ending in .gif becomes an animation, any other a JPEG whose width grows by 40
            // with each file before it: 640, 680, 720 and so on.
            if (name.endsWith(QStringLiteral(".gif")))
                F::writeGIFAnimation(file, 320, 240, {100, 100, 100}, true, 0);
            else
                F::writeJPEG(file, 640 + int(urls.size()) * 40, 480);
            urls.append(fileURL(file));
        }
        batch.importURLs(urls, ImportBehavior::stageOnly);
        spinUntil([&] { return batch.activity().importingCount == 0; });
    };
    auto idOf = [&](const QString& name) {
        // A null id when no item has the name; play() then matches no job and does nothing.
        for (const AssetSet& item : batch.assetSets()) {
            if (item.source.url.fileName() == name)
                return item.id();
        }
        return QUuid();
    };

    // Written first: the convert installs whatever is staged.
    import(
        {QStringLiteral("Harbour at dusk.jpg"), QStringLiteral("Market street with a very long name, panorama.jpg")});
    stager.play(idOf(QStringLiteral("Harbour at dusk.jpg")), {true, true});
    stager.play(idOf(QStringLiteral("Market street with a very long name, panorama.jpg")), {true, false});
    // Ends the first run; the convert below waits until the batch has taken notice.
    runner->runs.last().sender.finish();
    spinUntil([&] { return !batch.isStaging(); });
    batch.convertStaged();
    // The next import starts only after the writing is over, so its items are not drawn into this
    // convert.
    spinUntil([&] { return !batch.activity().isWriting; });

    import({QStringLiteral("Failed decode.jpg"), QStringLiteral("One of two failed.jpg"),
            QStringLiteral("Half staged.jpg"), QStringLiteral("Staged pair.jpg"), QStringLiteral("Encoding now.jpg"),
            QStringLiteral("Waiting.gif")});
    // Waiting.gif is left out of the calls below: its job is never started, so it stays queued.
    stager.play(idOf(QStringLiteral("Failed decode.jpg")), {false, false});
    stager.play(idOf(QStringLiteral("One of two failed.jpg")), {true, false});
    stager.play(idOf(QStringLiteral("Half staged.jpg")), {true, std::nullopt});
    stager.play(idOf(QStringLiteral("Staged pair.jpg")), {true, true});
    // No result for either output: the job is started and nothing more, so the row shows it at
    // work.
    stager.play(idOf(QStringLiteral("Encoding now.jpg")), {std::nullopt, std::nullopt});
    // Two items from the first import and six from the second. This run is never finished by hand,
    // so the batch is still staging when the pictures are taken.
    spinUntil([&] { return batch.assetSets().size() == 8 && batch.isStaging(); });
    dorvtest::drain();

    const auto notes = images / "Notes.txt";
    F::writeText(notes, "not an image");
    // Built by hand as an unsupported source; 12 is the length of the text just written.
    const SourceImage rejected{QUuid::createUuid(), fileURL(notes), 12, SourceKind::unsupported,
                               std::nullopt,        std::nullopt,   1};
    // Hands the batch a finished import directly, which adds the rejected item as the ninth.
    BatchTestAccess::finishImport(batch, {Batch::ImportedSource{FileIdentity::of(fileURL(notes)), rejected}});

    ThumbnailStore thumbnails(vm.pipeline(), [] { return 2.0; });
    QSet<QUuid> active;
    // Collected after the last item is in, so that the rejected one is among the active sources
    // too.
    for (const AssetSet& item : batch.assetSets())
        active.insert(item.id());
    thumbnails.updateActiveSources(active);
    // Screenshots are drawn with reduced motion: no cross-fade caught midway.
    const ReduceMotion reduceMotion(true, nullptr);
    FileBrowserView browser(vm, thumbnails, &reduceMotion, {});
    // Nine for the two, six and one items above; the height comes to 394.
    browser.resize(720, 9 * 42 + 16);
    browser.show();
    vm.setSelection({idOf(QStringLiteral("Half staged.jpg")), idOf(QStringLiteral("Staged pair.jpg"))});
    dorvtest::drain();
    // Rows follow the session with a delay, so the waiting changes are applied now, before the
    // list is painted.
    browser.model().applyPendingDiff();
    // repaint() paints before it returns, where update() would only ask for it, so the rows have
    // been drawn once before the wait below.
    browser.listView().viewport()->repaint();
    // Every row's thumbnail, decoded in the background.
    spinUntil([&] {
        // One thumbnail still being made keeps the wait going.
        for (const AssetSet& item : batch.assetSets()) {
            if (thumbnails.isGenerating({item.id(), ThumbnailStore::Usage::row}))
                return false;
        }
        return true;
    });
    dorvtest::drain();

    bool ok = true;
    // A failed write is noted and printed but does not stop the function, so the remaining
    // pictures are still attempted.
    auto save = [&](const QImage& image, const QString& name) {
        const QString file = folder.filePath(name + QStringLiteral(".png"));
        if (!image.save(file)) {
            std::fprintf(stderr, "dorv_screenshots: cannot write %s\n", qPrintable(file));
            ok = false;
        }
    };
    save(render(browser, scale), QStringLiteral("file-list"));
    // Same session and height, less width. Events are drained so the layout settles before the
    // picture.
    browser.resize(440, browser.height());
    dorvtest::drain();
    save(render(browser, scale), QStringLiteral("file-list-narrow"));

    // Paused: what was encoding waits again, with its estimate.
    browser.resize(720, browser.height());
    // Comes after the other list pictures because it changes the rows for whatever follows, the
    // grid and gallery included.
    batch.cancelEncoding();
    dorvtest::drain();
    browser.model().applyPendingDiff();
    save(render(browser, scale), QStringLiteral("file-list-paused"));
    // The call stands left of && so that it runs even when an earlier picture failed.
    ok = gridAndGalleryScreenshots(browser, thumbnails, folder, scale) && ok;
    return ok;
}
