// SPDX-License-Identifier: MIT
#include "BatchTestSupport.h"

#include "model/PipelinePreset.h"
#include "persistence/DefaultsKeys.h"
#include "staging/TempStore.h"

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace dorvtest;

// Checks what a session reports about itself: how many jobs may run at once, where it stages, how
// it repairs a plan, and what its labels, estimates and queries say. The fixture's make() builds a
// Batch over a FakeRunner, so a staging run moves on only when the test sends events or finishes
// the stream. Those events reach the session through the main loop, so a test spins until a
// condition holds before it reads the result. Another make() destroys the session before it, and
// references to the old one end there.
TEST(BatchConcurrency, JobWindowFollowsProcessorCount)
{
    // The pairs fit one job less than the processors, but at least two: 8 gives 7 and 4 gives 3,
    // while 1 and 2 would give 0 and 1 and are raised to 2.
    const std::pair<qint64, qint64> cases[] = {{1, 2}, {2, 2}, {3, 2}, {4, 3}, {8, 7}};
    for (const auto& [processors, jobs] : cases)
        EXPECT_EQ(Batch::maxConcurrentJobs(processors), jobs) << processors;
}

using BatchState = BatchFixture;

// Without a session folder the session still gets one of the same form in
// this user's private staging root, never in the shared temporary folder nor
// in a root that is not this user's own: there nothing is created, and every
// output fails with a message that names the staging root and why it was
// refused.
TEST_F(BatchState, FallbackStagingFolderStaysPrivate)
{
    namespace fs = std::filesystem;
    const ScopedTmpDir tmp(dir.path());
    const fs::path root = TempStore::root();
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directories(elsewhere);

    // mkdir fails on a path that exists, so this also proves that asking for the root did not
    // create it.
    ASSERT_EQ(::mkdir(root.c_str(), 0700), 0);
    const fs::path own = BatchTestAccess::fallbackStagingDirectory();
    EXPECT_EQ(own.parent_path(), root);
    EXPECT_TRUE(TempStore::isUUIDText(own.filename().native()));
    // Upper-casing the name must change nothing, so its hex letters are upper case already.
    EXPECT_EQ(own.filename().native(), QString::fromStdString(own.filename().native()).toUpper().toStdString());
    EXPECT_FALSE(TempStore::refusal(own));
    // Each case below builds its own root at this same path, so the good one has to go first.
    fs::remove_all(root);

    const QString rootName = QString::fromStdString(root.filename().string());
    // One way to spoil the root, with the reason the failure message must then give.
    struct Case {
        const char* what;
        std::function<void()> makeRoot;
        QString reason;
    };
    // clang-format off
    const Case cases[] = {
        {"a link", [&] { fs::create_symlink(elsewhere, root); }, "it is a symbolic link"},
        {"a file", [&] { writeFile(root, "x"); }, "it isn't a folder"},
        {"open to others", [&] { ::mkdir(root.c_str(), 0777); ::chmod(root.c_str(), 0777); },
         "other users can write to it"},
        {"another user's", [&] { ::mkdir(root.c_str(), 0700); ASSERT_EQ(::chown(root.c_str(), 4242, 4242), 0); },
         "it belongs to another user"},
        {"missing", [] {}, "it doesn't exist"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the superuser may give a folder to another user, so this row is passed over in an
        // ordinary run. The string_view compares the text; comparing the bare pointers would
        // compare addresses.
        if (std::string_view(c.what) == "another user's" && ::geteuid() != 0)
            continue;
        // The row open to others calls chmod after mkdir because the umask trims mkdir's mode:
        // 0777 under a umask of 022 becomes 0755, which others can't write to.
        c.makeRoot();
        const fs::path fallback = BatchTestAccess::fallbackStagingDirectory();
        // Built by hand because make() passes the fixture's own staging folder, and here the
        // session must get the fallback path.
        batch = std::make_unique<Batch>(singlePlan(), runner, registryWithEngine(true), fallback,
                                        BatchPersistence(defaults.get()), std::chrono::milliseconds(0), access);
        EXPECT_FALSE(fs::exists(fallback));
        // This folder is the link's target, so a file here would mean that the session had
        // followed the link.
        EXPECT_TRUE(fs::is_empty(elsewhere));
        EXPECT_FALSE(fs::exists(dir / "DorvStaging"));

        // The runner is shared by all the cases, so the count is compared with the one just before
        // the import. It must not grow: the outputs fail without a run being started.
        const qsizetype runs = runner->runs.size();
        importAndWait({fileURL(image("a.png"))});
        EXPECT_EQ(runner->runs.size(), runs);
        const auto* failed = batch->assetSets().at(0).outputs.at(0).state.as<OutputState::Failed>();
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->failure.message, "The staging folder " + rootName + " was refused: " + c.reason + ".");
        EXPECT_EQ(failed->failure.phase, OutputFailure::Phase::staging);
        batch.reset();
        std::error_code ignored;
        // Removing a link takes the link and not its target, so the target folder is still there
        // for later rows. The error_code overload reports a failure without throwing.
        fs::remove(root, ignored);
    }
}

TEST_F(BatchState, ConstructionRepairsThePlanWithoutSavingIt)
{
    // Two outputs can't both overwrite one original, so the destination falls back to alongside.
    // The repair posts no notice and leaves the stored settings without a plan.
    Batch& b = make(multiPlan({definition("a", OutputFormat::jpeg), definition("b", OutputFormat::webp)},
                              OutputDestination::overwrite()));
    EXPECT_EQ(b.outputPlan().destination(), OutputDestination::alongside());
    EXPECT_TRUE(b.notices().isEmpty());
    EXPECT_FALSE(defaults->contains(DefaultsKeys::outputPlan));

    // A plan without outputs is given a single AVIF output. The call replaces the fixture's
    // session, so b must not be used from here on.
    Batch& empty = make(OutputPlan());
    ASSERT_EQ(empty.outputPlan().outputs().size(), 1);
    EXPECT_EQ(empty.outputPlan().outputs().first(), definition("single", OutputFormat::avif));
    EXPECT_EQ(empty.outputPlan().rememberedMaxDimension(), 2048);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "staging"));
}

TEST_F(BatchState, ConstructionReopensGrantedFoldersAndTheExportFolder)
{
    const auto granted = dir / "granted";
    const auto exports = dir / "exports";
    std::filesystem::create_directories(granted);
    std::filesystem::create_directories(exports);
    // Written through the same settings object that make() hands to the session, so the
    // constructor finds the folder there.
    BatchPersistence(defaults.get()).rememberGrantedFolder(fileURL(granted));

    // The export folder was never remembered as a grant; the session learns of it from the plan's
    // destination alone.
    Batch& b = make(singlePlan(OutputFormat::avif, OutputDestination::folder(fileURL(exports))));
    EXPECT_TRUE(b.grants().isOpen(fileURL(granted)));
    EXPECT_TRUE(b.grants().isOpen(fileURL(exports)));
    EXPECT_EQ(access->starts.value(fileURL(granted)), 1);
    batch.reset();
    // Destroying the session must give back every folder access it started, or the count stays
    // above zero.
    EXPECT_EQ(access->held(), 0);
}

TEST_F(BatchState, EqualAssignmentsStaySilentAndInPlaceEditsAlwaysNotify)
{
    Batch& b = make();
    // Connected after the session is built, so signals sent during construction are not counted.
    SignalCounts counts(b);
    // None of these calls has anything to act on: no open request, an unknown notice id and an
    // empty session. None may emit a signal.
    b.dismissAccessRequest();
    b.dismissOverwriteRequest();
    b.dismissNotice(QUuid::createUuid());
    b.clear();
    EXPECT_EQ(counts.total(), 0);

    // An edit that leaves the plan as it was still notifies.
    b.apply(OutputPlan::Change::setAutoOptimize(false));
    EXPECT_GE(counts.plan, 1);
    const int before = counts.plan;
    b.apply(OutputPlan::Change::setFilenameSuffix(b.outputPlan().filenameSuffix()));
    EXPECT_GT(counts.plan, before);

    // Appending a notice is an edit of the list.
    b.apply(OutputPlan::Change::setPreset(PipelinePreset::builtIn().at(0)));
    b.apply(OutputPlan::Change::setDestination(OutputDestination::overwrite()));
    EXPECT_GE(counts.notices, 1);
}

TEST_F(BatchState, QualityLabelsAndPlanSummary)
{
    struct Case {
        OutputPlan plan;
        bool engine;
        QString label;
        QString summary;
    };
    OutputPlan automaticPNG = singlePlan(OutputFormat::png);
    OutputPlan automaticWebP = singlePlan(OutputFormat::webp);
    const Case cases[] = {
        {singlePlan(OutputFormat::avif, OutputDestination::alongside(), 2048), true, "82%",
         QString::fromUtf8("AVIF · 82% · ≤ 2048 px · alongside originals")},
        {singlePlan(OutputFormat::gif), true, "Palette", QString::fromUtf8("GIF · Palette · alongside originals")},
        {singlePlan(OutputFormat::png), true, "Lossless", QString::fromUtf8("PNG · Lossless · alongside originals")},
        {singlePlan(OutputFormat::jpeg, OutputDestination::overwrite()), true, "82%",
         QString::fromUtf8("JPEG · 82% · overwriting originals")},
    };
    for (const Case& c : cases) {
        // A fresh session for each row; the zero debounce is spelled out only to reach the
        // registry parameter after it.
        Batch& b = make(c.plan, std::chrono::milliseconds(0), registryWithEngine(c.engine));
        EXPECT_EQ(b.qualityLabel(), c.label);
        EXPECT_EQ(b.planSummary(), c.summary);
    }

    // Automatic quality reads "Automatic" only while the engine answers.
    for (const auto& [format, engine, label] : {std::tuple{OutputFormat(OutputFormat::webp), true, "Automatic"},
                                                std::tuple{OutputFormat(OutputFormat::webp), false, "82%"},
                                                std::tuple{OutputFormat(OutputFormat::png), false, "Lossless"},
                                                std::tuple{OutputFormat(OutputFormat::gif), false, "Palette"},
                                                std::tuple{OutputFormat(OutputFormat::jpeg), true, "82%"}}) {
        Batch& b = make(singlePlan(format), std::chrono::milliseconds(0), registryWithEngine(engine));
        b.apply(OutputPlan::Change::setAutoOptimize(true));
        EXPECT_EQ(b.qualityLabel(), QString::fromUtf8(label)) << format.displayName().toStdString() << engine;
        // registryWithEngine adds stubs for WebP, PNG and GIF. Automatic quality therefore holds
        // for the WebP row with the engine on, and not for JPEG, whose label stays at 82% though
        // the engine is on.
        EXPECT_EQ(b.supportsAutomaticQuality(), engine && format != OutputFormat::jpeg);
    }
}

TEST_F(BatchState, DestinationKindsAndEstimates)
{
    using Kind = OutputDestination::Kind;
    Batch& one = make();
    EXPECT_EQ(one.allowedDestinationKinds(), (QSet<Kind>{Kind::alongside, Kind::folder, Kind::overwrite}));
    // A second output takes overwrite out of the allowed kinds, the same rule that repairs the
    // plan at construction.
    Batch& two = make(multiPlan({definition("a", OutputFormat::jpeg), definition("b", OutputFormat::webp)}));
    EXPECT_EQ(two.allowedDestinationKinds(), (QSet<Kind>{Kind::alongside, Kind::folder}));

    SourceImage small{QUuid::createUuid(), fileURL(dir / "x.png"), 10, SourceKind::still, 10, 10, 1};
    EXPECT_EQ(two.estimatedOutputBytes(small), 2048);
    SourceImage unknown = small;
    // Without a width there is no estimate at all, which is different from an estimate of zero.
    unknown.pixelWidth.reset();
    EXPECT_EQ(two.estimatedOutputBytes(unknown), std::nullopt);
    // Copied from small again to bring the width back, so the zero height alone is tested. Zero
    // counts as unknown, like a missing value.
    unknown = small;
    unknown.pixelHeight = 0;
    EXPECT_EQ(two.estimatedOutputBytes(unknown), std::nullopt);
}

// The state queries over one session walked through pending, staging,
// staged, failed and paused.
TEST_F(BatchState, QueriesFollowTheOutputStates)
{
    Batch& b = make(multiPlan({definition("a", OutputFormat::jpeg), definition("b", OutputFormat::png)}));
    const auto first = image("one.png");
    const auto second = image("two.png");
    // The import has ended but the fake run stays open with no events sent, so the outputs are
    // still being staged and the totals are zero.
    importAndWait({fileURL(first), fileURL(second)});
    ASSERT_EQ(b.assetSets().size(), 2);
    EXPECT_TRUE(b.isStaging());
    EXPECT_TRUE(b.isProcessing());
    EXPECT_FALSE(b.canConvert());
    EXPECT_FALSE(b.canRetryFailed());
    EXPECT_EQ(b.totals(), BatchTotals::zero());

    // One item staged, the other half failed.
    const EncodeJob jobOne = lastRun().jobs.at(0);
    const EncodeJob jobTwo = lastRun().jobs.at(1);
    complete(jobOne.id, jobOne.specs.at(0).id, 300);
    complete(jobOne.id, jobOne.specs.at(1).id, 200);
    complete(jobTwo.id, jobTwo.specs.at(0).id, 50);
    lastRun().sender.yield(
        BatchEvent::outputFailed(jobTwo.id, jobTwo.specs.at(1).id, DorvError::encodeFailed(OutputFormat::png)));
    // The failure was sent last, so once it shows, the three completions before it have been
    // applied too.
    spinUntil([&] { return b.assetSets().at(1).outputs.at(1).state.is<OutputState::Failed>(); });
    EXPECT_TRUE(b.isStaging()); // the run has not ended yet
    // No output is waiting or being encoded any more, yet isStaging() holds until the stream is
    // finished.
    EXPECT_FALSE(b.isProcessing());
    lastRun().sender.finish();
    spinUntil([&] { return !b.isStaging(); });
    EXPECT_TRUE(b.canConvert());
    EXPECT_TRUE(b.canRetryFailed());
    EXPECT_FALSE(b.canUndo());

    const BatchTotals totals = b.totals();
    EXPECT_EQ(totals.sourceCount, 2);
    EXPECT_EQ(totals.outputCount, 3);
    // The three staged files add up: 300 + 200 + 50 = 550. The failed output adds nothing, but its
    // source still counts because its other output is staged.
    EXPECT_EQ(totals.outputBytes, 550);
    EXPECT_EQ(totals.originalBytes, qint64(std::filesystem::file_size(first) + std::filesystem::file_size(second)));

    const Output& staged = b.assetSets().at(0).outputs.at(0);
    ASSERT_TRUE(b.previewURL(staged.id));
    EXPECT_TRUE(std::filesystem::exists(FilePath::fromURL(*b.previewURL(staged.id))));
    // Neither an unknown id nor a failed output has a staged file to show.
    EXPECT_EQ(b.previewURL(QUuid::createUuid()), std::nullopt);
    EXPECT_EQ(b.previewURL(b.assetSets().at(1).outputs.at(1).id), std::nullopt);

    // While an import is under way nothing converts.
    const auto third = image("three.png");
    // Called directly and not through importAndWait(), so that the queries are asked while the
    // import is still running.
    b.importURLs({fileURL(third)}, ImportBehavior::stageOnly);
    EXPECT_FALSE(b.canConvert());
    EXPECT_FALSE(b.canRetryFailed());
    spinUntil([&] { return b.activity().importingCount == 0; });

    // Paused: nothing counts as processing, nothing converts or retries.
    b.cancelEncoding();
    EXPECT_TRUE(b.activity().isPaused);
    EXPECT_FALSE(b.isProcessing());
    EXPECT_FALSE(b.canConvert());
    EXPECT_FALSE(b.canRetryFailed());
    EXPECT_FALSE(b.isStaging());
}

} // namespace
