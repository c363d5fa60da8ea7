// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

class QVariantAnimation;
class ReduceMotion;

// Drives the drop zone's dash phase: from 0 towards -14 over and over while
// a drag hovers and motion is not reduced; at rest at 0 otherwise.
class MarchingAnts final : public QObject {
    Q_OBJECT

public:
    static constexpr double travel = -14;

    // `reduceMotion` outlives the controller.
    explicit MarchingAnts(const ReduceMotion& reduceMotion, QObject* parent = nullptr);

    double phase() const { return phase_; }
    bool isRunning() const;
    void setHovering(bool hovering);

Q_SIGNALS:
    void phaseChanged(double phase);

private:
    // Back to rest, then running again when the drag still hovers.
    void evaluate();
    void setPhase(double phase);

    const ReduceMotion& reduceMotion_;
    QVariantAnimation* animation_;
    bool hovering_ = false;
    double phase_ = 0;
};
