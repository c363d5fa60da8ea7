// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

// Whether the main window `widget` sits in asks for reduced motion; off
// outside a main window. Read at each change, so it follows the setting.
bool windowReducesMotion(const QWidget* widget);
