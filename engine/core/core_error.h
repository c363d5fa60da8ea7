// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

namespace dorv_core {

// Defines the error values of the colour component as plain structs gathered in one variant. Each
// struct carries the numbers that describe its failure and compares field by field, and debug_text
// renders whichever one is held.
struct PaletteLength {
    std::size_t length;
    bool operator==(const PaletteLength&) const = default;
};
struct ZeroDimension {
    std::uint32_t width;
    std::uint32_t height;
    bool operator==(const ZeroDimension&) const = default;
};
struct DimensionOverflow {
    std::uint32_t width;
    std::uint32_t height;
    bool operator==(const DimensionOverflow&) const = default;
};
// The two lengths are size_t while the dimensions stay 32-bit, so a product of width and height
// can exceed the dimension type.
struct BufferLength {
    std::uint32_t width;
    std::uint32_t height;
    std::size_t actual;
    std::size_t expected;
    bool operator==(const BufferLength&) const = default;
};
struct PreviousPlaneLength {
    std::size_t pixels;
    std::size_t previous;
    bool operator==(const PreviousPlaneLength&) const = default;
};

// The colour component's error. Only PaletteLength is raised today.
using CoreError = std::variant<PaletteLength, ZeroDimension, DimensionOverflow, BufferLength, PreviousPlaneLength>;

// "PaletteLength(257)", "BufferLength { width: 2, height: 2, actual: 3, expected: 4 }".
std::string debug_text(const CoreError& error);

} // namespace dorv_core
