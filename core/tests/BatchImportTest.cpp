// SPDX-License-Identifier: MIT
#include "BatchTestSupport.h"

#include "install/OutputTag.h"

#include <QThreadPool>

namespace {

using namespace dorvtest;

using BatchImport = BatchFixture;

QStringList sourceNames(const Batch& batch)
{
    QStringList names;
    for (const AssetSet& set : batch.assetSets())
        names.append(set.source.url.fileName());
    return names;
}

TEST_F(BatchImport, NewItemsComeFirstInNaturalOrderAndStageAtOnce)
{
    Batch& b = make();
    importAndWait({fileURL(image("z.png"))});
    ASSERT_EQ(runner->runs.size(), 1);
    // The first run is completed so that the next import can start a run of its own at once
    // instead of waiting behind it.
    completeRun();

    const auto folder = dir / "images" / "drop";
    // Created in an order that is neither alphabetical nor natural. Natural order puts a2 before
    // a10 because 2 is less than 10, while plain text comparison would put a10 first.
    for (const char* name : {"b.png", "a10.png", "a2.png"})
        image(std::string("drop/") + name);
    importAndWait({fileURL(folder)});

    EXPECT_EQ(sourceNames(b), (QStringList{"a2.png", "a10.png", "b.png", "z.png"}));
    ASSERT_TRUE(b.lastImport());
    EXPECT_EQ(b.lastImport()->addedAssetIDs.size(), 3);
    EXPECT_EQ(b.lastImport()->priorityAssetID, b.assetSets().at(0).id());
    ASSERT_EQ(runner->runs.size(), 2);
    QStringList staged;
    for (const EncodeJob& job : lastRun().jobs)
        staged.append(job.source.url.fileName());
    EXPECT_EQ(staged, (QStringList{"a2.png", "a10.png", "b.png"}));
    EXPECT_EQ(lastRun().directory, dir / "staging");
    // Covers the three new items and leaves out z.png at index 3, whose run was completed earlier.
    for (const AssetSet& set : b.assetSets().mid(0, 3))
        EXPECT_TRUE(set.outputs.at(0).state.is<OutputState::Staging>());
}

TEST_F(BatchImport, OneFileIsOneItemHoweverItIsReached)
{
    Batch& b = make();
    const auto file = image("dup/photo.png");
    std::filesystem::create_symlink(file, dir / "images" / "link.png");
    // Four routes lead to one file: its URL twice, the folder that holds it, and a symbolic link.
    // They must collapse into a single item.
    importAndWait(
        {fileURL(file), fileURL(file), fileURL(dir / "images" / "dup"), fileURL(dir / "images" / "link.png")});
    EXPECT_EQ(b.assetSets().size(), 1);
    completeRun();

    // Everything in the folder is known already: nothing is added, the
    // folder's access ends at once, nothing stages.
    SignalCounts counts(b);
    const QUrl folder = fileURL(dir / "images" / "dup");
    // The first import used this folder too, so the test measures the change in the count and not
    // its absolute value.
    const qint64 stopsBefore = access->stops.value(folder);
    importAndWait({folder});
    EXPECT_EQ(b.assetSets().size(), 1);
    ASSERT_FALSE(b.notices().isEmpty());
    EXPECT_EQ(b.notices().last().kind, BatchNotice::Kind::importAddedNothing);
    EXPECT_EQ(b.notices().last().message, "No new supported image files were found.");
    EXPECT_TRUE(b.lastImport()->addedAssetIDs.isEmpty());
    EXPECT_EQ(b.lastImport()->priorityAssetID, std::nullopt);
    EXPECT_EQ(access->stops.value(folder), stopsBefore + 1);
    EXPECT_EQ(runner->runs.size(), 1);
    EXPECT_EQ(counts.lastImport, 1);
}

TEST_F(BatchImport, FolderSkipsTaggedFilesThatAreTakenWhenGiven)
{
    Batch& b = make();
    image("tagged/plain.png");
    const auto tagged = image("tagged/output.png");
    // The tag marks a file as an output. A folder scan passes over it, so converting a folder
    // again does not take in earlier results, while a file the user names directly is still
    // accepted.
    OutputTag::tag(tagged);
    if (!OutputTag::isTagged(tagged))
        GTEST_SKIP() << "no user attributes on this file system";
    importAndWait({fileURL(dir / "images" / "tagged")});
    EXPECT_EQ(sourceNames(b), (QStringList{"plain.png"}));
    importAndWait({fileURL(tagged)});
    EXPECT_EQ(sourceNames(b), (QStringList{"output.png", "plain.png"}));
}

TEST_F(BatchImport, RejectedFilesAndFilesThatAreNotImages)
{
    Batch& b = make();
    const auto text = dir / "images" / "notes.txt";
    writeFile(text, "plain text");
    importAndWait({fileURL(text)});
    EXPECT_TRUE(b.assetSets().isEmpty());
    ASSERT_EQ(b.notices().size(), 1);
    EXPECT_EQ(b.notices().at(0).message, "No new supported image files were found.");

    // Looks like a PNG but holds no image. The content says image, so it
    // is an item (its staging fails); importing it again adds nothing.
    const auto broken = dir / "images" / "broken.png";
    // The length is given explicitly so that the string is exactly the 8 signature bytes, followed
    // by 64 bytes of filler. That is enough for sniffing the type but not for decoding.
    writeFile(broken, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\x01'));
    importAndWait({fileURL(broken)});
    ASSERT_EQ(b.assetSets().size(), 1);
    importAndWait({fileURL(broken), fileURL(text)});
    EXPECT_EQ(b.assetSets().size(), 1);
    // Three imports have given two notices: the text file alone, and the last import, where both
    // files added nothing. The import that added broken.png raised none.
    ASSERT_EQ(b.notices().size(), 2);
    EXPECT_EQ(b.notices().at(1).kind, BatchNotice::Kind::importAddedNothing);
}

// The image reader here sniffs the same content that discovery does, so a
// rejected file only comes from a scan that found it unreadable.
TEST_F(BatchImport, RejectedItemsKeepTheirPlaceButNeverStage)
{
    Batch& b = make();
    // Builds what a scan would report, with the kind chosen by the test. Handing it to
    // finishImport skips the real scan, which would recognize this file as a usable image.
    auto scanned = [&](const std::string& name, SourceKind kind) {
        const auto path = image(name);
        return Batch::ImportedSource{FileIdentity::of(fileURL(path)),
                                     SourceImage{QUuid::createUuid(), fileURL(path), 10, kind, 8, 6, 1}};
    };
    const Batch::ImportedSource rejected = scanned("bad.png", SourceKind::unsupported);
    BatchTestAccess::finishImport(b, {rejected});
    ASSERT_EQ(b.assetSets().size(), 1);
    EXPECT_EQ(b.assetSets().at(0).rejection, ImportFailure::unsupported);
    // A rejected item has no outputs, so there is nothing to stage for it and no run is started.
    EXPECT_TRUE(b.assetSets().at(0).outputs.isEmpty());
    EXPECT_EQ(b.lastImport()->priorityAssetID, std::nullopt);
    EXPECT_TRUE(runner->runs.isEmpty());

    // The same file again adds nothing; next to a good file it is not staged.
    BatchTestAccess::finishImport(b, {rejected});
    EXPECT_EQ(b.notices().last().message, "No new supported image files were found.");
    Batch::ImportedSource again = rejected;
    // The id is new but the file identity is the same, which shows that duplicates are found by
    // the file and not by the id of the source.
    again.source.id = QUuid::createUuid();
    BatchTestAccess::finishImport(b, {again, scanned("good.png", SourceKind::still)});
    // The list holds bad.png once and good.png once, and just the second gets a job.
    ASSERT_EQ(b.assetSets().size(), 2);
    ASSERT_EQ(runner->runs.size(), 1);
    ASSERT_EQ(lastRun().jobs.size(), 1);
    EXPECT_EQ(lastRun().jobs.at(0).source.url.fileName(), "good.png");
}

TEST_F(BatchImport, EmptyListDoesNothing)
{
    Batch& b = make();
    SignalCounts counts(b);
    b.importURLs({}, ImportBehavior::convertWhenStaged);
    drain();
    // An empty list returns without any signal, so there is no notice about finding nothing, and
    // no access is opened.
    EXPECT_EQ(counts.total(), 0);
    EXPECT_EQ(access->starts.size(), 0);
}

TEST_F(BatchImport, InstantConvertOverOriginalsIsStagedOnly)
{
    Batch& b = make(singlePlan(OutputFormat::jpeg, OutputDestination::overwrite()));
    b.importURLs({fileURL(image("a.png"))}, ImportBehavior::convertWhenStaged);
    // The notice is already there when importURLs returns, before the scan has ended, because the
    // plan's destination alone decides it.
    ASSERT_EQ(b.notices().size(), 1);
    EXPECT_EQ(b.notices().at(0).kind, BatchNotice::Kind::overwriteUnavailable);
    EXPECT_EQ(b.notices().at(0).message, "Instant Convert was staged only because Overwrite requires confirmation.");
    EXPECT_FALSE(b.notices().at(0).undoable);
    // The run does not exist until the import has ended, so completing it has to wait for this.
    spinUntil([&] { return b.activity().importingCount == 0; });
    completeRun();
    drain();
    EXPECT_FALSE(b.activity().isWriting);
    EXPECT_TRUE(b.assetSets().at(0).outputs.at(0).isStaged());
    EXPECT_EQ(b.notices().size(), 1);
    EXPECT_EQ(BatchTestAccess::cohortCount(b), 1); // a stage-only cohort stays
}

TEST_F(BatchImport, PausedImportAddsItemsWithoutStaging)
{
    Batch& b = make();
    importAndWait({fileURL(image("a.png"))});
    // Cancelling also pauses the batch. Later imports still add their items, but the outputs stay
    // pending and the run count stays at 1.
    b.cancelEncoding();
    ASSERT_TRUE(b.activity().isPaused);
    importAndWait({fileURL(image("b.png"))});
    EXPECT_EQ(b.assetSets().size(), 2);
    EXPECT_EQ(runner->runs.size(), 1);
    EXPECT_TRUE(b.assetSets().at(0).outputs.at(0).isPending());
}

TEST_F(BatchImport, EveryPlanOutputIsPlannedWithItsOwnName)
{
    Batch& b = make(multiPlan({definition("p.0", OutputFormat::avif), definition("p.1", OutputFormat::webp),
                               definition("p.2", OutputFormat::jpeg, 0.82, "@2x")},
                              OutputDestination::alongside(), "web"));
    importAndWait({fileURL(image("photo.png"))});
    ASSERT_EQ(b.assetSets().size(), 1);
    const auto& outputs = b.assetSets().at(0).outputs;
    ASSERT_EQ(outputs.size(), 3);
    QStringList names;
    QSet<QUuid> ids;
    for (const Output& output : outputs) {
        names.append(output.plannedURL.fileName());
        ids.insert(output.id);
    }
    EXPECT_EQ(names, (QStringList{"photo-web.avif", "photo-web.webp", "photo-web@2x.jpg"}));
    EXPECT_EQ(ids.size(), 3);
}

TEST_F(BatchImport, ResultAfterTheSessionIsGoneIsDropped)
{
    make();
    batch->importURLs({fileURL(image("a.png"))}, ImportBehavior::stageOnly);
    // Destroys the batch while its scan may still be running on a pool thread.
    batch.reset();
    // The scan still ends on its thread; its result has nowhere to go.
    QThreadPool::globalInstance()->waitForDone();
    // The pool is waited for first, so a result posted by the scan is already queued when the
    // events are drained. Draining earlier could miss it and prove nothing.
    drain();
    EXPECT_TRUE(runner->runs.isEmpty());
}

TEST_F(BatchImport, LeasesEndWithTheLastItemOfTheirImport)
{
    Batch& b = make();
    const QUrl folder = fileURL(dir / "images" / "pair");
    image("pair/one.png");
    image("pair/two.png");
    importAndWait({folder});
    ASSERT_EQ(b.assetSets().size(), 2);
    // Access is opened once for the folder that was given, not once for each of the two files
    // found in it.
    EXPECT_EQ(access->starts.value(folder), 1);
    b.remove(b.assetSets().at(0).id());
    EXPECT_EQ(access->stops.value(folder), 0);
    // Index 0 now means the other file, since the first removal moved it up. With the last item of
    // the import gone, the folder's access ends.
    b.remove(b.assetSets().at(0).id());
    EXPECT_EQ(access->stops.value(folder), 1);
    EXPECT_EQ(BatchTestAccess::leaseCount(b), 0);
}

} // namespace
