// SPDX-License-Identifier: MIT
#include "BatchTestSupport.h"
#include "Unwritable.h"

#include "install/OutputTag.h"
#include "session/FileDiscovery.h"

#include <map>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using namespace dorvtest;
namespace fs = std::filesystem;

using BatchConvert = BatchFixture;

// Standardizes the URL before converting it, so a location reported by the batch can be compared
// with a path the test built from its own folder, or handed to a file system call.
fs::path pathOf(const QUrl& url)
{
    return FilePath::fromURL(FileDiscovery::standardized(url));
}

TEST_F(BatchConvert, AllInstalledInListOrderWithOneUndoableNotice)
{
    Batch& b = make(singlePlan(OutputFormat::jpeg));
    // The files are given as c, a, b on purpose. The reveal list below is expected as a, b, c, so
    // a notice that merely echoed the order of import would fail.
    importAndStage({fileURL(image("c.png")), fileURL(image("a.png")), fileURL(image("b.png"))});
    convertAndWait();

    ASSERT_EQ(b.notices().size(), 1);
    const BatchNotice& notice = b.notices().at(0);
    EXPECT_EQ(notice.kind, BatchNotice::Kind::convertFinished);
    EXPECT_EQ(notice.message, "Converted 3 outputs.");
    EXPECT_TRUE(notice.undoable);
    QStringList revealed;
    for (const QUrl& url : notice.revealURLs)
        revealed.append(url.fileName());
    EXPECT_EQ(revealed, (QStringList{"a.jpg", "b.jpg", "c.jpg"})); // list order
    for (qsizetype i = 0; i < 3; ++i) {
        // The state accessor yields a null pointer when the output is in another state, so the
        // ASSERT has to stand before the fields are read through it.
        const auto* written = outputAt(i).state.as<OutputState::Written>();
        ASSERT_TRUE(written);
        EXPECT_EQ(written->info.byteCount, 100);
        EXPECT_TRUE(fs::exists(pathOf(written->info.url)));
        // Before the convert the preview URL leads to the staged file. Once the output is written
        // it must lead to the installed file, because the staged one is used up, as the artifact
        // count of 0 below confirms.
        EXPECT_EQ(b.previewURL(outputAt(i).id), written->info.url);
    }
    EXPECT_TRUE(b.canUndo());
    EXPECT_EQ(BatchTestAccess::artifactCount(b), 0);
    ASSERT_TRUE(b.assetSets().at(0).snippet);
    EXPECT_EQ(b.assetSets().at(0).snippet->nameSource, Snippet::NameSource::final);
}

// A session that must end soon stops writing once the current file is in
// place: nothing is left half written, the rest stays staged for later.
TEST_F(BatchConvert, StoppingAfterTheCurrentFileLeavesTheRestStaged)
{
    // The stop is requested straight after the convert starts, with no event loop in between. With
    // 200 files queued, the request should arrive long before the last one is written.
    Batch& b = make(singlePlan(OutputFormat::jpeg));
    QList<QUrl> urls;
    for (int i = 0; i < 200; ++i)
        urls.append(fileURL(image("p" + std::to_string(i) + ".png")));
    importAndStage(urls);
    b.convertStaged();
    b.stopWritingAfterCurrentFile();
    // The stop does not end the writing at once: the file in progress is still put in place, so
    // the states can be counted only after isWriting has turned false.
    spinUntil([&] { return !b.activity().isWriting; });

    qsizetype written = 0, staged = 0;
    for (qsizetype i = 0; i < b.assetSets().size(); ++i) {
        const OutputState& state = outputAt(i).state;
        // There is no third outcome. An output is either written, with its file on disk, or still
        // staged. A failed or half-finished state trips the ASSERT in the other branch.
        if (const auto* done = state.as<OutputState::Written>()) {
            ++written;
            EXPECT_TRUE(fs::exists(pathOf(done->info.url)));
        } else {
            ASSERT_TRUE(state.is<OutputState::Staged>()) << i;
            ++staged;
        }
    }
    EXPECT_EQ(written + staged, 200);
    // Guards against an empty proof: if all 200 files were written before the stop took hold, the
    // checks above would pass without having tested anything.
    EXPECT_GT(staged, 0) << "the stop came after every file";
    // Each staged output still owns one artifact. If 3 files were written, 197 artifacts must
    // remain, otherwise the second convert would have nothing to install.
    EXPECT_EQ(BatchTestAccess::artifactCount(b), staged);

    // The next Convert writes the rest.
    convertAndWait();
    for (qsizetype i = 0; i < b.assetSets().size(); ++i)
        EXPECT_TRUE(outputAt(i).state.is<OutputState::Written>()) << i;
}

TEST_F(BatchConvert, PartialAndTotalFailureNotices)
{
    Batch& b = make(singlePlan(OutputFormat::jpeg));
    // List order puts a at 0, b at 1 and c at 2, so the loop below removes the staged files of b
    // and c and leaves a's to succeed.
    importAndStage({fileURL(image("a.png")), fileURL(image("b.png")), fileURL(image("c.png"))});
    // The staged files of two outputs vanish before the convert.
    for (qsizetype i : {1, 2})
        fs::remove(pathOf(*b.previewURL(outputAt(i).id)));
    convertAndWait();
    ASSERT_EQ(b.notices().size(), 1);
    EXPECT_EQ(b.notices().at(0).message, "Converted 1 output; 2 failed.");
    for (qsizetype i : {1, 2}) {
        const auto* failed = outputAt(i).state.as<OutputState::Failed>();
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->failure.phase, OutputFailure::Phase::writing);
        // The failed output keeps its artifact record although the test has removed the file
        // behind it. That record decides what a retry does: the output goes back to writing
        // instead of being encoded again.
        EXPECT_TRUE(failed->failure.stagedBytesAvailable);
        EXPECT_TRUE(failed->failure.retryable);
        ASSERT_TRUE(failed->staged);
        EXPECT_EQ(failed->staged->byteCount, 100);
    }
    EXPECT_EQ(BatchTestAccess::artifactCount(b), 2);
    // One convert gives one undo record, here covering a.jpg alone. The failed retry below writes
    // nothing, so it must neither add a record nor replace this one.
    EXPECT_EQ(BatchTestAccess::undoRecordCount(b), 1);

    // Nothing written: the failure notice, and the earlier undo stays.
    b.retryFailed();
    spinUntil([&] { return !b.activity().isWriting; });
    ASSERT_EQ(b.notices().size(), 2);
    EXPECT_EQ(b.notices().at(1).kind, BatchNotice::Kind::failure);
    EXPECT_EQ(b.notices().at(1).message, "No outputs were written. The staged bytes were kept for retry.");
    EXPECT_TRUE(b.notices().at(1).revealURLs.isEmpty());
    EXPECT_EQ(BatchTestAccess::undoRecordCount(b), 1);
}

TEST_F(BatchConvert, OverwriteWaitsForTheRightConfirmation)
{
    // The plan's format matches the source, so the output takes the very path of the original.
    // That is why the test can read the source path at the end and find the converted bytes.
    Batch& b = make(singlePlan(OutputFormat::png, OutputDestination::overwrite()));
    const auto source = image("photo.png");
    importAndStage({fileURL(source)});
    b.convertStaged();
    ASSERT_TRUE(b.overwriteRequest());
    EXPECT_FALSE(b.activity().isWriting);
    // Copied, not referenced, because the right confirmation clears the batch's request and the id
    // is needed after that point.
    const OverwriteRequest request = *b.overwriteRequest();
    EXPECT_EQ(request.outputIDs, QSet<QUuid>{outputAt(0).id});

    // A fresh random id stands for an answer to some other request. It must leave the pending
    // request in place and start no writing.
    b.confirmOverwrite(QUuid::createUuid());
    EXPECT_TRUE(b.overwriteRequest());
    EXPECT_FALSE(b.activity().isWriting);
    b.confirmOverwrite(request.id);
    EXPECT_FALSE(b.overwriteRequest());
    spinUntil([&] { return !b.activity().isWriting; });

    EXPECT_EQ(readFile(source), std::string(100, 'x'));
    ASSERT_EQ(b.notices().size(), 1);
    EXPECT_EQ(b.notices().at(0).message, "Converted 1 output.");
    // The original's bytes have been replaced, so the notice offers no undo and the batch has none
    // either, unlike a convert that writes beside its sources.
    EXPECT_FALSE(b.notices().at(0).undoable);
    EXPECT_FALSE(b.canUndo());
}

// The user's ways of changing a source between staging and Convert: each
// makes the staged bytes stale.
enum class Change { edited, touched, replaced, removed };

// Returns void because the ASSERT macros need it. They leave this function alone, so a failure
// here is recorded but the calling test carries on.
void change(const fs::path& file, Change how)
{
    // The times are read before anything is altered, since the touched and replaced cases both
    // build on the original values.
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    switch (how) {
    case Change::edited:
        writeFile(file, "the user's newer work");
        break;
    case Change::touched: { // same bytes, same size, another time
        // The time moves back, not forward: 1000.5 seconds becomes 900.0. A check that looked just
        // for a newer modification time would miss this change.
        const timespec times[2] = {before.st_atim, {before.st_mtim.tv_sec - 100, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        break;
    }
    case Change::replaced: { // same bytes and times, another file
        const fs::path copy = file.string() + ".new";
        fs::copy_file(file, copy);
        // A copy gets times of its own, so the original ones are put back before the rename.
        // Content, size and modification time then all match, and what gives the change away is
        // that the path now leads to another file.
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, copy.c_str(), times, 0), 0);
        fs::rename(copy, file);
        break;
    }
    case Change::removed:
        fs::remove(file);
        break;
    }
}

// Edited and removed sources share this one wording, so the tests need just the file name to build
// the expected message.
QString changedMessage(const std::string& name)
{
    return QString::fromStdString(name) + " was changed or removed after Dorv prepared it.";
}

// Outputs by their source's file name.
const Output& outputOf(const Batch& b, const QString& sourceName)
{
    // The reference points into the batch's own list, so use it before the batch changes. Taking
    // output 0 is enough because the plans used with this helper make one output per source.
    for (const AssetSet& set : b.assetSets()) {
        if (set.source.url.fileName() == sourceName)
            return set.outputs.at(0);
    }
    // Throwing makes a misspelt or missing name end the test with an error, where returning a
    // reference would leave nothing valid to refer to.
    throw std::logic_error("no such item");
}

// A confirmed Overwrite replaces only originals that are as they were when
// staged; the others fail, are left as the user left them, and are staged
// again by a retry rather than installed from the old bytes.
TEST_F(BatchConvert, OverwriteSkipsSourcesChangedSinceStaging)
{
    Batch& b = make(singlePlan(OutputFormat::png, OutputDestination::overwrite()));
    // One source for each kind of change. The file kept.png stays out of this table as the control
    // that must still be overwritten in the same run.
    const std::pair<std::string, Change> changes[] = {{"edited.png", Change::edited},
                                                      {"touched.png", Change::touched},
                                                      {"replaced.png", Change::replaced},
                                                      {"removed.png", Change::removed}};
    QList<QUrl> urls{fileURL(image("kept.png"))};
    for (const auto& [name, how] : changes)
        urls.append(fileURL(image(name)));
    importAndStage(urls);
    // Records what the user left behind after each change. An empty optional means the file was
    // removed, so the convert must not bring it back.
    std::map<std::string, std::optional<std::string>> left;
    for (const auto& [name, how] : changes) {
        // The order matters: staging has finished and the convert has not begun, so the staged
        // bytes come from the old file. The snapshot is taken after the change, since the newer
        // content is what must survive.
        change(dir / "images" / name, how);
        left[name] = how == Change::removed ? std::nullopt : std::optional(readFile(dir / "images" / name));
    }

    b.convertStaged();
    ASSERT_TRUE(b.overwriteRequest());
    b.confirmOverwrite(b.overwriteRequest()->id);
    spinUntil([&] { return !b.activity().isWriting; });

    EXPECT_TRUE(outputOf(b, "kept.png").isWritten());
    EXPECT_EQ(readFile(dir / "images" / "kept.png"), std::string(100, 'x'));
    for (const auto& [name, how] : changes) {
        SCOPED_TRACE(name);
        const auto* failed = outputOf(b, QString::fromStdString(name)).state.as<OutputState::Failed>();
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->failure.message, changedMessage(name));
        EXPECT_EQ(failed->failure.phase, OutputFailure::Phase::writing);
        EXPECT_TRUE(failed->failure.retryable);
        // This differs from an ordinary write failure, which keeps its staged bytes. Here they
        // were made from a source that no longer exists in that form, so they are dropped and a
        // retry has to encode again.
        EXPECT_FALSE(failed->failure.stagedBytesAvailable);
        EXPECT_FALSE(failed->staged);
        const fs::path file = dir / "images" / name;
        EXPECT_EQ(fs::exists(file), left[name].has_value());
        if (left[name]) {
            EXPECT_EQ(readFile(file), *left[name]);
        }
    }
    ASSERT_EQ(b.notices().size(), 1);
    // Five files were imported: kept.png is written and the four changed ones fail. The artifact
    // count is then 0, because one staged file was installed and four were discarded.
    EXPECT_EQ(b.notices().at(0).message, "Converted 1 output; 4 failed.");
    EXPECT_EQ(BatchTestAccess::artifactCount(b), 0);

    b.retryFailed();
    // With no staged bytes left there is nothing to install, so the retry starts no writing. It
    // opens a second encoding run instead, and that run includes removed.png even though its file
    // is gone.
    EXPECT_FALSE(b.activity().isWriting);
    ASSERT_EQ(runner->runs.size(), 2);
    QStringList restaged;
    for (const EncodeJob& job : lastRun().jobs)
        restaged.append(job.source.url.fileName());
    // Sorted because the test is about which sources are staged again, not about the order of
    // their jobs.
    restaged.sort();
    EXPECT_EQ(restaged, (QStringList{"edited.png", "removed.png", "replaced.png", "touched.png"}));
}

// Alongside the originals nothing of the user's is replaced, so an edited
// source is staged again and converted from what it is now; a removed one
// fails and nothing is written for it.
TEST_F(BatchConvert, AlongsideRestagesSourcesChangedSinceStaging)
{
    Batch& b = make(singlePlan(OutputFormat::jpeg));
    importAndStage({fileURL(image("kept.png")), fileURL(image("edited.png")), fileURL(image("removed.png"))});
    change(dir / "images" / "edited.png", Change::edited);
    change(dir / "images" / "removed.png", Change::removed);
    convertAndWait();

    EXPECT_TRUE(outputOf(b, "kept.png").isWritten());
    EXPECT_TRUE(fs::exists(dir / "images" / "kept.jpg"));
    // The edited source must not yield a file in this first pass, since its staged bytes show the
    // older picture.
    EXPECT_FALSE(fs::exists(dir / "images" / "edited.jpg"));
    EXPECT_FALSE(fs::exists(dir / "images" / "removed.jpg"));
    const auto* failed = outputOf(b, "removed.png").state.as<OutputState::Failed>();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->failure.message, changedMessage("removed.png"));
    EXPECT_FALSE(failed->staged);
    ASSERT_EQ(b.notices().size(), 1);
    // Three sources give a total of two: kept.png is written, removed.png fails, and edited.png is
    // counted in neither number because it has gone back to staging.
    EXPECT_EQ(b.notices().at(0).message, "Converted 1 output; 1 failed.");

    // Staged again at once, from the edited file.
    EXPECT_TRUE(outputOf(b, "edited.png").state.is<OutputState::Staging>());
    ASSERT_EQ(runner->runs.size(), 2);
    ASSERT_EQ(lastRun().jobs.size(), 1);
    EXPECT_EQ(lastRun().jobs.at(0).source.url.fileName(), "edited.png");
    // The new run has to complete before the next convert, since the output is still in Staging
    // and a convert takes just what is staged.
    completeRun();
    convertAndWait();
    EXPECT_TRUE(outputOf(b, "edited.png").isWritten());
    EXPECT_TRUE(fs::exists(dir / "images" / "edited.jpg"));
    EXPECT_EQ(readFile(dir / "images" / "edited.png"), "the user's newer work");
}

TEST_F(BatchConvert, ConvertWithoutStagedFilesDoesNothing)
{
    Batch& b = make();
    importAndWait({fileURL(image("a.png"))});
    // Created after the import so that the import's own signals are not counted and a total of 0
    // speaks for the convert call alone.
    SignalCounts counts(b);
    b.convertStaged(); // still staging: nothing staged
    drain();
    EXPECT_EQ(counts.activity + counts.notices, 0);
}

// Refusals gather per folder; a refusal elsewhere replaces the request; a
// folder whose own permissions refuse says so; on this platform a grant
// cannot change permissions, so the retry refused again raises the request
// again.
TEST_F(BatchConvert, RefusedFoldersRaiseAccessRequests)
{
    Batch& b = make(singlePlan(OutputFormat::jpeg));
    const auto first = image("A/one.png");
    image("A/two.png");
    importAndStage({fileURL(dir / "images" / "A")});
    // Locked after the import and staging, because the setup itself has to create files in this
    // folder. The refusal then meets the install and nothing earlier.
    Unwritable lockA(dir / "images" / "A");
    if (!lockA.works)
        GTEST_SKIP() << "cannot make a folder refuse writing here";
    convertAndWait();
    ASSERT_TRUE(b.accessRequest());
    EXPECT_EQ(pathOf(b.accessRequest()->folder), dir / "images" / "A");
    // Both outputs were refused by the same folder, so they share one request instead of raising
    // two.
    EXPECT_EQ(b.accessRequest()->outputIDs, (QSet<QUuid>{outputAt(0).id, outputAt(1).id}));
    EXPECT_TRUE(b.accessRequest()->refusedByPermissions);
    const auto* failed = outputAt(0).state.as<OutputState::Failed>();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->failure.deniedFolder, b.accessRequest()->folder);
    EXPECT_EQ(b.notices().last().message, "No outputs were written. The staged bytes were kept for retry.");

    // New items go to the front of the list, so three.png is now output 0 and the two files of A
    // move to 1 and 2. The indices below rely on this.
    importAndStage({fileURL(image("B/three.png"))});
    Unwritable lockB(dir / "images" / "B");
    convertAndWait();
    ASSERT_TRUE(b.accessRequest());
    EXPECT_EQ(pathOf(b.accessRequest()->folder), dir / "images" / "B");
    EXPECT_EQ(b.accessRequest()->outputIDs, QSet<QUuid>{outputAt(0).id});

    // A copy is kept because the grant replaces the batch's request, and the old id is compared
    // with the new one later.
    const AccessRequest refused = *b.accessRequest();
    b.grantFolderAccess(refused.folder, QUuid::createUuid()); // wrong id: nothing
    EXPECT_EQ(b.accessRequest(), refused);
    b.grantFolderAccess(refused.folder, refused.id);
    EXPECT_TRUE(b.grants().isOpen(refused.folder));
    // Reads the grant back through a separate persistence object over the same defaults, which
    // shows that it was stored and not just held in the batch's memory.
    const QList<QUrl> granted = BatchPersistence(defaults.get()).grantedFolders();
    ASSERT_EQ(granted.size(), 1);
    EXPECT_EQ(pathOf(granted.at(0)), pathOf(refused.folder));
    ASSERT_TRUE(b.activity().isWriting); // retried at once
    spinUntil([&] { return !b.activity().isWriting; });
    ASSERT_TRUE(b.accessRequest());
    // The retry was refused again, so there is a request for the same folder, but with a new id.
    // An answer that still carries the old id would then be ignored, like the wrong id above.
    EXPECT_NE(b.accessRequest()->id, refused.id);

    // Writable again: Retry Failed installs without restaging. A request
    // stays while an output still waits for its folder, and goes once none
    // does.
    const qsizetype runs = runner->runs.size();
    // B opens while A stays locked. The retry therefore writes three.png and is refused for the
    // other two, which moves the request from B to A.
    lockB.release();
    b.retryFailed();
    spinUntil([&] { return !b.activity().isWriting; });
    EXPECT_TRUE(outputAt(0).isWritten());
    ASSERT_TRUE(b.accessRequest());
    EXPECT_EQ(pathOf(b.accessRequest()->folder), dir / "images" / "A");
    lockA.release();
    b.retryFailed();
    spinUntil([&] { return !b.activity().isWriting; });
    // The number of encoding runs has not changed since before the two retries, so all three files
    // were installed from the bytes staged earlier.
    EXPECT_EQ(runner->runs.size(), runs);
    for (qsizetype i = 0; i < 3; ++i)
        EXPECT_TRUE(outputAt(i).isWritten()) << i;
    EXPECT_TRUE(fs::exists(fs::path(first).replace_extension(".jpg")));
    EXPECT_FALSE(b.accessRequest());
}

TEST_F(BatchConvert, RetryStagesAgainOrInstallsAgain)
{
    Batch& b = make(singlePlan(OutputFormat::jpeg, OutputDestination::folder(fileURL(dir / "exports"))));
    importAndWait({fileURL(image("a.png")), fileURL(image("b.png"))});
    // The jobs are copied because lastRun() will mean a different run once the retry starts
    // another. They follow list order: a first, then b.
    const EncodeJob jobA = lastRun().jobs.at(0);
    const EncodeJob jobB = lastRun().jobs.at(1);
    // Sets up two kinds of failure. Source a fails while encoding and has no bytes to keep,
    // whereas b is staged and fails later, when it is installed.
    lastRun().sender.yield(
        BatchEvent::outputFailed(jobA.id, jobA.specs.at(0).id, DorvError::encodeFailed(OutputFormat::jpeg)));
    complete(jobB.id, jobB.specs.at(0).id);
    lastRun().sender.finish();
    spinUntil([&] { return !b.isStaging(); });

    // The export folder is missing: the install fails and keeps its bytes.
    convertAndWait();
    const auto* failed = outputAt(1).state.as<OutputState::Failed>();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->failure.phase, OutputFailure::Phase::writing);
    // A missing folder is not a refusal, so the user is not asked for access, which would not help
    // here.
    EXPECT_FALSE(b.accessRequest());

    fs::create_directories(dir / "exports");
    b.retryFailed();
    // One retry takes both paths: a is encoded again, while b goes straight to the install now
    // that its folder exists.
    EXPECT_TRUE(outputAt(0).state.is<OutputState::Staging>()); // staged again
    EXPECT_TRUE(b.activity().isWriting);                       // installed at once
    spinUntil([&] { return !b.activity().isWriting; });
    EXPECT_TRUE(outputAt(1).isWritten());
    EXPECT_TRUE(fs::exists(dir / "exports" / "b.jpg"));
    completeRun();
    EXPECT_TRUE(outputAt(0).isStaged());
}

// An overwrite under another name whose original could not be removed:
// Retry removes it, but only while the file that replaced it is unchanged.
TEST_F(BatchConvert, RetriedOriginalRemovalChecksTheWrittenFile)
{
    // From PNG to JPEG the overwrite has two steps: write kept.jpg, then remove kept.png. The
    // second can fail after the first has succeeded, and that gap is what this test is about.
    Batch& b = make(singlePlan(OutputFormat::jpeg, OutputDestination::overwrite()));
    const auto kept = image("kept.png");
    const auto changed = image("changed.png");
    importAndStage({fileURL(kept), fileURL(changed)});
    // The files are pinned, not their folder, so the new JPEG can still be written beside an
    // original that cannot be removed.
    Unwritable pinKept(kept);
    Unwritable pinChanged(changed);
    // Removing a file normally depends on the permissions of its folder, not on its own, so
    // pinning a single file takes root rights.
    if (!pinKept.works || ::geteuid() != 0)
        GTEST_SKIP() << "needs a file that refuses removal";
    b.convertStaged();
    b.confirmOverwrite(b.overwriteRequest()->id);
    spinUntil([&] { return !b.activity().isWriting; });
    ASSERT_EQ(b.notices().size(), 1);
    // Both outputs count as converted even though their originals remain, because the new files
    // are in place.
    EXPECT_EQ(b.notices().at(0).message, "Converted 2 outputs.");
    for (qsizetype i = 0; i < 2; ++i) {
        const auto* waiting = outputAt(i).state.as<OutputState::NeedsOriginalRemoval>();
        ASSERT_TRUE(waiting);
        EXPECT_EQ(waiting->failure.phase, OutputFailure::Phase::removingOverwrittenInput);
        EXPECT_TRUE(waiting->failure.retryable);
    }
    EXPECT_TRUE(b.canRetryFailed());

    // Still pinned: the removal fails again, retryable.
    b.retryFailed();
    // Removal is done within the retry call, with no writing to wait for, so the state can be
    // checked at once.
    EXPECT_TRUE(outputAt(0).state.is<OutputState::NeedsOriginalRemoval>());
    EXPECT_TRUE(fs::exists(kept));

    pinKept.release();
    pinChanged.release();
    // Someone edits the file that replaced "changed.png".
    const fs::path replacement = pathOf(*outputAt(0).writtenURL());
    ASSERT_EQ(replacement.filename(), "changed.jpg");
    writeFile(replacement, "edited");
    b.retryFailed();
    EXPECT_TRUE(outputAt(1).state.is<OutputState::Written>());
    EXPECT_FALSE(fs::exists(kept));
    const auto* refused = outputAt(0).state.as<OutputState::NeedsOriginalRemoval>();
    ASSERT_TRUE(refused);
    // Waiting cannot undo the edit, so the failure stops being retryable. With the other original
    // now removed, nothing is left for Retry Failed to do.
    EXPECT_FALSE(refused->failure.retryable);
    EXPECT_TRUE(fs::exists(changed)); // both files are still there
    EXPECT_FALSE(b.canRetryFailed());
}

// The original may be edited while its removal waits for a retry: the newer
// version is not what the user agreed to replace, so it stays.
TEST_F(BatchConvert, RetriedOriginalRemovalKeepsAnOriginalEditedSince)
{
    Batch& b = make(singlePlan(OutputFormat::jpeg, OutputDestination::overwrite()));
    const auto original = image("p.png");
    importAndStage({fileURL(original)});
    Unwritable pin(original);
    if (!pin.works || ::geteuid() != 0)
        GTEST_SKIP() << "needs a file that refuses removal";
    b.convertStaged();
    b.confirmOverwrite(b.overwriteRequest()->id);
    spinUntil([&] { return !b.activity().isWriting; });
    ASSERT_TRUE(outputAt(0).state.is<OutputState::NeedsOriginalRemoval>());

    // The pin goes first, so that once the original is edited, the edit is the one thing that can
    // keep it from being removed. The written JPEG is left untouched here.
    pin.release();
    writeFile(original, "a newer version");
    b.retryFailed();
    EXPECT_TRUE(fs::exists(original));
    const auto* kept = outputAt(0).state.as<OutputState::NeedsOriginalRemoval>();
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->failure.retryable);
    EXPECT_FALSE(b.canRetryFailed());
}

TEST_F(BatchConvert, InstantConvertWhenTheImportIsStaged)
{
    Batch& b = make(singlePlan(OutputFormat::jpeg));
    // importAndWait waits for the import, not for the encoding, so the run for a is still open
    // when b arrives and b has to wait its turn.
    importAndWait({fileURL(image("a.png"))}, ImportBehavior::convertWhenStaged);
    importAndWait({fileURL(image("b.png"))}, ImportBehavior::convertWhenStaged);
    completeRun(); // a's run; b waits for the next one
    // Both conditions are needed: isWriting is also false before the automatic convert has begun,
    // and the count of notices shows that it has ended.
    spinUntil([&] { return !b.activity().isWriting && b.notices().size() == 1; });
    // Output 1 is a.png, because b.png was imported later and stands in front of it.
    EXPECT_TRUE(outputAt(1).isWritten());
    EXPECT_FALSE(outputAt(0).isWritten());
    completeRun();
    spinUntil([&] { return b.notices().size() == 2 && !b.activity().isWriting; });
    EXPECT_TRUE(outputAt(0).isWritten());
    EXPECT_EQ(BatchTestAccess::cohortCount(b), 0);
}

} // namespace
