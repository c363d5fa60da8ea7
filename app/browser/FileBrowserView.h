// SPDX-License-Identifier: MIT
#pragma once

#include "persistence/InterfaceKeys.h"

#include <QList>
#include <QSet>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class AssetListModel;
class BatchViewModel;
class FileGridView;
class FileRowView;
class GalleryFileBrowser;
class QKeyEvent;
class QListView;
class QMenu;
class QStackedWidget;
class ReduceMotion;
class ThumbnailStore;

// How the browser shows the items; stored as its raw text.
enum class FileBrowserMode { list, grid, gallery };

namespace FileBrowserModes {
inline constexpr std::array<FileBrowserMode, 3> allCases{FileBrowserMode::list, FileBrowserMode::grid,
                                                         FileBrowserMode::gallery};
// "list", "grid", "gallery".
QString rawValue(FileBrowserMode mode);
// None for any other text.
std::optional<FileBrowserMode> fromRawValue(const QString& text);
} // namespace FileBrowserModes

// The session's items in one of three modes over the window's view model:
// a list of rows, a grid of cells and a gallery with one large image above
// a strip. Owns no session data: the selection, the preview and the item
// commands are the view model's, the pictures the thumbnail store's.
//
// In list mode only the user's gestures write the selection; diffs of the
// list and the mirroring of the view model's selection do not. Return opens
// the preview of the selected rows. In every mode Backspace and Delete
// remove the selection (on the first press, not on its repeats) and Space
// passes to the window; the grid and the gallery take only the arrows
// besides, leaving Return and Escape to the window too. No mode accepts
// drops: dropped files reach the window.
class FileBrowserView final : public QWidget {
    Q_OBJECT

public:
    // Shows the files in the desktop's file manager.
    using RevealFiles = std::function<void(const QList<QUrl>&)>;
    using ModifierQuery = std::function<Qt::KeyboardModifiers()>;
    // Moves the primary selection by an offset in list order, extending
    // the selection when the flag is set.
    using MoveAction = std::function<void(qsizetype offset, bool extending)>;

    static constexpr double minimumGridItemWidth = 120;
    static constexpr double maximumGridItemWidth = 300;
    static constexpr double defaultGridItemWidth = InterfaceKeys::gridItemWidthDefault;

    // `viewModel`, `thumbnails` and `reduceMotion` (may be null) outlive the
    // view.
    FileBrowserView(BatchViewModel& viewModel, ThumbnailStore& thumbnails, const ReduceMotion* reduceMotion,
                    RevealFiles reveal, ModifierQuery modifiers = {}, QWidget* parent = nullptr);
    ~FileBrowserView() override;

    FileBrowserMode mode() const { return mode_; }
    // Swaps the view at once; keeps the selection.
    void setMode(FileBrowserMode mode);

    AssetListModel& model() const { return *model_; }
    QListView& listView() const;
    FileRowView& rowView() const { return *rows_; }
    FileGridView& gridView() const { return *grid_; }
    GalleryFileBrowser& galleryView() const { return *gallery_; }

    // The grid's minimum cell width, the main window's "gridItemWidth":
    // clamped to 120…300, 180 for a value that is not finite.
    double gridItemWidth() const { return gridItemWidth_; }
    void setGridItemWidth(double width);
    static double clampedGridItemWidth(double width);
    // The columns the grid lays out now; 1 until its first layout.
    qint64 gridColumnCount() const { return gridColumnCount_; }

    // The grid's and the gallery's keys: the four arrows move by one item
    // sideways and by `columnCount` up and down, on presses and repeats,
    // Shift extending, other modifiers ignored. True when the key was one
    // of them (also when nothing moved); every other key is left alone.
    static bool arrowKeyNavigation(const QKeyEvent& event, qint64 columnCount, const MoveAction& move);

    // Keyboard focus on the view of the current mode.
    void focusBrowser();

    // Removes the selected items unless nothing is selected, the session is
    // busy or the preview is open; false when it did nothing.
    bool handleDeleteKey();
    // A click on a grid cell or gallery thumbnail: Shift extends (also with
    // Ctrl), Ctrl toggles, else replaces.
    void select(const QUuid& id);
    // Selects the first previewable item of `ids` in list order and opens
    // the preview; nothing without one.
    void openPreview(const QSet<QUuid>& ids);
    // The selection when it holds `id`, else `id` alone.
    QSet<QUuid> menuSelection(const QUuid& id) const;
    // The items' context menu; null when none of `ids` is in the list.
    std::unique_ptr<QMenu> contextMenu(const QSet<QUuid>& ids);
    // The ids a context menu in the list at `position` (viewport
    // coordinates) acts on: the row's, all selected ones when the row is
    // selected, none on blank space.
    QSet<QUuid> listMenuIDs(const QPoint& position) const;
    // The ids of the selected rows, as the list shows them.
    QSet<QUuid> listSelection() const;

    // Whether the session counts as busy for removals.
    bool isBusy() const;

Q_SIGNALS:
    void modeChanged(FileBrowserMode mode);

protected:
    void showEvent(QShowEvent* event) override;

private:
    class ListView;
    friend class ListView;

    // Delete and Backspace, shared by the modes; true when taken.
    bool deleteKeyPressed(const QKeyEvent& event);
    // The grid's and the gallery's keys.
    bool browserKeyPressed(QKeyEvent* event, qint64 columnCount);
    void showMenu(const QUuid& id, const QPoint& globalPosition);
    void primaryChanged();
    void pushListSelection();
    void mirrorSelection();
    void reportVisibleRows();
    void scheduleVisibleRows();

    BatchViewModel& viewModel_;
    ThumbnailStore& thumbnails_;
    RevealFiles reveal_;
    ModifierQuery modifiers_;
    FileBrowserMode mode_ = FileBrowserMode::list;
    AssetListModel* model_;
    FileRowView* rows_;
    QStackedWidget* pages_;
    ListView* list_;
    FileGridView* grid_;
    GalleryFileBrowser* gallery_;
    double gridItemWidth_ = defaultGridItemWidth;
    qint64 gridColumnCount_ = 1;
    std::array<QWidget*, 3> modePages_{};
    // Set while the view model's selection is written onto the list, and
    // while the list's is written into the view model.
    bool mirroring_ = false;
    bool pushing_ = false;
    bool deletePressHandled_ = false;
    // The primary moved while the cells still showed an older list.
    bool scrollAfterDiff_ = false;
    bool visibleRowsQueued_ = false;
};
