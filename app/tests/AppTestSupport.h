// SPDX-License-Identifier: MIT
#pragma once

#include "BatchTestSupport.h"
#include "BatchViewModel.h"

#include <QSignalSpy>

#include <functional>

namespace dorvtest {

// Answers the view model's questions as the test sets them up.
class FakeDialogs final : public ViewModelDialogs {
public:
    void showWritingAlert() override { ++writingAlerts; }
    bool confirmDiscard() override
    {
        ++discardAlerts;
        if (duringAlert)
            duringAlert();
        return quitAndDiscard;
    }
    std::optional<QUrl> chooseFolderAccess(const QUrl& folder) override
    {
        askedFolders.append(folder);
        if (duringAlert)
            duringAlert();
        return chosenFolder;
    }
    std::optional<QUrl> chooseExportFolder() override
    {
        ++exportFolderChoosers;
        if (duringAlert)
            duringAlert();
        return chosenExportFolder;
    }

    int writingAlerts = 0;
    int discardAlerts = 0;
    bool quitAndDiscard = false;
    QList<QUrl> askedFolders;
    std::optional<QUrl> chosenFolder;
    int exportFolderChoosers = 0;
    std::optional<QUrl> chosenExportFolder;
    // Runs while a question is open.
    std::function<void()> duringAlert;
};

// Counts every change signal of a view model.
struct ViewModelSignals {
    // Spies record from their construction on, so make this after the setup whose signals should
    // not count. An unchanged total() then shows that an action was silent.
    explicit ViewModelSignals(BatchViewModel& vm)
        : primary(&vm, &BatchViewModel::selectedItemIDChanged),
          ids(&vm, &BatchViewModel::selectedItemIDsChanged),
          anchor(&vm, &BatchViewModel::selectionAnchorIDChanged),
          instantConvert(&vm, &BatchViewModel::instantConvertChanged),
          fileImporter(&vm, &BatchViewModel::isFileImporterPresentedChanged),
          folderPicker(&vm, &BatchViewModel::isFolderPickerPresentedChanged),
          pane(&vm, &BatchViewModel::settingsPaneChanged),
          request(&vm, &BatchViewModel::settingsRequestChanged),
          preview(&vm, &BatchViewModel::isPreviewPresentedChanged),
          recents(&vm, &BatchViewModel::recentDocumentURLsChanged)
    {
    }
    qsizetype total() const
    {
        return primary.size() + ids.size() + anchor.size() + instantConvert.size() + fileImporter.size() +
               folderPicker.size() + pane.size() + request.size() + preview.size() + recents.size();
    }

    // A new change signal needs a spy here, a line in the constructor and a term in total().
    QSignalSpy primary, ids, anchor, instantConvert, fileImporter, folderPicker, pane, request, preview, recents;
};

// A view model over a real session driven by a fake staging runner, with
// its own staging folder, settings file and dialogs.
// Members are public so that table cases can act on the fixture.
class ViewModelFixture : public ::testing::Test {
public:
    void SetUp() override
    {
        // The application object must exist before any test creates widgets or waits on the event
        // loop.
        application();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        std::filesystem::create_directories(dir / "images");
        defaults = std::make_unique<UserDefaults>(QString::fromStdString((dir / "settings.ini").native()));
    }

    void TearDown() override
    {
        // The view model goes first, so that deferred work it leaves behind runs in drain() while
        // the folder, settings and fakes still exist.
        vm.reset();
        drain();
    }

    // Can be called again within a test to replace the view model; references to the earlier one
    // and its batch are then dangling.
    BatchViewModel& make(OutputPlan plan = singlePlan())
    {
        vm = std::make_unique<BatchViewModel>(
            defaults.get(),
            [this, plan](const OutputPlan& fallback, const EncoderRegistry& registry) {
                // Keeps the plan the view model proposes, for tests to inspect, while the batch
                // itself is built from the plan given to make().
                fallbackGiven = fallback;
                return std::make_unique<Batch>(plan, runner, registry, dir / "staging",
                                               BatchPersistence(defaults.get()), std::chrono::milliseconds(0), access);
            },
            RecentDocuments(defaults.get()), dialogs, [this] { return modifiers; });
        return *vm;
    }

    Batch& batch() const { return vm->batch(); }

    // Writes a real 8 x 6 PNG under the scratch folder. The name may contain a subfolder, which is
    // created as needed.
    std::filesystem::path image(const std::string& name)
    {
        const auto path = dir / "images" / name;
        std::filesystem::create_directories(path.parent_path());
        DorvTestFixtures::writePNGWithAlpha(path, 8, 6);
        return path;
    }

    void importAndWait(const QList<QUrl>& urls)
    {
        // Stages only, so that no conversion begins whatever the instant convert setting says.
        batch().importURLs(urls, ImportBehavior::stageOnly);
        spinUntil([&] { return batch().activity().importingCount == 0; });
    }

    // `count` items imported at once; their ids in list order.
    QList<QUuid> items(int count)
    {
        // The files are item0.png, item1.png and so on; reusing a name in one test would refer to
        // the same path.
        QList<QUrl> urls;
        for (int i = 0; i < count; ++i)
            urls.append(fileURL(image("item" + std::to_string(i) + ".png")));
        importAndWait(urls);
        return ids();
    }

    // A source the scan found unreadable, added as a rejected item at the
    // front of the list.
    QUuid addRejected(const std::string& name)
    {
        const auto path = image(name);
        const SourceImage source{QUuid::createUuid(), fileURL(path), 10, SourceKind::unsupported, 8, 6, 1};
        // Hands the batch a finished scan result directly, so no real scan judges the file, which
        // is in fact a readable PNG.
        BatchTestAccess::finishImport(batch(), {Batch::ImportedSource{FileIdentity::of(fileURL(path)), source}});
        return source.id;
    }

    QList<QUuid> ids() const
    {
        QList<QUuid> list;
        for (const AssetSet& set : batch().assetSets())
            list.append(set.id());
        return list;
    }

    // Where the staging run would write one output of a job.
    std::filesystem::path stagedFile(const EncodeJob& job, const OutputSpec& spec) const
    {
        return dir / "staging" /
               (job.id.toString(QUuid::WithoutBraces) + "-" + spec.id.toString(QUuid::WithoutBraces) + "." +
                spec.format.fileExtension())
                   .toStdString();
    }

    // Stages every output of one job of the last run.
    void completeJob(const EncodeJob& job)
    {
        FakeRunner::Run& run = runner->runs.last();
        run.sender.yield(BatchEvent::jobStarted(job.id));
        for (const OutputSpec& spec : job.specs) {
            const auto file = stagedFile(job, spec);
            writeFile(file, std::string(100, 'x'));
            run.sender.yield(BatchEvent::outputCompleted(
                EncodeResult{job.id, spec.id, fileURL(file), 1000, 100, 8, 6, sourceFingerprint(job)}));
        }
    }

    // Stages every output of the last run and ends it.
    void completeRun()
    {
        for (const EncodeJob& job : runner->runs.last().jobs)
            completeJob(job);
        // Ending the stream is what lets the batch leave the staging state; completed outputs
        // alone do not end the run.
        runner->runs.last().sender.finish();
        spinUntil([&] { return !batch().isStaging(); });
    }

    void convertAndWait()
    {
        // Needs outputs that are already staged, for example by completeRun().
        batch().convertStaged();
        spinUntil([&] { return !batch().activity().isWriting; });
    }

    // Members are destroyed in reverse order, so the folder, declared first, outlives everything
    // that keeps files in it.
    ScratchDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::shared_ptr<CountingAccess> access = std::make_shared<CountingAccess>();
    // Shared with the batch, so a test can drive and inspect the same runner the batch uses.
    std::shared_ptr<FakeRunner> runner = std::make_shared<FakeRunner>();
    std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
    // The view model reads this through a callback, so a test can change it after make() to
    // imitate a held key.
    Qt::KeyboardModifiers modifiers;
    std::optional<OutputPlan> fallbackGiven;
    std::unique_ptr<BatchViewModel> vm;
};

} // namespace dorvtest
