// SPDX-License-Identifier: MIT
#pragma once

// How a click changes the selection: a plain click replaces it, Ctrl-click
// toggles the item, Shift-click extends a range from the anchor.
enum class SelectionMode { replace, toggle, extend };
