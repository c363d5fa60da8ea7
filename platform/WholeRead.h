// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace DorvPlatform {

// Asked before a source file is read whole into memory, with the byte size
// its open descriptor states (what the read will hold at most) and the type
// its first bytes give (empty where the reader has not looked). False
// refuses the read, and the source then reads as unreadable; an exception
// leaves the call that was reading. An empty check lets every read go on.
using WholeReadCheck = std::function<bool(std::string_view type, int64_t bytes)>;

} // namespace DorvPlatform
