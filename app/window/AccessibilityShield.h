// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

// A plain container that can be taken out of the accessibility tree, as a
// view behind a screen that covers it is: while shielded, assistive tools
// find it invisible and without children, although it is still drawn.
class AccessibilityShield final : public QWidget {
    Q_OBJECT

public:
    explicit AccessibilityShield(QWidget* parent = nullptr);

    bool isShielded() const { return shielded_; }
    void setShielded(bool shielded);

private:
    bool shielded_ = false;
};
