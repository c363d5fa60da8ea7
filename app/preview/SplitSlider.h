// SPDX-License-Identifier: MIT
#pragma once

#include <QPointF>
#include <QRectF>
#include <QImage>
#include <QWidget>

#include <optional>

class ReduceMotion;

// The draggable divider of the comparison surface: a thin line across the
// whole height of its area and a glass handle at mid-height. `value` is the
// fraction of the area's width, from the left, that shows the original. The
// widget is a strip of its parent around the divider and takes presses only
// on the line's band and the handle's frame (its mask), so everything else
// reaches the pan beneath. Drags near the middle snap to one half.
//
// For assistive technologies the handle is one adjustable slider; it takes
// Tab focus and its arrow keys adjust it.
class SplitSlider final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double pressProgress READ pressProgress WRITE setPressProgress)

public:
    static constexpr double bandWidth = 14;
    static constexpr double handleFrameWidth = 44;
    static constexpr double handleFrameHeight = 96;
    static constexpr double snapDistance = 8; // points from the middle
    static constexpr double step = 0.05;

    // The texts of the handle for assistive technologies.
    static QString accessibleLabel();
    static QString accessibleHint();

    explicit SplitSlider(const ReduceMotion* reduceMotion, QWidget* parent = nullptr);

    double value() const { return value_; }
    // Clamped to 0...1; no snapping, no editing report.
    void setValue(double value);
    // The value as a whole percentage in the current locale ("50%").
    QString valueText() const;

    // The comparison area, in the parent's coordinates from its origin.
    void setAreaSize(QSizeF size);

    bool isPressed() const { return isPressed_; }
    bool isSnapped() const { return isSnapped_; }
    // The line's band and the handle's frame, where presses are taken, in
    // the area's coordinates.
    QRectF bandRect() const;
    QRectF handleFrame() const;
    // The drawn handle: 20 x 28, or 23 x 33 while pressed.
    QRectF handleRect() const;
    // An area rectangle in the widget's own coordinates.
    QRectF toLocal(const QRectF& areaRect) const;

    // One drag step: `translationX` points since the drag began.
    void dragChanged(double translationX);
    void dragEnded();
    // Increment (+1) or decrement (-1) by 0.05; other directions do nothing.
    void adjust(int direction);

    // How often the alignment feedback played (a no-op on this platform).
    int alignmentFeedbackCount() const { return alignmentFeedbackCount_; }

    double pressProgress() const { return pressProgress_; }
    void setPressProgress(double progress);

Q_SIGNALS:
    void valueChanged(double value);
    // True when a drag starts, false when it ends.
    void editingChanged(bool editing);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void performAlignmentFeedback();
    void place();
    void setPressed(bool pressed);
    // Both made for `ratio` device pixels per point.
    const QImage& handleImage(double ratio) const;
    const QImage& lineImage(double ratio) const;

    const ReduceMotion* reduceMotion_;
    QSizeF area_{0, 0};
    double value_ = 0.5;
    bool isPressed_ = false;
    std::optional<double> valueAtPressStart_;
    bool isSnapped_ = false;
    std::optional<QPointF> pressPoint_;
    double pressProgress_ = 0; // 0 at rest, 1 pressed
    int alignmentFeedbackCount_ = 0;
    mutable QImage handleImage_;
    mutable QImage lineImage_;
    mutable double handleImageProgress_ = -1;
};
