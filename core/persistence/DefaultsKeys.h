// SPDX-License-Identifier: MIT
#pragma once

// Keys of the user defaults database, each named once.
namespace DefaultsKeys {

inline constexpr char outputPlan[] = "outputPlan.v1";
inline constexpr char exportFolderBookmark[] = "exportFolderBookmark";
inline constexpr char grantedFolderBookmarks[] = "grantedFolderBookmarks";
// Settings of an older release: read while no plan is stored, never written.
inline constexpr char encodeSettings[] = "encodeSettings";

} // namespace DefaultsKeys
