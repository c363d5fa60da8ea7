// SPDX-License-Identifier: MIT
#pragma once

#include "ScrollZoomReader.h"
#include "model/CompareGeometry.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <optional>

class QAction;
class QMenu;
class QTimer;
class QToolButton;
class QVariantAnimation;
class ReduceMotion;
class SplitSlider;

// The interactive comparison of one item: the original and the converted
// image drawn exactly over each other, the original left of a movable
// divider and the converted image right of it, zoomed and panned together
// by wheel, pinch, drag, keyboard and a small controls menu. Zoom is device
// pixels per image pixel; the display scale is read afresh at every paint
// and operation, as the window may move to a screen of another ratio.
//
// Each image is drawn only on its own side, so transparent parts of one
// never show the other. At zoom 1 and above pixels are drawn unsmoothed;
// below 1 a copy reduced to the displayed device size is made off the main
// thread once zoom, size and ratio rest, and meanwhile the nearest ready
// copy is drawn smoothed, or before the first one a chain of halvings made
// once per image.
class CompareSurface final : public QWidget {
    Q_OBJECT

public:
    // Pan step of the Alt+arrow commands, points.
    static constexpr double panStep = 80;
    // Double clicks this close to the divider line belong to the slider.
    static constexpr double dividerClickMargin = 22;
    static constexpr double zoomStep = 1.25;

    // `encoded` is the original again when there is no converted image.
    CompareSurface(QImage original, QImage encoded, QString originalLabel, QString convertedLabel,
                   const ReduceMotion* reduceMotion, QWidget* parent = nullptr);
    ~CompareSurface() override;

    // New images or captions for the same item; zoom, pan and divider stay.
    void setContent(QImage original, QImage encoded, QString originalLabel, QString convertedLabel);

    double zoom() const { return zoom_; }
    QSizeF offset() const { return offset_; }
    double divider() const;
    void setDivider(double divider);
    bool isAnimating() const;

    // Device pixels per point of the window's screen, at least 1.
    double displayScale() const;
    CompareGeometry compareGeometry() const;
    // The image's rectangle as drawn now (offset clamped, snapped to device
    // pixels).
    QRectF drawnImageRect() const;

    // The operations of the controls, the shortcuts and the input; each
    // first ends a running double-click animation at the zoom and offset it
    // was going to.
    void setZoom(double zoom);
    void zoomToAnchor(double target, QPointF point);
    void pan(double dx, double dy);
    void fitToWindow();
    void centerImage();
    void handleScrollZoomEvent(const ScrollZoomEvent& event);

    // "100%" at zoom 1, in the current locale; during the double-click
    // animation, the zoom it goes to.
    QString zoomText() const;
    static QString accessibleLabelFor(const QImage& original, const QString& originalLabel,
                                      const QString& convertedLabel);

    SplitSlider* slider() const { return slider_; }
    QToolButton* zoomOutButton() const { return zoomOutButton_; }
    QToolButton* zoomInButton() const { return zoomInButton_; }
    QToolButton* menuButton() const { return menuButton_; }
    QWidget* controls() const { return controls_; }
    QWidget* originalChip() const { return originalChip_; }
    QWidget* convertedChip() const { return convertedChip_; }
    QMenu* controlsMenu() const { return menu_; }
    ScrollZoomReader* reader() const { return reader_; }
    // The reduced copies ready now, of both images.
    qsizetype reducedCopyCount() const { return originalCopies_.size() + encodedCopies_.size(); }

Q_SIGNALS:
    void zoomChanged();
    // A reduced copy became ready and is drawn from now on.
    void reducedCopyReady();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void createActions();
    void createControls();
    void layoutChildren();
    void stopAnimation();
    void setDrawn(double zoom, QSizeF offset);
    CompareGeometry geometryAt(double scale) const;
    // `shift`: where the surface's origin lies within a device pixel.
    QRectF drawnImageRect(double scale, QPointF shift) const;
    void updateZoomText();
    // Repaints only what a divider move changes: the strip between the
    // two positions (the slider's own strip repaints as it moves).
    void dividerMoved(double divider);
    // Asks for reduced copies at the displayed device size once input rests.
    void scheduleReducedCopies();
    void makeReducedCopies();
    void addReducedCopy(qint64 imageKey, QImage copy);

    QImage original_;
    QImage encoded_;
    QString originalLabel_;
    QString convertedLabel_;
    const ReduceMotion* reduceMotion_;

    double zoom_ = 1;
    QSizeF offset_{0, 0}; // QSizeF() would be (-1, -1)
    std::optional<QSizeF> panAtDragStart_;
    bool isDraggingDivider_ = false;
    // Where the last paint request put the divider, as a share of the width.
    double paintedDivider_ = 0.5;
    std::optional<double> magnifyStartZoom_;
    std::optional<QPointF> pressPoint_;

    SplitSlider* slider_ = nullptr;
    ScrollZoomReader* reader_ = nullptr;
    QWidget* controls_ = nullptr;
    QToolButton* zoomOutButton_ = nullptr;
    QToolButton* zoomInButton_ = nullptr;
    QToolButton* menuButton_ = nullptr;
    QMenu* menu_ = nullptr;
    QWidget* originalChip_ = nullptr;
    QWidget* convertedChip_ = nullptr;
    QPointer<QVariantAnimation> animation_;
    // Where the running double-click animation ends: the state the zoom
    // operation set, from which any later operation goes on.
    double animationEndZoom_ = 1;
    QSizeF animationEndOffset_{0, 0};

    // Reduced copies, newest last, a few per image.
    QList<QImage> originalCopies_;
    QList<QImage> encodedCopies_;
    // Until the first reduced copy: each image halved again and again, as
    // far as a paint has needed.
    QList<QImage> originalHalvings_;
    QList<QImage> encodedHalvings_;
    QTimer* restTimer_ = nullptr;
    QSize requestedCopySize_;
};
