// SPDX-License-Identifier: MIT
#include "BatchTestSupport.h"

#include "model/PipelinePreset.h"

namespace {

using namespace dorvtest;
namespace fs = std::filesystem;

using BatchUndo = BatchFixture;

// Checks what undo, remove and clear do to files, outputs, runs and notices. Most tests stage
// outputs through the fake runner, convert them and then change something before calling undo.
// Undo deletes a written file only if it is still the one the convert wrote, and hands its output
// back to staging, which starts a new run. The undo records serve once, and an import, an undo or
// a clear drops them. Within one import the items keep their order, but a later import goes in
// front, which decides what outputAt(0) means.
TEST_F(BatchUndo, RemovesOnlyUnchangedFilesAndRestagesThem)
{
    Batch& b = make(singlePlan(OutputFormat::jpeg));
    importAndStage({fileURL(image("a.png")), fileURL(image("b.png"))});
    convertAndWait();
    const fs::path edited = FilePath::fromURL(*outputAt(0).writtenURL());
    const fs::path untouched = FilePath::fromURL(*outputAt(1).writtenURL());
    // New content makes the file differ from what the convert recorded, so undo must leave it
    // alone.
    writeFile(edited, "changed by the user");

    const qsizetype runs = runner->runs.size();
    b.undoLastConvert();
    EXPECT_TRUE(fs::exists(edited));
    EXPECT_FALSE(fs::exists(untouched));
    // The first notice comes from the convert, the second from the undo.
    ASSERT_EQ(b.notices().size(), 2);
    EXPECT_EQ(b.notices().at(1).kind, BatchNotice::Kind::partialUndo);
    EXPECT_EQ(b.notices().at(1).message, "Undo removed 1 output and skipped 1 changed file.");
    EXPECT_TRUE(outputAt(0).isWritten());
    // The run starts inside undoLastConvert() itself, as no events are processed in between.
    ASSERT_EQ(runner->runs.size(), runs + 1);
    EXPECT_TRUE(outputAt(1).state.is<OutputState::Staging>());
    // The skipped output is still written, but its record is used up as well, so undo can't be
    // tried on it again.
    EXPECT_FALSE(b.canUndo());

    b.undoLastConvert(); // the records are gone
    EXPECT_EQ(b.notices().size(), 2);
    completeRun();
    EXPECT_TRUE(outputAt(1).isStaged());
}

TEST_F(BatchUndo, EveryFileGoneOrReplaced)
{
    Batch& b = make(singlePlan(OutputFormat::jpeg));
    importAndStage({fileURL(image("a.png")), fileURL(image("b.png")), fileURL(image("c.png"))});
    convertAndWait();
    fs::remove(FilePath::fromURL(*outputAt(0).writtenURL()));
    fs::remove(FilePath::fromURL(*outputAt(1).writtenURL()));
    // Same bytes, new file: not the one the convert wrote.
    const fs::path replaced = FilePath::fromURL(*outputAt(2).writtenURL());
    const std::string bytes = readFile(replaced);
    fs::remove(replaced);
    writeFile(replaced, bytes);

    const qsizetype runs = runner->runs.size();
    b.undoLastConvert();
    // Missing files count as changed: two deleted and one replaced make three.
    EXPECT_EQ(b.notices().last().message, "Undo removed 0 outputs and skipped 3 changed files.");
    EXPECT_TRUE(fs::exists(replaced));
    // No output was handed back, so there is nothing to stage and no run starts.
    EXPECT_EQ(runner->runs.size(), runs);
    EXPECT_FALSE(b.canUndo());
}

// Undo hands an output back with what the plan now says of it.
TEST_F(BatchUndo, UndoneOutputsTakeTheCurrentPlan)
{
    Batch& b = make(singlePlan(OutputFormat::jpeg));
    importAndStage({fileURL(image("a.png"))});
    // Imported on its own, so it lands in front: item 0 is b.png and item 1 is a.png.
    importAndStage({fileURL(image("b.png"))});
    b.convertStaged();
    spinUntil([&] { return !b.activity().isWriting; });
    ASSERT_TRUE(outputAt(0).isWritten());
    ASSERT_TRUE(outputAt(1).isWritten());

    b.apply(OutputPlan::Change::setQuality(0.5));
    b.apply(OutputPlan::Change::setFilenameSuffix("v2"));
    EXPECT_EQ(outputAt(0).definition.quality, 0.82); // kept while written
    b.undoLastConvert();
    EXPECT_EQ(outputAt(0).definition.quality, 0.5);
    EXPECT_EQ(outputAt(0).plannedURL.fileName(), "b-v2.jpg");
    // The output is encoded again at the new quality; the file staged at 0.82 is not used again.
    EXPECT_EQ(lastRun().jobs.at(0).specs.at(0).quality, 0.5);
    completeRun();

    // A definition that left the plan gives way to the plan's outputs.
    convertAndWait();
    const PipelinePreset retina = PipelinePreset::retina(OutputFormat::webp);
    b.apply(OutputPlan::Change::setPreset(retina));
    completeRun();
    // The written output stays beside the preset's two although the plan no longer has its
    // definition, because its file is on disk.
    ASSERT_EQ(b.assetSets().at(0).outputs.size(), 3); // written single + two new
    b.undoLastConvert();
    QStringList ids;
    for (const Output& output : b.assetSets().at(0).outputs)
        ids.append(output.definition.id);
    // The undone output has no definition left in the plan to return to, so it disappears and only
    // the preset's outputs remain.
    EXPECT_EQ(ids, (QStringList{retina.id + ".0", retina.id + ".1"}));
}

TEST_F(BatchUndo, RemoveDropsEverythingOfTheItem)
{
    Batch& b = make(singlePlan(OutputFormat::jpeg));
    const auto a = image("a.png");
    importAndStage({fileURL(a), fileURL(image("b.png"))});
    // The path is taken while the item exists; once it is removed, the session can't be asked for
    // it.
    const fs::path staged = FilePath::fromURL(*b.previewURL(outputAt(0).id));
    ASSERT_TRUE(fs::exists(staged));
    // An unknown id changes nothing.
    b.remove(QUuid::createUuid());
    EXPECT_EQ(b.assetSets().size(), 2);
    b.remove(b.assetSets().at(0).id());
    EXPECT_FALSE(fs::exists(staged));
    ASSERT_EQ(b.assetSets().size(), 1);
    importAndWait({fileURL(a)}); // the same file can come back
    EXPECT_EQ(b.assetSets().size(), 2);

    // Undo never touches the files of a removed item.
    completeRun();
    convertAndWait();
    // The item that came back was imported last, so index 0 is a.png and index 1 is b.png.
    const fs::path removedItemFile = FilePath::fromURL(*outputAt(0).writtenURL());
    const fs::path otherFile = FilePath::fromURL(*outputAt(1).writtenURL());
    // Removing the item drops its undo record too, so its written file stays while the undo
    // deletes the other one.
    b.remove(b.assetSets().at(0).id());
    b.undoLastConvert();
    EXPECT_TRUE(fs::exists(removedItemFile));
    EXPECT_FALSE(fs::exists(otherFile));
}

TEST_F(BatchUndo, RemoveDuringARunRestagesTheOthers)
{
    Batch& b = make(singlePlan(OutputFormat::jpeg));
    importAndWait({fileURL(image("a.png")), fileURL(image("b.png"))});
    ASSERT_EQ(runner->runs.size(), 1);
    // The run held both jobs, so it is given up and a new one starts at once with only the job
    // that remains.
    b.remove(b.assetSets().at(0).id());
    ASSERT_EQ(runner->runs.size(), 2);
    ASSERT_EQ(lastRun().jobs.size(), 1);
    EXPECT_EQ(lastRun().jobs.at(0).source.url.fileName(), "b.png");
    EXPECT_TRUE(outputAt(0).state.is<OutputState::Staging>());
    runner->runs.first().sender.finish(); // the cancelled run ends late
    // Nothing is expected to change, so there is no condition to spin on; the posted events are
    // simply run. The end of the old run must not touch an output that the new run is staging.
    drain();
    EXPECT_TRUE(outputAt(0).state.is<OutputState::Staging>());
}

TEST_F(BatchUndo, ClearWhileWritingWaitsForTheInstall)
{
    Batch& b = make(singlePlan(OutputFormat::jpeg));
    importAndStage({fileURL(image("a.png"))});
    // Not convertAndWait(): the install ends only once events are processed, so the calls below
    // all meet a session that is still writing.
    b.convertStaged();
    ASSERT_TRUE(b.activity().isWriting);
    b.apply(OutputPlan::Change::setQuality(0.4));
    // The clear is put off, not refused: the item is still there below and goes when the install
    // ends.
    b.clear();
    b.remove(b.assetSets().at(0).id()); // refused while writing
    b.undoLastConvert();
    EXPECT_EQ(b.assetSets().size(), 1);
    spinUntil([&] { return !b.activity().isWriting; });
    EXPECT_TRUE(b.assetSets().isEmpty());
    EXPECT_EQ(b.outputPlan().quality(), 0.4);
    // The convert's own notice is the only one, so the calls made while writing posted none.
    ASSERT_EQ(b.notices().size(), 1);
    EXPECT_EQ(b.notices().at(0).kind, BatchNotice::Kind::convertFinished);
    EXPECT_FALSE(b.canUndo());
    EXPECT_EQ(BatchTestAccess::leaseCount(b), 0);
    EXPECT_EQ(access->held(), 0);
}

TEST_F(BatchUndo, ClearEndsAPauseAndKeepsPlanAndNotices)
{
    Batch& b = make(singlePlan(OutputFormat::jpeg));
    importAndWait({fileURL(image("a.png"))});
    const fs::path staging = dir / "staging";
    b.cancelEncoding();
    b.apply(OutputPlan::Change::setDestination(OutputDestination::overwrite()));
    b.dismissNotice(QUuid::createUuid());
    b.clear();
    EXPECT_FALSE(b.activity().isPaused);
    EXPECT_TRUE(b.assetSets().isEmpty());
    EXPECT_EQ(b.outputPlan().destination(), OutputDestination::overwrite());
    // Clearing empties the session but keeps the staging folder itself.
    EXPECT_TRUE(fs::is_directory(staging));
    const qsizetype runs = runner->runs.size();
    importAndWait({fileURL(image("a.png"))});
    // A new run for the new import shows that the pause is really over.
    EXPECT_EQ(runner->runs.size(), runs + 1);
}

TEST_F(BatchUndo, DismissingANoticeKeepsTheOthersInOrder)
{
    Batch& b = make();
    // With one output this destination is allowed, so these edits post nothing.
    for (int i = 0; i < 3; ++i)
        b.apply(OutputPlan::Change::setDestination(OutputDestination::alongside()));
    b.apply(
        OutputPlan::Change::replaceOutputs({definition("a", OutputFormat::jpeg), definition("b", OutputFormat::png)}));
    // With two outputs overwrite is refused, and each try posts its own notice, which gives the
    // three counted below.
    for (int i = 0; i < 3; ++i)
        b.apply(OutputPlan::Change::setDestination(OutputDestination::overwrite()));
    ASSERT_EQ(b.notices().size(), 3);
    // A copy, since dismissing changes the session's list.
    const QList<BatchNotice> before = b.notices();
    b.dismissNotice(before.at(1).id);
    EXPECT_EQ(b.notices(), (QList<BatchNotice>{before.at(0), before.at(2)}));
}

// Undo offers the last conversion only: once its records are replaced or
// dropped, no notice still shows Undo.
TEST_F(BatchUndo, OnlyTheNoticeOfTheCurrentRecordsOffersUndo)
{
    Batch& b = make(singlePlan(OutputFormat::jpeg));
    // Reads the undo flags in the order of the notices, oldest first.
    const auto undoable = [&] {
        QList<bool> flags;
        for (const BatchNotice& notice : b.notices())
            flags.append(notice.undoable);
        return flags;
    };
    importAndStage({fileURL(image("a.png"))});
    convertAndWait();
    EXPECT_EQ(undoable(), QList<bool>{true});

    // A second conversion replaces the records.
    importAndStage({fileURL(image("b.png"))});
    EXPECT_EQ(undoable(), QList<bool>{false}); // the import dropped them
    convertAndWait();
    EXPECT_EQ(undoable(), (QList<bool>{false, true}));
    b.dismissNotice(b.notices().last().id);
    EXPECT_EQ(undoable(), QList<bool>{false});

    // Undo and clear drop them.
    importAndStage({fileURL(image("c.png"))});
    convertAndWait();
    ASSERT_EQ(undoable(), (QList<bool>{false, true}));
    // Made only now, so it counts just the signals of the undo.
    SignalCounts counts(b);
    b.undoLastConvert();
    // Still two notices: an undo that skips no file posts none of its own and only clears the
    // flag, with a single signal.
    EXPECT_EQ(undoable(), (QList<bool>{false, false}));
    EXPECT_EQ(counts.notices, 1);
    completeRun();
    convertAndWait();
    ASSERT_EQ(undoable().last(), true);
    b.clear();
    EXPECT_FALSE(undoable().contains(true));
}

} // namespace
