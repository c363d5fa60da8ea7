// SPDX-License-Identifier: MIT
#include "ContentViewTestSupport.h"

#include "CompareSurface.h"
#include "ComparisonPreview.h"
#include "FileBrowserView.h"
#include "FileCellCanvas.h"
#include "FileGridView.h"
#include "PreviewView.h"
#include "ThumbnailStore.h"

#include "persistence/InterfaceKeys.h"

#include <QDropEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include <cmath>
#include <limits>

namespace {

using namespace dorvtest;
using ContentViewSlots = ContentViewFixture;

// Requires a window whose browser is a FileBrowserView. It checks with EXPECT because a function
// that returns a value cannot use the fatal ASSERT.
FileBrowserView& browserOf(const ContentView& window)
{
    auto* browser = qobject_cast<FileBrowserView*>(window.browser());
    EXPECT_NE(browser, nullptr);
    return *browser;
}

// Null while no preview is open, which the tests rely on, and also when the widget there is of
// another class.
PreviewView* previewOf(const ContentView& window)
{
    return qobject_cast<PreviewView*>(window.preview());
}

// Turns a list into a set so that two collections compare equal whatever their order.
QSet<QUuid> idSet(const QList<QUuid>& ids)
{
    return QSet<QUuid>(ids.begin(), ids.end());
}

TEST_F(ContentViewSlots, ActiveThumbnailsFollowTheItems)
{
    makeWindow();
    showWindow();
    EXPECT_TRUE(window->thumbnails().activeSources().isEmpty());
    const QList<QUuid> imported = items(3);
    settle();
    EXPECT_EQ(window->thumbnails().activeSources(), idSet(imported));

    vm->removeItems({imported.at(1)});
    settle();
    // Compared with what the batch still lists, so the two remaining items must have stayed active
    // while the removed one left.
    EXPECT_EQ(window->thumbnails().activeSources(), idSet(ids()));
    EXPECT_FALSE(window->thumbnails().activeSources().contains(imported.at(1)));
}

// Dropped files pass through the grid, which takes no drops, to the window.
TEST_F(ContentViewSlots, ADropOnTheGridImports)
{
    makeWindow();
    showWindow();
    items(1);
    window->setFileBrowserMode(QStringLiteral("grid"));
    settle();
    FileBrowserView& browser = browserOf(*window);
    ASSERT_EQ(browser.mode(), FileBrowserMode::grid);
    // The events go to the innermost widget under the pointer, as in a real drag. Qt offers the
    // enter to its parents in turn until one accepts it.
    QWidget& canvas = browser.gridView().canvas();
    ASSERT_TRUE(canvas.isVisible());

    QMimeData data;
    data.setUrls({fileURL(image("dropped.png"))});
    const QPoint point = canvas.rect().center();
    QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The enter must come before the drop: Qt hands a drop to the widget that accepted the enter.
    QApplication::sendEvent(&canvas, &enter);
    EXPECT_TRUE(window->isDropTargeted());
    QDropEvent dropped(QPointF(point), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&canvas, &dropped);
    EXPECT_TRUE(dropped.isAccepted());
    EXPECT_FALSE(window->isDropTargeted());
    // Importing goes on after the drop has returned, so the count is waited for: one item from
    // before and one dropped.
    spinUntil([&] { return batch().assetSets().size() == 2; });
    QStringList names;
    for (const AssetSet& set : batch().assetSets())
        names.append(set.source.url.fileName());
    EXPECT_TRUE(names.contains("dropped.png")) << names.join(", ").toStdString();
}

TEST_F(ContentViewSlots, SpaceInTheBrowserOpensThePreviewAndEscapeClosesIt)
{
    makeWindow();
    showWindow();
    importAndStage({"a.png", "b.png"});
    for (const char* mode : {"list", "grid"}) {
        SCOPED_TRACE(mode);
        window->setFileBrowserMode(QString::fromLatin1(mode));
        settle();
        FileBrowserView& browser = browserOf(*window);
        browser.focusBrowser();
        settle();
        // isAncestorOf is false for the browser itself, so the focus has to be on a widget inside
        // it.
        ASSERT_TRUE(browser.isAncestorOf(QApplication::focusWidget()));

        press(Qt::Key_Space);
        ASSERT_TRUE(vm->isPreviewPresented());
        ASSERT_NE(previewOf(*window), nullptr);
        EXPECT_TRUE(previewOf(*window)->isVisible());
        // With the main column disabled, nothing behind the preview can take keys or clicks.
        EXPECT_FALSE(window->mainColumn()->isEnabled());
        // The screen opens with keyboard focus on its Back button.
        EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(previewOf(*window)->backButton()));

        press(Qt::Key_Escape);
        EXPECT_FALSE(vm->isPreviewPresented());
        EXPECT_EQ(window->preview(), nullptr);
        EXPECT_TRUE(window->mainColumn()->isEnabled());
    }
}

// However the preview closes, keyboard focus goes back to the browser at
// once: Down moves the selection without a click first, in every mode.
TEST_F(ContentViewSlots, ClosingThePreviewGivesTheKeysBackToTheBrowser)
{
    // The three ways out of the preview. Each is tried in each of the three modes, nine rounds in
    // all on the same window.
    enum class Close { escape, space, back };
    const std::pair<const char*, Close> closings[] = {
        {"Escape", Close::escape}, {"Space", Close::space}, {"Back", Close::back}};
    makeWindow();
    showWindow();
    // Seven files, so that the grid has a second row for Down to move to; the ASSERT on `step`
    // below checks that they are enough.
    importAndStage({"a.png", "b.png", "c.png", "d.png", "e.png", "f.png", "g.png"});
    for (const char* mode : {"list", "grid", "gallery"}) {
        for (const auto& [name, close] : closings) {
            SCOPED_TRACE(std::string(mode) + ", " + name);
            window->setFileBrowserMode(QString::fromLatin1(mode));
            settle();
            FileBrowserView& browser = browserOf(*window);
            // Earlier rounds moved the selection, so each one starts again from the first item and
            // Down has a known result.
            vm->select(ids().first(), SelectionMode::replace);
            browser.focusBrowser();
            settle();
            press(Qt::Key_Space);
            ASSERT_NE(previewOf(*window), nullptr);

            switch (close) {
            case Close::escape:
                press(Qt::Key_Escape);
                break;
            case Close::space:
                press(Qt::Key_Space);
                break;
            case Close::back:
                QTest::mouseClick(previewOf(*window)->backButton(), Qt::LeftButton);
                settle();
                break;
            }
            ASSERT_FALSE(vm->isPreviewPresented());
            // Checked before Down is pressed, so the focus must have come back by the closing
            // alone.
            EXPECT_TRUE(browser.isAncestorOf(QApplication::focusWidget()));

            // Down moves one whole row in the grid and one item elsewhere. With 4 columns it goes
            // from index 0 to index 4, in the list and the gallery from 0 to 1.
            const qsizetype step = browser.mode() == FileBrowserMode::grid ? qsizetype(browser.gridColumnCount()) : 1;
            ASSERT_LT(step, ids().size());
            press(Qt::Key_Down);
            EXPECT_EQ(vm->selectedItemID(), ids().at(step));
        }
    }
}

// A click on a view segment gives keyboard focus to the view it chose,
// wherever it was; toolbar buttons themselves are reached by Tab only.
TEST_F(ContentViewSlots, ClickingAViewGivesItTheKeys)
{
    makeWindow();
    showWindow();
    importAndStage({"a.png", "b.png", "c.png", "d.png", "e.png", "f.png", "g.png"});
    // TabFocus leaves out focus by click, so a click on a segment does not pull the keyboard onto
    // the toolbar.
    for (QToolButton* button : window->toolBar()->findChildren<QToolButton*>())
        EXPECT_EQ(button->focusPolicy(), Qt::TabFocus) << button->accessibleName().toStdString();
    // Finds a toolbar button by its accessible name, or gives null. The cast on the null lets both
    // returns have the same type, which the lambda's deduced return type needs.
    const auto segment = [&](const char* name) {
        for (QToolButton* button : window->toolBar()->findChildren<QToolButton*>()) {
            if (button->accessibleName() == QLatin1String(name))
                return button;
        }
        return static_cast<QToolButton*>(nullptr);
    };
    FileBrowserView& browser = browserOf(*window);
    for (const bool focusedBefore : {true, false}) {
        // In this order no segment is clicked twice in a row, also from one round to the next.
        for (const char* name : {"Grid", "Gallery", "List"}) {
            SCOPED_TRACE(std::string(name) + (focusedBefore ? ", from the browser" : ", from nowhere"));
            // The second round clears the focus first, so the click has to place it and cannot
            // just leave it where it was.
            if (focusedBefore)
                browser.focusBrowser();
            else if (QApplication::focusWidget())
                QApplication::focusWidget()->clearFocus();
            vm->select(ids().first(), SelectionMode::replace);
            settle();
            QToolButton* button = segment(name);
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
            settle();
            // Mode names are the segment names in lower case: "Grid" chooses "grid".
            ASSERT_EQ(window->fileBrowserMode(), QString::fromLatin1(name).toLower());
            EXPECT_TRUE(browser.isAncestorOf(QApplication::focusWidget()));
            const qsizetype step = browser.mode() == FileBrowserMode::grid ? qsizetype(browser.gridColumnCount()) : 1;
            press(Qt::Key_Down);
            EXPECT_EQ(vm->selectedItemID(), ids().at(step));
        }
    }
}

// Items arriving in an empty window, or restored at launch, take keyboard focus.
TEST_F(ContentViewSlots, TheBrowserTakesTheKeysWhenItemsArrive)
{
    makeWindow();
    showWindow();
    // The starting point: with no items the browser does not have the keys, so the later check
    // shows that their arrival gave them.
    EXPECT_FALSE(browserOf(*window).isAncestorOf(QApplication::focusWidget()));
    items(3);
    settle();
    EXPECT_TRUE(browserOf(*window).isAncestorOf(QApplication::focusWidget()));
    // Lands on the second item, so the first was the current one without any click.
    press(Qt::Key_Down);
    EXPECT_EQ(vm->selectedItemID(), ids().at(1));

    // Only the window goes; the new one finds items from the start and has to take the focus
    // without seeing them arrive.
    window.reset();
    makeWindow();
    showWindow();
    EXPECT_TRUE(browserOf(*window).isAncestorOf(QApplication::focusWidget()));
}

// Return in the list opens the preview of its selected rows, on the item
// the list shows selected, and converts nothing although Convert shows.
TEST_F(ContentViewSlots, ThePreviewOpenedFromTheBrowserShowsTheSelectedItem)
{
    makeWindow();
    showWindow();
    importAndStage({"first.png", "second.png", "third.png"});
    // Makes the test count: Convert is there for Return to trigger, and still the browser must
    // win.
    ASSERT_TRUE(window->statusBar()->convertButton()->isVisible());
    FileBrowserView& browser = browserOf(*window);
    // Selected through the browser, so the test also covers the way from the list's selection to
    // the item the preview shows.
    browser.select(ids().at(1));
    browser.focusBrowser();
    settle();
    ASSERT_EQ(browser.listSelection(), QSet<QUuid>{ids().at(1)});

    press(Qt::Key_Return);
    ASSERT_TRUE(vm->isPreviewPresented());
    PreviewView* preview = previewOf(*window);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->fileNameLabel()->text(), "second.png");
    EXPECT_EQ(preview->request()->source.id, ids().at(1));
    EXPECT_FALSE(batch().activity().isWriting);

    // The window's Right steps the open preview to the next item.
    press(Qt::Key_Right);
    EXPECT_EQ(vm->selectedItemID(), ids().at(2));
    // Read through the same pointer as before: stepping changes the open preview and does not
    // build a new one.
    EXPECT_EQ(preview->fileNameLabel()->text(), "third.png");

    // Closing deletes the screen with its loading model.
    QPointer<PreviewView> closed = preview;
    press(Qt::Key_Space);
    EXPECT_EQ(window->preview(), nullptr);
    // The window forgets the preview at once, but the object is deleted later from the event loop,
    // so its end is waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed.isNull(); }, 5000));
}

TEST_F(ContentViewSlots, TheModeSurvivesANewWindow)
{
    makeWindow();
    showWindow();
    items(2);
    // Set on the browser, the mode must reach both the window and the stored defaults.
    browserOf(*window).setMode(FileBrowserMode::gallery);
    settle();
    EXPECT_EQ(window->fileBrowserMode(), "gallery");
    EXPECT_EQ(defaults->value(InterfaceKeys::fileBrowserMode).toString(), "gallery");

    window.reset();
    makeWindow();
    showWindow();
    EXPECT_EQ(browserOf(*window).mode(), FileBrowserMode::gallery);

    // The toolbar's picker drives the browser.
    window->setFileBrowserMode(QStringLiteral("list"));
    EXPECT_EQ(browserOf(*window).mode(), FileBrowserMode::list);
}

TEST_F(ContentViewSlots, AStoredGridWidthOutOfRangeIsClamped)
{
    // `stored` is written to the defaults before the window is made; `shown` is the width the
    // browser must then use.
    struct Case {
        const char* name;
        double stored;
        double shown;
    };
    // Not-a-number takes the default because it compares false with both limits and has no nearer
    // end. A width of -40 goes to the minimum, 5000 to the maximum, and 250 stays.
    const Case cases[] = {
        {"not a number", std::numeric_limits<double>::quiet_NaN(), FileBrowserView::defaultGridItemWidth},
        {"negative", -40, FileBrowserView::minimumGridItemWidth},
        {"too wide", 5000, FileBrowserView::maximumGridItemWidth},
        {"in range", 250, 250},
    };
    make();
    items(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old window goes before the defaults change, so the new one reads the stored values
        // as it starts.
        window.reset();
        // The thumbnail slider checked below belongs to the grid, so the grid is stored as the
        // mode.
        defaults->setValue(InterfaceKeys::fileBrowserMode, QStringLiteral("grid"));
        defaults->setValue(InterfaceKeys::gridItemWidth, c.stored);
        makeWindow();
        showWindow();
        EXPECT_EQ(browserOf(*window).gridItemWidth(), c.shown);
        QSlider& slider = *window->statusBar()->thumbnailSlider();
        ASSERT_TRUE(slider.isVisible());
        // The slider holds whole numbers, so the width is compared as an int.
        EXPECT_EQ(slider.value(), int(c.shown));
        // Showing it wrote nothing back.
        const double kept = defaults->value(InterfaceKeys::gridItemWidth).toDouble();
        // Not-a-number is unequal even to itself, so that case needs its own check. The stored
        // value must stay as it was, even when a clamped width is shown.
        EXPECT_TRUE(kept == c.stored || (std::isnan(kept) && std::isnan(c.stored)));
    }
}

} // namespace
