// SPDX-License-Identifier: MIT
#include "animation/frame.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <utility>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include "animation/mixture.h"
#include "core/assertion.h"
#include "core/luma.h"
#include "core/palette.h"
#include "core/palette_dither.h"
#include "dither/mask.h"
#include "remap/key_positions.h"
#include "remap/remap.h"
#include "solve/parallel.h"
#include "solve/pnn_solve.h"

namespace dorvlib::animation {

namespace {

// Turns each animation frame into palette indices plus the colours the viewer will then see.
// FrameMapper::map() compares the frame with what is currently shown, solves a palette from the
// changed pixels alone, and meanwhile classify() sorts their positions into three groups that get
// their indices in different ways. A last pass keeps the old colour wherever the new one is no
// closer to the source. The shown colours are the base for the next call, so frames must be mapped
// in display order.
constexpr std::uint32_t CHANGE_THRESHOLD = 88; // squared RGB distance that counts as a change
constexpr std::size_t FRAME_COLOURS = 255;     // index 255 stays free for transparency
constexpr std::size_t TABLE_SIDE = dither::mask::TABLE2048_SIDE;
// Also the divisor that turns a chunk's start into its slot in map(), so both uses must share this
// value.
constexpr std::size_t DIFF_CHUNK = 16384;

// Alpha is left out. A shift of 5 in all three channels gives 75, below CHANGE_THRESHOLD; a shift
// of 6 gives 108 and counts as a change.
std::uint32_t rgb_distance_sq(std::uint32_t x, std::uint32_t y)
{
    std::uint32_t sum = 0;
    for (int c = 0; c < 3; ++c) {
        const int d = static_cast<int>((x >> (8 * c)) & 0xffu) - static_cast<int>((y >> (8 * c)) & 0xffu);
        sum += static_cast<std::uint32_t>(d * d);
    }
    return sum;
}

// Smallest g with g * g >= k.
std::size_t ceil_sqrt(std::size_t k)
{
    std::size_t g = 0;
    while (g * g < k)
        ++g;
    return g;
}

// The distinct words, ascending. A byte-wise radix sort: a frame's worth of
// words sorts several times faster than by comparison, and a byte that all
// words share (alpha, in opaque frames) costs no pass.
std::vector<std::uint32_t> distinct_ascending(std::span<const std::uint32_t> words)
{
    std::vector<std::uint32_t> out(words.begin(), words.end());
    std::vector<std::uint32_t> spare(out.size());
    // One count for all four bytes is enough, because the passes only reorder the words and never
    // change how often a byte value occurs.
    std::array<std::array<std::size_t, 256>, 4> counts{};
    for (const std::uint32_t w : out)
        for (int b = 0; b < 4; ++b)
            ++counts[b][(w >> (8 * b)) & 0xffu];
    for (int b = 0; b < 4; ++b) {
        auto& count = counts[b];
        if (std::find(count.begin(), count.end(), out.size()) != count.end())
            continue;
        std::size_t at = 0;
        // Turns counts into start offsets: 2, 3, 1 becomes 0, 2, 5. Placing words in their present
        // order keeps each pass stable, which sorting from the lowest byte up depends on.
        for (auto& c : count)
            at += std::exchange(c, at);
        for (const std::uint32_t w : out)
            spare[count[(w >> (8 * b)) & 0xffu]++] = w;
        out.swap(spare);
    }
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Flat pixels are matched by colour without a threshold, Detailed ones choose between two palette
// entries, and Smooth ones choose from a 16-slot plan.
enum class PixelClass : std::uint8_t { Flat, Detailed, Smooth };

} // namespace

// Gives each pixel one of two palette entries, the second when its fraction exceeds the pixel's
// threshold: a fraction of 0.3 picks the second at threshold 0.25 and the first at 0.35. Results
// are in the order of `pixels`. An empty palette, or one whose indices would not fit a byte,
// yields Invalid.
std::expected<std::vector<std::uint8_t>, AnimationError>
pair_indices(std::span<const std::uint32_t> pixels, std::span<const float> thresholds,
             std::span<const dorv_core::feature::CompositeFeature> features, const dorv_core::color::LutF32& lut)
{
    check(thresholds.size() == pixels.size(), "one threshold per pixel");
    if (features.empty() || features.size() > 256)
        return std::unexpected(AnimationError::Invalid);

    // Where colours repeat, the pair and fraction of each distinct colour
    // are found once; only the threshold is per pixel. Both are what the
    // per-pixel dithering below decides.
    std::vector<std::uint32_t> words = distinct_ascending(pixels);
    // Taken when colours occur twice or more on average: 1000 pixels with 500 distinct colours
    // qualify, with 501 they do not.
    if (2 * words.size() <= pixels.size()) {
        struct Choice {
            std::uint8_t a, b;
            bool pair;
            float t;
        };
        const dorv_core::palette::PaletteSearch search(features);
        std::vector<Choice> choices(words.size());
        solve::for_chunks(words.size(), 256, [&](std::size_t begin, std::size_t end) {
            // Each chunk keeps its own hint, the first entry found for the preceding word, so
            // threads share nothing; SIZE_MAX stands for no preceding word.
            std::size_t hint = SIZE_MAX;
            for (std::size_t k = begin; k < end; ++k) {
                const auto x = dorv_core::feature::rgba8_to_feature_f32(words[k], lut);
                const auto two = search.nearest_two(x, hint);
                hint = two.a;
                Choice c{static_cast<std::uint8_t>(two.a), static_cast<std::uint8_t>(two.b), false, 0.0f};
                // Without a usable second entry `pair` stays false, and the first entry is taken
                // whatever the threshold.
                if (features.size() > 1 && std::isfinite(two.db)) {
                    c.pair = true;
                    c.t = dorv_core::palette::pair_fraction(x, features[two.a], features[two.b]);
                }
                choices[k] = c;
            }
        });
        // choices[k] belongs to words[k], so a colour's position among the sorted words is also
        // the index of its choice.
        const remap::KeyPositions positions(words);
        std::vector<std::uint8_t> out(pixels.size());
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, pixels.size(), 4096), [&](const auto& r) {
            for (std::size_t i = r.begin(); i != r.end(); ++i) {
                const Choice& c = choices[positions.at(pixels[i])];
                out[i] = c.pair && c.t > thresholds[i] ? c.b : c.a;
            }
        });
        return out;
    }
    std::vector<std::uint32_t>().swap(words);

    std::vector<std::uint8_t> out(pixels.size());
    const std::size_t quads = (pixels.size() + 3) / 4;
    // Chunks range from 256 to 32768 pixels. One million pixels on 8 threads give 250000 / 64 =
    // 3906 quads, or 15624 pixels a chunk.
    const std::size_t chunk = 4 * std::clamp<std::size_t>(quads / (8 * solve::pool_threads()), 64, 8192);
    std::atomic<bool> failed{false};
    const dorv_core::palette::PaletteSearch search(features);
    solve::for_chunks(pixels.size(), chunk, [&](std::size_t begin, std::size_t end) {
        if (failed.load(std::memory_order_relaxed))
            return;
        const std::size_t k = end - begin;
        // The chunk's thresholds fill a g x g tile in order, so with tile
        // side and row width g pixel l reads threshold l.
        const std::size_t g = ceil_sqrt(k);
        // A chunk of 15624 pixels gets g = 125 and 15625 cells; the spare cell stays zero and
        // belongs to no pixel.
        std::vector<float> tile(g * g, 0.0f);
        std::copy(thresholds.begin() + static_cast<std::ptrdiff_t>(begin),
                  thresholds.begin() + static_cast<std::ptrdiff_t>(end), tile.begin());
        const auto words =
            dorv_core::palette::remap_cpu_dithered_pair(pixels.subspan(begin, k), features, search, lut, tile,
                                                        static_cast<std::uint32_t>(g), static_cast<std::uint32_t>(g));
        if (!words) {
            // Chunks that start later see the flag and return at once. Relaxed order is enough,
            // since the flag publishes no other data and the whole output is dropped on failure.
            failed.store(true, std::memory_order_relaxed);
            return;
        }
        // Four indices are packed in each word, low byte first: pixel 6 of the chunk is in word 1,
        // bits 16 to 23.
        for (std::size_t l = 0; l < k; ++l)
            out[begin + l] = static_cast<std::uint8_t>(((*words)[l / 4] >> (8 * (l % 4))) & 0xffu);
    });
    if (failed.load())
        return std::unexpected(AnimationError::Invalid);
    return out;
}

namespace frame {

FrameMapper::FrameMapper(std::vector<std::uint8_t> mask, dorv_core::color::LutF32 lut, std::uint32_t width,
                         std::uint32_t height)
    : mask_(std::move(mask)), lut_(lut), width_(width), height_(height)
{
    // classify() indexes the mask by pixel position for every frame, so a shorter one would be
    // read past its end.
    check(mask_.size() == std::size_t{width} * height, "detail mask covers the frame");
}

// Puts each changed position into exactly one list. It writes only to its own buffer and the three
// lists, which lets map() run it beside the palette solver; the caller must not touch the lists
// until it is done.
void FrameMapper::classify(std::span<const std::uint32_t> frame, std::span<const std::uint32_t> changed,
                           std::vector<std::uint32_t>& flat, std::vector<std::uint32_t>& detailed,
                           std::vector<std::uint32_t>& smooth) const
{
    const std::size_t w = width_;
    const std::size_t h = height_;
    std::vector<PixelClass> classes(changed.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, changed.size()), [&](const auto& r) {
        for (std::size_t j = r.begin(); j != r.end(); ++j) {
            const std::size_t p = changed[j];
            const std::size_t x = p % w, y = p / w;
            const std::uint32_t c = frame[p];
            bool uniform = true;
            for (std::ptrdiff_t dy = -2; dy <= 2 && uniform; ++dy) {
                // Clamping repeats the border pixels: at x = 0 the columns read are 0, 0, 0, 1, 2.
                // Missing neighbours therefore never make a pixel non-flat.
                const auto yy = static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(
                    static_cast<std::ptrdiff_t>(y) + dy, 0, static_cast<std::ptrdiff_t>(h) - 1));
                for (std::ptrdiff_t dx = -2; dx <= 2; ++dx) {
                    const auto xx = static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(
                        static_cast<std::ptrdiff_t>(x) + dx, 0, static_cast<std::ptrdiff_t>(w) - 1));
                    if (frame[yy * w + xx] != c) {
                        uniform = false;
                        break;
                    }
                }
            }
            // Uniformity wins over the mask, so a pixel marked 1 is still Flat when its whole
            // window has one colour.
            classes[j] = uniform ? PixelClass::Flat : (mask_[p] == 1 ? PixelClass::Detailed : PixelClass::Smooth);
        }
    });

    // Done serially after the parallel pass, so the lists need no lock and stay in ascending
    // position order.
    for (std::size_t j = 0; j < changed.size(); ++j) {
        switch (classes[j]) {
        case PixelClass::Flat:
            flat.push_back(changed[j]);
            break;
        case PixelClass::Detailed:
            detailed.push_back(changed[j]);
            break;
        case PixelClass::Smooth:
            smooth.push_back(changed[j]);
            break;
        }
    }
}

// On success the result's `previous` is a view into this object. It survives the next call, which
// only moves that buffer to older_, but not the one after; encode_frames() waits for each write
// before starting the next and so stays within that span.
std::expected<MappedFrame, AnimationError> FrameMapper::map(std::size_t, std::span<const std::uint32_t> frame)
{
    const std::size_t w = width_;
    const std::size_t h = height_;
    const std::size_t n = w * h;
    check(frame.size() == n, "frame has width x height pixels");

    older_ = std::move(previous_);
    previous_ = std::move(shown_);
    // A moved-from optional still holds a value, so it is cleared explicitly. If this call then
    // fails, the next one finds nothing shown and treats its frame as a first frame.
    shown_.reset();

    std::vector<std::uint32_t> changed;
    // The comparison is with the colours shown, not the last source frame, so slow drift adds up:
    // a grey rising by 3 per frame is left alone at 27 and counts as changed at 108.
    if (!previous_) {
        changed.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            changed[i] = static_cast<std::uint32_t>(i);
    } else {
        // Each chunk lists its own changed pixels; joined in chunk order they
        // are what one scan would list.
        std::vector<std::vector<std::uint32_t>> parts((n + DIFF_CHUNK - 1) / DIFF_CHUNK);
        solve::for_chunks(n, DIFF_CHUNK, [&](std::size_t begin, std::size_t end) {
            auto& part = parts[begin / DIFF_CHUNK];
            for (std::size_t i = begin; i < end; ++i)
                if (rgb_distance_sq(frame[i], (*previous_)[i]) >= CHANGE_THRESHOLD)
                    part.push_back(static_cast<std::uint32_t>(i));
        });
        std::size_t total = 0;
        for (const auto& part : parts)
            total += part.size();
        changed.reserve(total);
        for (const auto& part : parts)
            changed.insert(changed.end(), part.begin(), part.end());
    }
    std::vector<std::uint8_t> indices(n, 0);

    // With nothing changed the old palette stays and the indices remain zero. The shown colours
    // then equal the previous ones, which Writer::append() turns into a longer delay.
    if (!changed.empty()) {
        if (changed.size() > std::numeric_limits<std::uint32_t>::max())
            return std::unexpected(AnimationError::Solve);
        std::vector<std::uint32_t> colours(changed.size());
        for (std::size_t j = 0; j < changed.size(); ++j)
            colours[j] = frame[changed[j]];

        // Flat inside its clamped 5 x 5 window, else detailed or smooth by
        // the mask. The classes need no palette, so they are found while it
        // is solved.
        std::vector<std::uint32_t> flat, detailed, smooth;
        tbb::task_group classifying;
        classifying.run([&] { classify(frame, changed, flat, detailed, smooth); });
        auto solved = solve::PnnSolve{}.solve(colours, static_cast<std::uint32_t>(colours.size()), 1, FRAME_COLOURS);
        // Must come before the error return as well: the task refers to local vectors that would
        // otherwise be gone, and the three lists are complete only now.
        classifying.wait();
        if (!solved)
            return std::unexpected(AnimationError::Solve);
        // Parked, not freed, for the same reason as the shown pixels: the frame before may still
        // be being written while this one is mapped.
        older_palette_ = std::move(palette_);
        palette_ = std::move(*solved);
        // Has to precede the lookups below, since the indices they store refer to the sorted
        // order.
        dorv_core::luma::sort_by_luma(palette_);
        std::vector<std::uint32_t>().swap(colours);
        std::vector<std::uint32_t>().swap(changed);

        const auto table = dither::mask::table2048();
        // The table repeats across the frame and is addressed by absolute position, so a pixel
        // meets the same threshold in each frame and the dither pattern does not move.
        auto threshold_at = [&](std::size_t p) {
            return table[(p / w % TABLE_SIDE) * TABLE_SIDE + (p % w % TABLE_SIDE)];
        };
        // Keeps the order of the positions, so result j of a lookup belongs to positions[j].
        auto colours_of = [&](const std::vector<std::uint32_t>& positions) {
            std::vector<std::uint32_t> out(positions.size());
            for (std::size_t j = 0; j < positions.size(); ++j)
                out[j] = frame[positions[j]];
            return out;
        };

        if (!flat.empty()) {
            const auto source = remap::RemapSource::create(colours_of(flat));
            const auto mapped = source.exact(palette_);
            for (std::size_t j = 0; j < flat.size(); ++j)
                indices[flat[j]] = mapped.indices[j];
        }

        if (!detailed.empty()) {
            const auto features = dorv_core::palette::palette_features(palette_, lut_);
            if (!features)
                return std::unexpected(AnimationError::Invalid);
            std::vector<float> thresholds(detailed.size());
            // Table values are scaled to fractions below 1, the range pair_indices() compares
            // with: 200 becomes 0.78125.
            for (std::size_t j = 0; j < detailed.size(); ++j)
                thresholds[j] = static_cast<float>(threshold_at(detailed[j])) / 256.0f;
            const auto picked = pair_indices(colours_of(detailed), thresholds, *features, lut_);
            if (!picked)
                return std::unexpected(picked.error());
            for (std::size_t j = 0; j < detailed.size(); ++j)
                indices[detailed[j]] = (*picked)[j];
        }

        if (!smooth.empty()) {
            const mixture::Palette mix(palette_);
            // Plans are made once per distinct colour; the ascending order is what allows the
            // binary search below.
            const std::vector<std::uint32_t> distinct = distinct_ascending(colours_of(smooth));
            std::vector<mixture::Plan> plans(distinct.size());
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, distinct.size()), [&](const auto& r) {
                for (std::size_t j = r.begin(); j != r.end(); ++j)
                    plans[j] = mix.candidates(distinct[j]);
            });
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, smooth.size()), [&](const auto& r) {
                for (std::size_t j = r.begin(); j != r.end(); ++j) {
                    const std::size_t p = smooth[j];
                    const auto it = std::lower_bound(distinct.begin(), distinct.end(), frame[p]);
                    check(it != distinct.end() && *it == frame[p], "smooth colour has a plan");
                    // The top four bits of the threshold select one of 16 slots: 200 >> 4 is slot
                    // 12.
                    const std::size_t slot = threshold_at(p) >> 4;
                    check(slot < 16, "plan slot within the plan");
                    indices[p] = plans[static_cast<std::size_t>(it - distinct.begin())][slot];
                }
            });
        }
    }

    // Keep what is shown unless the new colour is a real improvement; a
    // pixel kept this way becomes transparent in the written frame.
    std::vector<std::uint32_t> shown(n);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n), [&](const auto& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i) {
            if (!previous_) {
                shown[i] = palette_[indices[i]];
                continue;
            }
            const std::uint32_t before = (*previous_)[i];
            const std::uint32_t m = rgb_distance_sq(frame[i], before);
            if (m < CHANGE_THRESHOLD) {
                // Such a pixel was never given an index; the zero left in `indices` is not read,
                // because the writer sees an unchanged colour.
                shown[i] = before;
                continue;
            }
            const std::uint32_t b = palette_[indices[i]];
            // If the shown colour is off by 108, a new one off by 120 or exactly 108 is refused
            // and one off by 50 is taken. Ties keep the old colour.
            shown[i] = rgb_distance_sq(frame[i], b) >= m ? before : b;
        }
    });
    shown_ = std::move(shown);

    MappedFrame out;
    out.indices = std::move(indices);
    out.palette = palette_;
    out.shown = *shown_;
    // Left empty for a first frame, which makes the writer emit the full screen without
    // transparency.
    if (previous_)
        out.previous = std::span<const std::uint32_t>(*previous_);
    return out;
}

} // namespace frame

} // namespace dorvlib::animation
