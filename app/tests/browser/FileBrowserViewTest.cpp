// SPDX-License-Identifier: MIT
#include "AppTestSupport.h"

#include "AssetListModel.h"
#include "ByteCountText.h"
#include "FileBrowserView.h"
#include "FileRowView.h"
#include "ReduceMotion.h"
#include "TextRecorder.h"
#include "ThumbnailStore.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

namespace {

using namespace dorvtest;

// A browser in list mode over a real session with a fake staging runner.
class Browser : public ViewModelFixture {
public:
    // The browser holds references to the store and the view model, so it goes first and the
    // fixture's own objects last.
    void TearDown() override
    {
        browser.reset();
        store.reset();
        ViewModelFixture::TearDown();
    }

    // Builds a new session and a browser on it. A test that calls it more than once first resets
    // browser, store and vm, in that order.
    FileBrowserView& show(OutputPlan plan = singlePlan())
    {
        make(std::move(plan));
        // A default-constructed future carries no image, so nothing is decoded and rows are
        // painted without thumbnails.
        store = std::make_unique<ThumbnailStore>(
            [](const SourceImage&, ThumbnailStore::Usage) { return QFuture<QImage>(); });
        // The callbacks stand in for the desktop: revealed files are collected in a list, and held
        // keys are read from the fixture's modifiers instead of the keyboard.
        browser = std::make_unique<FileBrowserView>(
            *vm, *store, &reduceMotion, [this](const QList<QUrl>& urls) { revealed.append(urls); },
            [this] { return modifiers; });
        browser->resize(500, 300);
        browser->show();
        // The focus and key tests need an active window, so it is also set on the application
        // directly, without relying on a window manager.
        browser->activateWindow();
        QApplication::setActiveWindow(browser.get());
        drain();
        return *browser;
    }

    QListView& list() const { return browser->listView(); }

    // What the list hands the row delegate to paint `index`.
    QStyleOptionViewItem rowOption(const QModelIndex& index) const
    {
        // Enabled is the only state set, so a row painted with this option is neither selected nor
        // hovered, whatever the list shows.
        QStyleOptionViewItem option;
        option.rect = list().visualRect(index);
        option.font = list().font();
        option.palette = list().palette();
        option.state = QStyle::State_Enabled;
        option.widget = &list();
        return option;
    }

    // Rows follow the session on the next iteration of the event loop.
    void settle()
    {
        // Draining lets the session's changes reach the model; applying the diff then puts in any
        // that are still waiting, so rows and session agree.
        drain();
        browser->model().applyPendingDiff();
    }

    // In the viewport's coordinates, which mouse events and indexAt use. The row must be scrolled
    // into view to be clicked.
    QPoint rowCentre(int row) const { return list().visualRect(browser->model().index(row)).center(); }

    // The keys are given twice, in the mouse event and through the modifiers callback, because the
    // list and the browser may each read their own. They are released afterwards so the next click
    // is a plain one.
    void click(int row, Qt::KeyboardModifiers held = Qt::NoModifier)
    {
        modifiers = held;
        QTest::mouseClick(list().viewport(), Qt::LeftButton, held, rowCentre(row));
        modifiers = Qt::NoModifier;
    }

    // Sends the key to the list; whether the list took it.
    bool press(int key, bool autoRepeat = false, Qt::KeyboardModifiers held = Qt::NoModifier)
    {
        // A new event counts as accepted, so false means that a handler ignored it. sendEvent
        // delivers at once, and the answer is known on return.
        QKeyEvent event(QEvent::KeyPress, key, held, QString(), autoRepeat);
        QApplication::sendEvent(&list(), &event);
        return event.isAccepted();
    }

    // Rows are turned into ids at the moment of the call. After an import or a removal the same
    // rows give other ids, so tests keep the set they took before.
    QSet<QUuid> idsAt(std::initializer_list<int> rows) const
    {
        QSet<QUuid> set;
        const QList<QUuid> all = ids();
        for (int row : rows)
            set.insert(all[row]);
        return set;
    }

    // Separators become a dash, and a selection without a menu gives an empty list.
    QStringList menuTexts(const QSet<QUuid>& selection)
    {
        QStringList texts;
        if (std::unique_ptr<QMenu> menu = browser->contextMenu(selection)) {
            for (QAction* action : menu->actions())
                texts.append(action->isSeparator() ? QStringLiteral("—") : action->text());
        }
        return texts;
    }

    // Declared before the browser, which keeps a pointer to it.
    ReduceMotion reduceMotion{false, nullptr};
    std::unique_ptr<ThumbnailStore> store;
    std::unique_ptr<FileBrowserView> browser;
    QList<QUrl> revealed;
};

// Imports, staging results and removals change the rows, not the user's
// selection, current row or scroll position; the list never resets.
TEST_F(Browser, SessionChangesKeepSelectionCurrentRowAndScroll)
{
    show();
    items(30);
    settle();
    ASSERT_EQ(browser->model().rowCount(), 30);
    click(12);
    click(14, Qt::ShiftModifier);
    const QSet<QUuid> chosen = idsAt({12, 13, 14});
    ASSERT_EQ(vm->selectedItemIDs(), chosen);
    // The value is read back because the scroll bar limits it to its range.
    list().verticalScrollBar()->setValue(200);
    const int scroll = list().verticalScrollBar()->value();
    // Kept as an id, since the row number changes when an earlier item is removed.
    const QUuid current = list().currentIndex().data(AssetListModel::IDRole).toUuid();
    // Both spies start after the set-up, so they count only what the session's changes cause.
    QSignalSpy resets(&browser->model(), &QAbstractItemModel::modelReset);
    QSignalSpy selectionWrites(vm.get(), &BatchViewModel::selectedItemIDsChanged);

    // Run after each step. The selection is checked in the list and in the view model, and the
    // signal count also catches a selection that was changed and put back. Last, the rows must
    // stand in the session's order.
    auto unchanged = [&](const char* step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(browser->listSelection(), chosen);
        EXPECT_EQ(vm->selectedItemIDs(), chosen);
        EXPECT_EQ(list().currentIndex().data(AssetListModel::IDRole).toUuid(), current);
        EXPECT_EQ(list().verticalScrollBar()->value(), scroll);
        EXPECT_EQ(resets.size(), 0);
        EXPECT_EQ(selectionWrites.size(), 0);
        QList<QUuid> shown;
        for (const AssetSet& item : browser->model().items())
            shown.append(item.id());
        EXPECT_EQ(shown, ids());
    };

    completeRun();
    settle();
    unchanged("staged");

    // Copied first: once the first item is removed, the session has 29 and row 29 no longer
    // exists. The two lie above and below the selection, and losing the upper one moves the chosen
    // rows from 12–14 to 11–13.
    const QList<QUuid> before = ids();
    batch().remove(QUuid(before[0]));
    batch().remove(QUuid(before[29]));
    settle();
    unchanged("removed");

    // Adds an item while the selection stands, the opposite of the step before.
    image("later.png");
    importAndWait({fileURL(dir / "images" / "later.png")});
    settle();
    unchanged("imported");
}

// A plan change rewrites every item; the view gets it as one diff.
TEST_F(Browser, PlanChangeOverManyItemsIsOneUpdate)
{
    show();
    items(500);
    completeRun();
    settle();
    // The spies start only after staging has settled, so its own updates are not counted.
    QSignalSpy diffs(&browser->model(), &AssetListModel::diffApplied);
    QSignalSpy changes(&browser->model(), &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&browser->model(), &QAbstractItemModel::modelReset);
    batch().apply(OutputPlan::Change::setQuality(0.5));
    // Waits for the first diff and then drains, so that a second one would still arrive and be
    // counted.
    spinUntil([&] { return !diffs.isEmpty(); });
    drain();
    EXPECT_EQ(diffs.size(), 1);
    // One signal has to cover the whole range of 500 rows, not one signal for each.
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(resets.size(), 0);
    for (const AssetSet& item : browser->model().items())
        EXPECT_EQ(item.outputs.front().definition.quality, 0.5);
}

// Delete and Backspace remove the selection only when nothing forbids it,
// on the first press of the key; otherwise the key passes on.
TEST_F(Browser, DeleteKeys)
{
    // arrange runs after rows 1 to 3 are selected; removes is both whether the key must be taken
    // and whether the items must go.
    struct Case {
        const char* name;
        std::function<void(Browser&)> arrange;
        bool removes;
    };
    // clang-format off
    const Case cases[] = {
        {"nothing selected", [](Browser& b) { b.completeRun(); b.vm->clearSelection(); }, false},
        {"outputs queued", [](Browser&) {}, false},
        {"paused with outputs queued", [](Browser& b) { b.batch().cancelEncoding(); }, true},
        {"importing",
         [](Browser& b) {
             // The run is completed first, so that the import alone is what forbids the removal.
             b.completeRun();
             b.batch().importURLs({fileURL(b.image("late.png"))}, ImportBehavior::stageOnly);
         },
         false},
        {"writing", [](Browser& b) { b.completeRun(); b.batch().convertStaged(); }, false},
        {"preview open", [](Browser& b) { b.completeRun(); b.vm->setPreviewPresented(true); }, false},
        {"idle", [](Browser& b) { b.completeRun(); }, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Each key gets a new session, because the first press may have removed the items.
        for (const int key : {Qt::Key_Delete, Qt::Key_Backspace}) {
            SCOPED_TRACE(std::string(c.name) + (key == Qt::Key_Delete ? " delete" : " backspace"));
            show();
            const QList<QUuid> list = items(5);
            settle();
            const QSet<QUuid> selected = idsAt({1, 2, 3});
            vm->setSelection(selected);
            // No events between: an import or install would end.
            c.arrange(*this);
            // Counted after arrange, so that whatever it did to the list is not taken for the
            // key's work.
            const qsizetype count = batch().assetSets().size();
            EXPECT_EQ(press(key), c.removes);
            settle();
            if (c.removes) {
                EXPECT_EQ(batch().assetSets().size(), count - 3);
                // Items 1 to 3 of five are gone, and the selection moves on to the one after them.
                // That leaves something selected for the repeated key below to remove by mistake.
                EXPECT_EQ(vm->selectedItemIDs(), QSet<QUuid>{list[4]});
                // Holding the key repeats it: nothing more goes.
                EXPECT_TRUE(press(key, true));
                // The repeat was accepted, so it does not pass on to anything else, and yet the
                // item now selected must stay.
                settle();
                EXPECT_EQ(batch().assetSets().size(), count - 3);
            } else {
                // Looked up by id, because an import may have changed the rows meanwhile.
                for (const QUuid& id : selected)
                    EXPECT_TRUE(ids().contains(id));
            }
            // Lets an import or install begun by arrange run to its end before its session is
            // taken down.
            spinUntil([&] { return batch().activity().importingCount == 0 && !batch().activity().isWriting; });
            browser.reset();
            store.reset();
            vm.reset();
            drain();
        }
    }
}

// Follows the menu from the spot that was pressed to the items it acts on, then to its entries and
// to what they do. The rejected item stands first in the list, so rows 1 to 4 are the images.
TEST_F(Browser, ContextMenu)
{
    show();
    items(4);
    const QUuid rejected = addRejected("notes.txt");
    settle();
    const QString remove = QStringLiteral("Remove from List");
    const QStringList full{QStringLiteral("Preview"), QStringLiteral("Show in File Manager"), QStringLiteral("Copy"),
                           QStringLiteral("—"), remove};

    // Blank space gives no menu; a right press selects nothing.
    vm->setSelection(idsAt({1, 2}));
    // Three pixels above the viewport's foot, below the five rows; the assertion makes sure that
    // no row reaches there.
    const QPoint blank(10, list().viewport()->height() - 3);
    ASSERT_FALSE(list().indexAt(blank).isValid());
    EXPECT_TRUE(browser->listMenuIDs(blank).isEmpty());
    EXPECT_TRUE(browser->contextMenu({}) == nullptr);
    QTest::mousePress(list().viewport(), Qt::RightButton, {}, rowCentre(4));
    QTest::mouseRelease(list().viewport(), Qt::RightButton, {}, rowCentre(4));
    EXPECT_EQ(vm->selectedItemIDs(), idsAt({1, 2}));

    // On an unselected row it acts on that row, on a selected one on all.
    EXPECT_EQ(browser->listMenuIDs(rowCentre(4)), QSet<QUuid>{ids()[4]});
    EXPECT_EQ(browser->listMenuIDs(rowCentre(2)), idsAt({1, 2}));
    // The same rule by item id instead of by position.
    EXPECT_EQ(browser->menuSelection(ids()[4]), QSet<QUuid>{ids()[4]});
    EXPECT_EQ(browser->menuSelection(ids()[1]), idsAt({1, 2}));

    // Only rejected items: no Preview. Encoding: Remove disabled.
    EXPECT_EQ(menuTexts({rejected}), full.mid(1));
    EXPECT_EQ(menuTexts(idsAt({1, 2})), full);
    // Remove is the last action. The menu lives to the end of the lambda, so its action is still
    // there to ask.
    auto removeAction = [&](const QSet<QUuid>& ids) {
        auto menu = browser->contextMenu(ids);
        return menu->actions().last()->isEnabled();
    };
    // The run has not been completed yet, so the item's output is still to come.
    EXPECT_FALSE(removeAction(idsAt({1})));
    completeRun();
    EXPECT_TRUE(removeAction(idsAt({1})));

    // Show in File Manager reveals the sources; Remove removes the set.
    const QSet<QUuid> doomed = idsAt({1, 2});
    auto menu = browser->contextMenu(doomed);
    // Index 1 is Show in File Manager, as in the full list above.
    menu->actions()[1]->trigger();
    // The selection is an unordered set, but the files must come in the session's order.
    EXPECT_EQ(revealed, (QList<QUrl>{batch().assetSets()[1].source.url, batch().assetSets()[2].source.url}));
    menu->actions().last()->trigger();
    settle();
    // Five items less the two removed.
    EXPECT_EQ(ids().size(), 3);
    for (const QUuid& id : doomed)
        EXPECT_FALSE(ids().contains(id));
    EXPECT_EQ(browser->model().rowCount(), 3);
}

// Preview, Return and double-click open the preview of the first
// previewable item among them, leaving only that one selected.
TEST_F(Browser, OpeningThePreview)
{
    show();
    items(3);
    addRejected("notes.txt");
    settle();
    // The rejected item is first in the list.
    vm->setSelection(idsAt({0, 2}));
    // Row 0 is the rejected item and cannot be previewed, so the preview goes to row 2 and the
    // selection shrinks to it.
    auto menu = browser->contextMenu(idsAt({0, 2}));
    menu->actions().first()->trigger();
    EXPECT_TRUE(vm->isPreviewPresented());
    EXPECT_EQ(vm->selectedItemIDs(), idsAt({2}));
    vm->setPreviewPresented(false);

    // Both can be previewed here, so the earlier one in the list wins.
    vm->setSelection(idsAt({1, 3}));
    EXPECT_TRUE(press(Qt::Key_Return));
    EXPECT_TRUE(vm->isPreviewPresented());
    EXPECT_EQ(vm->selectedItemIDs(), idsAt({1}));
    vm->setPreviewPresented(false);

    // A widget's double-click arrives after the first click.
    click(3);
    QTest::mouseDClick(list().viewport(), Qt::LeftButton, {}, rowCentre(3));
    EXPECT_TRUE(vm->isPreviewPresented());
    EXPECT_EQ(vm->selectedItemIDs(), idsAt({3}));
    vm->setPreviewPresented(false);

    // Only rejected items, or nothing: no preview.
    browser->openPreview(idsAt({0}));
    browser->openPreview({});
    EXPECT_FALSE(vm->isPreviewPresented());
    vm->clearSelection();
    // With nothing selected Return is not taken and is left to others.
    EXPECT_FALSE(press(Qt::Key_Return));
    EXPECT_FALSE(vm->isPreviewPresented());
}

// The list takes Return from the window's shortcuts while rows are
// selected, and leaves Space to them.
TEST_F(Browser, ReturnIsTheListsSpaceIsTheWindows)
{
    show();
    items(2);
    settle();
    auto overridden = [&](int key) {
        // Qt sends this event to the focused widget before it tries shortcuts; accepting it makes
        // the key an ordinary key press for that widget.
        QKeyEvent event(QEvent::ShortcutOverride, key, Qt::NoModifier);
        // The event starts out accepted, so it is cleared first. What comes back is then the
        // list's own answer.
        event.ignore();
        QApplication::sendEvent(&list(), &event);
        return event.isAccepted();
    };
    vm->clearSelection();
    EXPECT_FALSE(overridden(Qt::Key_Return));
    vm->setSelection(idsAt({0}));
    EXPECT_TRUE(overridden(Qt::Key_Return));
    EXPECT_FALSE(overridden(Qt::Key_Space));
    // The list must leave Space alone as a plain key press too, or it would change the selection.
    EXPECT_FALSE(press(Qt::Key_Space));
    EXPECT_FALSE(vm->isPreviewPresented());
    EXPECT_EQ(vm->selectedItemIDs(), idsAt({0}));
}

// Closing the preview puts the keyboard back on the browser; the mode
// changes keep the selection.
TEST_F(Browser, FocusAndModes)
{
    show();
    items(3);
    settle();
    vm->setSelection(idsAt({1}));
    vm->setPreviewPresented(true);
    // Focus is taken away by hand, so having it afterwards can only come from closing the preview.
    list().clearFocus();
    vm->setPreviewPresented(false);
    EXPECT_TRUE(list().hasFocus());

    // Starts with the grid, because the browser is already in list mode and the first step should
    // be a real change.
    for (const FileBrowserMode mode : {FileBrowserMode::grid, FileBrowserMode::list, FileBrowserMode::gallery}) {
        browser->setMode(mode);
        EXPECT_EQ(browser->mode(), mode);
        EXPECT_EQ(vm->selectedItemIDs(), idsAt({1}));
    }
    browser->setMode(FileBrowserMode::list);
    // The loop ends in the gallery. Back in list mode the list's own selection is checked, not
    // just the view model's, since that is what the user sees.
    EXPECT_EQ(browser->listSelection(), idsAt({1}));

    EXPECT_EQ(FileBrowserModes::rawValue(FileBrowserMode::gallery), "gallery");
    EXPECT_EQ(FileBrowserModes::fromRawValue(QStringLiteral("grid")), FileBrowserMode::grid);
    // Names are matched by case; an unknown one gives no value, not a default.
    EXPECT_EQ(FileBrowserModes::fromRawValue(QStringLiteral("List")), std::nullopt);
}

// Selection from the toolbar moves the list's anchor: a Shift-click then
// extends from the item the toolbar chose.
TEST_F(Browser, ShiftClickAfterAToolbarMoveExtendsFromTheAnchor)
{
    show();
    items(10);
    settle();
    click(2);
    EXPECT_EQ(vm->selectedItemIDs(), idsAt({2}));
    // Two steps on from row 2 is row 4, which becomes both selection and anchor.
    vm->moveSelection(2, false);
    EXPECT_EQ(browser->listSelection(), idsAt({4}));
    click(7, Qt::ShiftModifier);
    EXPECT_EQ(vm->selectedItemIDs(), idsAt({4, 5, 6, 7}));
    // The anchor stays where the range began, while the selected item is the end that was clicked.
    EXPECT_EQ(vm->selectionAnchorID(), ids()[4]);
    EXPECT_EQ(vm->selectedItemID(), ids()[7]);

    // Ctrl-click toggles; grid clicks read the keys the same way.
    click(9, Qt::ControlModifier);
    EXPECT_EQ(vm->selectedItemIDs(), idsAt({4, 5, 6, 7, 9}));
    // select() comes without a mouse event, so the browser can learn of the held keys only through
    // the callback.
    modifiers = Qt::ShiftModifier | Qt::ControlModifier;
    browser->select(ids()[1]);
    // The Ctrl-click moved the anchor to row 9, so the range runs from 1 to 9 and is added to what
    // was selected. Row 8 shows it: from the old anchor at 4 it would be missing.
    EXPECT_EQ(vm->selectedItemIDs(), idsAt({1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// The rows on screen are reported to the store, so their images stay.
TEST_F(Browser, VisibleRowsAreReported)
{
    show();
    items(40);
    settle();
    drain();
    // A reference to the store's own set, so the checks after scrolling and after the mode change
    // see its current content.
    const QSet<QUuid>& visible = store->visibleSources(ThumbnailStore::Usage::row);
    // Rounds up, as a row that is partly visible counts: a viewport of 300 with rows of 40 gives
    // (300 + 39) / 40 = 8.
    const int rowsOnScreen = (list().viewport()->height() + FileRowView::rowHeight - 1) / FileRowView::rowHeight;
    // One row either way is allowed, for margins and a row cut off at an edge.
    EXPECT_GE(visible.size(), rowsOnScreen - 1);
    EXPECT_LE(visible.size(), rowsOnScreen + 1);
    EXPECT_TRUE(visible.contains(ids()[0]));
    EXPECT_FALSE(visible.contains(ids()[39]));

    list().verticalScrollBar()->setValue(list().verticalScrollBar()->maximum());
    drain();
    EXPECT_TRUE(visible.contains(ids()[39]));
    EXPECT_FALSE(visible.contains(ids()[0]));

    browser->setMode(FileBrowserMode::grid);
    // The grid shows no rows, so none may be kept as visible.
    EXPECT_TRUE(visible.isEmpty());
}

// Each part of a row has its own tooltip, shown as plain text; the row's
// texts reach assistive technology through the model.
TEST_F(Browser, TooltipsAndAccessibility)
{
    show(multiPlan({definition(QStringLiteral("avif"), OutputFormat::avif),
                    definition(QStringLiteral("webp"), OutputFormat::webp),
                    definition(QStringLiteral("jpeg"), OutputFormat::jpeg)}));
    // The angle brackets in the name would be read as markup if a text were not escaped.
    importAndWait({fileURL(image("a<b>.png"))});
    FakeRunner::Run& run = runner->runs.last();
    const EncodeJob job = run.jobs.first();
    run.sender.yield(BatchEvent::jobStarted(job.id));
    // Two of the three outputs succeed with 100 bytes each, which is the 200 bytes expected below;
    // the third fails after the loop.
    for (int i = 0; i < 2; ++i) {
        const auto file = dir / "staging" / ("out" + std::to_string(i));
        writeFile(file, std::string(100, 'x'));
        run.sender.yield(BatchEvent::outputCompleted(
            EncodeResult{job.id, job.specs[i].id, fileURL(file), 1000, 100, 8, 6, sourceFingerprint(job)}));
    }
    run.sender.yield(BatchEvent::outputFailed(job.id, job.specs[2].id, DorvError::unreadableSource(job.source.url)));
    run.sender.finish();
    // The convert starts only when the run's events have been taken in.
    spinUntil([&] { return !batch().isStaging(); });
    convertAndWait();
    settle();
    const QString message = QStringLiteral("Couldn't read a<b>.png.");

    const QModelIndex index = browser->model().index(0);
    const QStyleOptionViewItem option = rowOption(index);
    QStringList helps;
    QPoint failureMark;
    // Walks along the row's middle pixel by pixel and keeps each new help once, so the list comes
    // out in the order of the parts from left to right. Points without help are skipped.
    for (int x = option.rect.left(); x < option.rect.right(); ++x) {
        const QPoint point(x, option.rect.center().y());
        const std::optional<QString> help = browser->rowView().helpAt(option, index, point);
        if (help && !helps.contains(*help))
            helps.append(*help);
        if (help == message)
            failureMark = point;
    }
    // Outputs, failure and written mark, from left to right.
    EXPECT_EQ(helps, (QStringList{QStringLiteral("AVIF · WebP"), message, FileRowContent::writtenHelp()}));

    // Sent to the viewport, where a real tooltip request arrives, at a point known to lie on the
    // failure mark.
    QHelpEvent tip(QEvent::ToolTip, failureMark, list().viewport()->mapToGlobal(failureMark));
    QApplication::sendEvent(list().viewport(), &tip);
    // QToolTip takes text that looks like markup as rich text; the escaped brackets show that the
    // name is displayed as it is.
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("a&lt;b&gt;.png"))) << QToolTip::text().toStdString();

    EXPECT_EQ(index.data(Qt::AccessibleTextRole).toString(), QStringLiteral("a<b>.png, 8 × 6"));
    // Read from the session, since the size of the written image depends on its encoder.
    const qint64 original = batch().assetSets().first().source.fileSize;
    EXPECT_EQ(index.data(Qt::AccessibleDescriptionRole).toString(),
              QStringLiteral("2 outputs: AVIF · WebP, 1 output failed, ") + ByteCountText::format(original) +
                  QStringLiteral(" to 200 bytes, ") + FileRowContent::savingsText(original, 200) +
                  QStringLiteral(", Converted"));
}

// Spinners turn while rows stage; a row whose phase changes on screen
// cross-fades, unless motion is reduced; then the one timer stops.
TEST_F(Browser, SpinnersAndCrossFades)
{
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "full motion");
        // Set before the browser is built, so the whole pass runs under one setting.
        reduceMotion.setOn(reduced);
        show();
        items(3);
        settle();
        // The question is about painted rows, so the list is painted at once instead of waiting
        // for its next update.
        list().viewport()->repaint();
        EXPECT_TRUE(browser->rowView().isAnimating()) << "spinners";

        completeRun();
        settle();
        list().viewport()->repaint();
        // The phase changed while the row was on screen, so only reduced motion may keep it from
        // fading.
        EXPECT_EQ(browser->rowView().isCrossFading(ids()[0]), !reduced);
        // Repaints at each look, so that rows are drawn in their newest state. The wait ends only
        // when neither a spinner nor a fade is left.
        spinUntil([&] {
            list().viewport()->repaint();
            return !browser->rowView().isAnimating();
        });
        browser.reset();
        store.reset();
        vm.reset();
        drain();
    }
}

// Re-staging cross-fades a row from its staged or written sizes to the new
// estimate. In every frame of the fade each place holds one text: what both
// phases show stands once, and nothing leaving shows under what arrives.
TEST_F(Browser, ACrossFadeShowsOneTextInEachPlace)
{
    // plan is the session's first plan, and change is what sends its staged item back to be
    // encoded.
    struct Case {
        const char* name;
        OutputPlan plan;
        OutputPlan::Change change;
    };
    const Case cases[] = {
        {"one output, new format", singlePlan(OutputFormat::webp), OutputPlan::Change::setFormat(OutputFormat::avif)},
        {"two staged outputs, new qualities",
         multiPlan({definition(QStringLiteral("a"), OutputFormat::webp),
                    definition(QStringLiteral("b"), OutputFormat::jpeg)}),
         OutputPlan::Change::replaceOutputs({definition(QStringLiteral("a"), OutputFormat::webp, 0.5),
                                             definition(QStringLiteral("b"), OutputFormat::jpeg, 0.5)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.plan);
        items(1);
        completeRun();
        settle();
        // The id and the row stay valid through the change, because the item is changed in place
        // and the list is not reset.
        const QUuid id = ids().first();
        const QModelIndex index = browser->model().index(0);
        const QStyleOptionViewItem option = rowOption(index);
        TextRecorder recorder;
        // Cleared first, so the recorder holds the texts of one frame. The painter ends with the
        // lambda, before the texts are read.
        const auto paintRow = [&] {
            recorder.clear();
            QPainter painter(&recorder);
            browser->rowView().paint(&painter, option, index);
        };
        // Compares each pair once. Boxes shrink by half a unit on each side, so neighbours that
        // only touch do not count: 0 to 50 and 49.5 to 90 become 0.5 to 49.5 and 50 to 89.5, which
        // are apart.
        const auto overlaps = [&] {
            QStringList found;
            const QList<TextRecorder::Text>& texts = recorder.texts();
            for (qsizetype i = 0; i < texts.size(); ++i) {
                for (qsizetype j = i + 1; j < texts.size(); ++j) {
                    const QRectF a = texts[i].rect.adjusted(0.5, 0.5, -0.5, -0.5);
                    if (a.intersects(texts[j].rect.adjusted(0.5, 0.5, -0.5, -0.5)))
                        found.append(texts[i].text + QStringLiteral(" over ") + texts[j].text);
                }
            }
            return found;
        };
        // The row at rest must be free of overlaps, or one found later could not be put down to
        // the fade. This paint also shows the old phase that the fade starts from.
        paintRow();
        ASSERT_TRUE(overlaps().isEmpty()) << overlaps().join(QStringLiteral(", ")).toStdString();

        batch().apply(c.change);
        settle();
        const AssetSetPhase::Case phase = batch().assetSets().first().phase().value;
        // Either phase will do, as the new run may or may not have started the item by now.
        ASSERT_TRUE(phase == AssetSetPhase::Case::pending || phase == AssetSetPhase::Case::staging);
        // The first frame in the new phase, after which the fade must be running; without that the
        // loop below would prove nothing.
        paintRow();
        ASSERT_TRUE(browser->rowView().isCrossFading(id));
        int frames = 0;
        QStringList seen;
        // Looks at the frame painted last and then paints the next, so the first frame above is
        // checked too. Overlaps are gathered over the whole fade and judged once at the end.
        spinUntil([&] {
            ++frames;
            seen += overlaps();
            paintRow();
            return !browser->rowView().isCrossFading(id);
        });
        // The number of frames tells whether the fade was looked at often or only once or twice.
        EXPECT_TRUE(seen.isEmpty()) << seen.join(QStringLiteral(", ")).toStdString() << " in " << frames << " frames";
        // Taken down in order of dependence, so the next case can build its own session.
        browser.reset();
        store.reset();
        vm.reset();
        drain();
    }
}

} // namespace
