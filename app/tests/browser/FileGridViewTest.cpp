// SPDX-License-Identifier: MIT
#include "AppTestSupport.h"

#include "AssetListModel.h"
#include "FileBrowserView.h"
#include "FileCellCanvas.h"
#include "FileCells.h"
#include "FileGridView.h"
#include "GalleryFileBrowser.h"
#include "ItemStatus.h"
#include "ReduceMotion.h"
#include "ThumbnailStore.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPromise>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTextDocumentFragment>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>
#include <limits>

namespace {

using namespace dorvtest;
using Usage = ThumbnailStore::Usage;

// Pictures on demand: `picture` answers at once (a null image is a
// failure); without it every request waits for `finishAll`.
struct Pictures {
    // Read each time a request comes in, so setting it later does nothing for requests already
    // held in `waiting`; those still need `finishAll`.
    std::function<QImage(const SourceImage&, Usage)> picture;
    // Each request is logged in the order it arrives, whether it is answered at once or held, so
    // the tests can count requests and look at the latest one.
    QList<std::pair<QUuid, Usage>> calls;
    // QPromise can be moved but not copied, so a shared pointer holds it; that lets the list and
    // the pairs in it stay copyable.
    QList<std::pair<SourceImage, std::shared_ptr<QPromise<QImage>>>> waiting;

    // The returned function captures `this`, so this object must stay put and outlive any store
    // built on it. `calls`, `waiting` and `picture` are all used through that pointer.
    ThumbnailStore::Generator generator()
    {
        return [this](const SourceImage& source, Usage usage) {
            calls.append({source.id, usage});
            auto promise = std::make_shared<QPromise<QImage>>();
            promise->start();
            if (picture) {
                promise->addResult(picture(source, usage));
                promise->finish();
            } else {
                waiting.append({source, promise});
            }
            return promise->future();
        };
    }

    void finishAll(const QImage& image)
    {
        // The list is swapped for an empty one before any promise is finished. A request made in
        // response to a result then lands in the new list, where it waits for the next call,
        // instead of changing the list being walked.
        for (auto& [source, promise] : std::exchange(waiting, {})) {
            promise->addResult(image);
            promise->finish();
        }
    }

    qsizetype count(Usage usage) const
    {
        return std::count_if(calls.cbegin(), calls.cend(), [usage](const auto& call) { return call.second == usage; });
    }
};

QImage solid(int width, int height, QColor colour = Qt::red)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// The bounding box of the pixels of `image` near `colour`.
QRect extentOf(const QImage& image, QColor colour)
{
    // Starts as a null rectangle, and uniting a null rectangle with a pixel gives just that pixel.
    // If nothing matches, the result stays null, which the tests use to say that no picture was
    // painted. Coordinates are those of the image itself, so device pixels for a grabbed widget.
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Each channel may differ by up to 29, which lets slightly blended edge pixels count.
            // For pure red that means red above 225 with green and blue both below 30.
            if (std::abs(pixel.red() - colour.red()) < 30 && std::abs(pixel.green() - colour.green()) < 30 &&
                std::abs(pixel.blue() - colour.blue()) < 30)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// A browser in grid or gallery mode over a real session with a fake
// staging runner and a store over `pictures`.
class GridGallery : public ViewModelFixture {
public:
    void TearDown() override
    {
        // Order matters: the browser was built on references to the store and the view model, so
        // it goes first, then the store, and only then whatever the base fixture tears down.
        browser.reset();
        store.reset();
        ViewModelFixture::TearDown();
    }

    FileBrowserView& show(FileBrowserMode mode, QSize size = {600, 500},
                          qint64 memoryLimit = ThumbnailStore::defaultMemoryLimit)
    {
        // A test that needs items first calls `make()` itself; otherwise the view model is created
        // here. To call `show` again, reset the browser first, because the next assignment
        // replaces the store that the old browser refers to.
        if (!vm)
            make();
        store = std::make_unique<ThumbnailStore>(pictures.generator(), memoryLimit);
        // Must come after the store is created, since `activate` leaves out the update when there
        // is no store, and before the browser is built, so the first paint already finds the
        // session's sources active.
        activate();
        browser = std::make_unique<FileBrowserView>(
            *vm, *store, &reduceMotion, [](const QList<QUrl>&) {}, [this] { return modifiers; });
        browser->setMode(mode);
        browser->resize(size);
        browser->show();
        browser->activateWindow();
        QApplication::setActiveWindow(browser.get());
        settle();
        return *browser;
    }

    // The store serves the session's sources, as the window keeps it.
    void activate()
    {
        QSet<QUuid> sources;
        for (const AssetSet& item : batch().assetSets())
            sources.insert(item.source.id);
        if (store)
            store->updateActiveSources(sources);
    }

    // The event loop is drained on both sides of the diff: queued session changes get through
    // before the rows are updated, and whatever the update queues in turn has run before the test
    // looks at cells, scroll positions or requests. Without a browser it only drains.
    void settle()
    {
        drain();
        if (browser)
            browser->model().applyPendingDiff();
        drain();
    }

    FileGridView& grid() const { return browser->gridView(); }
    GalleryFileBrowser& gallery() const { return browser->galleryView(); }
    // Looked up by the current mode on each call, so a reference kept across `setMode` would be
    // the other view's canvas. Any mode but grid gives the gallery strip, which is why tests that
    // start in list mode go through `grid().canvas()`.
    FileCellCanvas& canvas() const
    {
        return browser->mode() == FileBrowserMode::grid ? grid().canvas() : gallery().stripCanvas();
    }

    // Resizes the browser so the grid's width inside its padding is `width`.
    void setGridWidth(double width)
    {
        // What the browser uses up around the viewport, such as the scroll bar, measured rather
        // than assumed. Adding it to the wanted viewport width gives the browser width to ask for.
        // A fractional width is rounded up to whole pixels, so the grid may end up less than one
        // pixel wider than asked.
        const int extra = browser->width() - grid().viewport()->width();
        browser->resize(int(std::ceil(width + 2 * FileGridView::padding)) + extra, browser->height());
        settle();
        ASSERT_EQ(grid().gridWidth(), std::ceil(width + 2 * FileGridView::padding) - 2 * FileGridView::padding);
    }

    QPoint cellCentre(int index) const { return canvas().cellRect(index).center().toPoint(); }

    void click(int index, Qt::KeyboardModifiers held = Qt::NoModifier)
    {
        // The held keys are given twice, in the mouse event and through the callback handed to the
        // browser, so both sources agree during the click. They are cleared afterwards so that
        // later clicks start with nothing held.
        modifiers = held;
        QTest::mouseClick(&canvas(), Qt::LeftButton, held, cellCentre(index));
        modifiers = Qt::NoModifier;
    }

    // Sends the key to the mode's view; whether it took the key.
    bool press(int key, Qt::KeyboardModifiers held = Qt::NoModifier, bool autoRepeat = false)
    {
        QWidget* target = browser->mode() == FileBrowserMode::grid ? static_cast<QWidget*>(&grid())
                                                                   : static_cast<QWidget*>(&gallery());
        QKeyEvent event(QEvent::KeyPress, key, held, QString(), autoRepeat);
        // A new key event counts as accepted, so it is cleared first. The result is then true only
        // if the view, or a parent the event is passed on to, accepts it explicitly. The event
        // goes straight to the view, whatever widget has the focus.
        event.setAccepted(false);
        QApplication::sendEvent(target, &event);
        return event.isAccepted();
    }

    QSet<QUuid> idsAt(std::initializer_list<int> indices) const
    {
        QSet<QUuid> set;
        // Indices are rows at the time of the call. After an import or a removal the same index
        // can name another item, so tests that need an item across such a change keep its id.
        const QList<QUuid> all = ids();
        for (int index : indices)
            set.insert(all[index]);
        return set;
    }

    // Whether the cell is wholly inside the grid's viewport.
    bool whollyVisible(int index) const
    {
        const QRectF cell = grid().canvas().cellRect(index);
        // Cell rectangles are in canvas coordinates, where the scroll value is the top of what is
        // shown. With a scroll value of 100 and a viewport 400 high, a cell from 100 to 500 is
        // wholly visible and one ending at 500.5 is not.
        const int top = grid().verticalScrollBar()->value();
        return cell.top() >= top && cell.bottom() <= top + grid().viewport()->height();
    }

    ReduceMotion reduceMotion{false, nullptr};
    // Members are destroyed in reverse order of declaration, so the browser goes before the store,
    // and the store before `pictures`, whose generator it calls. Keep `pictures` and
    // `reduceMotion` above the two pointers.
    Pictures pictures;
    std::unique_ptr<ThumbnailStore> store;
    std::unique_ptr<FileBrowserView> browser;
};

TEST(GridColumns, ColumnsForWidth)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        double width, itemWidth;
        qint64 columns;
    };
    // The ordinary rows follow floor((width + 16) / (itemWidth + 16)) with a minimum of 1: 516 /
    // 196 gives 2, 588 / 196 gives exactly 3, and 516 / 16 gives 32. An item width of -16 would
    // divide by zero, non-finite input has no usable quotient, and 1e30 / 16 does not fit in a
    // qint64; all of these give 1.
    const Case cases[] = {
        {500, 180, 2},      {572, 180, 3},       {120, 180, 1},      {500, 0, 32},  {0, 180, 1},
        {-50, 180, 1},      {500, -16, 1},       {nan, 180, 1},      {500, nan, 1}, {infinity, 180, 1},
        {500, infinity, 1}, {-infinity, 180, 1}, {1e300, 1e-300, 1}, {1e30, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " / " << c.itemWidth);
        EXPECT_EQ(FileGridView::columnsForWidth(c.width, c.itemWidth), c.columns);
    }
    // Just below 2^63 still fits.
    EXPECT_EQ(FileGridView::columnsForWidth(9.2e18 * 16 - 16, 0), qint64(9.2e18));
}

TEST(GridColumns, StoredItemWidthIsClamped)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Finite values are clamped to 120 through 300, even huge ones such as 1e300. Values that are
    // not finite fall back to 180 instead of the nearest bound, so infinity gives 180 and not 300.
    const std::pair<double, double> cases[] = {{180, 180},      {120, 120},       {300, 300},   {119.5, 120},
                                               {-40, 120},      {301, 300},       {1e300, 300}, {nan, 180},
                                               {infinity, 180}, {-infinity, 180}, {250, 250}};
    for (const auto& [stored, used] : cases)
        EXPECT_EQ(FileBrowserView::clampedGridItemWidth(stored), used) << stored;
}

// (items, columns, primary, key, modifiers) → (selection, consumed), in
// the grid and in the gallery (one column).
TEST_F(GridGallery, ArrowKeys)
{
    struct Case {
        const char* name;
        FileBrowserMode mode;
        int items;
        // Only used in grid mode, where the width is set to produce it; the gallery rows carry 1
        // because up and down step by one item there.
        int columns;
        std::optional<int> primary;
        int key;
        Qt::KeyboardModifiers held;
        bool repeat;
        std::optional<std::vector<int>> selection; // none: unchanged
        bool consumed;
    };
    const auto inGrid = FileBrowserMode::grid;
    const auto inGallery = FileBrowserMode::gallery;
    const Qt::KeyboardModifiers none;
    // With 10 items in 4 columns, down from 5 reaches 9, while down from 7 would need item 11, so
    // the selection stays and the key is still consumed. Shift and down from 1 reaches 5 and
    // selects everything from 1 to 5. With nothing selected, any of the arrows tried selects item
    // 0. Keys left to the window must report not consumed.
    const Case cases[] = {
        {"down one row", inGrid, 5, 2, 0, Qt::Key_Down, none, false, std::vector{2}, true},
        {"down past the end", inGrid, 10, 4, 7, Qt::Key_Down, none, false, std::nullopt, true},
        {"down onto the last row", inGrid, 10, 4, 5, Qt::Key_Down, none, false, std::vector{9}, true},
        {"up on the first row", inGrid, 10, 4, 2, Qt::Key_Up, none, false, std::nullopt, true},
        {"up one row", inGrid, 10, 4, 6, Qt::Key_Up, none, false, std::vector{2}, true},
        {"left on the first", inGrid, 10, 4, 0, Qt::Key_Left, none, false, std::nullopt, true},
        {"right wraps into the next row", inGrid, 10, 4, 3, Qt::Key_Right, none, false, std::vector{4}, true},
        {"shift down extends", inGrid, 10, 4, 1, Qt::Key_Down, Qt::ShiftModifier, false, std::vector{1, 2, 3, 4, 5},
         true},
        {"ctrl right still moves", inGrid, 10, 4, 2, Qt::Key_Right, Qt::ControlModifier, false, std::vector{3}, true},
        {"alt up still moves", inGrid, 10, 4, 5, Qt::Key_Up, Qt::AltModifier, false, std::vector{1}, true},
        {"a repeat moves", inGrid, 10, 4, 2, Qt::Key_Right, none, true, std::vector{3}, true},
        {"one column: down by one", inGrid, 4, 1, 1, Qt::Key_Down, none, false, std::vector{2}, true},
        {"nothing selected", inGrid, 6, 2, std::nullopt, Qt::Key_Down, none, false, std::vector{0}, true},
        {"space is the window's", inGrid, 4, 2, 1, Qt::Key_Space, none, false, std::nullopt, false},
        {"return is the window's", inGrid, 4, 2, 1, Qt::Key_Return, none, false, std::nullopt, false},
        {"escape is the window's", inGrid, 4, 2, 1, Qt::Key_Escape, none, false, std::nullopt, false},
        {"page down is not taken", inGrid, 40, 2, 1, Qt::Key_PageDown, none, false, std::nullopt, false},
        {"gallery up is previous", inGallery, 5, 1, 3, Qt::Key_Up, none, false, std::vector{2}, true},
        {"gallery down is next", inGallery, 5, 1, 3, Qt::Key_Down, none, false, std::vector{4}, true},
        {"gallery down on the last", inGallery, 5, 1, 4, Qt::Key_Down, none, false, std::nullopt, true},
        {"gallery left on the first", inGallery, 5, 1, 0, Qt::Key_Left, none, false, std::nullopt, true},
        {"gallery shift right", inGallery, 5, 1, 1, Qt::Key_Right, Qt::ShiftModifier, false, std::vector{1, 2}, true},
        {"gallery ctrl right", inGallery, 5, 1, 1, Qt::Key_Right, Qt::ControlModifier, false, std::vector{2}, true},
        {"gallery repeat", inGallery, 5, 1, 1, Qt::Key_Left, none, true, std::vector{0}, true},
        {"gallery nothing selected", inGallery, 5, 1, std::nullopt, Qt::Key_Left, none, false, std::vector{0}, true},
        {"gallery space", inGallery, 5, 1, 1, Qt::Key_Space, none, false, std::nullopt, false},
        {"gallery return", inGallery, 5, 1, 1, Qt::Key_Return, none, false, std::nullopt, false},
        {"gallery escape", inGallery, 5, 1, 1, Qt::Key_Escape, none, false, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets its own session, store and browser, so neither the selection nor the
        // scroll position of one case can leak into the next.
        make();
        items(c.items);
        show(c.mode);
        if (c.mode == inGrid) {
            // The narrowest width that fits the columns at the item width.
            setGridWidth(double(c.columns) * (browser->gridItemWidth() + 16) - 16);
            // Checks the set-up before the key is pressed. At an item width of 180, four columns
            // ask for 4 * 196 - 16 = 768, which divides out to exactly 4; one pixel less would
            // give 3.
            ASSERT_EQ(browser->gridColumnCount(), c.columns);
        }
        if (c.primary)
            vm->setSelection(idsAt({*c.primary}));
        else
            vm->clearSelection();
        // Taken after the selection is set and before the key, as the expected result of the cases
        // that must change nothing.
        const QSet<QUuid> before = vm->selectedItemIDs();
        // Read after the selection has been made, since selecting can scroll by itself; only
        // scrolling caused by the key is then measured.
        const int scroll = c.mode == inGrid ? grid().verticalScrollBar()->value() : 0;
        EXPECT_EQ(press(c.key, c.held, c.repeat), c.consumed);
        QSet<QUuid> expected = before;
        if (c.selection) {
            expected.clear();
            for (int index : *c.selection)
                expected.insert(ids()[index]);
        }
        EXPECT_EQ(vm->selectedItemIDs(), expected);
        EXPECT_FALSE(vm->isPreviewPresented());
        // Cases that move the selection are left out, because the grid may rightly scroll to bring
        // the new primary into view.
        if (c.mode == inGrid && !c.selection) {
            EXPECT_EQ(grid().verticalScrollBar()->value(), scroll) << "keys never scroll by themselves";
        }
        // The same order as in `TearDown`. The view model goes last, after the browser and the
        // store, and the drain lets anything still queued run before the next case builds a new
        // session.
        browser.reset();
        store.reset();
        vm.reset();
        drain();
    }
}

// Space, Return and Escape reach the window's own shortcuts from the grid
// and the gallery; the views take no drops, so files dropped on them go
// to the window.
TEST_F(GridGallery, WindowKeysAndDropsPassThrough)
{
    make();
    items(3);
    for (const FileBrowserMode mode : {FileBrowserMode::grid, FileBrowserMode::gallery}) {
        SCOPED_TRACE(FileBrowserModes::rawValue(mode).toStdString());
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        store = std::make_unique<ThumbnailStore>(pictures.generator());
        activate();
        auto* view = new FileBrowserView(*vm, *store, &reduceMotion, {}, [this] { return modifiers; });
        layout->addWidget(view);
        view->setMode(mode);
        window.setAcceptDrops(true);
        // Collects the names in the order the shortcuts fire, so the comparison below catches a
        // key that never arrived, one that fired twice and one that triggered the wrong action.
        QStringList fired;
        for (const auto& [key, name] : {std::pair{Qt::Key_Space, "space"}, std::pair{Qt::Key_Return, "return"},
                                        std::pair{Qt::Key_Escape, "escape"}}) {
            auto* action = new QAction(&window);
            action->setShortcut(QKeySequence(key));
            action->setShortcutContext(Qt::WindowShortcut);
            QObject::connect(action, &QAction::triggered, [&fired, name] { fired.append(QString::fromLatin1(name)); });
            window.addAction(action);
        }
        window.resize(600, 500);
        window.show();
        QApplication::setActiveWindow(&window);
        drain();
        view->focusBrowser();
        drain();
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused == (mode == FileBrowserMode::grid ? static_cast<QWidget*>(&view->gridView())
                                                              : static_cast<QWidget*>(&view->galleryView())));
        for (const int key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Escape}) {
            // Qt offers a key to the focused widget as a ShortcutOverride before it looks up
            // shortcuts; a widget that accepts it gets the key as plain input and the shortcut
            // stays silent. The event is ignored first, so an accepted state can only come from a
            // handler.
            QKeyEvent override(QEvent::ShortcutOverride, key, Qt::NoModifier);
            override.ignore();
            QApplication::sendEvent(focused, &override);
            EXPECT_FALSE(override.isAccepted()) << key;
            // QTest's key click goes through the shortcut lookup before the widget sees the key,
            // so this exercises the whole path from the focused view to the window's action.
            QTest::keyClick(focused, Qt::Key(key));
        }
        EXPECT_EQ(fired, (QStringList{QStringLiteral("space"), QStringLiteral("return"), QStringLiteral("escape")}));

        // The first widget that takes drops, from under the cells up, is
        // the window.
        QWidget* under = mode == FileBrowserMode::grid ? static_cast<QWidget*>(&view->gridView().canvas())
                                                       : static_cast<QWidget*>(&view->galleryView().stripCanvas());
        QWidget* taker = under;
        while (taker && !taker->acceptDrops())
            taker = taker->parentWidget();
        EXPECT_EQ(taker, &window);
        // The chain of parents is the same whether or not the large image is on screen, so this
        // holds in grid mode as well.
        QWidget* large = &view->galleryView().largeImage();
        while (large && !large->acceptDrops())
            large = large->parentWidget();
        EXPECT_EQ(large, &window);
        // The browser goes before the store it reports to.
        delete view;
        // The window owns the view through its layout and would delete it only at the end of the
        // loop body, after this line. That is why the view has to be deleted by hand before the
        // store goes.
        store.reset();
    }
}

// Delete and Backspace remove the selection in both modes, once per press.
TEST_F(GridGallery, DeleteKeys)
{
    for (const FileBrowserMode mode : {FileBrowserMode::grid, FileBrowserMode::gallery}) {
        SCOPED_TRACE(FileBrowserModes::rawValue(mode).toStdString());
        make();
        items(6);
        completeRun();
        show(mode);
        vm->setSelection(idsAt({1, 2}));
        EXPECT_TRUE(press(Qt::Key_Delete));
        settle();
        EXPECT_EQ(ids().size(), 4);
        // The third argument marks the press as an auto-repeat. It is consumed, but the count
        // stays at the 4 left from 6 - 2. Without that rule, holding the key would go on removing
        // whatever the previous removal had selected.
        EXPECT_TRUE(press(Qt::Key_Backspace, Qt::NoModifier, true));
        settle();
        EXPECT_EQ(ids().size(), 4) << "a held key removes nothing more";
        vm->clearSelection();
        // With nothing selected there is nothing to remove, so even a fresh press is left for
        // others to handle.
        EXPECT_FALSE(press(Qt::Key_Backspace));
        browser.reset();
        store.reset();
        vm.reset();
        drain();
    }
}

TEST_F(GridGallery, GridColumnsFollowTheWidthAndKeepTheSelectionInView)
{
    make();
    items(60);
    show(FileBrowserMode::grid, {600, 400});
    setGridWidth(500);
    EXPECT_EQ(browser->gridColumnCount(), 2);
    // A scroll bar that came and went would change the viewport width, and with it the columns,
    // the content height and again the need for the scroll bar. Keeping it always there breaks
    // that circle.
    EXPECT_EQ(grid().verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    vm->setSelection(idsAt({0}));
    EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_EQ(vm->selectedItemIDs(), idsAt({2}));
    // The cells share the width exactly in that many columns.
    const QRectF first = grid().canvas().cellRect(0), second = grid().canvas().cellRect(1);
    // The two cells take (500 - gap) / 2 each, so the row starts at the left padding, ends exactly
    // 500 further on and has one gap in between, with no leftover space at the right.
    EXPECT_DOUBLE_EQ(first.left(), FileGridView::padding);
    EXPECT_DOUBLE_EQ(second.right(), FileGridView::padding + 500);
    EXPECT_DOUBLE_EQ(second.left() - first.right(), FileGridView::gap);

    // The slider from 120 to 300: the columns drop step by step and the
    // primary stays wholly in view.
    browser->resize(1100, 400);
    settle();
    vm->setSelection(idsAt({37}));
    // Starts at the largest value so that the first comparison passes; after that each count may
    // only stay the same or fall as the items get wider.
    qint64 last = std::numeric_limits<qint64>::max();
    QList<qint64> counts;
    for (int width = 120; width <= 300; width += 5) {
        browser->setGridItemWidth(width);
        settle();
        EXPECT_EQ(browser->gridColumnCount(), FileGridView::columnsForWidth(grid().gridWidth(), width));
        EXPECT_LE(browser->gridColumnCount(), last);
        // Records a count only when it changes, so the list holds the distinct steps. For a grid
        // 1050 wide, for example, an item width of 120 gives 1066 / 136 = 7 columns and 300 gives
        // 1066 / 316 = 3.
        if (counts.isEmpty() || counts.last() != browser->gridColumnCount())
            counts.append(browser->gridColumnCount());
        last = browser->gridColumnCount();
        EXPECT_TRUE(whollyVisible(37)) << width;
    }
    EXPECT_GE(counts.size(), 3);
    EXPECT_EQ(counts.first(), FileGridView::columnsForWidth(grid().gridWidth(), 120));

    // Next File from the toolbar scrolls to the new primary, by the least
    // amount: the cell ends at the viewport's bottom edge.
    vm->setSelection(idsAt({0}));
    settle();
    EXPECT_TRUE(whollyVisible(0));
    const qint64 columns = browser->gridColumnCount();
    int target = 0;
    // Walks down the first column to the first cell that is not wholly in view. The cell one row
    // above it is therefore visible, and selecting that one below needs no scrolling of its own.
    while (whollyVisible(target))
        target += int(columns);
    vm->setSelection(idsAt({target - int(columns)}));
    vm->moveSelection(columns, false);
    EXPECT_TRUE(whollyVisible(target));
    // Scrolling by the least amount puts the cell's bottom on the viewport's bottom edge. Scroll
    // values are whole pixels, so a fractional cell bottom is rounded up; rounding down would cut
    // off the last part of the cell.
    EXPECT_EQ(grid().verticalScrollBar()->value() + grid().viewport()->height(),
              int(std::ceil(grid().canvas().cellRect(target).bottom())));
}

TEST_F(GridGallery, EnteringGridModeShowsThePrimary)
{
    make();
    items(500);
    show(FileBrowserMode::list, {700, 500});
    vm->setSelection(idsAt({300}));
    // Settled while the list is still showing, so the primary is already chosen when the grid
    // appears and the grid has to find it by itself, not through a selection change.
    settle();
    browser->setMode(FileBrowserMode::grid);
    settle();
    EXPECT_TRUE(whollyVisible(300));
    // Only the rows on screen asked for pictures.
    const double pitch = grid().canvas().cellRect(0).height() + FileGridView::gap;
    // The extra row allows for one cut off at the top as well as one at the bottom. A viewport 500
    // high with a pitch of 240 gives ceil(2.08) + 1 = 4 rows.
    const qint64 rowsOnScreen = qint64(std::ceil(grid().viewport()->height() / pitch)) + 1;
    EXPECT_LE(pictures.count(Usage::browser), rowsOnScreen * browser->gridColumnCount());
    EXPECT_GT(pictures.count(Usage::browser), 0);
    for (const auto& [source, usage] : pictures.calls) {
        if (usage == Usage::browser) {
            // The sources asked for must still be the ones in view. Had the grid first painted its
            // top rows and only then scrolled to item 300, the items from the top would be in the
            // calls and fail here.
            EXPECT_TRUE(store->visibleSources(Usage::browser).contains(source));
        }
    }
}

// The session changes and the primary moves in one event-loop iteration,
// before the cells follow: an import selecting its first new item (as the
// main window does) and a removal selecting the item after. The grid
// scrolls to the primary's cell and the strip centres on it where the cell
// now lies.
TEST_F(GridGallery, APrimaryChosenWithAListChangeIsBroughtIntoView)
{
    make();
    items(60);
    // Makes the import select its new item within the same change, as described above. The view
    // model is the receiver, so the connection ends with it.
    QObject::connect(&batch(), &Batch::lastImportChanged, vm.get(), &BatchViewModel::selectImportedPriority);
    show(FileBrowserMode::grid, {600, 400});
    vm->setSelection(idsAt({59}));
    settle();
    ASSERT_TRUE(whollyVisible(59));
    // Both conditions are needed for the test to mean anything: the grid stands at the far end, so
    // item 0 can only come into view by scrolling.
    ASSERT_FALSE(whollyVisible(0));

    importAndWait({fileURL(image("fresh.png"))});
    settle();
    ASSERT_EQ(vm->selectedItemID(), std::optional<QUuid>(ids().first()));
    EXPECT_TRUE(whollyVisible(0));

    // Removing the first 40 while the 41st is in view selects it, now first.
    QSet<QUuid> doomed;
    for (int i = 0; i < 40; ++i)
        doomed.insert(ids()[i]);
    // Read before the removal, while index 40 still names it. With 40 items gone from in front of
    // it, the same item ends up at index 0.
    const QUuid following = ids()[40];
    // Puts the item in view at its old position. A grid that scrolled by the old cell rectangle
    // would see nothing to do and stay there, while the cell itself moves to the top.
    grid().scrollToItem(following);
    vm->removeItems(doomed);
    settle();
    ASSERT_EQ(vm->selectedItemID(), std::optional<QUuid>(following));
    EXPECT_TRUE(whollyVisible(0));

    browser->setMode(FileBrowserMode::gallery);
    vm->setSelection(idsAt({20}));
    settle();
    spinUntil([&] { return !gallery().isCentring(); });
    // 61 items less 40 leaves 21, so item 20 is the last and the strip has moved away from its
    // start. The target of 0 after the import is therefore a real change.
    ASSERT_GT(gallery().stripTarget(), 0);
    importAndWait({fileURL(image("fresher.png"))});
    settle();
    ASSERT_EQ(vm->selectedItemID(), std::optional<QUuid>(ids().first()));
    // The target is compared rather than the scroll bar's value, because the strip may still be
    // easing towards it.
    EXPECT_EQ(gallery().stripTarget(), 0);
}

TEST_F(GridGallery, CellClicks)
{
    make();
    items(6);
    const QUuid rejected = addRejected("notes.txt");
    show(FileBrowserMode::grid, {900, 700});
    completeRun();
    settle();
    // Items: 0 is the rejected one, 1…6 the images.
    ASSERT_EQ(ids()[0], rejected);

    // The range clicks show where the anchor lies. After Ctrl-click takes 2 out of {2, 4},
    // Shift-click on 6 selects 4 to 6, so the anchor is the remaining item 4 and not the one just
    // clicked. Shift and Ctrl on 1 then gives 1 to 4: the anchor holds, and the new range replaces
    // 5 and 6 instead of adding to them.
    click(2);
    EXPECT_EQ(vm->selectedItemIDs(), idsAt({2}));
    click(4, Qt::ControlModifier);
    EXPECT_EQ(vm->selectedItemIDs(), idsAt({2, 4}));
    click(2, Qt::ControlModifier);
    EXPECT_EQ(vm->selectedItemIDs(), idsAt({4}));
    click(6, Qt::ShiftModifier);
    EXPECT_EQ(vm->selectedItemIDs(), idsAt({4, 5, 6}));
    click(1, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(vm->selectedItemIDs(), idsAt({1, 2, 3, 4}));
    EXPECT_TRUE(grid().hasFocus());

    // Double click: the first click selects, the second opens the preview.
    click(3);
    QTest::mouseDClick(&canvas(), Qt::LeftButton, {}, cellCentre(3));
    EXPECT_TRUE(vm->isPreviewPresented());
    EXPECT_EQ(vm->selectedItemIDs(), idsAt({3}));
    vm->setPreviewPresented(false);
    click(0);
    QTest::mouseDClick(&canvas(), Qt::LeftButton, {}, cellCentre(0));
    EXPECT_FALSE(vm->isPreviewPresented());
    EXPECT_EQ(vm->selectedItemIDs(), idsAt({0}));

    // A right press selects nothing; the menu on an unselected cell beside
    // two selected ones acts on that cell alone.
    vm->setSelection(idsAt({1, 2}));
    // The id is kept because the index will name another item once this one is removed.
    const QUuid clicked = ids()[5];
    QStringList texts;
    QSet<QUuid> selectedDuringMenu;
    // The menu runs its own event loop while it is open, so the code that sent the event does not
    // get on until it closes. The timer is queued beforehand and fires inside that loop, where it
    // can read the menu, trigger an action and close it.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        // Captured while the menu is open, to show that neither the right press nor opening the
        // menu changed the selection.
        selectedDuringMenu = vm->selectedItemIDs();
        for (QAction* action : menu->actions())
            texts.append(action->text());
        menu->actions().last()->trigger();
        menu->close();
    });
    QTest::mousePress(&canvas(), Qt::RightButton, {}, cellCentre(5));
    // A simulated right press does not bring a context menu event with it, so one is sent by hand
    // between the press and the release.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, cellCentre(5), canvas().mapToGlobal(cellCentre(5)));
    QApplication::sendEvent(&canvas(), &menuEvent);
    QTest::mouseRelease(&canvas(), Qt::RightButton, {}, cellCentre(5));
    settle();
    EXPECT_EQ(texts.last(), QStringLiteral("Remove from List"));
    EXPECT_EQ(selectedDuringMenu, idsAt({1, 2}));
    // Removed: the clicked item alone.
    EXPECT_EQ(ids().size(), 6);
    EXPECT_FALSE(ids().contains(clicked));
}

TEST_F(GridGallery, CellPictures)
{
    make();
    items(3);
    show(FileBrowserMode::grid, {700, 500});
    browser->setGridItemWidth(200);
    settle();
    // Waiting: the placeholder, the picture area keeps its size.
    const double height = grid().canvas().cellRect(0).height();
    // Grabbing paints the canvas, so the cells are really drawn while their pictures are pending.
    // No red may show yet, and the three cells must have left exactly one open request each,
    // however often they were painted.
    QImage before = grid().canvas().grab().toImage();
    EXPECT_TRUE(extentOf(before, Qt::red).isNull());
    EXPECT_EQ(pictures.waiting.size(), 3);

    // A wide and a tall source are letterboxed, never cropped.
    const QList<QUuid> list = ids();
    const SourceImage wide = batch().assetSets()[0].source, tall = batch().assetSets()[1].source;
    // Answers are matched by source id because nothing here depends on the order of the requests.
    // `finishAll` would not do, since each source gets a picture of a different shape.
    for (auto& [source, promise] : std::exchange(pictures.waiting, {})) {
        promise->addResult(source.id == wide.id   ? solid(500, 50)
                           : source.id == tall.id ? solid(50, 500)
                                                  : solid(64, 64));
        promise->finish();
    }
    settle();
    const QImage after = grid().canvas().grab().toImage();
    // A grab is in device pixels while cell rectangles are in logical ones. Areas are multiplied
    // by this ratio before pixels are read, and measured boxes are divided by it before they are
    // compared.
    const qreal ratio = after.devicePixelRatio();
    auto pictureArea = [&](int index) {
        const QRectF cell = grid().canvas().cellRect(index);
        return QRectF(cell.left() + GridFileCell::padding, cell.top() + GridFileCell::padding,
                      cell.width() - 2 * GridFileCell::padding, 200);
    };
    auto painted = [&](int index) {
        const QRectF area = pictureArea(index);
        const QRect pixels(int(area.left() * ratio), int(area.top() * ratio), int(area.width() * ratio),
                           int(area.height() * ratio));
        // The box found in the cut-out is relative to the cut-out, so it is moved back by the
        // area's origin, still in device pixels. Searching only this area keeps the neighbouring
        // red pictures out of the measurement.
        return QRectF(extentOf(after.copy(pixels), Qt::red)).translated(area.topLeft() * ratio);
    };
    const QRectF wideArea = pictureArea(0), wideImage = painted(0);
    EXPECT_NEAR(wideImage.width() / ratio, wideArea.width(), 2);
    // 500 by 50 is ten to one, so a picture filling the width is a tenth of it high. The tall one
    // is limited by the area's height: 500 shrinks to 200, which takes its width from 50 to 20. A
    // cropped picture would fill the area in both directions.
    EXPECT_NEAR(wideImage.height() / ratio, wideArea.width() / 10, 2);
    EXPECT_NEAR(wideImage.center().y() / ratio, wideArea.center().y(), 2);
    const QRectF tallArea = pictureArea(1), tallImage = painted(1);
    EXPECT_NEAR(tallImage.height() / ratio, 200, 2);
    EXPECT_NEAR(tallImage.width() / ratio, 20, 2);
    EXPECT_NEAR(tallImage.center().x() / ratio, tallArea.center().x(), 2);
    EXPECT_EQ(grid().canvas().cellRect(0).height(), height);
}

TEST_F(GridGallery, CellTextsAndAccessibility)
{
    make();
    image("a long holiday photograph name that goes on and on.png");
    importAndWait({fileURL(dir / "images" / "a long holiday photograph name that goes on and on.png")});
    items(2);
    const QUuid rejected = addRejected("notes.txt");
    show(FileBrowserMode::grid, {700, 600});
    browser->setGridItemWidth(120);
    settle();
    // Items: notes.txt, item0, item1, the long name.
    ASSERT_EQ(ids()[0], rejected);

    // The long name keeps its start and its extension.
    const QFont name = GridFileCell::nameFont(canvas().font());
    const double width = canvas().cellRect(3).width() - 2 * GridFileCell::padding;
    // Repeats the elision with the cell's own font and inner width. Cutting in the middle is what
    // keeps both the start and the extension; cutting at the end would lose ".png".
    const QString shown = QFontMetricsF(name).elidedText(
        QStringLiteral("a long holiday photograph name that goes on and on.png"), Qt::ElideMiddle, width);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("a l"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral(".png"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));

    // One-line and two-line summaries: the same height, two lines kept.
    completeJob(runner->runs.last().jobs.first());
    // One job is finished and the other is not, so cells 1 and 2 now have different summaries.
    // Equal heights show that the row does not depend on how much status text there is.
    settle();
    EXPECT_EQ(canvas().cellRect(1).height(), canvas().cellRect(2).height());
    // Room for two lines at ten thirteenths of the canvas font's line spacing, less a pixel for
    // rounding. With a spacing of 13 that is 2 * 10 - 1 = 19.
    EXPECT_GE(GridFileCell::statusRect(canvas().cellRect(1), 120, canvas().font()).height(),
              2 * QFontMetricsF(canvas().font()).lineSpacing() * 10 / 13 - 1);

    // Each cell is an element: name, status, selected state, Preview.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&canvas());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->childCount(), 4);
    vm->setSelection(idsAt({1}));
    QAccessibleInterface* cell = list->child(1);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->text(QAccessible::Name), batch().assetSets()[1].source.url.fileName());
    EXPECT_EQ(cell->text(QAccessible::Value), statusDescription(batch().assetSets()[1]));
    EXPECT_TRUE(cell->state().selected);
    EXPECT_FALSE(list->child(2)->state().selected);
    // Goes back from the child to its index, and below to its parent, since an assistive tool
    // moves through the tree in both directions.
    EXPECT_EQ(list->indexOfChild(cell), 1);
    EXPECT_EQ(cell->parent(), list);
    QAccessibleActionInterface* actions = cell->actionInterface();
    ASSERT_TRUE(actions);
    EXPECT_EQ(actions->actionNames(), QStringList{QStringLiteral("Preview")});
    actions->doAction(QStringLiteral("Preview"));
    EXPECT_TRUE(vm->isPreviewPresented());
    vm->setPreviewPresented(false);

    QAccessibleInterface* unsupported = list->child(0);
    EXPECT_EQ(unsupported->text(QAccessible::Name), QStringLiteral("notes.txt"));
    EXPECT_EQ(unsupported->text(QAccessible::Value), QStringLiteral("Unsupported image"));
    EXPECT_TRUE(unsupported->actionInterface()->actionNames().isEmpty());

    // The cell's tooltip is the file name; over the status, the status.
    auto tooltipAt = [&](const QPoint& point) {
        QToolTip::hideText();
        QHelpEvent tip(QEvent::ToolTip, point, canvas().mapToGlobal(point));
        QApplication::sendEvent(&canvas(), &tip);
        // Shown as plain text: the view escapes it.
        return QTextDocumentFragment::fromHtml(QToolTip::text()).toPlainText();
    };
    const QRectF cell0 = canvas().cellRect(0);
    // Forty pixels below the top lies in the picture area, well above the name and the status, so
    // the tooltip there must be the file name.
    EXPECT_EQ(tooltipAt(QPoint(int(cell0.center().x()), int(cell0.top() + 40))), QStringLiteral("notes.txt"));
    const QRectF status = GridFileCell::statusRect(cell0, 120, canvas().font());
    EXPECT_EQ(tooltipAt(status.center().toPoint()), QStringLiteral("Unsupported image"));

    // A removed item's element goes with it.
    batch().remove(QUuid(ids()[3]));
    settle();
    // The same interface is asked again after the removal, so the count has to follow the model
    // rather than the state in which the interface was first obtained.
    EXPECT_EQ(list->childCount(), 3);
}

TEST_F(GridGallery, GalleryDisplayedItem)
{
    make();
    items(4);
    pictures.picture = [](const SourceImage&, Usage) { return solid(40, 40); };
    show(FileBrowserMode::gallery);
    vm->clearSelection();
    EXPECT_EQ(gallery().displayedItem()->id(), ids()[0]);
    vm->setSelection(idsAt({1, 2}));
    // Both items were selected as a set, so the test does not assume which one became primary; it
    // asks the view model and expects the gallery to agree.
    ASSERT_TRUE(vm->selectedItemID());
    EXPECT_EQ(gallery().displayedItem()->id(), *vm->selectedItemID());
    // Both selected thumbnails are drawn selected; only the primary large.
    EXPECT_TRUE(gallery().stripCanvas().isSelected(ids()[1]));
    EXPECT_TRUE(gallery().stripCanvas().isSelected(ids()[2]));

    // A stale primary: the first item.
    const QUuid gone = *vm->selectedItemID();
    batch().remove(QUuid(gone));
    drain();
    // Selects the id of an item that is already gone, on purpose. No row matches it, so the
    // gallery must fall back to the first item instead of showing nothing.
    vm->select(gone, SelectionMode::replace);
    EXPECT_EQ(gallery().displayedItem()->id(), ids()[0]);

    // Ctrl-click adds to the selection and shows the new primary; removing
    // the last selected one shows the first item again.
    vm->clearSelection();
    settle();
    modifiers = Qt::ControlModifier;
    QTest::mouseClick(&gallery().stripCanvas(), Qt::LeftButton, Qt::ControlModifier, cellCentre(2));
    EXPECT_EQ(vm->selectedItemIDs(), idsAt({2}));
    EXPECT_EQ(gallery().displayedItem()->id(), ids()[2]);
    // The second Ctrl-click on the same thumbnail takes it out again and leaves the selection
    // empty, which brings back the first item just as `clearSelection` does.
    QTest::mouseClick(&gallery().stripCanvas(), Qt::LeftButton, Qt::ControlModifier, cellCentre(2));
    modifiers = Qt::NoModifier;
    EXPECT_TRUE(vm->selectedItemIDs().isEmpty());
    EXPECT_EQ(gallery().displayedItem()->id(), ids()[0]);

    // None without items.
    batch().clear();
    settle();
    EXPECT_FALSE(gallery().displayedItem());
    EXPECT_FALSE(gallery().largeImage().isVisible());
}

// The large image is fitted by its own pixel size, whatever the source's
// stated size; the spinner shows only while the store makes the image,
// a failure shows the placeholder.
TEST_F(GridGallery, GalleryLargeImage)
{
    make();
    items(2);
    const QUuid unknown = addRejected("unknown size.txt");
    show(FileBrowserMode::gallery, {700, 600});
    // The space the image may fill: the widget less 24 pixels on each side. The height is compared
    // with it below, because a 100 by 300 picture in this window is limited by height.
    const QRect area = gallery().largeImage().rect().adjusted(24, 24, -24, -24);
    auto paintedBox = [&]() {
        const QImage image = gallery().largeImage().grab().toImage();
        return QRectF(extentOf(image, Qt::red)).adjusted(0, 0, 0, 0);
    };
    // A stated landscape source whose picture is portrait (as an EXIF
    // rotation gives), and a source of unknown size with a wide one.
    vm->setSelection(idsAt({1}));
    settle();
    // Painting is what makes the large image ask the store, so the grab forces a paint before the
    // calls are checked.
    gallery().largeImage().grab();
    // Only the displayed item asks.
    ASSERT_EQ(pictures.calls.last(), std::pair(batch().assetSets()[1].source.id, Usage::gallery));
    EXPECT_TRUE(store->isGenerating({batch().assetSets()[1].source.id, Usage::gallery}));
    // This also answers the strip's waiting thumbnails with the same red picture. That does not
    // disturb the measurement, since only the large image's widget is grabbed.
    pictures.finishAll(solid(100, 300));
    settle();
    QRectF box = paintedBox();
    EXPECT_NEAR(box.height() / box.width(), 3.0, 0.05);
    EXPECT_NEAR(box.height(), area.height(), 2);

    vm->setSelection({unknown});
    settle();
    gallery().largeImage().grab();
    pictures.finishAll(solid(300, 100));
    settle();
    box = paintedBox();
    EXPECT_NEAR(box.width() / box.height(), 3.0, 0.05);

    // A failure: the placeholder, and no spinner timer left running.
    vm->setSelection(idsAt({2}));
    settle();
    gallery().largeImage().grab();
    // A null image is how the generator reports failure; the store must remember it as failed
    // rather than go on waiting.
    pictures.finishAll(QImage());
    settle();
    EXPECT_TRUE(store->hasFailed({batch().assetSets()[2].source.id, Usage::gallery}));
    const QImage failed = gallery().largeImage().grab().toImage();
    EXPECT_TRUE(extentOf(failed, Qt::red).isNull());
    QSet<QRgb> colours;
    for (int y = 0; y < failed.height(); y += 2)
        for (int x = 0; x < failed.width(); x += 2)
            colours.insert(failed.pixel(x, y));
    // A plain background would yield a single colour, so a second one among the sampled pixels
    // means that something was drawn even though no picture exists.
    EXPECT_GT(colours.size(), 1) << "the placeholder symbol is drawn";
    const auto timers = gallery().largeImage().findChildren<QTimer*>();
    // A spinner timer left running after the failure would keep waking the widget for nothing.
    for (QTimer* timer : timers)
        EXPECT_FALSE(timer->isActive());
}

// The real generator on real files: an EXIF-rotated photo is portrait.
TEST_F(GridGallery, GalleryShowsRotatedPhotosUpright)
{
    make();
    const auto file = dir / "images" / "rotated.jpg";
    // Stored as 300 by 200 with EXIF orientation 6, which means it is to be turned by 90 degrees
    // for display. Upright it is therefore narrower than it is high, and ignoring the tag would
    // fail the last check.
    DorvTestFixtures::writeJPEG(file, 300, 200, 6);
    importAndWait({fileURL(file)});
    ThumbnailStore real(vm->pipeline(), [] { return 1.0; });
    QSet<QUuid> sources{batch().assetSets()[0].source.id};
    real.updateActiveSources(sources);
    const SourceImage source = batch().assetSets()[0].source;
    // The first call only starts the work, so its result is dropped. Once the store has stopped
    // generating, the second call returns the finished image. The source has to be among the
    // active ones before this.
    real.thumbnail(source, Usage::gallery);
    spinUntil([&] { return !real.isGenerating({source.id, Usage::gallery}); });
    const QImage image = real.thumbnail(source, Usage::gallery);
    ASSERT_FALSE(image.isNull());
    EXPECT_LT(image.width(), image.height());
}

TEST_F(GridGallery, GalleryDoubleClicks)
{
    make();
    items(3);
    const QUuid rejected = addRejected("notes.txt");
    pictures.picture = [](const SourceImage&, Usage) { return solid(40, 40); };
    show(FileBrowserMode::gallery);
    // A thumbnail: selects, then opens.
    QTest::mouseClick(&gallery().stripCanvas(), Qt::LeftButton, {}, cellCentre(2));
    QTest::mouseDClick(&gallery().stripCanvas(), Qt::LeftButton, {}, cellCentre(2));
    EXPECT_TRUE(vm->isPreviewPresented());
    EXPECT_EQ(vm->selectedItemIDs(), idsAt({2}));
    vm->setPreviewPresented(false);
    // A rejected item's thumbnail: selected, nothing opens.
    QTest::mouseClick(&gallery().stripCanvas(), Qt::LeftButton, {}, cellCentre(0));
    QTest::mouseDClick(&gallery().stripCanvas(), Qt::LeftButton, {}, cellCentre(0));
    EXPECT_FALSE(vm->isPreviewPresented());
    EXPECT_EQ(vm->selectedItemIDs(), QSet<QUuid>{rejected});
    // The large image opens the displayed item.
    vm->setSelection(idsAt({1}));
    // The displayed item is already selected, so the double click opens the preview and must leave
    // the selection as it was.
    QTest::mouseDClick(&gallery().largeImage(), Qt::LeftButton, {}, gallery().largeImage().rect().center());
    EXPECT_TRUE(vm->isPreviewPresented());
    EXPECT_EQ(vm->selectedItemIDs(), idsAt({1}));
}

// The strip keeps the primary in its middle, clamped at the ends, eased
// unless motion is reduced or the gallery was just shown; a vertical wheel
// scrolls it sideways; names and status fit in it.
TEST_F(GridGallery, GalleryStrip)
{
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "full motion");
        reduceMotion.setOn(reduced);
        make();
        items(40);
        pictures.picture = [](const SourceImage&, Usage) { return solid(40, 40); };
        // Selected before the gallery is shown, so the strip has to start at item 20 without
        // easing, whichever motion setting is in force.
        vm->setSelection(idsAt({20}));
        show(FileBrowserMode::gallery, {700, 500});
        QScrollBar& bar = *gallery().thumbnailStrip().horizontalScrollBar();
        const int viewport = gallery().thumbnailStrip().viewport()->width();
        // The scroll value that puts the cell's centre in the middle of the viewport, limited to
        // the bar's range. With a viewport 700 wide, a centre at 1500 gives 1150, while a centre
        // at 60 would give -290 and becomes 0.
        auto centredValue = [&](int index) {
            return std::clamp(int(std::lround(canvas().cellRect(index).center().x() - viewport / 2.0)), bar.minimum(),
                              bar.maximum());
        };
        // Shown: centred at once.
        EXPECT_FALSE(gallery().isCentring());
        EXPECT_EQ(bar.value(), centredValue(20));

        vm->setSelection(idsAt({35}));
        // Checked without running the event loop in between, so the selection must reach the strip
        // directly. The target is already final at this point even though the bar may still be on
        // its way.
        EXPECT_EQ(gallery().isCentring(), !reduced);
        EXPECT_EQ(gallery().stripTarget(), centredValue(35));
        spinUntil([&] { return !gallery().isCentring(); });
        EXPECT_EQ(bar.value(), centredValue(35));
        // At the ends the strip stops at the content's edge.
        vm->setSelection(idsAt({39}));
        spinUntil([&] { return !gallery().isCentring(); });
        EXPECT_EQ(bar.value(), bar.maximum());
        vm->setSelection(idsAt({0}));
        spinUntil([&] { return !gallery().isCentring(); });
        EXPECT_EQ(bar.value(), 0);

        // A plain wheel turned down scrolls towards the end.
        QWheelEvent wheel(QPointF(50, 20), gallery().thumbnailStrip().viewport()->mapToGlobal(QPointF(50, 20)),
                          QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // The strip stands at 0 from the step before, so any movement to the right shows up. The
        // event has only a vertical delta, so a value above 0 means the strip turned it into
        // sideways scrolling.
        QApplication::sendEvent(gallery().thumbnailStrip().viewport(), &wheel);
        EXPECT_GT(bar.value(), 0);

        // Names and both status lines fit inside the strip.
        const QRectF thumbnail = canvas().cellRect(0);
        EXPECT_GE(gallery().thumbnailStrip().height(), thumbnail.bottom() + GalleryFileBrowser::stripEndPadding - 1);
        EXPECT_GE(thumbnail.top(), GalleryFileBrowser::stripEndPadding);
        // The small allowance covers floating-point rounding in the layout, not real overlap.
        EXPECT_LE(GalleryThumbnail::statusRect(thumbnail, canvas().font()).bottom(),
                  thumbnail.bottom() - GalleryThumbnail::padding + 0.01);
        browser.reset();
        store.reset();
        vm.reset();
        drain();
    }
}

// Thousands of items: only what is on screen asks the store; a budget below
// what the screen shows settles instead of evicting and remaking forever.
TEST_F(GridGallery, OnlyVisibleCellsAskAndATightBudgetSettles)
{
    make();
    items(2000);
    pictures.picture = [](const SourceImage&, Usage) { return solid(64, 64); };
    // 64 * 64 pixels of 4 bytes each, 16384 bytes. Three times that is the limit passed to `show`,
    // far less than a screen full of cells needs.
    const qint64 oneImage = solid(64, 64).sizeInBytes();
    show(FileBrowserMode::grid, {800, 600}, 3 * oneImage);
    browser->setGridItemWidth(120);
    settle();
    const qint64 columns = browser->gridColumnCount();
    const int rowsOnScreen =
        int(std::ceil(grid().viewport()->height() / (grid().canvas().cellRect(0).height() + FileGridView::gap))) + 1;
    const qsizetype visibleCells = store->visibleSources(Usage::browser).size();
    EXPECT_GT(visibleCells, 3);
    EXPECT_LE(visibleCells, columns * rowsOnScreen);
    // Repeated painting gives an evict-and-remake cycle the chance to show itself: an image
    // dropped for the budget would be asked for again on the next paint and push the count above
    // the number of visible cells.
    for (int pass = 0; pass < 5; ++pass) {
        grid().canvas().repaint();
        settle();
    }
    const qsizetype asked = pictures.count(Usage::browser);
    EXPECT_EQ(asked, visibleCells);
    // The store goes over its limit rather than drop images that are on screen; the limit only
    // binds for images that are no longer visible.
    EXPECT_GT(store->totalCost(), store->memoryLimit());
    for (int pass = 0; pass < 5; ++pass) {
        grid().canvas().repaint();
        settle();
    }
    EXPECT_EQ(pictures.count(Usage::browser), asked) << "visible images are kept, not remade";

    // Scrolling on: the images left behind may go, the total comes back
    // within what is on screen.
    grid().verticalScrollBar()->setValue(grid().verticalScrollBar()->maximum() / 2);
    settle();
    grid().canvas().repaint();
    settle();
    // The bound is the larger of the limit and one screen of images. Images scrolled out of view
    // must have been dropped, otherwise both screens together would exceed it.
    EXPECT_LE(store->totalCost(), std::max(store->memoryLimit(), qint64(visibleCells) * oneImage));

    // The gallery's strip asks only for the thumbnails it shows.
    pictures.calls.clear();
    // The log was emptied just before, so the counts below cover only what the gallery asks for.
    // Thumbnails the store still holds need no new request, hence an upper bound for the strip.
    browser->setMode(FileBrowserMode::gallery);
    settle();
    gallery().repaint();
    settle();
    const int stripCells = int(std::ceil(gallery().thumbnailStrip().viewport()->width() /
                                         (GalleryThumbnail::width() + GalleryFileBrowser::stripGap))) +
                           1;
    EXPECT_LE(pictures.count(Usage::browser), stripCells);
    // Exactly one large picture is asked for, the displayed item's, however many items the session
    // has.
    EXPECT_EQ(pictures.count(Usage::gallery), 1);
}

} // namespace
