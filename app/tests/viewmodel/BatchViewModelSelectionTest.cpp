// SPDX-License-Identifier: MIT
#include "AppTestSupport.h"

namespace {

using namespace dorvtest;

// Five items at positions 0 ... 4; selections written as positions.
class Selection : public ViewModelFixture {
protected:
    // Gives each test a fresh view model with five items and nothing selected. The base set-up has
    // to come first, and the items need the view model's session. The helpers below translate
    // positions through list, so a test that changes the session must refresh it from ids() before
    // it uses positions again.
    void SetUp() override
    {
        ViewModelFixture::SetUp();
        make();
        list = items(5);
    }

    // Positions must lie inside list; their order is lost, since a selection is a set.
    QSet<QUuid> at(std::initializer_list<int> positions) const
    {
        QSet<QUuid> set;
        for (int p : positions)
            set.insert(list.at(p));
        return set;
    }
    // An empty position gives an empty id, so that "no primary" and "no anchor" can be written in
    // the same tables.
    std::optional<QUuid> id(std::optional<int> position) const
    {
        return position ? std::optional<QUuid>(list.at(*position)) : std::nullopt;
    }
    // Checks set, primary and anchor together, because a change to one of them often has to move
    // the others.
    void expectSelection(std::initializer_list<int> set, std::optional<int> primary, std::optional<int> anchor)
    {
        EXPECT_EQ(vm->selectedItemIDs(), at(set));
        EXPECT_EQ(vm->selectedItemID(), id(primary));
        EXPECT_EQ(vm->selectionAnchorID(), id(anchor));
    }

    // A snapshot of the ids in list order, not a live view of the session.
    QList<QUuid> list;
};

TEST_F(Selection, ClickModes)
{
    struct Step {
        int position;
        SelectionMode mode;
        std::initializer_list<int> set;
        std::optional<int> primary, anchor;
    };
    // The steps build on each other, so their order matters. After the second step the anchor is 1
    // and the set is 1 to 3. Extending to 0 then selects 0 to 1: the new range replaces the old
    // one, so 2 and 3 drop out while the anchor remains 1.
    const Step steps[] = {
        {1, SelectionMode::replace, {1}, 1, 1},
        {3, SelectionMode::extend, {1, 2, 3}, 3, 1}, // range from the anchor
        {0, SelectionMode::extend, {0, 1}, 0, 1},    // the anchor stays
        {4, SelectionMode::toggle, {0, 1, 4}, 4, 4}, // added: primary and anchor
        {4, SelectionMode::toggle, {0, 1}, 0, 0},    // removed: the first in list order
        {0, SelectionMode::toggle, {1}, 1, 1},
        {1, SelectionMode::toggle, {}, std::nullopt, std::nullopt}, // the last one off
        {2, SelectionMode::extend, {2}, 2, 2},                      // no anchor: a plain click
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.position);
        vm->select(list.at(step.position), step.mode);
        expectSelection(step.set, step.primary, step.anchor);
    }

    // An id that is not in the list changes nothing, in every mode.
    for (SelectionMode mode : {SelectionMode::replace, SelectionMode::toggle, SelectionMode::extend}) {
        // New spies for each mode, so a failure points at the mode that raised a signal.
        ViewModelSignals spies(*vm);
        vm->select(QUuid::createUuid(), mode);
        EXPECT_EQ(spies.total(), 0);
    }
}

TEST_F(Selection, ExtendingFromARemovedAnchorIsAPlainClick)
{
    vm->select(list[1], SelectionMode::replace);
    batch().remove(list[1]);
    // Four items remain and those behind the removed one moved up: position 3 is now the item that
    // was at 4. With the anchor gone there is no range to build, so only the clicked item is
    // selected.
    list = ids();
    vm->select(list[3], SelectionMode::extend);
    expectSelection({3}, 3, 3);
}

// Observers never see a primary outside the set, whatever they read when
// notified.
TEST_F(Selection, ObserversSeeAWholeSelection)
{
    int checked = 0;
    auto check = [&] {
        ++checked;
        // Having no primary is a whole selection too, so only an existing one is checked against
        // the set.
        if (vm->selectedItemID()) {
            EXPECT_TRUE(vm->selectedItemIDs().contains(*vm->selectedItemID()));
        }
    };
    // Both signals are watched because either could be sent while only half of the change is in
    // place.
    QObject::connect(vm.get(), &BatchViewModel::selectedItemIDChanged, check);
    QObject::connect(vm.get(), &BatchViewModel::selectedItemIDsChanged, check);
    vm->select(list[0], SelectionMode::replace);
    vm->select(list[3], SelectionMode::replace);
    vm->select(list[1], SelectionMode::extend);
    vm->select(list[2], SelectionMode::toggle);
    vm->clearSelection();
    // Five calls were made, so more than five checks means that at least one call sent more than
    // one signal, which is when a half-changed selection could be seen.
    EXPECT_GT(checked, 5);
}

TEST_F(Selection, SetSelectionFromTheList)
{
    struct Case {
        const char* name;
        std::initializer_list<int> before;
        std::optional<int> primary, anchor;
        // setSelection takes only the set, so the held keys reach the view model through the
        // fixture's modifiers.
        Qt::KeyboardModifiers held;
        QSet<QUuid> given;
        std::initializer_list<int> set;
        std::optional<int> primaryAfter, anchorAfter;
    };
    const QUuid stranger = QUuid::createUuid();
    // With shift the anchor stays and the primary is the selected item farthest from it: from
    // anchor 2, item 4 is two away and item 3 one, so 4 wins. Without shift a single new item
    // becomes primary and anchor. If nothing was added, a primary still in the set is kept, and
    // where several are new the first in list order is taken. An emptied set drops the primary,
    // but shift keeps the anchor.
    const Case cases[] = {
        // The worked example: positions 1 and 3 are both one away from the
        // anchor; the earlier wins.
        {"shift, tie", {2}, 2, 2, Qt::ShiftModifier, at({1, 2, 3}), {1, 2, 3}, 1, 2},
        {"shift, farthest", {2}, 2, 2, Qt::ShiftModifier, at({2, 3, 4}), {2, 3, 4}, 4, 2},
        {"one added", {1, 2}, 2, 1, {}, at({1, 2, 4}), {1, 2, 4}, 4, 4},
        {"primary kept", {1, 2, 3}, 2, 1, {}, at({2, 3}), {2, 3}, 2, 1},
        {"first in list order", {3}, 3, 3, {}, at({0, 4, 1}), {0, 1, 4}, 0, 0},
        {"unknown ids dropped", {3}, 3, 3, {}, at({4}) + QSet<QUuid>{stranger}, {4}, 4, 4},
        {"emptied", {3}, 3, 3, {}, {}, {}, std::nullopt, std::nullopt},
        {"emptied with shift", {3}, 3, 3, Qt::ShiftModifier, {}, {}, std::nullopt, 3},
        {"only unknown ids", {3}, 3, 3, {}, {stranger}, {}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The three parts are then set one by one, so a case starts from exactly its own state and
        // not from what the previous case left.
        vm->clearSelection();
        vm->setSelectedItemIDs(at(c.before));
        vm->setSelectedItemID(id(c.primary));
        vm->setSelectionAnchorID(id(c.anchor));
        modifiers = c.held;
        vm->setSelection(c.given);
        expectSelection(c.set, c.primaryAfter, c.anchorAfter);
    }
}

TEST_F(Selection, FarthestAndOrder)
{
    // Given out of order on purpose; orderedSelection has to return list order.
    vm->setSelectedItemIDs(at({4, 0, 2}));
    EXPECT_EQ(vm->orderedSelection(), (QList<QUuid>{list[0], list[2], list[4]}));
    EXPECT_EQ(vm->farthestSelection(list[2]), list[0]); // tie: earlier
    // From position 3, item 0 is three away while 2 and 4 are one away, so there is no tie here.
    EXPECT_EQ(vm->farthestSelection(list[3]), list[0]);
    EXPECT_EQ(vm->farthestSelection(QUuid::createUuid()), list[0]); // unknown anchor: first selected
    // An id that is selected but not in the list has no position, so both queries ignore it.
    vm->setSelectedItemIDs({QUuid::createUuid()});
    EXPECT_EQ(vm->farthestSelection(list[2]), std::nullopt);
    EXPECT_TRUE(vm->orderedSelection().isEmpty());
}

TEST_F(Selection, MovingAndSelectingAll)
{
    // No primary, nothing selected: the first item.
    vm->moveSelection(1, false);
    expectSelection({0}, 0, 0);
    vm->moveSelection(-1, false); // at the first item: nothing
    expectSelection({0}, 0, 0);
    // The distance may be more than one: from 0 a step of 2 lands on 2, and the item passed over
    // is not selected.
    vm->moveSelection(2, false);
    expectSelection({2}, 2, 2);
    // Extending moves the primary to 3 and keeps the anchor at 2.
    vm->moveSelection(1, true);
    expectSelection({2, 3}, 3, 2);
    vm->select(list[4], SelectionMode::replace);
    vm->moveSelection(1, false); // at the last: nothing
    expectSelection({4}, 4, 4);
    EXPECT_EQ(vm->selectedIndex(), 4);

    // No primary but something selected: nothing.
    vm->setSelectedItemID(std::nullopt);
    vm->moveSelection(1, false);
    // There is no primary to step from, and the first item is only taken when the set is empty as
    // well.
    expectSelection({4}, std::nullopt, 4);

    // With no primary to keep, the first item becomes primary and anchor.
    vm->selectAll();
    expectSelection({0, 1, 2, 3, 4}, 0, 0);
    vm->select(list[3], SelectionMode::replace);
    vm->selectAll();
    expectSelection({0, 1, 2, 3, 4}, 3, 3); // the primary is kept
    // Something is selected already, so this changes nothing.
    vm->selectFirstIfNeeded();
    expectSelection({0, 1, 2, 3, 4}, 3, 3);
}

TEST_F(Selection, PreviewSteppingSkipsRejectedItems)
{
    addRejected("bad.png");
    list = ids(); // the rejected item is first now
    // The five items from the set-up moved down by one, so the previewable ones are now at 1 to 5.
    ASSERT_EQ(list.size(), 6);
    ASSERT_TRUE(batch().assetSets().at(0).rejection);
    EXPECT_EQ(vm->previewableIDs(), list.mid(1));

    // A rejected item can be selected like any other; it is only passed over by the preview.
    vm->select(list[0], SelectionMode::replace);
    vm->stepPreview(1); // from a rejected primary: the first previewable
    EXPECT_EQ(vm->selectedItemID(), list[1]);
    vm->stepPreview(-1); // no wrap-around
    EXPECT_EQ(vm->selectedItemID(), list[1]);
    // Steps count previewable items: from 1, two steps reach 3.
    vm->stepPreview(2);
    EXPECT_EQ(vm->selectedItemID(), list[3]);

    vm->select(list[0], SelectionMode::replace);
    // A rejected primary cannot be shown, so the selection moves to the first previewable item as
    // the preview opens.
    vm->openPreview();
    EXPECT_EQ(vm->selectedItemID(), list[1]);
    EXPECT_TRUE(vm->isPreviewPresented());
}

TEST_F(Selection, ImportedPrioritySelected)
{
    importAndWait({fileURL(image("new.png"))});
    // The import by itself is not relied on to select anything; this call takes over the item that
    // the last import marked.
    vm->selectImportedPriority();
    ASSERT_TRUE(batch().lastImport()->priorityAssetID);
    EXPECT_EQ(vm->selectedItemID(), batch().lastImport()->priorityAssetID);
    EXPECT_EQ(vm->selectedItemID(), ids().first());
}

// The empty list: everything but clearing and the list's own selection
// leaves the selection as it is.
using SelectionOnEmptyList = ViewModelFixture;

TEST_F(SelectionOnEmptyList, ChangesNothing)
{
    BatchViewModel& vm = make();
    const QUuid ghost = QUuid::createUuid();
    // Plants a selection that points at no item, so that a command which wrongly tidied it up
    // would be noticed.
    auto stale = [&] {
        vm.setSelectedItemIDs({ghost});
        vm.setSelectedItemID(ghost);
        vm.setSelectionAnchorID(ghost);
    };
    stale();
    {
        // Created after stale(), whose own signals must not count.
        ViewModelSignals spies(vm);
        vm.select(ghost, SelectionMode::replace);
        vm.moveSelection(1, false);
        vm.selectFirstIfNeeded();
        vm.selectAll();
        vm.stepPreview(1);
        vm.openPreview();
        EXPECT_EQ(spies.total(), 0);
    }
    // Shift is why the anchor survives the next call, as in the "emptied with shift" case above;
    // the set and the primary go because the id is unknown.
    modifiers = Qt::ShiftModifier;
    vm.setSelection({ghost});
    EXPECT_TRUE(vm.selectedItemIDs().isEmpty());
    EXPECT_EQ(vm.selectedItemID(), std::nullopt);
    EXPECT_EQ(vm.selectionAnchorID(), ghost);
    // setSelection emptied the set and the primary, so they are planted again to give
    // clearSelection something to clear.
    stale();
    vm.clearSelection();
    EXPECT_TRUE(vm.selectedItemIDs().isEmpty());
    EXPECT_EQ(vm.selectedItemID(), std::nullopt);
    EXPECT_EQ(vm.selectionAnchorID(), std::nullopt);
}

} // namespace
