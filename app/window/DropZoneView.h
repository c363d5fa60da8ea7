// SPDX-License-Identifier: MIT
#pragma once

#include <QPointer>
#include <QWidget>

class QPropertyAnimation;
struct MotionToken;

// The dashed outline the main window lays over its content area: quiet
// while the list is empty, filled and in the accent colour while a drag
// is over the window, with "Drop to add" over a list that has items.
// It fades in and out, and "Drop to add" comes and goes with the
// highlight. Never takes clicks.
class DropZoneView final : public QWidget {
    Q_OBJECT
    // 0 at rest, 1 targeted; the highlight's changes ease between them.
    Q_PROPERTY(double highlight READ highlight WRITE setHighlight)
    // 0 gone, 1 shown; the zone fades between them.
    Q_PROPERTY(double presence READ presence WRITE setPresence)

public:
    static constexpr int zoneWidth = 380;
    static constexpr int zoneHeight = 320;

    explicit DropZoneView(QWidget* parent = nullptr);

    // Eases the highlight over, or sets it at once with `reduceMotion`.
    void setTargeted(bool targeted, bool reduceMotion = true);
    double highlight() const { return highlight_; }
    void setHighlight(double highlight);
    void setListHasItems(bool hasItems);
    double dashPhase() const { return dashPhase_; }
    void setDashPhase(double phase);
    // Fades the zone in or out over `token`, or shows or hides it at once
    // with `reduceMotion`. Hidden once it has faded out.
    void setShown(bool shown, const MotionToken& token, bool reduceMotion);
    double presence() const { return presence_; }
    void setPresence(double presence);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool targeted_ = false;
    bool listHasItems_ = false;
    double dashPhase_ = 0;
    double highlight_ = 0;
    bool shown_ = false;
    double presence_ = 0;
    QPointer<QPropertyAnimation> highlightAnimation_;
    QPointer<QPropertyAnimation> presenceAnimation_;
};
