// SPDX-License-Identifier: MIT
#pragma once

#include "HelpView.h"

#include <QString>

#include <memory>

class QMessageBox;

// "About Dorv" in the Help menu, where a Linux desktop looks for it: the
// version, the build, the support address and the diagnostics the help
// window shows, as selectable plain text.
namespace AboutBox {

inline const QString title = QStringLiteral("About Dorv");

// The box's body for `environment`.
QString text(const HelpView::Environment& environment);

// A window-modal box over `parent`, deleted when closed.
QMessageBox* make(const HelpView::Environment& environment, QWidget* parent);

} // namespace AboutBox
