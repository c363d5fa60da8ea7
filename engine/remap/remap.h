// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "core/color.h"
#include "core/core_error.h"
#include "core/feature.h"
#include "core/palette_dither.h"
#include "core/uninit_vector.h"

namespace dorvlib::remap {

using dorv_core::feature::CompositeFeature;

// The result of every remap: per pixel, the palette position and the palette
// word at that position (what the pixel looks like afterwards).
struct Remapped {
    std::vector<std::uint8_t> indices;
    std::vector<std::uint32_t> shown;
};

// A palette prepared for nearest search, plus the warm radius that lets a
// search stop at a good hint.
struct PaletteSoa {
    dorv_core::palette::PaletteSearch search;
    // A pixel nearer to entry i than radius[i] (squared) is nearest to i:
    // a quarter of the smallest squared distance to another entry, shrunk by
    // 0.1 % against rounding; +inf for a lone entry, 0 for duplicates.
    std::vector<float> radius;
    std::vector<CompositeFeature> features;
    std::size_t n = 0;

    // `features` must hold 1..=256 entries (an assertion: callers validated
    // the palette already).
    static PaletteSoa create(std::span<const CompositeFeature> features);

    // Position of the entry nearest to `x`; among equal distances the lowest
    // position. `hint` (any value; >= n means none) is tried first and only
    // changes how fast the answer comes, never the answer.
    std::uint8_t nearest_warm(const CompositeFeature& x, std::size_t hint) const;
};

class RemapSource;

// A palette ready for nearest search, built once per palette.
struct PreparedPalette {
    std::vector<CompositeFeature> features;
    PaletteSoa soa;

    // Fails with PaletteLength unless the palette has 1..=256 entries.
    // `lut` must be the table of the source the palette will be used with.
    static std::expected<PreparedPalette, dorv_core::CoreError> create(std::span<const std::uint32_t> palette,
                                                                       const dorv_core::color::LutF32& lut);

    // One index byte per pixel of `source`: its nearest entry.
    std::vector<std::uint8_t> exact_indices(const RemapSource& source) const;

    // Scalar blue-noise dithering: each pixel's feature is shifted on its six
    // colour lanes by (m - 0.5) * 2 * A, m its threshold in the 512 x 512
    // mask and A the palette's dither amplitude, before the nearest search.
    // `width` is the image width (non-zero unless the image is empty).
    std::vector<std::uint8_t> scalar_dithered_indices(const RemapSource& source, std::uint32_t width) const;

    // Pair dithering: each pixel takes the second-nearest entry when its pair
    // fraction t exceeds its mask threshold, else the nearest.
    std::vector<std::uint8_t> pair_dithered_indices(const RemapSource& source, std::uint32_t width) const;
};

// One image's colour features, built once and remapped against any number of
// palettes.
class RemapSource {
public:
    // One feature per pixel, in pixel order.
    struct PerPixel {
        dorv_core::UninitVector<CompositeFeature> features;
        bool operator==(const PerPixel&) const = default;
    };
    // One feature per distinct colour key (ascending keys) and, per pixel,
    // the position of its key among them.
    struct PerColour {
        dorv_core::UninitVector<CompositeFeature> features;
        dorv_core::UninitVector<std::uint32_t> index;
        bool operator==(const PerColour&) const = default;
    };
    using Form = std::variant<PerPixel, PerColour>;

    // Keeps the per-colour form when colours repeat at least twice on average
    // (2 * distinct <= pixels), else the per-pixel form. An empty image gives
    // the per-colour form with no colours.
    static RemapSource create(std::span<const std::uint32_t> pixels);

    // The same from `colours`, ascending distinct keys already found for
    // these pixels (by a solve of them), so they need no sorting here. Extra
    // keys only add features no pixel uses, which no remap can tell; should
    // some pixel's key be missing, the colours are ignored.
    static RemapSource create(std::span<const std::uint32_t> pixels, std::span<const std::uint32_t> colours);

    // Every pixel remapped to its nearest palette entry. The palette must
    // have 1..=256 entries (an assertion otherwise).
    Remapped exact(std::span<const std::uint32_t> palette) const;

    // The same with scalar or pair blue-noise dithering (see PreparedPalette)
    // for an image `width` pixels wide.
    Remapped scalar_dithered(std::span<const std::uint32_t> palette, std::uint32_t width) const;
    Remapped pair_dithered(std::span<const std::uint32_t> palette, std::uint32_t width) const;

    // Whether a GIF of this image should be dithered: when scalar dithering
    // removes a larger share of flat plateaus than it adds to the mean colour
    // error. The source must hold width * height pixels (an assertion); an
    // image smaller than 3 x 3 is never dithered.
    bool gif_dither_decision(std::span<const std::uint32_t> palette, std::uint32_t width, std::uint32_t height) const;

    const Form& form() const { return form_; }
    const dorv_core::color::LutF32& lut() const { return lut_; }
    std::size_t pixel_count() const;
    // The feature of pixel i, in either form.
    const CompositeFeature& pixel_feature(std::size_t i) const;

private:
    RemapSource(Form form, const dorv_core::color::LutF32& lut) : form_(std::move(form)), lut_(lut) {}

    // Nothing when some pixel's key is not among `colours`.
    static std::optional<RemapSource> from_colours(std::span<const std::uint32_t> pixels,
                                                   std::span<const std::uint32_t> colours);

    Form form_;
    dorv_core::color::LutF32 lut_;
};

// The nearest entry a, the second-nearest b and where the feature lies
// between them (t = 0 at a, 1 at b).
struct PairChoice {
    std::uint8_t a;
    std::uint8_t b;
    float t;
};

// `palette` must not be empty (an assertion). A lone entry gives {0, 0, 0}.
PairChoice pair_choice(const CompositeFeature& x, std::span<const CompositeFeature> palette);

// Mean Euclidean feature distance between every pixel and the palette entry
// of its index; 0 for an empty image. One index per pixel, each inside the
// palette (assertions).
double mean_objective(const RemapSource& source, std::span<const std::uint8_t> indices,
                      std::span<const CompositeFeature> palette);

// Nearest entry of every feature, in order, walked in parallel chunks with
// each feature's search starting at the previous feature's entry.
std::vector<std::uint8_t> remap_features_warm(std::span<const CompositeFeature> features, const PaletteSoa& soa);

// The chunk length of the warm walks for `len` items on the current pool:
// clamp(len / (8 * threads), 256, 32768).
std::size_t warm_chunk_length(std::size_t len);

// Builds shown words from indices: the palette word at each index.
std::vector<std::uint32_t> shown_words(std::span<const std::uint8_t> indices, std::span<const std::uint32_t> palette);

} // namespace dorvlib::remap
