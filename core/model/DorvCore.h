// SPDX-License-Identifier: MIT
#pragma once

namespace DorvCore {

// Version of the app's core, independent of the engine library's version.
inline constexpr char version[] = "0.1.0";

} // namespace DorvCore
