// SPDX-License-Identifier: MIT
#pragma once

#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include "FileCellCanvas.h"

#include <functional>
#include <optional>

class QPropertyAnimation;
class ReduceMotion;

// The gallery mode: the displayed item large, a divider, and a strip of
// every item's thumbnail that keeps the primary selection in its middle.
// Holds no state of the items: it draws the model and the view model's
// selection as they are. Takes the arrow keys (one column) and nothing
// else; accepts no drops.
class GalleryFileBrowser final : public QWidget {
    Q_OBJECT

public:
    using KeyHandler = std::function<bool(QKeyEvent*)>;

    static constexpr double stripGap = 10;
    static constexpr double stripSidePadding = 16;
    static constexpr double stripEndPadding = 9;
    static constexpr double imagePadding = 24;
    static constexpr int centringMs = 200;

    // `reduceMotion` may be null (full motion).
    GalleryFileBrowser(AssetListModel& model, const BatchViewModel& viewModel, ThumbnailStore& store,
                       const ReduceMotion* reduceMotion, FileCellCanvas::Actions actions, KeyHandler keys,
                       QWidget* parent = nullptr);
    ~GalleryFileBrowser() override;

    // The primary selection's item, else the first; none without items.
    std::optional<AssetSet> displayedItem() const;

    QWidget& largeImage() const;
    QScrollArea& thumbnailStrip() const;
    FileCellCanvas& stripCanvas() const;
    // Its thumbnails with 9 points above and below.
    static double stripHeight(const QFont& base);

    // Scrolls the strip so the item's thumbnail sits in its middle, as
    // near as the ends allow; eased unless motion is reduced or `animated`
    // is false.
    void centreOn(const QUuid& id, bool animated);
    // The strip's scroll position once the running centring ends.
    int stripTarget() const;
    bool isCentring() const;
    // The sources of the strip's thumbnails on screen.
    QSet<QUuid> visibleStripSources() const;

Q_SIGNALS:
    // Scrolled, resized, re-laid out or another item shown large.
    void visibleAreaChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class LargeImage;
    class Strip;
    class StripCanvas;

    void relayout();
    void selectionMoved();

    AssetListModel& model_;
    const BatchViewModel& viewModel_;
    ThumbnailStore& store_;
    const ReduceMotion* reduceMotion_;
    FileCellCanvas::Actions actions_;
    KeyHandler keys_;
    LargeImage* large_;
    Strip* strip_;
    StripCanvas* canvas_ = nullptr;
    QPointer<QPropertyAnimation> centring_;
    // Until the strip is laid out after showing, centring jumps.
    bool centredSinceShown_ = false;
    // The primary moved while the strip still showed an older list.
    bool centreAfterDiff_ = false;
};
