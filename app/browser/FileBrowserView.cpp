// SPDX-License-Identifier: MIT
#include "FileBrowserView.h"

#include "AssetListModel.h"
#include "BatchViewModel.h"
#include "FileGridView.h"
#include "FileRowView.h"
#include "FlushLayouts.h"
#include "GalleryFileBrowser.h"
#include "ThumbnailStore.h"

#include "session/Batch.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace FileBrowserModes {

// These texts are what fromRawValue compares against, so changing one makes a previously stored
// value unreadable.
QString rawValue(FileBrowserMode mode)
{
    switch (mode) {
    case FileBrowserMode::list:
        return QStringLiteral("list");
    case FileBrowserMode::grid:
        return QStringLiteral("grid");
    case FileBrowserMode::gallery:
        return QStringLiteral("gallery");
    }
    // Reached for a value outside the enumerators, which is then written as the list mode.
    return QStringLiteral("list");
}

// Compares with the text of each entry in allCases, so a mode missing there could be written but
// not read back. The match is exact: "Grid" gives none.
std::optional<FileBrowserMode> fromRawValue(const QString& text)
{
    for (const FileBrowserMode mode : allCases) {
        if (rawValue(mode) == text)
            return mode;
    }
    return std::nullopt;
}

} // namespace FileBrowserModes

namespace {

bool isPlain(const QKeyEvent* event)
{
    // The keypad's Enter carries KeypadModifier, so that flag is masked out; Shift, Ctrl, Alt or
    // Meta still make the key not plain.
    return (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool isReturn(const QKeyEvent* event)
{
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isPlain(event);
}

bool isDelete(const QKeyEvent* event)
{
    return (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) && isPlain(event);
}

} // namespace

// The list of rows, with the platform list's clicks and arrow keys, and the
// browser's own answers where the plain list would do the wrong thing.
class FileBrowserView::ListView final : public QListView {
public:
    explicit ListView(FileBrowserView& browser) : browser_(browser) { setViewportMargins(6, 4, 6, 4); }

protected:
    bool event(QEvent* event) override
    {
        // Return belongs to the list while rows are selected, not to the
        // window's shortcuts.
        if (event->type() == QEvent::ShortcutOverride) {
            // Qt asks with this event before it tries shortcuts. Accepting it brings the key back
            // as an ordinary press, which keyPressEvent answers; with no row selected the shortcut
            // keeps its chance.
            const auto* key = static_cast<QKeyEvent*>(event);
            if (isReturn(key) && !browser_.listSelection().isEmpty()) {
                event->accept();
                return true;
            }
        }
        return QListView::event(event);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (isReturn(event)) {
            const QSet<QUuid> selected = browser_.listSelection();
            if (selected.isEmpty()) {
                // An ignored key travels on to the parent widget.
                event->ignore();
                return;
            }
            browser_.openPreview(selected);
            event->accept();
            return;
        }
        if (isDelete(event)) {
            // Asked for repeats too, since deleteKeyPressed also decides whether a held key stays
            // with the list or is passed on.
            if (browser_.deleteKeyPressed(*event))
                event->accept();
            else
                event->ignore();
            return;
        }
        if (event->key() == Qt::Key_Space && isPlain(event)) {
            // The window's Preview key.
            event->ignore();
            // Returning before the base class matters: the item view would use Space to change the
            // selection at the current row.
            return;
        }
        QListView::keyPressEvent(event);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        // A right press opens the menu without selecting the row.
        if (event->button() == Qt::RightButton) {
            // The base class is skipped for this press, so focus is set by hand. The menu itself
            // comes from contextMenuEvent.
            setFocus(Qt::MouseFocusReason);
            event->accept();
            return;
        }
        QListView::mousePressEvent(event);
    }

    void contextMenuEvent(QContextMenuEvent* event) override
    {
        // Accepted even when no menu follows, so a click on blank space does not go on to the
        // parent. There listMenuIDs is empty and contextMenu returns null.
        event->accept();
        if (std::unique_ptr<QMenu> menu = browser_.contextMenu(browser_.listMenuIDs(event->pos())))
            menu->exec(event->globalPos());
    }

    // The view's setCurrentIndex asks here what to do with the selection. During mirrorSelection
    // the usual answer could reduce the several rows just selected to the current one.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* event) const override
    {
        // Mirroring moves the current row without reading the keys held.
        if (browser_.mirroring_)
            return QItemSelectionModel::NoUpdate;
        return QListView::selectionCommand(index, event);
    }

    void scrollContentsBy(int dx, int dy) override
    {
        QListView::scrollContentsBy(dx, dy);
        // Scrolling arrives in many small steps; the queued report covers them together.
        browser_.scheduleVisibleRows();
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QListView::resizeEvent(event);
        browser_.scheduleVisibleRows();
    }

private:
    FileBrowserView& browser_;
};

// The order of the steps matters: the list gets its model before its selection model is used, the
// page signals are connected before the pages are laid out, and the selection is mirrored last.
// The pages and the list start without a parent and get one when they are added to the stack and
// the layout.
FileBrowserView::FileBrowserView(BatchViewModel& viewModel, ThumbnailStore& thumbnails,
                                 const ReduceMotion* reduceMotion, RevealFiles reveal, ModifierQuery modifiers,
                                 QWidget* parent)
    : QWidget(parent),
      viewModel_(viewModel),
      thumbnails_(thumbnails),
      reveal_(std::move(reveal)),
      modifiers_(modifiers ? std::move(modifiers)
                           : ModifierQuery([] { return QGuiApplication::queryKeyboardModifiers(); })),
      model_(new AssetListModel(viewModel.batch(), this)),
      rows_(new FileRowView(&thumbnails, reduceMotion, this)),
      pages_(new QStackedWidget),
      list_(new ListView(*this))
{
    list_->setModel(model_);
    list_->setItemDelegate(rows_);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The list measures one row and uses that size for the rest, so the delegate must give every
    // row the same size.
    list_->setUniformItemSizes(true);
    list_->setMouseTracking(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Inset rows over the window's own background.
    list_->viewport()->setAutoFillBackground(false);
    list_->setAutoFillBackground(false);

    // The same three callbacks serve the grid and the gallery, so clicks, previews and menus in
    // both end in this class's own methods.
    const FileCellCanvas::Actions cellActions{
        [this](const QUuid& id) { select(id); },
        [this](const QUuid& id) { openPreview({id}); },
        [this](const QUuid& id, const QPoint& position) { showMenu(id, position); },
    };
    // The column count is read when a key arrives, not when the callback is made, so Up and Down
    // follow the latest layout.
    grid_ = new FileGridView(*model_, viewModel_, thumbnails_, cellActions,
                             [this](QKeyEvent* event) { return browserKeyPressed(event, gridColumnCount_); });
    grid_->setItemWidth(gridItemWidth_);
    // With a column count of 1, Up and Down move by one item, just as Left and Right do.
    gallery_ = new GalleryFileBrowser(*model_, viewModel_, thumbnails_, reduceMotion, cellActions,
                                      [this](QKeyEvent* event) { return browserKeyPressed(event, 1); });
    // Connected before the pages are laid out: the first layout counts.
    connect(grid_, &FileGridView::columnCountChanged, this, [this](qint64 columns) {
        gridColumnCount_ = columns;
        primaryChanged();
    });
    // Shown anew: the selected cell comes into view once laid out.
    connect(grid_, &FileGridView::shownLaidOut, this, [this] {
        gridColumnCount_ = grid_->columnCount();
        primaryChanged();
    });
    connect(grid_, &FileGridView::visibleAreaChanged, this, &FileBrowserView::scheduleVisibleRows);
    connect(gallery_, &GalleryFileBrowser::visibleAreaChanged, this, &FileBrowserView::scheduleVisibleRows);
    // Must stay in the order of the FileBrowserMode enumerators: setMode and focusBrowser use the
    // mode's value as the index, list 0, grid 1, gallery 2.
    modePages_ = {list_, grid_, gallery_};
    for (QWidget* page : modePages_)
        pages_->addWidget(page);
    auto* layout = flushColumn(this);
    layout->addWidget(pages_);
    // Focus given to the browser goes to the list, the starting mode; setMode redirects it to the
    // new page.
    setFocusProxy(list_);

    // setModel creates the list's selection model, so this connection has to come after it, and
    // another setModel call would leave it on the old selection model.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &FileBrowserView::pushListSelection);
    connect(list_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        const QUuid id = index.data(AssetListModel::IDRole).toUuid();
        const QSet<QUuid> selected = listSelection();
        // A clicked row that is not among the selected ones is previewed alone.
        openPreview(selected.contains(id) ? selected : QSet<QUuid>{id});
    });

    // Several of these may fire for one change; mirrorSelection returns early once the list
    // already shows the result.
    for (auto signal : {&BatchViewModel::selectedItemIDsChanged, &BatchViewModel::selectedItemIDChanged,
                        &BatchViewModel::selectionAnchorIDChanged})
        connect(&viewModel_, signal, this, &FileBrowserView::mirrorSelection);
    connect(&viewModel_, &BatchViewModel::selectedItemIDsChanged, &grid_->canvas(), qOverload<>(&QWidget::update));
    connect(&viewModel_, &BatchViewModel::selectedItemIDChanged, this, &FileBrowserView::primaryChanged);
    connect(&viewModel_, &BatchViewModel::isPreviewPresentedChanged, this, [this] {
        if (!viewModel_.isPreviewPresented())
            focusBrowser();
    });
    connect(model_, &AssetListModel::diffApplied, this, [this] {
        // Rows the view model selected before they arrived.
        mirrorSelection();
        // The flag is cleared before the call because primaryChanged may set it again, when a
        // further diff is already pending.
        if (std::exchange(scrollAfterDiff_, false))
            primaryChanged();
        scheduleVisibleRows();
    });
    for (auto signal :
         {&ThumbnailStore::thumbnailStored, &ThumbnailStore::thumbnailDropped, &ThumbnailStore::thumbnailFailed}) {
        // The usage and mode tests keep pictures made for other views, or arriving while the grid
        // is not the current mode, from repainting the canvas.
        connect(&thumbnails_, signal, this, [this](const ThumbnailStore::Key& key) {
            if (key.usage == ThumbnailStore::Usage::browser && mode_ == FileBrowserMode::grid)
                grid_->canvas().update();
        });
    }
    connect(&thumbnails_, &ThumbnailStore::activeSourcesChanged, &grid_->canvas(), qOverload<>(&QWidget::update));
    connect(&thumbnails_, &ThumbnailStore::thumbnailStored, this, [this](const ThumbnailStore::Key& key) {
        if (key.usage != ThumbnailStore::Usage::row)
            return;
        // A picture can arrive after its row has gone; rowOf then finds none and nothing is
        // repainted.
        if (const std::optional<int> row = model_->rowOf(key.sourceID))
            list_->update(model_->index(*row));
    });
    // Rows painted before their source joined the store asked in vain.
    connect(&thumbnails_, &ThumbnailStore::activeSourcesChanged, list_->viewport(), qOverload<>(&QWidget::update));
    // Picks up a selection the view model already had, for which no signal will come.
    mirrorSelection();
}

QListView& FileBrowserView::listView() const
{
    return *list_;
}

// The store outlives the view, so the sets of visible sources are emptied here; otherwise it would
// keep the last ones reported.
FileBrowserView::~FileBrowserView()
{
    for (const ThumbnailStore::Usage usage : ThumbnailStore::allUsages)
        thumbnails_.setVisibleSources(usage, {});
}

double FileBrowserView::clampedGridItemWidth(double width)
{
    // Tested first because std::clamp passes NaN through. Infinity gives the default too, while 90
    // becomes 120 and 500 becomes 300.
    if (!std::isfinite(width))
        return defaultGridItemWidth;
    return std::clamp(width, minimumGridItemWidth, maximumGridItemWidth);
}

void FileBrowserView::setGridItemWidth(double width)
{
    const double clamped = clampedGridItemWidth(width);
    // Compared after clamping, so asking for 400 while the width is already 300 causes no new
    // layout.
    if (clamped == gridItemWidth_)
        return;
    gridItemWidth_ = clamped;
    grid_->setItemWidth(clamped);
    // Cells grow or shrink around the primary, also when the column count
    // stays.
    primaryChanged();
}

bool FileBrowserView::arrowKeyNavigation(const QKeyEvent& event, qint64 columnCount, const MoveAction& move)
{
    if (event.type() != QEvent::KeyPress)
        return false;
    // A count of 0 or less would leave Up and Down without a step or reverse them. With 4 columns
    // Up gives -4 and Down 4; keeping the target inside the list is left to `move`.
    const qsizetype row = qsizetype(std::max<qint64>(columnCount, 1));
    qsizetype offset = 0;
    switch (event.key()) {
    case Qt::Key_Left:
        offset = -1;
        break;
    case Qt::Key_Right:
        offset = 1;
        break;
    case Qt::Key_Up:
        offset = -row;
        break;
    case Qt::Key_Down:
        offset = row;
        break;
    default:
        return false;
    }
    if (move)
        move(offset, event.modifiers().testFlag(Qt::ShiftModifier));
    return true;
}

bool FileBrowserView::deleteKeyPressed(const QKeyEvent& event)
{
    if (!isDelete(&event))
        return false;
    // Holding the key must not remove item after item.
    if (!event.isAutoRepeat())
        deletePressHandled_ = handleDeleteKey();
    // A repeat returns the answer to the first press: if that press removed items, the held key
    // stays taken; if it did nothing, the repeats are passed on as well.
    return deletePressHandled_;
}

bool FileBrowserView::browserKeyPressed(QKeyEvent* event, qint64 columnCount)
{
    // Delete comes first and the arrows second; false for the remaining keys tells the caller that
    // the browser did not take them.
    if (deleteKeyPressed(*event))
        return true;
    return arrowKeyNavigation(
        *event, columnCount, [this](qsizetype offset, bool extending) { viewModel_.moveSelection(offset, extending); });
}

void FileBrowserView::showMenu(const QUuid& id, const QPoint& globalPosition)
{
    if (std::unique_ptr<QMenu> menu = contextMenu(menuSelection(id)))
        menu->exec(globalPosition);
}

void FileBrowserView::primaryChanged()
{
    // The list scrolls in mirrorSelection, so only the grid needs bringing to the primary here.
    if (mode_ != FileBrowserMode::grid)
        return;
    // An import or removal picks its primary before the cells follow the
    // list: the cell is missing or elsewhere until they do.
    if (model_->hasPendingDiff()) {
        // The request is remembered and carried out by the diffApplied handler, once the rows have
        // caught up.
        scrollAfterDiff_ = true;
        return;
    }
    if (const std::optional<QUuid> id = viewModel_.selectedItemID())
        grid_->scrollToItem(*id);
}

void FileBrowserView::setMode(FileBrowserMode mode)
{
    if (mode_ == mode)
        return;
    // Read before the switch, because hiding the old page takes the focus away from it.
    const bool hadFocus = pages_->currentWidget() && pages_->currentWidget()->hasFocus();
    mode_ = mode;
    pages_->setCurrentWidget(modePages_[std::size_t(mode)]);
    setFocusProxy(modePages_[std::size_t(mode)]);
    if (hadFocus)
        focusBrowser();
    primaryChanged();
    // Reported at once rather than queued, so the store has the new mode's sources before
    // listeners of modeChanged run.
    reportVisibleRows();
    Q_EMIT modeChanged(mode);
}

void FileBrowserView::focusBrowser()
{
    modePages_[std::size_t(mode_)]->setFocus(Qt::OtherFocusReason);
}

void FileBrowserView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    viewModel_.selectFirstIfNeeded();
    scheduleVisibleRows();
}

bool FileBrowserView::isBusy() const
{
    const Batch& batch = viewModel_.batch();
    const BatchActivity& activity = batch.activity();
    return batch.isProcessing() || activity.isWriting || activity.importingCount > 0;
}

bool FileBrowserView::handleDeleteKey()
{
    if (viewModel_.selectedItemIDs().isEmpty() || isBusy() || viewModel_.isPreviewPresented())
        return false;
    // A copy, so the ids stay steady while the removal may change the selection they came from.
    viewModel_.removeItems(QSet<QUuid>(viewModel_.selectedItemIDs()));
    return true;
}

void FileBrowserView::select(const QUuid& id)
{
    // The callback from a cell carries just an id, so the held keys are asked for now. Tests can
    // be given their own answer through the constructor's query.
    const Qt::KeyboardModifiers held = modifiers_();
    const SelectionMode mode = held.testFlag(Qt::ShiftModifier)     ? SelectionMode::extend
                               : held.testFlag(Qt::ControlModifier) ? SelectionMode::toggle
                                                                    : SelectionMode::replace;
    viewModel_.select(id, mode);
}

void FileBrowserView::openPreview(const QSet<QUuid>& ids)
{
    // `ids` is a set without order; walking the session's list is what makes the first match the
    // topmost one.
    for (const AssetSet& item : viewModel_.batch().assetSets()) {
        if (ids.contains(item.id()) && !item.rejection) {
            // The id is copied and the loop left right after these calls, because they may change
            // the list being walked.
            viewModel_.select(QUuid(item.id()), SelectionMode::replace);
            viewModel_.openPreview();
            return;
        }
    }
}

QSet<QUuid> FileBrowserView::menuSelection(const QUuid& id) const
{
    const QSet<QUuid>& selected = viewModel_.selectedItemIDs();
    return selected.contains(id) ? selected : QSet<QUuid>{id};
}

// One pass over the session's list finds out whether any id still exists and whether at least one
// is not rejected. Mixed ids thus still offer Preview, while rejected items alone get a menu
// without it.
std::unique_ptr<QMenu> FileBrowserView::contextMenu(const QSet<QUuid>& ids)
{
    bool any = false, previewable = false;
    for (const AssetSet& item : viewModel_.batch().assetSets()) {
        if (!ids.contains(item.id()))
            continue;
        any = true;
        previewable = previewable || !item.rejection;
    }
    if (!any)
        return nullptr;
    // The caller's unique_ptr owns the menu, and deleting it also detaches it from its parent. The
    // actions hold `ids` by value, so they act on the items the menu was opened for even if the
    // selection changes meanwhile.
    auto menu = std::make_unique<QMenu>(this);
    if (previewable)
        menu->addAction(QStringLiteral("Preview"), this, [this, ids] { openPreview(ids); });
    menu->addAction(QStringLiteral("Show in File Manager"), this, [this, ids] {
        // Nothing is revealed when no file is left to show or no reveal callback was given.
        const QList<QUrl> urls = viewModel_.urlsForCopy(ids);
        if (!urls.isEmpty() && reveal_)
            reveal_(urls);
    });
    menu->addAction(QStringLiteral("Copy"), this, [this, ids] { viewModel_.copyToPasteboard(ids); });
    menu->addSeparator();
    QAction* remove =
        menu->addAction(QStringLiteral("Remove from List"), this, [this, ids] { viewModel_.removeItems(ids); });
    remove->setEnabled(!isBusy());
    return menu;
}

// Reads the list's own selection model, not the view model; mirrorSelection compares the two to
// see whether they differ.
QSet<QUuid> FileBrowserView::listSelection() const
{
    QSet<QUuid> ids;
    for (const QModelIndex& index : list_->selectionModel()->selectedRows())
        ids.insert(index.data(AssetListModel::IDRole).toUuid());
    return ids;
}

QSet<QUuid> FileBrowserView::listMenuIDs(const QPoint& position) const
{
    const QModelIndex index = list_->indexAt(position);
    if (!index.isValid())
        return {};
    if (list_->selectionModel()->isSelected(index))
        return listSelection();
    return {index.data(AssetListModel::IDRole).toUuid()};
}

void FileBrowserView::pushListSelection()
{
    // Only the user's gestures reach the view model: not the rows a diff
    // removed, not the mirroring of its own selection.
    if (mirroring_ || model_->isApplyingDiff())
        return;
    // setSelection makes the view model signal its change, which would call mirrorSelection and
    // rewrite the rows in the middle of the user's gesture; pushing_ makes that call return.
    const QScopedValueRollback<bool> pushing(pushing_, true);
    viewModel_.setSelection(listSelection());
}

void FileBrowserView::mirrorSelection()
{
    if (pushing_)
        return;
    const QSet<QUuid>& ids = viewModel_.selectedItemIDs();
    QItemSelectionModel& selection = *list_->selectionModel();
    const std::optional<int> anchorRow =
        viewModel_.selectionAnchorID() ? model_->rowOf(*viewModel_.selectionAnchorID()) : std::nullopt;
    const std::optional<int> primaryRow =
        viewModel_.selectedItemID() ? model_->rowOf(*viewModel_.selectedItemID()) : std::nullopt;
    // The primary decides the current row; the anchor stands in when the primary is unset or has
    // no row yet.
    const std::optional<int> currentRow = primaryRow ? primaryRow : anchorRow;

    // Holds just the selected ids that have a row. Ids still waiting for a diff would otherwise
    // make the comparison below fail on every call; the diffApplied handler mirrors again when
    // they arrive.
    QSet<QUuid> shown;
    for (const AssetSet& item : model_->items()) {
        if (ids.contains(item.id()))
            shown.insert(item.id());
    }
    const bool sameCurrent = !currentRow || selection.currentIndex().row() == *currentRow;
    if (shown == listSelection() && sameCurrent)
        return;

    // Keeps pushListSelection from sending these changes back to the view model as if the user had
    // made them.
    const QScopedValueRollback<bool> mirroring(mirroring_, true);
    QItemSelection rows;
    const QList<AssetSet>& items = model_->items();
    for (int row = 0; row < items.size(); ++row) {
        if (!shown.contains(items[row].id()))
            continue;
        // Neighbouring rows are joined into one range: rows 1, 2, 3 and 6 become 1 to 3 and 6 to
        // 6.
        int end = row;
        while (end + 1 < items.size() && shown.contains(items[end + 1].id()))
            ++end;
        rows.select(model_->index(row), model_->index(end));
        row = end;
    }
    // One call replaces the whole selection; with no ranges it clears it.
    selection.select(rows, QItemSelectionModel::ClearAndSelect);
    // The anchor as the list's current row makes Shift ranges start there;
    // the primary then takes the current row without moving the anchor.
    if (anchorRow)
        list_->setCurrentIndex(model_->index(*anchorRow));
    // With rows 2 to 5 selected, anchor 2 and primary 5, the current row ends at 5 while the range
    // still starts at 2, so Shift and Down extends it to 2 to 6.
    if (primaryRow && primaryRow != anchorRow)
        selection.setCurrentIndex(model_->index(*primaryRow), QItemSelectionModel::NoUpdate);
    if (currentRow)
        list_->scrollTo(model_->index(*currentRow));
}

void FileBrowserView::scheduleVisibleRows()
{
    if (visibleRowsQueued_)
        return;
    visibleRowsQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the report, so a change during it can queue the next one.
            visibleRowsQueued_ = false;
            reportVisibleRows();
        },
        Qt::QueuedConnection);
}

// Sets all three usages each time, with an empty set for what is not on screen, so the sources of
// a mode just left do not stay marked visible.
void FileBrowserView::reportVisibleRows()
{
    QSet<QUuid> ids;
    if (mode_ == FileBrowserMode::list && list_->isVisible()) {
        const QRect area = list_->viewport()->rect();
        // One pixel inside the corner, to hit the topmost row rather than its edge.
        const QModelIndex first = list_->indexAt(area.topLeft() + QPoint(1, 1));
        const int firstRow = first.isValid() ? first.row() : 0;
        for (int row = firstRow; row < model_->rowCount(); ++row) {
            const QModelIndex index = model_->index(row);
            // Rows run from top to bottom, so the first one outside the area ends the walk and a
            // long list costs no more than its visible part.
            if (!list_->visualRect(index).intersects(area))
                break;
            ids.insert(index.data(AssetListModel::IDRole).toUuid());
        }
    }
    thumbnails_.setVisibleSources(ThumbnailStore::Usage::row, ids);
    const bool grid = mode_ == FileBrowserMode::grid, gallery = mode_ == FileBrowserMode::gallery;
    // In list mode this set is empty, as the rows have their own usage above.
    thumbnails_.setVisibleSources(ThumbnailStore::Usage::browser, grid      ? grid_->visibleSources()
                                                                  : gallery ? gallery_->visibleStripSources()
                                                                            : QSet<QUuid>{});
    // Holds at most one id, the item shown large, and stays empty while the gallery is hidden or
    // displays nothing.
    QSet<QUuid> large;
    if (gallery && gallery_->isVisible()) {
        if (const std::optional<AssetSet> item = gallery_->displayedItem())
            large.insert(item->source.id);
    }
    thumbnails_.setVisibleSources(ThumbnailStore::Usage::gallery, large);
}
