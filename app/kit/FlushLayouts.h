// SPDX-License-Identifier: MIT
#pragma once

class QHBoxLayout;
class QVBoxLayout;
class QWidget;

// Box layouts without margins, so their items sit flush with the edges of
// `parent` (or of the layout they are added to, without one). `spacing`
// goes between items; left out, the style's spacing does.
QHBoxLayout* flushRow(QWidget* parent, int spacing = -1);
QVBoxLayout* flushColumn(QWidget* parent, int spacing = -1);
