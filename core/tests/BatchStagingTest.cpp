// SPDX-License-Identifier: MIT
#include "BatchTestSupport.h"
#include "Unwritable.h"

namespace {

using namespace dorvtest;

using BatchStaging = BatchFixture;

// Lists the source file names in job order, so comparing the result with a list checks the order
// of a run as well as its contents.
QStringList jobNames(const FakeRunner::Run& run)
{
    QStringList names;
    for (const EncodeJob& job : run.jobs)
        names.append(job.source.url.fileName());
    return names;
}

TEST_F(BatchStaging, PriorityItemGoesFirstInTheNextRun)
{
    Batch& b = make();
    QList<QUrl> urls;
    for (int i = 1; i <= 5; ++i)
        urls.append(fileURL(image("item" + std::to_string(i) + ".png")));
    importAndWait(urls);
    ASSERT_EQ(runner->runs.size(), 1);
    EXPECT_EQ(jobNames(lastRun()), (QStringList{"item1.png", "item2.png", "item3.png", "item4.png", "item5.png"}));

    // The priority is set between cancel and resume because the first run already has its job
    // list; the resumed run is built anew from the pending outputs. Index 2 is item3, which moves
    // to the front while 1, 2, 4 and 5 keep their order.
    b.cancelEncoding();
    b.prioritize(b.assetSets().at(2).id());
    b.resumeEncoding();
    ASSERT_EQ(runner->runs.size(), 2);
    EXPECT_EQ(jobNames(lastRun()), (QStringList{"item3.png", "item1.png", "item2.png", "item4.png", "item5.png"}));

    // A priority item with nothing pending leaves the list order.
    b.cancelEncoding();
    // The random id matches no item, and the earlier priority no longer counts either: item3 goes
    // back to third.
    b.prioritize(QUuid::createUuid());
    b.resumeEncoding();
    EXPECT_EQ(jobNames(lastRun()), (QStringList{"item1.png", "item2.png", "item3.png", "item4.png", "item5.png"}));
}

TEST_F(BatchStaging, SpecsJoinThePlanSuffixAndTheVariantSuffix)
{
    // The suffixes are joined with nothing in between, plan first: "small" and "x2" give
    // "smallx2", and an empty plan suffix leaves "x2".
    for (const auto& [planSuffix, expected] : {std::pair{"small", "smallx2"}, std::pair{"", "x2"}}) {
        make(multiPlan({definition("a", OutputFormat::webp, 0.7, "x2")}, OutputDestination::alongside(), planSuffix));
        runner->runs.clear();
        importAndWait({fileURL(image("a.png"))});
        ASSERT_EQ(runner->runs.size(), 1);
        const OutputSpec& spec = lastRun().jobs.at(0).specs.at(0);
        EXPECT_EQ(spec.naming.suffix, QString::fromUtf8(expected));
        EXPECT_EQ(spec.variantSuffix, "x2");
        EXPECT_EQ(spec.quality, 0.7);
        // The spec carries the id of its output, which is how a later event finds the output it is
        // about.
        EXPECT_EQ(spec.id, batch->assetSets().at(0).outputs.at(0).id);
        std::filesystem::remove(dir / "images" / "a.png");
    }
}

TEST_F(BatchStaging, EventsOfACancelledRunChangeNothing)
{
    Batch& b = make();
    importAndWait({fileURL(image("a.png"))});
    const FakeRunner::Run first = lastRun();
    // Read before the cancel, so this is the number of the run that is about to be replaced.
    const qint64 oldRun = BatchTestAccess::generation(b);
    b.cancelEncoding();
    ASSERT_TRUE(b.assetSets().at(0).outputs.at(0).isPending());

    // Late events, through the cancelled stream and handed over directly.
    const EncodeJob& job = first.jobs.at(0);
    const EncodeResult result{job.id, job.specs.at(0).id, fileURL(dir / "staging" / "late.png"), 10, 5, 1,
                              1,      std::nullopt};
    first.sender.yield(BatchEvent::outputCompleted(result));
    first.sender.finish();
    drain();
    // The first attempt went through the stream of the cancelled run. This one skips the stream,
    // so the old run number is all that marks the event as late.
    BatchTestAccess::handleEvent(b, BatchEvent::outputCompleted(result), oldRun);
    EXPECT_TRUE(b.assetSets().at(0).outputs.at(0).isPending());
    EXPECT_EQ(BatchTestAccess::artifactCount(b), 0);
    EXPECT_TRUE(b.activity().isPaused);

    b.resumeEncoding();
    ASSERT_EQ(runner->runs.size(), 2);
    completeRun();
    EXPECT_TRUE(b.assetSets().at(0).outputs.at(0).isStaged());
}

// Of two outputs one completes before the stream finishes. The end of the stream has to settle the
// other, or it would stay in staging with no run left to report on it.
TEST_F(BatchStaging, RunThatEndsEarlyFailsWhatNeverReported)
{
    Batch& b = make(multiPlan({definition("a", OutputFormat::jpeg), definition("b", OutputFormat::webp)}));
    importAndWait({fileURL(image("a.png"))});
    const EncodeJob job = lastRun().jobs.at(0);
    complete(job.id, job.specs.at(0).id);
    lastRun().sender.finish();
    spinUntil([&] { return !b.isStaging(); });

    const auto& outputs = b.assetSets().at(0).outputs;
    EXPECT_TRUE(outputs.at(0).isStaged());
    const auto* failed = outputs.at(1).state.as<OutputState::Failed>();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->failure.message, "Staging ended before this output completed.");
    EXPECT_EQ(failed->failure.phase, OutputFailure::Phase::staging);
    // Worth another try, but there are no staged bytes to fall back on: both stagedBytesAvailable
    // and staged say so.
    EXPECT_TRUE(failed->failure.retryable);
    EXPECT_FALSE(failed->failure.stagedBytesAvailable);
    EXPECT_FALSE(failed->staged);
}

TEST_F(BatchStaging, FailedEventCarriesTheErrorMessage)
{
    Batch& b = make();
    importAndWait({fileURL(image("a.png"))});
    const EncodeJob job = lastRun().jobs.at(0);
    const DorvError error = DorvError::encodeFailed(OutputFormat::avif);
    lastRun().sender.yield(BatchEvent::outputFailed(job.id, job.specs.at(0).id, error));
    // An event about an output the session does not have is ignored.
    lastRun().sender.yield(BatchEvent::outputFailed(job.id, QUuid::createUuid(), error));
    lastRun().sender.finish();
    spinUntil([&] { return !b.isStaging(); });
    const auto* failed = b.assetSets().at(0).outputs.at(0).state.as<OutputState::Failed>();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->failure.message, error.errorDescription());
}

// Retry Failed offers only what a retry can change: not what the image is
// or an encoder this process lacks.
TEST_F(BatchStaging, OnlyFailuresARetryCanChangeAreRetryable)
{
    const struct {
        const char* name;
        DorvError error;
        bool retryable;
    } cases[] = {
        {"encode failed", DorvError::encodeFailed(OutputFormat::avif), true},
        {"unreadable", DorvError::unreadableSource(fileURL(image("a.png"))), true},
        {"animation to a still format", DorvError::animationUnsupported(OutputFormat::avif), false},
        {"too many frames", DorvError::tooManyFrames(fileURL(image("a.png"))), false},
        {"GIF soft transparency", DorvError::encoderUnavailable(OutputFormat::gif, QStringLiteral("soft")), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new batch with one output for each case, so canRetryFailed() depends on that one
        // failure and must agree with its retryable flag.
        Batch& b = make();
        importAndWait({fileURL(image("a.png"))});
        const EncodeJob job = lastRun().jobs.at(0);
        lastRun().sender.yield(BatchEvent::outputFailed(job.id, job.specs.at(0).id, c.error));
        lastRun().sender.finish();
        spinUntil([&] { return !b.isStaging(); });
        const auto* failed = b.assetSets().at(0).outputs.at(0).state.as<OutputState::Failed>();
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->failure.retryable, c.retryable);
        EXPECT_EQ(b.canRetryFailed(), c.retryable);
    }
}

// Every event rebuilds the snippets; a started job changes no output.
TEST_F(BatchStaging, SnippetsFollowEachEvent)
{
    // Two formats let the snippet be seen in three states: none, incomplete after the first
    // output, complete after the second.
    Batch& b = make(multiPlan({definition("a", OutputFormat::avif), definition("b", OutputFormat::jpeg)}));
    importAndWait({fileURL(image("photo.png"))});
    EXPECT_FALSE(b.assetSets().at(0).snippet);

    SignalCounts counts(b);
    const EncodeJob job = lastRun().jobs.at(0);
    const QList<OutputState> before = states();
    lastRun().sender.yield(BatchEvent::jobStarted(job.id));
    // A started job leaves the states as they were, so the signal is what shows here that the
    // event has been handled.
    spinUntil([&] { return counts.assetSets > 0; });
    EXPECT_EQ(states(), before);

    complete(job.id, job.specs.at(0).id);
    spinUntil([&] { return b.assetSets().at(0).outputs.at(0).isStaged(); });
    ASSERT_TRUE(b.assetSets().at(0).snippet);
    EXPECT_EQ(b.assetSets().at(0).snippet->completeness, Snippet::Completeness::incomplete);
    EXPECT_EQ(b.assetSets().at(0).snippet->nameSource, Snippet::NameSource::planned);
    // Names come from the source's base name and the output format: photo.png gives photo.avif and
    // later photo.jpg.
    EXPECT_TRUE(b.assetSets().at(0).snippet->html.contains("photo.avif"));

    complete(job.id, job.specs.at(1).id);
    spinUntil([&] { return b.assetSets().at(0).outputs.at(1).isStaged(); });
    EXPECT_EQ(b.assetSets().at(0).snippet->completeness, Snippet::Completeness::complete);
    EXPECT_TRUE(b.assetSets().at(0).snippet->html.contains("photo.jpg"));
}

// Items as an import scan of that many files would give them.
QList<Batch::ImportedSource> scanned(const std::filesystem::path& folder, int count, const std::string& prefix)
{
    QList<Batch::ImportedSource> list;
    for (int i = 0; i < count; ++i) {
        // No file is made here; the path serves as the identity. A second call for the same batch
        // and folder needs another prefix, or its identities would repeat the earlier ones.
        const auto path = folder / (prefix + std::to_string(i) + ".png");
        const SourceImage source{QUuid::createUuid(), fileURL(path), 1000, SourceKind::still, 8, 6, 1};
        list.append(
            Batch::ImportedSource{FileIdentity{FileIdentity::Path{QString::fromStdString(path.native())}}, source});
    }
    return list;
}

// In a large batch each staging event rebuilds the snippet of the one item it
// is about, never those of all the others; so does a further import.
TEST_F(BatchStaging, AnEventRebuildsOnlyTheSnippetOfItsItem)
{
    Batch& b = make(multiPlan({definition("a", OutputFormat::avif), definition("b", OutputFormat::jpeg)}));
    // The scan result is handed over directly, which gives 5000 items without 5000 files. The run
    // has been started by the time the call returns, so nothing is waited for.
    BatchTestAccess::finishImport(b, scanned(dir / "images", 5000, "item"));
    ASSERT_EQ(b.assetSets().size(), 5000);
    ASSERT_EQ(runner->runs.size(), 1);
    ASSERT_EQ(lastRun().jobs.size(), 5000);
    const qint64 run = BatchTestAccess::generation(b);
    // Counting starts at 0, so this is the job for item2500.png, well inside the list rather than
    // at an end.
    const EncodeJob job = lastRun().jobs.at(2500);
    const qsizetype item = 2500; // the run's jobs are in list order
    ASSERT_EQ(b.assetSets().at(item).id(), job.id);
    const QUrl staged = fileURL(dir / "staging" / "staged.avif");

    const struct {
        const char* name;
        BatchEvent event;
        bool hasSnippet;
    } cases[] = {
        {"started", BatchEvent::jobStarted(job.id), false},
        {"completed",
         BatchEvent::outputCompleted(EncodeResult{job.id, job.specs.at(0).id, staged, 1000, 100, 8, 6, std::nullopt}),
         true},
        {"failed", BatchEvent::outputFailed(job.id, job.specs.at(1).id, DorvError::encodeFailed(OutputFormat::jpeg)),
         true},
    };
    SignalCounts counts(b);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The build count is compared before and after one event, since earlier steps may have
        // added to it. A started job costs one build as well, even though it yields no snippet.
        const qint64 before = BatchTestAccess::snippetBuilds(b);
        const int signalsBefore = counts.assetSets;
        // Handing the event over with the current run number makes its effect visible at once,
        // with no wait that might let other work add to the count.
        BatchTestAccess::handleEvent(b, c.event, run);
        EXPECT_EQ(BatchTestAccess::snippetBuilds(b) - before, 1);
        EXPECT_EQ(b.assetSets().at(item).snippet.has_value(), c.hasSnippet);
        EXPECT_GT(counts.assetSets, signalsBefore);
    }
    EXPECT_EQ(b.assetSets().at(item).snippet->completeness, Snippet::Completeness::incomplete);
    EXPECT_TRUE(b.assetSets().at(item).snippet->html.contains("item2500.avif"));

    const qint64 before = BatchTestAccess::snippetBuilds(b);
    BatchTestAccess::finishImport(b, scanned(dir / "images", 1, "more"));
    EXPECT_EQ(b.assetSets().size(), 5001);
    // One new item, one build: the 5000 earlier items cost nothing.
    EXPECT_EQ(BatchTestAccess::snippetBuilds(b) - before, 1);
}

TEST_F(BatchStaging, OneRunAtATimeAndTheNextPicksUpWhatArrived)
{
    Batch& b = make();
    importAndWait({fileURL(image("a.png"))});
    importAndWait({fileURL(image("b.png"))});
    ASSERT_EQ(runner->runs.size(), 1);
    // A later import goes to the front of the list, so index 0 is b.png, still waiting while a.png
    // is being staged.
    EXPECT_TRUE(b.assetSets().at(0).outputs.at(0).isPending());
    completeRun();
    ASSERT_EQ(runner->runs.size(), 2);
    // Ending the first run starts the second, with just b.png since a.png is staged by now.
    EXPECT_EQ(jobNames(lastRun()), QStringList{"b.png"});
    completeRun();
    EXPECT_EQ(runner->runs.size(), 2);
    EXPECT_TRUE(b.canConvert());
}

// Freed memory goes back to the system once staging is over and on clear,
// not between runs that follow one another nor while a cancelled run's jobs
// still hold theirs.
TEST_F(BatchStaging, FreedMemoryGoesBackWhenStagingEndsAndOnClear)
{
    Batch& b = make();
    int releases = 0;
    BatchTestAccess::setFreedMemoryRelease(b, [&] { ++releases; });
    importAndWait({fileURL(image("a.png"))});
    importAndWait({fileURL(image("b.png"))});
    completeRun();
    // Draining gives a release queued between the two runs the chance to show up before the count
    // is checked.
    drain();
    ASSERT_EQ(runner->runs.size(), 2);
    EXPECT_EQ(releases, 0);

    completeRun();
    drain();
    EXPECT_FALSE(b.isStaging());
    EXPECT_EQ(releases, 1);

    importAndWait({fileURL(image("c.png"))});
    b.cancelEncoding();
    drain();
    EXPECT_EQ(releases, 1);

    b.clear();
    drain();
    EXPECT_EQ(releases, 2);
}

TEST_F(BatchStaging, PauseOnlyWhileStagingAndResumeOnlyWhilePaused)
{
    Batch& b = make();
    SignalCounts counts(b);
    b.cancelEncoding();
    b.resumeEncoding();
    EXPECT_FALSE(b.activity().isPaused);
    EXPECT_EQ(counts.activity, 0);

    importAndWait({fileURL(image("a.png"))});
    b.cancelEncoding();
    EXPECT_TRUE(b.activity().isPaused);
    EXPECT_FALSE(b.isStaging());
    b.cancelEncoding(); // nothing staging now: stays as it is
    EXPECT_TRUE(b.activity().isPaused);
}

// The end of a cancelled run, through its stream or handed over directly,
// neither fails the outputs of the run that replaced it nor ends that run.
TEST_F(BatchStaging, EndOfACancelledRunChangesNothing)
{
    Batch& b = make();
    importAndWait({fileURL(image("a.png"))});
    const FakeRunner::Run first = lastRun();
    const qint64 oldRun = BatchTestAccess::generation(b);
    b.cancelEncoding();
    b.resumeEncoding();
    // Both runs deal with the same output, so an end credited to the wrong run would fail an
    // output that is still being staged.
    ASSERT_EQ(runner->runs.size(), 2);
    ASSERT_TRUE(outputAt(0).state.is<OutputState::Staging>());

    first.sender.finish();
    drain();
    // With the current number this call would end the second run; with the old one it has no
    // effect.
    BatchTestAccess::runFinished(b, oldRun);
    EXPECT_TRUE(outputAt(0).state.is<OutputState::Staging>());
    EXPECT_TRUE(b.isStaging());
    EXPECT_EQ(runner->runs.size(), 2);

    completeRun();
    EXPECT_TRUE(outputAt(0).isStaged());
}

// Two batches in turn, each in its own block. Both take an import with convertWhenStaged and reach
// the end of staging without writing, the first because there is nothing to write, the second
// because overwriting needs a confirmation.
TEST_F(BatchStaging, InstantConvertFollowUps)
{
    // Every output failed: the cohort goes, nothing is written.
    {
        Batch& b = make();
        importAndWait({fileURL(image("a.png"))}, ImportBehavior::convertWhenStaged);
        const EncodeJob job = lastRun().jobs.at(0);
        lastRun().sender.yield(
            BatchEvent::outputFailed(job.id, job.specs.at(0).id, DorvError::encodeFailed(OutputFormat::avif)));
        lastRun().sender.finish();
        spinUntil([&] { return !b.isStaging(); });
        // The follow-up may come after isStaging() turns false, so pending work is drained before
        // checking that there is no write and no notice.
        drain();
        EXPECT_EQ(BatchTestAccess::cohortCount(b), 0);
        EXPECT_FALSE(b.activity().isWriting);
        EXPECT_TRUE(b.notices().isEmpty());
    }
    // The destination became overwrite after the import: staged only, one
    // notice once the last output is staged.
    {
        Batch& b = make(singlePlan(OutputFormat::jpeg));
        runner->runs.clear();
        importAndWait({fileURL(image("b.png"))}, ImportBehavior::convertWhenStaged);
        // Changing the destination keeps the run going, with no new run and no notice yet; the
        // destination in force when staging ends decides the follow-up.
        b.apply(OutputPlan::Change::setDestination(OutputDestination::overwrite()));
        ASSERT_TRUE(b.notices().isEmpty());
        ASSERT_EQ(runner->runs.size(), 1);
        completeRun();
        drain();
        EXPECT_FALSE(b.activity().isWriting);
        EXPECT_TRUE(outputAt(0).isStaged());
        ASSERT_EQ(b.notices().size(), 1);
        EXPECT_EQ(b.notices().at(0).kind, BatchNotice::Kind::overwriteUnavailable);
        EXPECT_EQ(b.notices().at(0).message,
                  "Instant Convert was staged only because Overwrite requires confirmation.");
        EXPECT_TRUE(b.notices().at(0).revealURLs.isEmpty());
        EXPECT_FALSE(b.notices().at(0).undoable);
        EXPECT_EQ(BatchTestAccess::cohortCount(b), 0);
        EXPECT_FALSE(b.overwriteRequest());
    }
}

// Final names once anything is written, listing only the written files;
// planned names otherwise, where a failed output counts only while it keeps
// its staged bytes.
TEST_F(BatchStaging, SnippetNamesFollowWrittenAndFailedOutputs)
{
    Batch& b = make(multiPlan({definition("a", OutputFormat::jpeg), definition("b", OutputFormat::png)}));
    // Each image gets a folder of its own, so that locking one later leaves the other as it is.
    const auto photo = image("shots/photo.png");
    importAndWait({fileURL(photo)});
    const EncodeJob job = lastRun().jobs.at(0);
    complete(job.id, job.specs.at(0).id, 100, "jpg");
    spinUntil([&] { return outputAt(0, 0).isStaged(); });
    // Converting writes the staged jpeg while the png is still in work, which gives an item with
    // one written output and one unfinished one.
    convertAndWait(); // the run goes on meanwhile
    ASSERT_TRUE(outputAt(0, 0).isWritten());
    ASSERT_TRUE(outputAt(0, 1).state.is<OutputState::Staging>());
    // Reads the snippet afresh on each call, from whichever item is first in the list. It
    // dereferences the optional, hence the check just below before the first use.
    auto snippet = [&] { return *b.assetSets().at(0).snippet; };
    ASSERT_TRUE(b.assetSets().at(0).snippet);
    EXPECT_EQ(snippet().nameSource, Snippet::NameSource::final);
    EXPECT_EQ(snippet().completeness, Snippet::Completeness::incomplete);
    EXPECT_TRUE(snippet().html.contains("photo.jpg"));

    complete(job.id, job.specs.at(1).id, 100, "png");
    lastRun().sender.finish();
    spinUntil([&] { return !b.isStaging(); });
    ASSERT_TRUE(outputAt(0, 1).isStaged());
    EXPECT_EQ(snippet().nameSource, Snippet::NameSource::final);
    EXPECT_EQ(snippet().completeness, Snippet::Completeness::incomplete);
    EXPECT_FALSE(snippet().html.contains("photo.png"));

    // Staged bytes kept by a refused install still count; a staging
    // failure does not.
    const auto other = image("locked/other.png");
    // This item goes to the front, so index 0 and snippet() now mean other.png.
    importAndWait({fileURL(other)});
    const EncodeJob second = lastRun().jobs.at(0);
    complete(second.id, second.specs.at(0).id, 100, "jpg");
    lastRun().sender.yield(
        BatchEvent::outputFailed(second.id, second.specs.at(1).id, DorvError::encodeFailed(OutputFormat::png)));
    lastRun().sender.finish();
    spinUntil([&] { return !b.isStaging(); });
    // Nothing of this item is written yet, so its names are planned ones even though the other
    // item has final names.
    EXPECT_EQ(snippet().nameSource, Snippet::NameSource::planned);
    EXPECT_EQ(snippet().completeness, Snippet::Completeness::incomplete);
    EXPECT_TRUE(snippet().html.contains("other.jpg"));

    Unwritable lock(dir / "images" / "locked");
    // Without a folder that refuses writing, the install would go through and leave no refused
    // output to check.
    if (!lock.works)
        GTEST_SKIP() << "cannot make a folder refuse writing here";
    convertAndWait();
    const auto* refused = outputAt(0, 0).state.as<OutputState::Failed>();
    ASSERT_TRUE(refused);
    // Unlike a staging failure, this one keeps its staged bytes, which is why other.jpg stays in
    // the snippet.
    ASSERT_TRUE(refused->staged);
    EXPECT_EQ(snippet().nameSource, Snippet::NameSource::planned);
    EXPECT_TRUE(snippet().html.contains("other.jpg"));
}

} // namespace
