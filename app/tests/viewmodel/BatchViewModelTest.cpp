// SPDX-License-Identifier: MIT
#include "AppTestSupport.h"

#include "Unwritable.h"

#include "persistence/DefaultsKeys.h"
#include "persistence/InterfaceKeys.h"

namespace {

using namespace dorvtest;
using ViewModel = ViewModelFixture;

// Checks the state the view model keeps itself and how it passes edits on to the session:
// defaults, stored settings, change signals, the output plan, staging progress and refused
// folders. A test calls setters on the view model and reads the effect back through its getters,
// the session's plan or the settings store, while spies created after make() count only the
// signals of the calls under test. For progress, encoder events are sent by hand, and the test
// waits until the session has taken them in.
TEST_F(ViewModel, Defaults)
{
    BatchViewModel& vm = make();
    // Filled in while make() runs, so it is checked only afterwards and before it is dereferenced.
    ASSERT_TRUE(fallbackGiven);
    EXPECT_EQ(*fallbackGiven,
              OutputPlan(OutputFormat::avif, 0.82, std::nullopt, QString(), OutputDestination::alongside(), 2048));
    EXPECT_EQ(fallbackGiven->outputs().at(0).id, "single");
    EXPECT_EQ(vm.selectedItemID(), std::nullopt);
    EXPECT_TRUE(vm.selectedItemIDs().isEmpty());
    EXPECT_EQ(vm.selectionAnchorID(), std::nullopt);
    EXPECT_FALSE(vm.instantConvert());
    EXPECT_FALSE(vm.isFileImporterPresented());
    EXPECT_FALSE(vm.isFolderPickerPresented());
    EXPECT_EQ(vm.settingsPane(), SettingsPane::general);
    EXPECT_FALSE(vm.settingsRequest().isNull());
    EXPECT_FALSE(vm.isPreviewPresented());
    EXPECT_TRUE(vm.recentDocumentURLs().isEmpty());
    EXPECT_TRUE(vm.pipeline());
    // The pair is finished items, then all valid items; an empty list gives 0 of 0.
    EXPECT_EQ(vm.stagingProgress(), std::make_pair(qsizetype(0), qsizetype(0)));
    EXPECT_TRUE(vm.accessRequestFolders().isEmpty());
    EXPECT_EQ(vm.destinationFolder(), std::nullopt);
    EXPECT_FALSE(vm.selectedItem());
}

// Stored on every write, also an unchanged one; read back by the next view
// model; notified only on a change.
TEST_F(ViewModel, InstantConvertIsStoredOnEveryWrite)
{
    {
        BatchViewModel& vm = make();
        ViewModelSignals spies(vm);
        // False is already the current value, so no getter could show whether an equal write
        // reached the store. Putting other text there first makes the write visible, because it
        // has to replace that text.
        defaults->setValue(InterfaceKeys::instantConvert, QStringLiteral("junk"));
        vm.setInstantConvert(false);
        EXPECT_EQ(defaults->value(InterfaceKeys::instantConvert).toBool(), false);
        EXPECT_NE(defaults->value(InterfaceKeys::instantConvert).toString(), "junk");
        EXPECT_EQ(spies.instantConvert.size(), 0);
        vm.setInstantConvert(true);
        EXPECT_EQ(spies.instantConvert.size(), 1);
        vm.setInstantConvert(true);
        // Still one signal in total: neither the equal write of false nor the second true sent
        // any.
        EXPECT_EQ(spies.total(), 1);
    }
    // Written through to the file at once.
    UserDefaults reread(QString::fromStdString((dir / "settings.ini").native()));
    // A second store opened on the same file sees the value while the first is still in use, so
    // nothing waits for a shutdown to be saved.
    EXPECT_TRUE(reread.value(InterfaceKeys::instantConvert).toBool());
    EXPECT_TRUE(make().instantConvert());
}

// Each observed field notifies once per change and never for an equal write.
TEST_F(ViewModel, FieldsNotifyOnlyOnChange)
{
    BatchViewModel& vm = make();
    ViewModelSignals spies(vm);
    const QUuid request = QUuid::createUuid();
    // The first round changes each field from its default; the second repeats the same values and
    // must stay silent. The request id is created outside the loop, as a new one per round would
    // be a real change.
    for (int round = 0; round < 2; ++round) {
        vm.setFileImporterPresented(true);
        vm.setFolderPickerPresented(true);
        vm.setSettingsPane(SettingsPane::files);
        vm.setSettingsRequest(request);
        vm.setPreviewPresented(true);
    }
    EXPECT_EQ(spies.fileImporter.size(), 1);
    EXPECT_EQ(spies.folderPicker.size(), 1);
    EXPECT_EQ(spies.pane.size(), 1);
    EXPECT_EQ(spies.request.size(), 1);
    EXPECT_EQ(spies.preview.size(), 1);
}

// The session's priority moved elsewhere: selecting the primary again
// notifies nobody but puts it first again.
TEST_F(ViewModel, ReselectingThePrimaryPrioritisesItAgain)
{
    BatchViewModel& vm = make();
    const QList<QUuid> list = items(2);
    vm.select(list[0], SelectionMode::replace);
    EXPECT_EQ(BatchTestAccess::priority(batch()), list[0]);
    // Moves the priority directly in the session, so the view model's selection stays the same
    // while the two disagree.
    batch().prioritize(list[1]);

    ViewModelSignals spies(vm);
    vm.select(list[0], SelectionMode::replace);
    EXPECT_EQ(spies.total(), 0);
    EXPECT_EQ(BatchTestAccess::priority(batch()), list[0]);

    batch().prioritize(list[1]);
    // The same through the plain setter: skipping an equal value entirely would leave the priority
    // at the other item.
    vm.setSelectedItemID(list[0]);
    EXPECT_EQ(spies.total(), 0);
    EXPECT_EQ(BatchTestAccess::priority(batch()), list[0]);

    // No selection asks for nothing.
    batch().prioritize(list[1]);
    vm.setSelectedItemID(std::nullopt);
    // Clearing the selection leaves the session's priority at the item it had.
    EXPECT_EQ(BatchTestAccess::priority(batch()), list[1]);
}

// selectedItem is a copy: it stays whole when the list is rewritten.
TEST_F(ViewModel, SelectedItemIsACopy)
{
    BatchViewModel& vm = make();
    const QList<QUuid> list = items(2);
    vm.select(list[1], SelectionMode::replace);
    const std::optional<AssetSet> item = vm.selectedItem();
    ASSERT_TRUE(item);
    // Kept separately, so the check below does not compare the item with itself.
    const QUrl url = item->source.url;
    batch().remove(list[1]);
    EXPECT_EQ(item->source.url, url);
    // Looked up afresh, the selected id no longer has an item, while the copy taken earlier is
    // unaffected.
    EXPECT_FALSE(vm.selectedItem());
}

TEST_F(ViewModel, PlanProperties)
{
    BatchViewModel& vm = make(singlePlan(OutputFormat::jpeg));
    EXPECT_EQ(vm.format(), OutputFormat::jpeg);
    EXPECT_EQ(vm.qualityPreset(), QualityPreset(QualityPreset::balanced));

    // Choosing no preset brings no quality of its own, so the current value remains.
    vm.setQualityPreset(std::nullopt);
    EXPECT_EQ(vm.quality(), 0.82);
    // The preset is found again from the quality, so this round trip also requires that no two
    // presets share a value.
    for (QualityPreset preset : QualityPreset::allCases()) {
        vm.setQualityPreset(preset);
        EXPECT_EQ(vm.quality(), preset.quality());
        EXPECT_EQ(vm.qualityPreset(), preset);
    }
    // Matches none of the presets, so no preset is reported.
    vm.setQuality(0.5);
    EXPECT_EQ(vm.qualityPreset(), std::nullopt);

    // Setting a size also turns resizing on; no separate call is needed.
    vm.setMaxDimension(800);
    EXPECT_TRUE(vm.isResizeEnabled());
    EXPECT_EQ(vm.maxDimension(), 800);
    vm.setResizeEnabled(false);
    EXPECT_FALSE(vm.isResizeEnabled());
    EXPECT_EQ(vm.maxDimension(), 800); // remembered

    // Surrounding spaces and the slash are removed. A slash left in the suffix would make part of
    // the file name a folder.
    vm.setFilenameSuffix(" -small/ ");
    EXPECT_EQ(vm.filenameSuffix(), "-small");

    vm.setActivePreset(PipelinePreset::builtIn().at(0));
    EXPECT_EQ(vm.activePreset(), PipelinePreset::builtIn().at(0));
    vm.setActivePreset(std::nullopt);
    EXPECT_EQ(vm.activePreset(), std::nullopt);
    // Dropping the preset returns to a plan with a single output, not to an empty one.
    EXPECT_EQ(batch().outputPlan().outputs().size(), 1);

    vm.setDestinationKind(DestinationChoice::overwrite);
    EXPECT_EQ(vm.destinationKind(), DestinationChoice(DestinationChoice::overwrite));
    vm.setDestinationKind(DestinationChoice::alongside);
    EXPECT_EQ(vm.destinationKind(), DestinationChoice(DestinationChoice::alongside));
}

// Choosing the folder destination without a folder raises the picker and
// leaves the plan; with one it applies the same folder again.
TEST_F(ViewModel, FolderKindWithoutAFolderRaisesThePicker)
{
    const struct {
        OutputDestination destination;
    } cases[] = {{OutputDestination::alongside()}, {OutputDestination::overwrite()}};
    for (const auto& c : cases) {
        // A new view model per case, because the picker flag raised by the previous one would
        // otherwise make the next check pass by itself.
        BatchViewModel& vm = make(singlePlan(OutputFormat::jpeg, c.destination));
        const OutputPlan before = batch().outputPlan();
        vm.setDestinationKind(DestinationChoice::folder);
        EXPECT_TRUE(vm.isFolderPickerPresented());
        EXPECT_EQ(batch().outputPlan(), before);
    }

    const QUrl exports = fileURL(dir / "exports");
    std::filesystem::create_directories(dir / "exports");
    BatchViewModel& vm = make(singlePlan(OutputFormat::jpeg, OutputDestination::folder(exports)));
    EXPECT_EQ(vm.destinationFolder(), exports);
    // Watches the session and not the view model, to count how often the plan is applied.
    QSignalSpy plan(&batch(), &Batch::outputPlanChanged);
    vm.setDestinationKind(DestinationChoice::folder);
    EXPECT_FALSE(vm.isFolderPickerPresented());
    // One signal although the destination is the same as before: choosing the folder kind again is
    // applied and not skipped as equal.
    EXPECT_EQ(plan.size(), 1);
    EXPECT_EQ(batch().outputPlan().destination(), OutputDestination::folder(exports));
}

// Finished counts the items past staging; rejected items count nowhere.
TEST_F(ViewModel, StagingProgress)
{
    BatchViewModel& vm = make(singlePlan(OutputFormat::jpeg));
    // The fourth file is not an image and is rejected, so four URLs give a total of three.
    writeFile(dir / "images" / "notes.txt", "not an image");
    importAndWait({fileURL(image("a.png")), fileURL(image("b.png")), fileURL(image("c.png")),
                   fileURL(dir / "images" / "notes.txt")});
    EXPECT_EQ(vm.validItemCount(), 3);
    EXPECT_EQ(vm.stagingProgress(), std::make_pair(qsizetype(0), qsizetype(3)));

    FakeRunner::Run& run = runner->runs.last();
    const EncodeJob& failing = run.jobs.at(0);
    // The failing job is started before its failure is reported, in the order a real run would
    // send the events.
    run.sender.yield(BatchEvent::jobStarted(failing.id));
    run.sender.yield(
        BatchEvent::outputFailed(failing.id, failing.specs.at(0).id, DorvError::encodeFailed(OutputFormat::jpeg)));
    // Started but not finished, so it must not be counted yet.
    run.sender.yield(BatchEvent::jobStarted(run.jobs.at(1).id));
    // The session handles the events later, so the count is waited for and not read at once.
    spinUntil([&] { return vm.stagingProgress().first == 1; });
    EXPECT_EQ(vm.stagingProgress(), std::make_pair(qsizetype(1), qsizetype(3))); // the failed one; one staging
    completeRun();
    // The failed item stays counted, and completing the other two brings the count from 1 to 3.
    EXPECT_EQ(vm.stagingProgress(), std::make_pair(qsizetype(3), qsizetype(3)));
}

TEST_F(ViewModel, AccessRequestFolders)
{
    BatchViewModel& vm = make(singlePlan(OutputFormat::jpeg));
    image("A/one.png");
    importAndWait({fileURL(dir / "images" / "A")});
    completeRun();
    // Locked after the image has been created and encoded, so only the write of the result can be
    // refused.
    Unwritable lock(dir / "images" / "A");
    if (!lock.works)
        GTEST_SKIP() << "cannot make a folder refuse writing here";
    // The locked folder alone raises no request; it takes an attempt to write there.
    EXPECT_TRUE(vm.accessRequestFolders().isEmpty());
    convertAndWait();
    // Guards the dereference below, and shows that the refused write turned into a request.
    ASSERT_TRUE(batch().accessRequest());
    EXPECT_EQ(vm.accessRequestFolders(), QList<QUrl>{batch().accessRequest()->folder});
}

} // namespace
