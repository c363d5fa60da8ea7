// SPDX-License-Identifier: MIT
#include "FileCellCanvas.h"

#include "AccessibleFactory.h"
#include "AssetListModel.h"
#include "BatchViewModel.h"
#include "ItemStatus.h"
#include "ThumbnailStore.h"

#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QTextDocument>
#include <QToolTip>
#include <QWindow>

#include <cmath>

namespace {

// Draws many item cells on one widget and turns mouse, tooltip and accessibility requests into
// work on single cells. A point or exposed area first goes to the subclass's `indicesIn` for a
// range of candidates, then to `cellRect` for the exact test. The item found is painted,
// described, or passed by id to a callback in `actions_`. The selection belongs to the view model
// and is only read here. Accessible elements are made on first request, cached by item id, and
// removed when the model reports a diff or the canvas is destroyed.
const QString previewAction = QStringLiteral("Preview");

// One cell: an element without a widget of its own, valid while its item
// is on the canvas.
class CellAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // Holds the item's id rather than its index, so the element keeps to its item when rows move.
    // `canvas_` is a QPointer and turns null with the widget, which is why the methods test it
    // before use.
    CellAccessible(FileCellCanvas* canvas, const QUuid& id) : canvas_(canvas), id_(id) {}

    bool isValid() const override { return canvas_ && canvas_->indexOf(id_).has_value(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return canvas_ ? canvas_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override
    {
        return canvas_ ? QAccessible::queryAccessibleInterface(canvas_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text type) const override
    {
        const AssetSet* item = current();
        if (!item)
            return {};
        switch (type) {
        case QAccessible::Name:
            return item->source.url.fileName();
        case QAccessible::Value:
            return statusDescription(*item);
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        const std::optional<qsizetype> index = canvas_ ? canvas_->indexOf(id_) : std::nullopt;
        if (!index)
            return {};
        // Cell edges can be fractional; `toAlignedRect` grows them outward to whole pixels, so
        // 18.5 to 20.2 becomes 18 to 21. Accessibility rectangles are in screen coordinates, hence
        // the mapping.
        const QRect local = canvas_->cellRect(*index).toAlignedRect();
        return QRect(canvas_->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.selectable = true;
        if (!canvas_ || !current()) {
            state.invalid = true;
            return state;
        }
        state.selected = canvas_->isSelected(id_);
        // `rect()` is in screen coordinates but `visibleRegion()` is in the widget's, so the
        // widget's global origin is subtracted again. With that origin at (100, 50), a cell at
        // (118, 68) on screen is tested at (18, 18).
        state.offscreen = !canvas_->visibleRegion().intersects(rect().translated(-canvas_->mapToGlobal(QPoint())));
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        const AssetSet* item = current();
        // A rejected item offers no action at all, and neither does one that has left the model.
        return item && !item->rejection ? QStringList{previewAction} : QStringList{};
    }
    QString localizedActionName(const QString& name) const override { return name; }
    QString localizedActionDescription(const QString& name) const override
    {
        return name == previewAction ? QStringLiteral("Open the comparison preview") : QString();
    }
    void doAction(const QString& name) override
    {
        // Asking `actionNames()` again refuses an action whose item was rejected or removed after
        // the names were read. It also guards `canvas_`: without a canvas the list is empty, so
        // the dereference that follows is not reached.
        if (name == previewAction && actionNames().contains(name) && canvas_->actions().openPreview)
            canvas_->actions().openPreview(id_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Looks the item up afresh on each call, so no pointer into the model is kept while its rows
    // may change.
    const AssetSet* current() const
    {
        const std::optional<qsizetype> index = canvas_ ? canvas_->indexOf(id_) : std::nullopt;
        return index ? canvas_->itemAt(*index) : nullptr;
    }

    QPointer<FileCellCanvas> canvas_;
    QUuid id_;
};

// The canvas as a list of its cells.
class CanvasAccessible final : public QAccessibleWidget {
public:
    explicit CanvasAccessible(FileCellCanvas* canvas) : QAccessibleWidget(canvas, QAccessible::List) {}

    int childCount() const override { return int(canvas()->count()); }
    QAccessibleInterface* child(int index) const override
    {
        return index >= 0 && index < canvas()->count() ? canvas()->accessibleCell(index) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Pointers can be compared because `accessibleCell` returns the cached element for an id
        // it has met before. The walk also creates elements for the cells it passes.
        for (qsizetype i = 0; i < canvas()->count(); ++i) {
            if (canvas()->accessibleCell(i) == child)
                return int(i);
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // The point arrives in screen coordinates. One that falls between cells gives no child.
        const std::optional<qsizetype> index = canvas()->indexAt(canvas()->mapFromGlobal(QPoint(x, y)));
        return index ? canvas()->accessibleCell(*index) : nullptr;
    }

private:
    FileCellCanvas* canvas() const { return static_cast<FileCellCanvas*>(widget()); }
};

// Qt offers objects of other classes to the factory as well; returning null leaves those to the
// other factories.
QAccessibleInterface* canvasFactory(const QString&, QObject* object)
{
    if (auto* canvas = qobject_cast<FileCellCanvas*>(object))
        return new CanvasAccessible(canvas);
    return nullptr;
}

} // namespace

FileCellCanvas::FileCellCanvas(AssetListModel& model, const BatchViewModel& viewModel, ThumbnailStore& store,
                               Actions actions, QWidget* focusTarget, QWidget* parent)
    : QWidget(parent),
      model_(model),
      viewModel_(viewModel),
      store_(store),
      actions_(std::move(actions)),
      focusTarget_(focusTarget)
{
    installAccessibleFactoryOnce<canvasFactory>();
    setAcceptDrops(false);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    connect(&model_, &AssetListModel::diffApplied, this, &FileCellCanvas::forgetGoneCells);
    connect(&viewModel_, &BatchViewModel::selectedItemIDsChanged, this, &FileCellCanvas::announceSelection);
    // Starts from the present selection, so the first change announces only what differs from it.
    announcedSelection_ = viewModel_.selectedItemIDs();
}

FileCellCanvas::~FileCellCanvas()
{
    // The elements have no QObject behind them (`object()` is null), so Qt does not remove them
    // along with the widget; they have to be deleted by their registered id.
    for (const QAccessible::Id id : std::as_const(accessibleCells_))
        QAccessible::deleteAccessibleInterface(id);
}

qsizetype FileCellCanvas::count() const
{
    return model_.items().size();
}

const AssetSet* FileCellCanvas::itemAt(qsizetype index) const
{
    return model_.itemAt(int(index));
}

std::optional<qsizetype> FileCellCanvas::indexOf(const QUuid& id) const
{
    if (const std::optional<int> row = model_.rowOf(id))
        return qsizetype(*row);
    return std::nullopt;
}

bool FileCellCanvas::isSelected(const QUuid& id) const
{
    return viewModel_.selectedItemIDs().contains(id);
}

std::optional<qsizetype> FileCellCanvas::indexAt(const QPointF& point) const
{
    // The point becomes a 1 × 1 area because an empty one can count as meeting no cell. The range
    // only proposes candidates; `contains` decides, so a point in a gap finds nothing.
    const auto [first, last] = indicesIn(QRectF(point, QSizeF(1, 1)));
    for (qsizetype i = first; i <= last; ++i) {
        if (cellRect(i).contains(point))
            return i;
    }
    return std::nullopt;
}

QSet<QUuid> FileCellCanvas::sourcesIn(const QRectF& area) const
{
    QSet<QUuid> ids;
    const auto [first, last] = indicesIn(area);
    for (qsizetype i = first; i <= last; ++i) {
        // The range may include cells beside the area, so each is tested. The set holds source
        // ids, not the item ids used for selection and accessibility.
        if (cellRect(i).intersects(area))
            ids.insert(itemAt(i)->source.id);
    }
    return ids;
}

QAccessibleInterface* FileCellCanvas::accessibleCell(qsizetype index) const
{
    const AssetSet* item = itemAt(index);
    if (!item)
        return nullptr;
    const QUuid id = item->id();
    // Registering hands the element to Qt, and only its id is cached. The cache is mutable and the
    // canvas pointer is cast because this const lookup may have to create the element.
    auto found = accessibleCells_.constFind(id);
    if (found == accessibleCells_.cend())
        found = accessibleCells_.insert(
            id, QAccessible::registerAccessibleInterface(new CellAccessible(const_cast<FileCellCanvas*>(this), id)));
    return QAccessible::accessibleInterface(*found);
}

void FileCellCanvas::forgetGoneCells()
{
    // `erase` returns the next iterator, so the loop advances by itself only past entries it
    // keeps. Items still in the model keep their element, and with it the identity a screen reader
    // knows.
    for (auto it = accessibleCells_.begin(); it != accessibleCells_.end();) {
        if (indexOf(it.key())) {
            ++it;
            continue;
        }
        QAccessible::deleteAccessibleInterface(it.value());
        it = accessibleCells_.erase(it);
    }
}

void FileCellCanvas::announceSelection()
{
    const QSet<QUuid> now = viewModel_.selectedItemIDs();
    // Collects the ids in exactly one of the two selections: going from {A, B} to {B, C} gives {A,
    // C}.
    QSet<QUuid> changed = QSet<QUuid>(now).subtract(announcedSelection_);
    changed.unite(QSet<QUuid>(announcedSelection_).subtract(now));
    // Stored before the activity check, so when assistive technology starts later, the next
    // announcement is measured from the latest selection and not from an old one.
    announcedSelection_ = now;
    if (!QAccessible::isActive())
        return;
    // Only elements someone has asked for exist to be told about.
    for (const QUuid& id : std::as_const(changed)) {
        const auto found = accessibleCells_.constFind(id);
        if (found == accessibleCells_.cend())
            continue;
        // The event's state names the flag that changed, not its new value, so `selected` is set
        // for deselected cells too. The listener reads the new value from
        // `CellAccessible::state()`.
        QAccessible::State state;
        state.selected = true;
        QAccessibleStateChangeEvent event(QAccessible::accessibleInterface(*found), state);
        QAccessible::updateAccessibility(&event);
    }
}

void FileCellCanvas::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRectF area(event->rect());
    const auto [first, last] = indicesIn(area);
    for (qsizetype i = first; i <= last; ++i) {
        const QRectF rect = cellRect(i);
        // `indicesIn` may return more cells than the exposed area touches; skipping those here
        // saves building and drawing them.
        if (rect.intersects(area))
            paintCell(painter, i, rect);
    }
}

void FileCellCanvas::mousePressEvent(QMouseEvent* event)
{
    // The canvas takes no focus itself, so a press passes it on. This comes before the button
    // test, so a right press moves the focus too.
    if (focusTarget_)
        focusTarget_->setFocus(Qt::MouseFocusReason);
    event->accept();
    // A right press only opens the menu.
    if (event->button() != Qt::LeftButton)
        return;
    // An unset callback is skipped, since calling an empty `std::function` throws.
    if (const std::optional<qsizetype> index = indexAt(event->position()); index && actions_.select)
        actions_.select(itemAt(*index)->id());
}

void FileCellCanvas::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    // The first click of the pair has selected already.
    if (const std::optional<qsizetype> index = indexAt(event->position()); index && actions_.openPreview)
        actions_.openPreview(itemAt(*index)->id());
}

void FileCellCanvas::contextMenuEvent(QContextMenuEvent* event)
{
    // Accepted even between cells, so the request does not travel on to the parent widget.
    event->accept();
    if (const std::optional<qsizetype> index = indexAt(event->pos()); index && actions_.showMenu)
        actions_.showMenu(itemAt(*index)->id(), event->globalPos());
}

bool FileCellCanvas::event(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const std::optional<qsizetype> index = indexAt(help->pos());
    if (!index) {
        // Between cells, a tip left over from the last cell is taken down.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    const AssetSet& item = *itemAt(*index);
    const QRectF cell = cellRect(*index);
    const QRectF status = statusRect(cell);
    // Over the status label the tip gives the status description; elsewhere in the cell it gives
    // the file name. The matching rectangle is passed on below, so the tip closes when the pointer
    // leaves that part and the other text can be asked for.
    const QString text = status.contains(help->pos()) ? statusDescription(item) : item.source.url.fileName();
    // Tooltips render markup; both texts are the user's.
    QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal), this,
                       (status.contains(help->pos()) ? status : cell).toAlignedRect());
    return true;
}
