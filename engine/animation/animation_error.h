// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace dorvlib::animation {

// Why an animated GIF encode failed.
enum class AnimationError : std::uint8_t {
    Invalid = 0,      // size, frame count, a zero delay or a changed delay
    Transparency = 1, // some alpha byte other than 255
    Callback = 2,     // the frame source asked to stop
    Solve = 3,        // the frame palette could not be solved
};

} // namespace dorvlib::animation
