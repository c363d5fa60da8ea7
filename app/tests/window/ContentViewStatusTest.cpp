// SPDX-License-Identifier: MIT
#include "ContentViewTestSupport.h"

#include "ByteCountText.h"
#include "DesignTokens.h"
#include "DropZoneView.h"
#include "EmptyStateView.h"

#include "persistence/InterfaceKeys.h"
#include "persistence/UserDefaults.h"

#include <QAccessible>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMimeData>
#include <QPropertyAnimation>
#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QAction>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>

namespace {

using namespace dorvtest;
using ContentViewStatus = ContentViewFixture;
using MainAction = StatusBarView::MainAction;

// Plain text functions, so no fixture or window is needed. Sizes count in thousands, not 1024s:
// 48213 bytes is "48 KB", where 1024s would give 47. Below 1000 the exact byte count is shown, and
// zero has a text of its own.
TEST(ByteCountText, FileSizesAndSavings)
{
    // Pins the default locale before the first call, so that the decimal point in "2.3 MB" doesn't
    // depend on the machine's settings.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(ByteCountText::format(0), "Zero KB");
    EXPECT_EQ(ByteCountText::format(999), "999 bytes");
    EXPECT_EQ(ByteCountText::format(48213), "48 KB");
    // Rounding can carry into the next unit: 999,999 bytes would round to 1000 KB and is shown as
    // "1 MB". Megabytes keep one decimal and gigabytes two.
    EXPECT_EQ(ByteCountText::format(999'999), "1 MB");
    EXPECT_EQ(ByteCountText::format(2'345'678), "2.3 MB");
    EXPECT_EQ(ByteCountText::format(3'210'000'000), "3.21 GB");
    struct Case {
        qint64 original, output;
        const char* text;
    };
    // The edges of the percentage: an original of 0 gives "0%" instead of dividing by zero; 1004
    // of 1000 is -0.4%, shown without a minus sign; 995 of 1000 saves 0.5%, which rounds up to 1;
    // 11,000 of 2,600,000 saves 99.6% but stays at "99%", as "100%" is kept for an empty output.
    // Growth is negative: 100 to 150 is "-50%".
    for (const Case& c : {Case{0, 100, "0%"}, Case{1000, 1004, "0%"}, Case{1000, 250, "75%"}, Case{100, 150, "-50%"},
                          Case{1000, 995, "1%"}, Case{2'600'000, 11'000, "99%"}, Case{1000, 0, "100%"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ByteCountText::savingPercent(c.original, c.output), c.text);
    }
}

// Where the session stands → what the bar shows.
TEST_F(ContentViewStatus, StatusLineAndActionFollowTheSession)
{
    make(singlePlan(OutputFormat::jpeg));
    makeWindow();
    showWindow();
    StatusBarView& bar = *window->statusBar();
    // Checks line, main action and Retry together, so a step can't pass with one of them left over
    // from the step before.
    const auto expect = [&](const char* line, MainAction action, bool retry = false, bool now = false) {
        // settle() runs the event loop, which may also let background work finish. With `now` the
        // window is brought up to date without it, so a short-lived state can still be seen.
        if (now)
            window->syncNow(); // before the background work ends
        else
            settle();
        EXPECT_EQ(bar.statusLine(), QString::fromUtf8(line));
        EXPECT_EQ(bar.shownAction(), action);
        EXPECT_EQ(bar.showsRetry(), retry);
    };
    {
        SCOPED_TRACE("empty");
        expect("", MainAction::none);
    }
    const QList<QUrl> urls{fileURL(image("a.png")), fileURL(image("b.png"))};
    // Staging only: the outputs are made but wait for convertStaged() further down.
    batch().importURLs(urls, ImportBehavior::stageOnly);
    {
        SCOPED_TRACE("importing");
        expect("", MainAction::importing, false, true);
    }
    spinUntil([&] { return batch().activity().importingCount == 0; });
    {
        SCOPED_TRACE("staging");
        // One output per image, so two images make a total of 2. The count stays at 0 because the
        // fake runner reports nothing until the test sends its events.
        expect("Converting 0 of 2…", MainAction::cancelEncoding);
    }
    // Cancelling keeps both images in the list. With nothing staged there is no result to sum up,
    // so the line falls back to the plan and the action offers to resume.
    batch().cancelEncoding();
    {
        SCOPED_TRACE("paused before anything staged: the plan");
        expect("JPEG · 82% · alongside originals", MainAction::resume);
        // Switched on just to see the suffix, then off again before resuming: the steps below
        // expect staged outputs to wait for convertStaged().
        vm->setInstantConvert(true);
        settle();
        EXPECT_EQ(bar.statusLine(), "JPEG · 82% · alongside originals  ·   instant");
        vm->setInstantConvert(false);
    }
    batch().resumeEncoding();
    // Taken from the last run after the resume, so that the job's ids belong to the run the batch
    // is listening to now.
    const EncodeJob first = runner->runs.last().jobs.at(0);
    completeJob(first);
    const qint64 originals = std::filesystem::file_size(urls[0].toLocalFile().toStdString()) +
                             std::filesystem::file_size(urls[1].toLocalFile().toStdString());
    {
        SCOPED_TRACE("one staged, one staging");
        settle();
        EXPECT_TRUE(bar.statusLine().startsWith("1 of 2 · 1 file · "));
        EXPECT_EQ(bar.shownAction(), MainAction::cancelEncoding);
    }
    // The second fails; Retry and Convert together.
    const EncodeJob second = runner->runs.last().jobs.at(1);
    // The failure is played by hand: the job starts, its one output fails, then the stream is
    // finished so that the batch can leave the staging state awaited below.
    runner->runs.last().sender.yield(BatchEvent::jobStarted(second.id));
    runner->runs.last().sender.yield(
        BatchEvent::outputFailed(second.id, second.specs.at(0).id, DorvError::encodeFailed(OutputFormat::jpeg)));
    runner->runs.last().sender.finish();
    spinUntil([&] { return !batch().isStaging(); });
    {
        SCOPED_TRACE("staged and failed");
        const qint64 original = std::filesystem::file_size(batch().assetSets().at(0).outputs.at(0).isStaged()
                                                               ? urls[1].toLocalFile().toStdString()
                                                               : urls[0].toLocalFile().toStdString());
        Q_UNUSED(originals);
        // The failed output counts neither as a file nor towards the sizes; the line sums up the
        // one staged output of 100 bytes. Retry is compared with the batch's own answer rather
        // than a fixed value, so what is checked is that bar and batch agree.
        expect(("1 file · " + ByteCountText::format(original) + " → 100 bytes · saved " +
                ByteCountText::savingPercent(original, 100))
                   .toUtf8()
                   .constData(),
               MainAction::convert, batch().canRetryFailed());
    }
    batch().convertStaged();
    {
        SCOPED_TRACE("writing");
        // Read straight after convertStaged(), with no event loop in between: the writing state
        // must be set by the call itself.
        EXPECT_TRUE(batch().activity().isWriting);
        window->syncNow(); // before the install ends
        EXPECT_EQ(bar.shownAction(), MainAction::writing);
        EXPECT_TRUE(bar.statusLine().contains(" of 2 · 1 file · ")) << bar.statusLine().toStdString();
    }
    // Once the install is over the "of 2" progress prefix is gone and the line starts with the
    // file count. Convert must not be offered again, since nothing staged is left; which other
    // action takes its place is left open.
    spinUntil([&] { return !batch().activity().isWriting; });
    {
        SCOPED_TRACE("written");
        settle();
        EXPECT_TRUE(bar.statusLine().startsWith("1 file · "));
        EXPECT_NE(bar.shownAction(), MainAction::convert);
    }
}

TEST_F(ContentViewStatus, CountsNameImagesOnlyWhenThereAreMoreFiles)
{
    struct Case {
        const char* name;
        OutputPlan plan;
        int sources;
        const char* counts;
    };
    // Files are images times outputs. One image with two outputs gives 2 files, so the images are
    // named too; three images with one output each give 3 files, where naming the images would
    // repeat the number.
    const Case cases[] = {
        {"two outputs", multiPlan({definition("a", OutputFormat::webp), definition("b", OutputFormat::jpeg)}), 1,
         "1 image → 2 files"},
        {"one output", singlePlan(OutputFormat::jpeg), 3, "3 files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The window was built over *vm, so it has to go first. The view model is then made here
        // with the case's plan, because makeWindow() keeps one that already exists and would
        // ignore another plan.
        window.reset();
        vm.reset();
        make(c.plan);
        makeWindow();
        showWindow();
        QList<std::string> names;
        for (int i = 0; i < c.sources; ++i)
            names.append(std::string(c.name) + std::to_string(i) + ".png");
        importAndStage(names);
        EXPECT_TRUE(window->statusBar()->statusLine().startsWith(QString::fromUtf8(c.counts) + " · "))
            << window->statusBar()->statusLine().toStdString();
    }
}

// Every item edited by a plan change notifies; the bar is rebuilt once.
TEST_F(ContentViewStatus, PlanChangeOverManyItemsRebuildsOncePerTurn)
{
    make();
    QList<Batch::ImportedSource> sources;
    for (int i = 0; i < 1000; ++i) {
        // Small real files give each source its own identity. Their content is no image, which
        // doesn't matter: the size and kind are supplied below and the import is finished by hand,
        // without decoding.
        const auto path = dir / "many" / ("f" + std::to_string(i) + ".png");
        std::filesystem::create_directories(path.parent_path());
        writeFile(path, "x");
        sources.append({FileIdentity::of(fileURL(path)),
                        SourceImage{QUuid::createUuid(), fileURL(path), 1, SourceKind::still, 8, 6, 1}});
    }
    BatchTestAccess::finishImport(batch(), sources);
    makeWindow();
    showWindow();
    ASSERT_EQ(batch().assetSets().size(), 1000);
    QSignalSpy edits(&batch(), &Batch::assetSetsChanged);
    // Taken after showWindow() has settled, so rebuilds caused by the import and by showing the
    // window aren't counted.
    const int before = window->statusBar()->rebuildCount();
    vm->setQuality(0.5);
    EXPECT_GE(edits.size(), 1000);
    // The thousand notices arrive inside setQuality(), but the bar must not have been rebuilt yet:
    // a notice may just queue a rebuild for the next pass of the event loop.
    EXPECT_EQ(window->statusBar()->rebuildCount(), before);
    QApplication::processEvents();
    EXPECT_GE(window->statusBar()->rebuildCount(), before + 1);
    // Up to three rebuilds are accepted, as other queued updates may add their own. The limit
    // still fails a bar that rebuilds for each item, which would come to about 1000.
    EXPECT_LE(window->statusBar()->rebuildCount(), before + 3);
}

TEST_F(ContentViewStatus, PreviousAndNextFollowTheSelection)
{
    make();
    makeWindow();
    showWindow();
    // The toolbar items depend on the list having content, so they are checked before and after
    // the first import.
    EXPECT_FALSE(window->showsToolbarItems());
    const QList<QUuid> listed = items(3);
    settle();
    EXPECT_TRUE(window->showsToolbarItems());
    struct Case {
        std::optional<int> selected;
        bool previous, next;
    };
    // With three items, the first has no previous, the last has no next and the middle one has
    // both. Without a selection there is no place to step from, so both are off.
    for (const Case& c :
         {Case{std::nullopt, false, false}, Case{0, false, true}, Case{1, true, true}, Case{2, true, false}}) {
        SCOPED_TRACE(c.selected.value_or(-1));
        if (c.selected)
            vm->select(listed.at(*c.selected), SelectionMode::replace);
        else
            vm->clearSelection();
        settle();
        EXPECT_EQ(window->previousAction()->isEnabled(), c.previous);
        EXPECT_EQ(window->nextAction()->isEnabled(), c.next);
    }
    EXPECT_EQ(window->previousAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));
    EXPECT_EQ(window->nextAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_BracketRight));
    EXPECT_EQ(window->addFilesAction()->toolTip(), "Add images or a folder (Ctrl+O)");
    EXPECT_EQ(window->settingsAction()->toolTip(), "Change conversion settings (Ctrl+,)");
    // The loop ended on the last item, where Next is disabled. Triggering a disabled action does
    // nothing, so the selection stays there instead of wrapping round to the first.
    window->nextAction()->trigger();
    EXPECT_EQ(vm->selectedItemID(), listed.at(2));

    // One item: neither.
    batch().clear();
    items(1);
    settle();
    EXPECT_FALSE(window->previousAction()->isEnabled());
    EXPECT_FALSE(window->nextAction()->isEnabled());

    // Only unsupported files: nothing to preview.
    batch().clear();
    addRejected("broken.png");
    settle();
    EXPECT_FALSE(window->previewAction()->isEnabled());
}

TEST_F(ContentViewStatus, BrowserModeAndThumbnailWidthAreStored)
{
    make();
    // Stored text that is no number: the window must fall back to the default width and leave the
    // stored value as it is until the user picks a width.
    defaults->setValue(InterfaceKeys::gridItemWidth, QStringLiteral("wide"));
    makeWindow();
    showWindow();
    EXPECT_EQ(window->fileBrowserMode(), "list");
    EXPECT_EQ(window->gridItemWidth(), InterfaceKeys::gridItemWidthDefault);
    QSlider& slider = *window->statusBar()->thumbnailSlider();
    EXPECT_FALSE(slider.isVisible());
    // Following the stored width wrote nothing back.
    EXPECT_EQ(defaults->value(InterfaceKeys::gridItemWidth).toString(), "wide");

    items(1);
    settle();
    // The view switch is found as the checkable toolbar buttons that share a button group, which
    // leaves out the plain actions. Its second segment is the grid. Items are imported first
    // because an empty window doesn't show its toolbar items.
    QList<QAbstractButton*> segments;
    for (QAbstractButton* button : window->toolBar()->findChildren<QAbstractButton*>())
        if (button->isCheckable() && button->group())
            segments.append(button);
    ASSERT_EQ(segments.size(), 3);
    segments.at(1)->click();
    settle();
    EXPECT_EQ(defaults->value(InterfaceKeys::fileBrowserMode).toString(), "grid");
    EXPECT_TRUE(slider.isVisible());
    // The slider starts at the default, 180, not at the unreadable stored text. Moving it stores
    // the number at once, as the next checks run without settling.
    EXPECT_EQ(slider.value(), 180);
    slider.setValue(240);
    EXPECT_EQ(defaults->value(InterfaceKeys::gridItemWidth).toDouble(), 240);
    EXPECT_EQ(window->gridItemWidth(), 240);

    // A restart keeps both.
    window.reset();
    // The view model and the defaults outlive the window, so the new window can take mode and
    // width from what was stored.
    makeWindow();
    showWindow();
    EXPECT_EQ(window->fileBrowserMode(), "grid");
    EXPECT_EQ(window->gridItemWidth(), 240);
    EXPECT_TRUE(window->statusBar()->thumbnailSlider()->isVisible());
}

TEST_F(ContentViewStatus, SettingsOpensOnGeneralOnlyWhenAsked)
{
    make();
    // Starts on another pane, so that finding General later proves the action chose it and not
    // that it was there all along.
    vm->setSettingsPane(SettingsPane::presets);
    makeWindow();
    showWindow();
    EXPECT_EQ(settingsOpened, 0);
    items(1);
    settle();
    window->settingsAction()->trigger();
    EXPECT_EQ(settingsOpened, 1);
    EXPECT_EQ(vm->settingsPane(), SettingsPane::general);
    window->settingsAction()->trigger();
    EXPECT_EQ(settingsOpened, 2);
}

TEST_F(ContentViewStatus, EmptyStateFollowsImportsPlanAndInstantConvert)
{
    make();
    makeWindow();
    showWindow();
    EmptyStateView& empty = *window->emptyState();
    EXPECT_EQ(window->contentArea()->currentWidget(), &empty);
    EXPECT_TRUE(window->dropZone()->isVisible());
    EXPECT_EQ(empty.glyphName(), "square.and.arrow.down");
    EXPECT_EQ(empty.summaryText(), "alongside originals");
    // There is no settle() between these changes and their checks: the empty state has to follow
    // the plan within the call, unlike the status bar, which waits for the event loop.
    vm->setInstantConvert(true);
    EXPECT_EQ(empty.glyphName(), "bolt.fill");
    EXPECT_EQ(empty.summaryText(), "alongside originals · instant");
    vm->setInstantConvert(false);
    vm->setDestinationKind(DestinationChoice::overwrite);
    EXPECT_EQ(empty.summaryText(), "overwriting originals");
    // Choosing a folder replaces the overwrite setting made just before, and the summary shows the
    // folder's name, not its whole path.
    batch().setExportFolder(fileURL(dir / "Exports"));
    EXPECT_EQ(empty.summaryText(), "→ Exports");

    // Reading files, then back when the import found nothing.
    std::filesystem::create_directories(dir / "nothing");
    batch().importURLs({fileURL(dir / "nothing")}, ImportBehavior::stageOnly);
    // Checked before the event loop runs, while the import of the empty folder is still counted as
    // under way.
    EXPECT_TRUE(empty.showsProgress());
    spinUntil([&] { return batch().activity().importingCount == 0; });
    EXPECT_FALSE(empty.showsProgress());
    EXPECT_EQ(batch().notices().last().message, "No new supported image files were found.");

    // No panel answer is set, so the fixture counts the request and keeps the callback: the button
    // is tested without importing anything.
    empty.findChild<QPushButton*>(QStringLiteral("openButton"))->click();
    EXPECT_EQ(panelsOpened, 1);

    items(1);
    settle();
    EXPECT_EQ(window->contentArea()->currentWidget(), window->browser());
    EXPECT_FALSE(window->dropZone()->isVisible());
}

TEST_F(ContentViewStatus, MinimumSizeAndReducedMotion)
{
    make();
    makeWindow();
    showWindow();
    EXPECT_EQ(window->minimumSize(), QSize(720, 440));
    // Asks for less than the minimum in both directions; the window must hold 720 by 440.
    window->resize(300, 200);
    settle();
    EXPECT_GE(window->width(), 720);
    EXPECT_GE(window->height(), 440);

    const auto running = [&] {
        int count = 0;
        // The busy indicators' own turning is the style's, not a transition.
        // Plain fades are what reduced motion keeps; nothing moves or springs.
        for (QAbstractAnimation* animation : window->findChildren<QAbstractAnimation*>()) {
            // Null for animations that aren't property animations; those count as motion. An
            // "opacity" animation is left out as a fade unless its easing curve is custom, which
            // marks a spring. The style's animations are told by class name.
            const auto* property = qobject_cast<QPropertyAnimation*>(animation);
            count += animation->state() == QAbstractAnimation::Running &&
                     !QByteArray(animation->metaObject()->className()).contains("StyleAnimation") &&
                     !(property && property->propertyName() == "opacity" &&
                       property->easingCurve().type() != QEasingCurve::Custom);
        }
        return count;
    };
    const auto dragOver = [&](bool over) {
        QMimeData data;
        data.setUrls({fileURL(image("dragged.png"))});
        if (over) {
            // The event is sent to the window directly, as no real drag is going on. It carries
            // just a pointer to the data, which therefore has to live until sendEvent() returns.
            QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(window.get(), &enter);
        } else {
            QDragLeaveEvent leave;
            QApplication::sendEvent(window.get(), &leave);
        }
        settle();
    };
    // Reduced: nothing moves, the dashes stay put.
    dragOver(true);
    EXPECT_EQ(running(), 0);
    EXPECT_EQ(window->dropZone()->dashPhase(), 0);
    dragOver(false);
    items(1);
    // A notice and the preview are brought up along with the list, so that several kinds of
    // transition had their chance to start before the count is taken.
    BatchTestAccess::postNotice(batch(), QStringLiteral("note"));
    vm->openPreview();
    settle();
    EXPECT_EQ(running(), 0);
    vm->setPreviewPresented(false);
    settle();

    // With motion: the dashes crawl while a drag hovers.
    reduceMotion.setOn(false);
    dragOver(true);
    EXPECT_GE(running(), 1);
    dragOver(false);
}

// A drag over the window, or its end.
void dragOver(ContentView& window, const QUrl& url, bool over)
{
    // Unlike the local helper in the test above, this doesn't settle, so the caller can look at
    // the zone at the very start of a fade. When the drag ends the URL plays no part.
    QMimeData data;
    data.setUrls({url});
    if (over) {
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &enter);
    } else {
        QDragLeaveEvent leave;
        QApplication::sendEvent(&window, &leave);
    }
}

TEST_F(ContentViewStatus, TheDropZoneFadesInAndOut)
{
    reduceMotion.setOn(false);
    make();
    // Items come before the window, so it opens on the list with the drop zone hidden, not on the
    // empty state, where the zone is already visible.
    items(1);
    makeWindow();
    showWindow();
    DropZoneView& zone = *window->dropZone();
    EXPECT_FALSE(zone.isVisible());

    dragOver(*window, fileURL(image("dragged.png")), true);
    EXPECT_TRUE(zone.isVisible());
    EXPECT_LT(zone.presence(), 1);
    // Waits for both values to reach exactly 1, for at most five seconds, so the check doesn't
    // depend on the fade's length.
    EXPECT_TRUE(QTest::qWaitFor([&] { return zone.presence() == 1 && zone.highlight() == 1; }, 5000));

    dragOver(*window, QUrl(), false);
    EXPECT_TRUE(zone.isVisible()); // on its way out
    EXPECT_TRUE(QTest::qWaitFor([&] { return !zone.isVisible(); }, 5000));
    EXPECT_EQ(zone.presence(), 0);

    // Reduced: at once both ways.
    reduceMotion.setOn(true);
    dragOver(*window, fileURL(image("dragged.png")), true);
    EXPECT_TRUE(zone.isVisible());
    EXPECT_EQ(zone.presence(), 1);
    dragOver(*window, QUrl(), false);
    EXPECT_FALSE(zone.isVisible());
}

// "Drop to add" comes in and goes with the highlight, not before it.
TEST(DropZone, TheLabelFollowsTheHighlight)
{
    const auto picture = [](bool listHasItems, double highlight) {
        // A new zone for each picture, so nothing carries over from one highlight to the next.
        // setHighlight() comes last, so that the value asked for is the one drawn.
        DropZoneView zone;
        zone.setListHasItems(listHasItems);
        zone.setTargeted(true, true);
        zone.setShown(true, Animation::dropHighlight(), true);
        zone.setHighlight(highlight);
        QImage image(zone.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Empty render flags leave out the window background. Painted over the transparent image,
        // an opaque one would give every pixel the same alpha and hide the label from the
        // comparison.
        zone.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image;
    };
    // How far the middle, where the label lies, differs from the zone
    // without it.
    const auto label = [&](double highlight) {
        const QImage with = picture(true, highlight);
        const QImage without = picture(false, highlight);
        qint64 difference = 0;
        // Sums the alpha differences over a box of 80 by 20 pixels round the centre. The two
        // pictures differ just in whether the list has items, so what is left is the label's part.
        for (int y = with.height() / 2 - 10; y < with.height() / 2 + 10; ++y)
            for (int x = with.width() / 2 - 40; x < with.width() / 2 + 40; ++x)
                difference += std::abs(qAlpha(with.pixel(x, y)) - qAlpha(without.pixel(x, y)));
        return difference;
    };
    EXPECT_EQ(label(0), 0);
    // At half highlight the label must lie strictly between absent and full, which rules out one
    // that jumps in at either end.
    const qint64 half = label(0.5);
    EXPECT_GT(half, 0);
    EXPECT_LT(half, label(1));
}

TEST_F(ContentViewStatus, TheEmptyStateAndTheBrowserCrossFade)
{
    reduceMotion.setOn(false);
    make();
    makeWindow();
    showWindow();
    // Looks the label up by name on each call instead of keeping a pointer, as it is gone once the
    // fade ends.
    const auto leavingPage = [&] { return window->contentArea()->findChild<QLabel*>(QStringLiteral("leavingPage")); };
    items(1);
    settle();
    ASSERT_EQ(window->contentArea()->currentWidget(), window->browser());
    // The empty state's picture fades out over the browser fading in.
    QLabel* leaving = leavingPage();
    ASSERT_TRUE(leaving);
    EXPECT_TRUE(leaving->isVisible());
    const auto* out = qobject_cast<QGraphicsOpacityEffect*>(leaving->graphicsEffect());
    const auto* in = qobject_cast<QGraphicsOpacityEffect*>(window->browser()->graphicsEffect());
    ASSERT_TRUE(out && in);
    // settle() makes just a few passes of the event loop, so both fades should still be under way
    // here.
    EXPECT_LT(in->opacity(), 1);
    EXPECT_GT(out->opacity(), 0);
    // The end of the fade must also clean up: the picture is removed and the browser loses its
    // opacity effect. `leaving`, `out` and `in` must not be used after this.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !leavingPage() && !window->browser()->graphicsEffect(); }, 5000));

    // Reduced: the pages change places at once.
    reduceMotion.setOn(true);
    batch().clear();
    settle();
    EXPECT_EQ(window->contentArea()->currentWidget(), window->emptyState());
    EXPECT_FALSE(leavingPage());
}

// Behind the preview the main column leaves the accessibility tree, and
// comes back when it closes.
TEST_F(ContentViewStatus, TheMainColumnIsHiddenFromAccessibilityBehindThePreview)
{
    make();
    items(1);
    makeWindow();
    showWindow();
    const auto reachable = [&](const QWidget* target) {
        // A std::function, because the search calls itself by name. It goes depth first from the
        // window, and a null element, which a child lookup may return, counts as not found.
        std::function<bool(QAccessibleInterface*)> find = [&](QAccessibleInterface* element) {
            if (!element)
                return false;
            if (element->object() == target)
                return true;
            for (int i = 0; i < element->childCount(); ++i)
                if (find(element->child(i)))
                    return true;
            return false;
        };
        return find(QAccessible::queryAccessibleInterface(window.get()));
    };
    QAccessibleInterface* column = QAccessible::queryAccessibleInterface(window->mainColumn());
    ASSERT_TRUE(column);
    // The starting point has to hold, or the "not reachable" checks below would pass without
    // proving anything.
    ASSERT_TRUE(reachable(window->statusBar()));
    EXPECT_FALSE(column->state().invisible);

    vm->openPreview();
    settle();
    // Stops here without a preview: a null target would match an element that has no object, and
    // the search below would mean nothing.
    ASSERT_TRUE(window->preview());
    EXPECT_TRUE(column->state().invisible);
    // The column reports no children at all, which cuts off the status bar and the browser
    // together. The preview stays reachable, so it must not be placed inside the column.
    EXPECT_EQ(column->childCount(), 0);
    EXPECT_FALSE(reachable(window->statusBar()));
    EXPECT_FALSE(reachable(window->browser()));
    EXPECT_TRUE(reachable(window->preview()));

    vm->setPreviewPresented(false);
    settle();
    EXPECT_FALSE(column->state().invisible);
    EXPECT_TRUE(reachable(window->statusBar()));
}

} // namespace
