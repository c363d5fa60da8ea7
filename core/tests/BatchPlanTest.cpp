// SPDX-License-Identifier: MIT
#include "BatchTestSupport.h"

#include <chrono>
#include <thread>

#include "model/PipelinePreset.h"
#include "persistence/DefaultsKeys.h"

namespace {

using namespace dorvtest;
using Change = OutputPlan::Change;

using BatchPlan = BatchFixture;

// Turns the event loop for at least the given time, in slices of up to 5 ms. The tests use it
// before checking that nothing more has happened: a plain sleep would hold back timers and queued
// signals, and such a check would then pass without proving anything.
void waitMilliseconds(qint64 ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Three quality changes 50 ms apart restart staging once, no earlier than
// the debounce after the last; a suffix change in between does not count.
TEST_F(BatchPlan, EncodingChangesRestartStagingOnceAfterTheDebounce)
{
    // Only this test passes a debounce of its own choice, since the timing itself is under test
    // here.
    Batch& b = make(singlePlan(), Batch::defaultPlanDebounce);
    importAndStage({fileURL(image("a.png"))});
    ASSERT_EQ(runner->runs.size(), 1);

    // The changes come 50 ms apart without the event loop running in
    // between, so however slow the machine, the debounce cannot end between
    // two of them; a debounce that the later changes did not restart would
    // be due less than 180 ms after the last one.
    QElapsedTimer sinceLast;
    // The first change goes out without a pause, so the three span about 100 ms. The suffix change
    // falls between 0.6 and 0.7.
    for (double quality : {0.5, 0.6, 0.7}) {
        if (quality != 0.5)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        b.apply(Change::setQuality(quality));
        // Restarted on each pass, so after the loop it counts from the 0.7 change.
        sinceLast.start();
        if (quality == 0.6)
            b.apply(Change::setFilenameSuffix("s"));
    }
    EXPECT_EQ(runner->runs.size(), 1);
    // The output falls back to pending with the change itself; only the new run waits for the
    // debounce.
    EXPECT_TRUE(outputAt(0).isPending());
    spinUntil([&] { return runner->runs.size() == 2; });
    EXPECT_GE(sinceLast.elapsed(), 180);
    // Leaves time for a surplus run to show up, such as one for each of the three changes or one
    // for the suffix.
    waitMilliseconds(250);
    EXPECT_EQ(runner->runs.size(), 2);
    EXPECT_EQ(lastRun().jobs.at(0).specs.at(0).quality, 0.7);

    // Nothing restarts while paused.
    b.cancelEncoding();
    b.apply(Change::setQuality(0.9));
    waitMilliseconds(250);
    EXPECT_EQ(runner->runs.size(), 2);
}

TEST_F(BatchPlan, ClampsAndRememberedSize)
{
    // The rows run in order on one batch, so each starts from what the rows before it left. The
    // quality, limit and remembered size are those expected after the row's change.
    struct Case {
        Change change;
        double quality;
        std::optional<qint64> limit;
        qint64 remembered;
    };
    // Quality is held to 0.1 to 1.0 and the limit to 16 to 30000. A limit of 8 becomes 16 and is
    // remembered as 16. After 40000 has become 30000, clearing the limit leaves 30000 remembered,
    // and that is what switching resizing on brings back.
    const Case cases[] = {
        {Change::setQuality(1.5), 1.0, std::nullopt, 2048},
        {Change::setQuality(0.02), 0.1, std::nullopt, 2048},
        {Change::setMaxDimension(8), 0.1, 16, 16},
        {Change::setMaxDimension(40000), 0.1, 30000, 30000},
        {Change::setMaxDimension(std::nullopt), 0.1, std::nullopt, 30000},
        {Change::setResizeEnabled(true), 0.1, 30000, 30000},
        {Change::setResizeEnabled(false), 0.1, std::nullopt, 30000},
    };
    // Two outputs, so that a change reaching only the first would be noticed.
    Batch& b = make(multiPlan({definition("a", OutputFormat::jpeg), definition("b", OutputFormat::webp)}));
    for (const Case& c : cases) {
        b.apply(c.change);
        for (const OutputDefinition& d : b.outputPlan().outputs()) {
            EXPECT_EQ(d.quality, c.quality);
            EXPECT_EQ(d.maxDimension, c.limit);
        }
        EXPECT_EQ(b.outputPlan().rememberedMaxDimension(), c.remembered);
    }
    // Every kept change is stored.
    EXPECT_EQ(BatchPersistence(defaults.get()).loadPlan(OutputPlan()), b.outputPlan());
}

// A remembered size read from the settings is kept as stored, but switching
// resizing on hands the outputs a limit inside 16 to 30000: a limit of 0 or
// below would scale every image to nothing, and the stored plan holds the
// clamped limit anyway.
TEST_F(BatchPlan, ResizingOnClampsARememberedSizeFromTheSettings)
{
    struct Case {
        qint64 remembered;
        qint64 limit;
    };
    const Case cases[] = {{0, 16}, {-5, 16}, {50000, 30000}, {1200, 1200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remembered);
        OutputPlan plan = singlePlan(OutputFormat::jpeg);
        // The plan takes the value as it is, even 0 or -5. The clamp comes when resizing is
        // switched on and touches the outputs' limit, not the remembered size.
        plan.setRememberedMaxDimension(c.remembered);
        Batch& b = make(plan);
        importAndWait({fileURL(image("a.png"))});
        b.apply(Change::setResizeEnabled(true));
        EXPECT_EQ(b.outputPlan().outputs().first().maxDimension, c.limit);
        EXPECT_EQ(b.outputPlan().rememberedMaxDimension(), c.remembered);
        // Read without waiting after the change, so the new run has to exist by the time apply
        // returns, and its specs must carry the clamped limit.
        EXPECT_EQ(lastRun().jobs.at(0).specs.at(0).maxDimension, c.limit);
        EXPECT_EQ(BatchPersistence(defaults.get()).loadPlan(OutputPlan()), b.outputPlan());
        // Ends this round's batch and lets its pending events run out before the next make. The
        // reference b must not be used after this.
        batch.reset();
        drain();
    }
}

TEST_F(BatchPlan, PresetsAndFormats)
{
    Batch& b = make(singlePlan(OutputFormat::avif, OutputDestination::alongside(), 1200));
    b.apply(Change::setQuality(0.6));
    b.apply(Change::setAutoOptimize(true));
    const PipelinePreset three = PipelinePreset::builtIn().at(0);
    ASSERT_EQ(three.outputs.size(), 3);
    // The preset brings its own formats and ids, while the quality of 0.6, the automatic
    // optimizing and the limit of 1200 carry over to each of its outputs.
    b.apply(Change::setPreset(three));
    QStringList ids;
    for (const OutputDefinition& d : b.outputPlan().outputs()) {
        ids.append(d.id);
        EXPECT_EQ(d.quality, 0.6);
        EXPECT_TRUE(d.autoOptimize);
        EXPECT_EQ(d.maxDimension, 1200);
    }
    EXPECT_EQ(ids, (QStringList{three.id + ".0", three.id + ".1", three.id + ".2"}));
    EXPECT_EQ(b.outputPlan().presetID(), three.id);

    // Leaving the preset keeps the first output's values.
    const OutputFormat firstFormat = b.outputPlan().outputs().first().format;
    b.apply(Change::setPreset(std::nullopt));
    ASSERT_EQ(b.outputPlan().outputs().size(), 1);
    // A plan without a preset names its one output "single". The comparison covers the id along
    // with the values.
    OutputDefinition single = definition("single", firstFormat, 0.6);
    single.autoOptimize = true;
    single.maxDimension = 1200;
    EXPECT_EQ(b.outputPlan().outputs().first(), single);
    EXPECT_EQ(b.outputPlan().presetID(), std::nullopt);

    // A format change leaves a preset for one output; without a preset it
    // changes every output and keeps the ids.
    b.apply(Change::setPreset(three));
    b.apply(Change::setFormat(OutputFormat::webp));
    single.format = OutputFormat::webp;
    EXPECT_EQ(b.outputPlan().outputs(), QList<OutputDefinition>{single});
    b.apply(Change::replaceOutputs({definition("x", OutputFormat::png), definition("y", OutputFormat::gif)}));
    b.apply(Change::setFormat(OutputFormat::jpeg));
    EXPECT_EQ(b.outputPlan().outputs(),
              (QList<OutputDefinition>{definition("x", OutputFormat::jpeg), definition("y", OutputFormat::jpeg)}));
    // An empty list is ignored, so the two outputs from before remain and the plan is not left
    // without any.
    b.apply(Change::replaceOutputs({}));
    EXPECT_EQ(b.outputPlan().outputs().size(), 2);
}

TEST_F(BatchPlan, OverwriteNeedsASingleOutput)
{
    Batch& b = make(singlePlan(OutputFormat::jpeg, OutputDestination::overwrite()));
    const PipelinePreset two = PipelinePreset::retina(OutputFormat::jpeg);
    // The preset wins over the destination: the plan takes its several outputs and gives up
    // overwriting, with a notice.
    b.apply(Change::setPreset(two));
    EXPECT_EQ(b.outputPlan().destination(), OutputDestination::alongside());
    ASSERT_EQ(b.notices().size(), 1);
    EXPECT_EQ(b.notices().at(0).kind, BatchNotice::Kind::outputPlanFellBackFromOverwrite);
    EXPECT_EQ(b.notices().at(0).message,
              "Multiple outputs can't overwrite one input. The destination was changed to Alongside.");

    // Taken after the fallback, so that the refused change below can be shown to alter neither the
    // plan nor its stored form.
    const auto stored = defaults->data(DefaultsKeys::outputPlan);
    const OutputPlan before = b.outputPlan();
    b.apply(Change::setDestination(OutputDestination::overwrite()));
    EXPECT_EQ(b.outputPlan(), before);
    EXPECT_EQ(defaults->data(DefaultsKeys::outputPlan), stored);
    ASSERT_EQ(b.notices().size(), 2);
    EXPECT_EQ(b.notices().at(1).kind, BatchNotice::Kind::overwriteUnavailable);
    EXPECT_EQ(b.notices().at(1).message, "Overwrite is unavailable while the Output Plan creates multiple files.");
    EXPECT_FALSE(b.notices().at(1).undoable);
}

TEST_F(BatchPlan, WrittenOutputsSurviveAFormatChange)
{
    Batch& b = make(singlePlan(OutputFormat::png));
    importAndStage({fileURL(image("done.png"))});
    convertAndWait();
    ASSERT_TRUE(outputAt(0).isWritten());
    // A copy, so the whole output can be compared after the format change.
    const Output written = outputAt(0);
    // The newer import goes to the front: from here on outputAt(0) belongs to staged.png, and the
    // set of done.png moves to index 1.
    importAndStage({fileURL(image("staged.png"))});
    const QUuid stagedID = outputAt(0).id;

    b.apply(Change::setFormat(OutputFormat::webp));
    ASSERT_EQ(b.assetSets().size(), 2);
    EXPECT_EQ(b.assetSets().at(1).outputs, QList<Output>{written});
    ASSERT_EQ(b.assetSets().at(0).outputs.size(), 1);
    // A new id means the staged output was replaced rather than edited.
    EXPECT_NE(outputAt(0).id, stagedID);
    EXPECT_EQ(outputAt(0).definition.format, OutputFormat::webp);
    EXPECT_EQ(outputAt(0).plannedURL.fileName(), "staged.webp");
    // The replaced output's artifact is gone too, and its successor has not been staged yet.
    EXPECT_EQ(BatchTestAccess::artifactCount(b), 0);
}

// Choosing again what the plan already says keeps every staged output; the
// plan is still stored.
TEST_F(BatchPlan, ReapplyingTheCurrentEncodingKeepsStagedOutputs)
{
    const PipelinePreset preset = PipelinePreset::builtIn().at(1);
    // Each row pairs a plan with a change to a value it already has. This leans on singlePlan
    // starting at quality 0.82, without automatic optimizing and without a limit; with other
    // starting values the rows would be real changes.
    const struct {
        OutputPlan plan;
        Change change;
    } cases[] = {
        {singlePlan(OutputFormat::webp), Change::setFormat(OutputFormat::webp)},
        {singlePlan(OutputFormat::webp), Change::setQuality(0.82)},
        {singlePlan(OutputFormat::webp), Change::setAutoOptimize(false)},
        {singlePlan(OutputFormat::webp), Change::setResizeEnabled(false)},
        {OutputPlan(preset, 0.82, std::nullopt, QString(), OutputDestination::alongside()), Change::setPreset(preset)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change.value.index());
        Batch& b = make(c.plan);
        importAndStage({fileURL(image("kept.png"))});
        const QList<Output> staged = b.assetSets().at(0).outputs;
        ASSERT_TRUE(staged.at(0).isStaged());
        const qsizetype runs = runner->runs.size();

        b.apply(c.change);
        // Gives a restart that the change might have queued the chance to run before the counts
        // are compared.
        drain();
        EXPECT_EQ(b.assetSets().at(0).outputs, staged);
        EXPECT_EQ(runner->runs.size(), runs);
        EXPECT_EQ(BatchTestAccess::artifactCount(b), staged.size());
        EXPECT_EQ(BatchPersistence(defaults.get()).loadPlan(OutputPlan()), b.outputPlan());
        batch.reset();
    }
}

TEST_F(BatchPlan, NamingChangesOnlyRenamePlannedFiles)
{
    Batch& b = make(singlePlan(OutputFormat::jpeg));
    importAndStage({fileURL(image("photo.png"))});
    const Output before = outputAt(0);
    // The slash, the colon and the outer spaces are dropped, which leaves "small"; a hyphen then
    // joins it to the name, giving photo-small.jpg.
    b.apply(Change::setFilenameSuffix(" sm/al:l "));
    EXPECT_EQ(b.outputPlan().filenameSuffix(), "small");
    EXPECT_EQ(outputAt(0).id, before.id);
    EXPECT_EQ(outputAt(0).state, before.state);
    EXPECT_EQ(outputAt(0).plannedURL.fileName(), "photo-small.jpg");
    // The snippet quotes the planned file names, so it has to follow the rename.
    EXPECT_TRUE(b.assetSets().at(0).snippet->html.contains("photo-small.jpg"));
    EXPECT_EQ(runner->runs.size(), 1);
    EXPECT_EQ(BatchTestAccess::artifactCount(b), 1);
}

TEST_F(BatchPlan, ChangesWhileWritingWaitForTheInstall)
{
    Batch& b = make(singlePlan(OutputFormat::jpeg));
    importAndStage({fileURL(image("photo.png"))});
    // Returns while the write is still going on. No event loop runs before the two changes, so
    // both fall inside the write.
    b.convertStaged();
    ASSERT_TRUE(b.activity().isWriting);
    b.apply(Change::setQuality(0.5));
    b.apply(Change::setFilenameSuffix("later"));
    // The changes are held back, so the plan still shows its starting quality.
    EXPECT_EQ(b.outputPlan().quality(), 0.82);
    QList<BatchNotice::Kind> seenAtPlanChange;
    // Notes which notices exist at the moment the plan changes. With convertFinished as the first,
    // the install was reported before the held changes were applied.
    QObject::connect(&b, &Batch::outputPlanChanged, [&] {
        for (const BatchNotice& n : b.notices())
            seenAtPlanChange.append(n.kind);
    });
    spinUntil([&] { return !b.activity().isWriting; });
    EXPECT_EQ(b.outputPlan().quality(), 0.5);
    EXPECT_EQ(b.outputPlan().filenameSuffix(), "later");
    ASSERT_FALSE(seenAtPlanChange.isEmpty());
    EXPECT_EQ(seenAtPlanChange.first(), BatchNotice::Kind::convertFinished);
}

} // namespace
