// SPDX-License-Identifier: MIT
#include "WindowMotion.h"

#include "ContentView.h"
#include "ReduceMotion.h"

// Starts at the widget itself, so a ContentView passed in counts too; null skips the loop and
// gives false.
bool windowReducesMotion(const QWidget* widget)
{
    for (const QWidget* ancestor = widget; ancestor; ancestor = ancestor->parentWidget()) {
        if (const auto* window = qobject_cast<const ContentView*>(ancestor))
            return window->reduceMotion().isOn();
    }
    return false;
}
