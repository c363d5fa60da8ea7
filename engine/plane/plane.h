// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "remap/remap.h"

namespace dorvlib::plane {

// One remapped frame: per pixel (row-major) the palette position and the
// palette word at that position.
struct Plane {
    std::vector<std::uint8_t> indices;
    std::vector<std::uint32_t> shown;
    bool operator==(const Plane&) const = default;
};

// How a plane is made; any byte other than Dithered means exact.
enum class PlaneMethod : std::uint8_t { Exact = 0, Dithered = 1 };

enum class PlaneError : std::uint8_t {
    Invalid = 0, // invalid input
    Solve = 1,   // the palette solve failed
};

// A palette solved once from sample colours, then used for any number of
// frames. Immutable: concurrent planes() calls are safe.
class PlaneRemapper {
public:
    // Solves at most k colours (1..=256) from the samples (pixel words, red
    // lowest), taken as an image one pixel high. Invalid without samples or
    // with k outside 1..=256; Solve for 2^32 samples or more, or when the
    // solver refuses them.
    static std::expected<PlaneRemapper, PlaneError> solve_samples(std::span<const std::uint32_t> samples,
                                                                  std::size_t k);

    // The palette (1..=256 words) ordered by the luma key.
    static PlaneRemapper from_palette(std::vector<std::uint32_t> palette);

    // One plane per method, in order, for a frame of width x height words.
    // Invalid for an empty frame, a pixel count other than width x height,
    // or an empty method list.
    std::expected<std::vector<Plane>, PlaneError> planes(std::span<const std::uint32_t> frame, std::uint32_t width,
                                                         std::uint32_t height,
                                                         std::span<const PlaneMethod> methods) const;

    // The indices alone of the plane planes() makes with `method`, for a
    // caller that needs no shown words. Invalid as planes() is.
    std::expected<std::vector<std::uint8_t>, PlaneError>
    indices(std::span<const std::uint32_t> frame, std::uint32_t width, std::uint32_t height, PlaneMethod method) const;

    const std::vector<std::uint32_t>& palette() const { return palette_; }

private:
    explicit PlaneRemapper(std::vector<std::uint32_t> palette) : palette_(std::move(palette)) {}

    remap::RemapSource source_of(std::span<const std::uint32_t> frame) const;

    std::vector<std::uint32_t> palette_;
    // The samples' distinct colour keys, ascending (empty when unknown): a
    // frame of the same colours, the usual case, then skips sorting its own.
    std::vector<std::uint32_t> colours_;
};

} // namespace dorvlib::plane
