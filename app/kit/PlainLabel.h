// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QColor;
class QFont;
class QLabel;

// A label that shows `text` as written, never as markup.
QLabel* plainLabel(const QString& text = {});

// The same in `font`, its text in `color`.
QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color);
