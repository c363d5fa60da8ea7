// SPDX-License-Identifier: MIT
#include "AppTestSupport.h"

#include "FileClipboard.h"
#include "Unwritable.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

using namespace dorvtest;
using Commands = ViewModelFixture;

// Runs view model commands against a session and checks what reaches the clipboard, the item list,
// the notices and the folder choosers. A test builds the view model with make(), fills the session
// through importAndWait and completeRun, then issues a command and reads the effect back from
// batch(), the clipboard or dialogs. The clipboard is shared by the whole process, so tests that
// expect it untouched first put known text there. Where a command asks the user something, dialogs
// supplies the answer, and its duringAlert hook runs while the question is open so that the
// session can change underneath it.
QClipboard& clipboard()
{
    return *QGuiApplication::clipboard();
}

TEST_F(Commands, RemovalSelectsWhatFollows)
{
    struct Case {
        const char* name;
        std::initializer_list<int> removed; // positions in a five-item list
        bool stranger;
        // Empty when no item is left to select.
        std::optional<int> selectedAfter; // position in the original list
    };
    // Removing 1 and 2 leaves 0, 3 and 4, and the selection goes to 3, the first survivor behind
    // the gap. Removing 3 and 4 leaves nothing behind the gap, so it falls back to 2, the nearest
    // one before it. Nothing is selected beforehand, yet a removal that hits no item still ends
    // with the first item selected.
    const Case cases[] = {
        {"middle", {1, 2}, false, 3},
        {"last two", {3, 4}, false, 2},
        {"all", {0, 1, 2, 3, 4}, false, std::nullopt},
        {"none of the list", {}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatchViewModel& model = make();
        const QList<QUuid> list = items(5);
        QSet<QUuid> removed;
        for (int p : c.removed)
            removed.insert(list.at(p));
        // This id is in no list, so it must not change the item count: the expected size subtracts
        // only the listed positions.
        if (c.stranger)
            removed.insert(QUuid::createUuid());
        model.removeItems(removed);
        EXPECT_EQ(batch().assetSets().size(), 5 - qsizetype(c.removed.size()));
        for (const QUuid& id : ids())
            EXPECT_FALSE(removed.contains(id));
        if (c.selectedAfter) {
            EXPECT_EQ(model.selectedItemID(), list.at(*c.selectedAfter));
            EXPECT_EQ(model.selectedItemIDs(), QSet<QUuid>{list.at(*c.selectedAfter)});
        } else {
            EXPECT_EQ(model.selectedItemID(), std::nullopt);
            EXPECT_TRUE(model.selectedItemIDs().isEmpty());
        }
        // Created after the first removal, so the signals of that removal are not counted.
        ViewModelSignals spies(model);
        model.removeItems({}); // an empty set does nothing
        EXPECT_EQ(spies.total(), 0);
    }
}

TEST_F(Commands, CopyTakesWrittenOutputsElseSources)
{
    BatchViewModel& vm = make(singlePlan(OutputFormat::jpeg));
    // The order matters: done.png is converted before staged.png is imported, otherwise
    // convertAndWait would write both and no staged item would be left.
    importAndWait({fileURL(image("done.png"))});
    completeRun();
    convertAndWait();
    importAndWait({fileURL(image("staged.png"))});
    completeRun();
    // A later import goes to the front of the list, so staged.png is at 0 and done.png at 1.
    const QUuid staged = ids().at(0), done = ids().at(1);
    // The dereference relies on convertAndWait having finished the write of this output.
    const QUrl written = *batch().assetSets().at(1).outputs.at(0).writtenURL();
    const QUrl stagedSource = batch().assetSets().at(0).source.url;
    const QUrl doneSource = batch().assetSets().at(1).source.url;

    EXPECT_EQ(vm.urlsForCopy({staged}), QList<QUrl>{stagedSource});
    // Sources and outputs are not mixed: as soon as one chosen item has a written file, only
    // written files are copied and the staged item contributes nothing.
    EXPECT_EQ(vm.urlsForCopy({staged, done}), QList<QUrl>{written});
    EXPECT_EQ(vm.urlsForCopy({done}), QList<QUrl>{written});
    EXPECT_TRUE(vm.urlsForCopy({QUuid::createUuid()}).isEmpty());

    // Both file forms on the clipboard; read back through paste's reader.
    vm.copyToPasteboard({staged, done});
    const QMimeData* data = clipboard().mimeData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->urls(), QList<QUrl>{written});
    // This form is a first line naming the operation, then one encoded URL per line, here without
    // a trailing line break.
    EXPECT_EQ(data->data(FileClipboard::gnomeCopiedFiles), "copy\n" + written.toEncoded());
    EXPECT_EQ(FileClipboard::read(data), QList<QUrl>{written});

    // Nothing to copy keeps what is there.
    clipboard().setText(QStringLiteral("kept"));
    vm.copyToPasteboard({QUuid::createUuid()});
    EXPECT_EQ(clipboard().text(), "kept");
}

TEST_F(Commands, PasteReadsLocalFilesInBothForms)
{
    BatchViewModel& vm = make();
    const QUrl a = fileURL(image("a.png"));
    const QUrl b = fileURL(image("b.png"));
    const QUrl web(QStringLiteral("https://example.com/c.png"));

    struct Case {
        const char* name;
        // A factory and not a ready object, because QClipboard::setMimeData takes ownership of
        // what it is given; each case builds its data just before handing it over.
        std::function<QMimeData*()> data;
        QList<QUrl> expected;
    };
    // In the first two cases the web address stands beside a local file and must be dropped while
    // the file is kept. The second also ends in a line break, which must not yield an empty entry.
    const Case cases[] = {
        {"uri list",
         [&] {
             auto* d = new QMimeData;
             d->setUrls({web, a});
             return d;
         },
         {a}},
        {"gnome",
         [&] {
             auto* d = new QMimeData;
             d->setData(FileClipboard::gnomeCopiedFiles, "copy\n" + b.toEncoded() + "\n" + web.toEncoded() + "\n");
             return d;
         },
         {b}},
        {"no files",
         [&] {
             auto* d = new QMimeData;
             d->setUrls({web});
             // Text that merely looks like a path is not a file reference, so it must not be read
             // as one.
             d->setText(QStringLiteral("/etc/passwd"));
             return d;
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clipboard().setMimeData(c.data());
        EXPECT_EQ(FileClipboard::read(clipboard().mimeData()), c.expected);
    }

    // Paste notes the files, then imports them (instant convert on).
    vm.setInstantConvert(true);
    // Not deleted here, since the clipboard owns it after setMimeData.
    auto* both = new QMimeData;
    both->setUrls({a, web, b});
    clipboard().setMimeData(both);
    vm.pasteFromClipboard();
    // The files keep their clipboard order, and the web address between them is not noted.
    EXPECT_EQ(vm.recentDocumentURLs(), (QList<QUrl>{a, b}));
    // The import runs on after pasteFromClipboard returns, so the list is only complete once the
    // importing count is back to zero.
    spinUntil([&] { return batch().activity().importingCount == 0; });
    EXPECT_EQ(batch().assetSets().size(), 2);

    // Nothing to paste: nothing noted or imported.
    clipboard().setText(QStringLiteral("plain"));
    const qsizetype before = batch().assetSets().size();
    // The earlier paste left two entries; they are cleared so that an empty list proves nothing
    // was noted.
    vm.clearRecentDocuments();
    vm.pasteFromClipboard();
    EXPECT_TRUE(vm.recentDocumentURLs().isEmpty());
    EXPECT_EQ(batch().activity().importingCount, 0);
    EXPECT_EQ(batch().assetSets().size(), before);
}

// Every import path asks the view model, which alone reads instant convert
// and Alt.
TEST_F(Commands, ImportConvertsWhenInstantConvertAndAltDisagree)
{
    struct Case {
        bool instant;
        Qt::KeyboardModifiers modifiers;
        bool converts;
    };
    // Alt inverts the setting for one import: the files convert exactly when instant and Alt
    // differ. With the setting on and Alt held the import only stages. Shift plays no part, and
    // Control beside Alt does not hide Alt.
    const Case cases[] = {
        {false, Qt::NoModifier, false},    {false, Qt::AltModifier, true},
        {true, Qt::NoModifier, true},      {true, Qt::AltModifier, false},
        {false, Qt::ShiftModifier, false}, {true, Qt::ControlModifier | Qt::AltModifier, false},
    };
    BatchViewModel& vm = make();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "instant " << c.instant << " modifiers " << c.modifiers.toInt());
        // Leaves each case with one item, which the size check and the reads at position 0 below
        // depend on.
        batch().clear();
        vm.setInstantConvert(c.instant);
        // The counter gives each case its own file name, so an earlier case's file or output
        // cannot be mistaken for this one.
        const QUrl url = fileURL(image("import" + std::to_string(n++) + ".png"));
        vm.importURLs({url}, c.modifiers);
        EXPECT_EQ(vm.recentDocumentURLs().first(), url);
        // Three steps in this order: the import must end before there is a job to complete, and a
        // write can only start from a completed job. For a case that converts nothing, the last
        // wait ends at once.
        spinUntil([&] { return batch().activity().importingCount == 0; });
        completeRun();
        spinUntil([&] { return !batch().activity().isWriting; });
        ASSERT_EQ(batch().assetSets().size(), 1);
        EXPECT_EQ(batch().assetSets().at(0).outputs.at(0).isWritten(), c.converts);
    }

    // No URLs: nothing noted or imported.
    batch().clear();
    vm.clearRecentDocuments();
    vm.importURLs({}, Qt::AltModifier);
    EXPECT_TRUE(vm.recentDocumentURLs().isEmpty());
    EXPECT_EQ(batch().activity().importingCount, 0);
    EXPECT_TRUE(batch().assetSets().isEmpty());
}

TEST_F(Commands, SnippetIsCopiedAsPlainText)
{
    BatchViewModel& vm = make(singlePlan(OutputFormat::jpeg));
    clipboard().setText(QStringLiteral("kept"));
    vm.copySnippet(); // nothing selected
    EXPECT_EQ(clipboard().text(), "kept");

    importAndWait({fileURL(image("photo.png"))});
    completeRun();
    // copySnippet takes no argument and works on the selected item, so the import alone would not
    // be enough.
    vm.select(ids().at(0), SelectionMode::replace);
    // Stops the test here if there is no snippet, since the comparison below dereferences it.
    ASSERT_TRUE(vm.selectedItem()->snippet);
    vm.copySnippet();
    const QMimeData* data = clipboard().mimeData();
    EXPECT_EQ(data->text(), vm.selectedItem()->snippet->html);
    // The snippet is HTML source meant to be pasted as text; an HTML form on the clipboard would
    // make a rich text editor render it instead.
    EXPECT_FALSE(data->hasHtml());
    EXPECT_FALSE(data->hasUrls());
}

TEST_F(Commands, OverwriteAndNotices)
{
    BatchViewModel& vm = make(singlePlan(OutputFormat::jpeg, OutputDestination::overwrite()));
    vm.confirmOverwrite();    // no request: nothing
    vm.dismissLatestNotice(); // no notice: nothing
    importAndWait({fileURL(image("a.png"))});
    completeRun();
    // With an overwriting plan this does not write yet: it raises the confirmation, and the write
    // starts only from confirmOverwrite.
    batch().convertStaged();
    EXPECT_TRUE(vm.isOverwriteConfirmationPresented());
    vm.confirmOverwrite();
    EXPECT_FALSE(vm.isOverwriteConfirmationPresented());
    spinUntil([&] { return !batch().activity().isWriting; });
    EXPECT_TRUE(batch().assetSets().at(0).outputs.at(0).isWritten());

    const qsizetype notices = batch().notices().size();
    // Must hold before last() is called, which needs a non-empty list.
    ASSERT_GE(notices, 1);
    // Taken before the dismissal, so that the loop below can show that the newest notice went and
    // not some other one.
    const QUuid last = batch().notices().last().id;
    vm.dismissLatestNotice();
    EXPECT_EQ(batch().notices().size(), notices - 1);
    for (const BatchNotice& notice : batch().notices())
        EXPECT_NE(notice.id, last);
}

// The chooser opens in the refused folder; the session gets the folder the
// user chose, for the request that was pending when the chooser opened.
TEST_F(Commands, GrantFolderAccess)
{
    BatchViewModel& vm = make(singlePlan(OutputFormat::jpeg));
    vm.grantFolderAccess(); // no request: no chooser
    EXPECT_TRUE(dialogs->askedFolders.isEmpty());

    // Called for its side effect of creating the file; the folder, not the file, is imported.
    image("A/one.png");
    importAndWait({fileURL(dir / "images" / "A")});
    completeRun();
    // Locked only after the image exists and its job is complete, so that the first thing refused
    // is the write of the converted file.
    Unwritable lockA(dir / "images" / "A");
    if (!lockA.works)
        GTEST_SKIP() << "cannot make a folder refuse writing here";
    convertAndWait();
    ASSERT_TRUE(batch().accessRequest());
    // A copy, because the session's own request is replaced later and both are compared.
    const AccessRequest refused = *batch().accessRequest();

    // Cancelled: the request stays.
    vm.grantFolderAccess();
    EXPECT_EQ(dialogs->askedFolders, QList<QUrl>{refused.folder});
    EXPECT_EQ(batch().accessRequest(), refused);

    // The request is replaced while the chooser is open: the grant goes
    // nowhere.
    std::filesystem::create_directories(dir / "other");
    const QUrl other = fileURL(dir / "other");
    dialogs->chosenFolder = other;
    image("B/two.png");
    // Declared outside the hook so that folder B stays locked after the hook returns.
    std::optional<Unwritable> lockB;
    dialogs->duringAlert = [&] {
        // The hook runs each time a chooser opens, but must replace the request only once; the
        // last grant below needs its request to stay put.
        if (lockB)
            return;
        importAndWait({fileURL(dir / "images" / "B")});
        completeRun();
        lockB.emplace(dir / "images" / "B");
        convertAndWait();
    };
    vm.grantFolderAccess();
    ASSERT_TRUE(batch().accessRequest());
    const AccessRequest replacement = *batch().accessRequest();
    // Requests are told apart by id: the answer was meant for the refused one, so the folder it
    // named must not be opened for the new one.
    EXPECT_NE(replacement.id, refused.id);
    EXPECT_FALSE(batch().grants().isOpen(other));

    // Another folder than the one asked for goes to the session.
    vm.grantFolderAccess();
    EXPECT_EQ(dialogs->askedFolders.last(), replacement.folder);
    EXPECT_TRUE(batch().grants().isOpen(other));
    spinUntil([&] { return !batch().activity().isWriting; });
    // Writing may raise a fresh request, so the check is only that the answered one is gone, not
    // that none is pending.
    EXPECT_FALSE(batch().accessRequest() && batch().accessRequest()->id == replacement.id);
}

// The answer belongs to the request pending when the chooser opened: one
// replaced meanwhile is not answered by it.
TEST_F(Commands, ChooseOtherExportFolderAnswersOnlyItsRequest)
{
    BatchViewModel& vm = make(singlePlan(OutputFormat::jpeg));
    vm.chooseOtherExportFolder(); // no request: no chooser
    EXPECT_EQ(dialogs->exportFolderChoosers, 0);

    std::filesystem::create_directories(dir / "exports");
    dialogs->chosenExportFolder = fileURL(dir / "exports");
    // Raises a request directly, without a locked folder or a refused write.
    BatchTestAccess::requestAccess(batch(), fileURL(dir / "images"));
    // The replacement asks for the same folder as the first request, so comparing folders could
    // not tell them apart; only the identity of the request can.
    dialogs->duringAlert = [&] { BatchTestAccess::requestAccess(batch(), fileURL(dir / "images")); };
    vm.chooseOtherExportFolder();
    EXPECT_EQ(dialogs->exportFolderChoosers, 1);
    EXPECT_TRUE(batch().accessRequest());
    EXPECT_EQ(batch().outputPlan().destination().kind(), OutputDestination::Kind::alongside);

    // Without this the second chooser would replace the request again and its answer would be
    // dropped too.
    dialogs->duringAlert = nullptr;
    vm.chooseOtherExportFolder();
    // An accepted answer does three things together: it changes the plan's destination, clears the
    // request and opens the folder for writing.
    EXPECT_EQ(batch().outputPlan().destination(), OutputDestination::folder(fileURL(dir / "exports")));
    EXPECT_FALSE(batch().accessRequest());
    EXPECT_TRUE(batch().grants().isOpen(fileURL(dir / "exports")));
}

} // namespace
