// SPDX-License-Identifier: MIT
#pragma once

// Keys the interface adds to the user defaults database, each named once,
// with the value a missing or unreadable entry stands for where it has one.
// The session never reads them.
namespace InterfaceKeys {

// Whether added files are converted at once.
inline constexpr char instantConvert[] = "instantConvert";
inline constexpr bool instantConvertDefault = false;

// The file browser's layout: "list", "grid" or "gallery".
inline constexpr char fileBrowserMode[] = "fileBrowserMode";
inline constexpr char fileBrowserModeDefault[] = "list";

// The width of a grid cell, in points.
inline constexpr char gridItemWidth[] = "gridItemWidth";
inline constexpr double gridItemWidthDefault = 180;

// Where the main window last closed, as WindowPlacement writes it; without
// it the window opens at its own size.
inline constexpr char mainWindowGeometry[] = "mainWindowGeometry";

inline constexpr char automaticallyCheckForUpdates[] = "automaticallyCheckForUpdates";
inline constexpr bool automaticallyCheckForUpdatesDefault = false;

// When the last update check began (ISO 8601 with milliseconds, UTC);
// without it no check has been made.
inline constexpr char lastUpdateCheckTime[] = "lastUpdateCheckTime";

} // namespace InterfaceKeys
