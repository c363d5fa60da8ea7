// SPDX-License-Identifier: MIT
#include "writer/bakeoff.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "core/assertion.h"
#include "core/feature.h"
#include "core/luma.h"

namespace dorvlib::writer::bakeoff {
namespace {

// Runs the selection for one still image: candidate encodings are scored against the source
// pixels, and one is picked under an optional byte ceiling. Admission fixes the source span,
// sides, ceiling and scoring stride that the later steps read. Callers then solve palettes, score
// what each candidate shows, push it as an arm and select. Selecting empties the current round, so
// a caller can push another round on the same object, while arms that missed the ceiling stay for
// the final error report. The pixels are borrowed, so the caller's buffer must outlive the object.
std::uint32_t side_limit(DorvlibFormat format)
{
    switch (format) {
    case DORVLIB_FORMAT_WEBP:
        return 16383;
    case DORVLIB_FORMAT_PNG:
        return std::numeric_limits<std::uint32_t>::max();
    case DORVLIB_FORMAT_GIF:
        return 65535;
    default:
        assertion_failed("still format code is validated as 0..=2");
    }
}

ArmSummary summary_of(const Arm& arm)
{
    ArmSummary s{};
    s.mode = arm.mode;
    s.bytes = arm.score.byte_size;
    s.mean = arm.score.mean;
    s.p95 = arm.score.p95;
    return s;
}

std::vector<ArmSummary> summaries_of(std::span<const Arm> arms)
{
    // Order is kept, so entry i describes the i-th arm given, which gives callers the summaries in
    // push order.
    std::vector<ArmSummary> out;
    out.reserve(arms.size());
    for (const auto& arm : arms)
        out.push_back(summary_of(arm));
    return out;
}

} // namespace

std::expected<Bakeoff, EncodeError> Bakeoff::admit(DorvlibFormat format, std::span<const std::uint32_t> pixels,
                                                   std::uint32_t width, std::uint32_t height,
                                                   std::optional<std::uint64_t> ceiling)
{
    // Widening before the multiplication keeps the product exact: 65536 x 65536 would wrap to 0 in
    // 32 bits, but gives 4294967296 here.
    const std::uint64_t n = static_cast<std::uint64_t>(width) * height;
    if (n == 0 || pixels.size() != n) {
        return std::unexpected(EncodeError{EncodeError::PixelCount{n, pixels.size(), width, height}});
    }
    const std::uint32_t limit = side_limit(format);
    if (width > limit || height > limit) {
        return std::unexpected(EncodeError{EncodeError::DimensionLimit{format, width, height, limit}});
    }
    Bakeoff b;
    b.ceiling_ = ceiling;
    b.arms_.reserve(4);
    b.pixels_ = pixels;
    b.width_ = width;
    b.height_ = height;
    // The stride is fixed once so that every arm is compared over the same pixels: 4096 pixels
    // give stride 1, 4097 give 16.
    b.score_stride_ = score_stride(pixels.size());
    return b;
}

std::expected<Solved, EncodeError> Bakeoff::solve(std::span<const std::size_t> sizes, bool sort) const
{
    auto timed = solver_.palettes_timed(pixels_, width_, height_, sizes);
    if (!timed)
        return std::unexpected(EncodeError{EncodeError::Solve{timed.error()}});
    // Sorting has to happen before any remap, because indices name positions in the palette and a
    // later reorder would change their colours.
    if (sort) {
        for (auto& palette : timed->palettes)
            dorv_core::luma::sort_by_luma(palette);
    }
    auto source = timed->colours ? dorvlib::remap::RemapSource::create(pixels_, *timed->colours)
                                 : dorvlib::remap::RemapSource::create(pixels_);
    return Solved{std::move(timed->palettes), std::move(source)};
}

Fidelity Bakeoff::score(std::span<const std::uint32_t> shown) const
{
    // The qualified name is needed: inside the class, a plain score would find this one-argument
    // member instead of the free function.
    return bakeoff::score(pixels_, score_stride_, shown);
}

void Bakeoff::push(DorvlibArmMode mode, std::vector<std::uint8_t> bytes, const Fidelity& fidelity)
{
    // arm_score takes a span of fidelities, and a still passes a span of one. The size is read
    // here, before the next statement moves the bytes away.
    const auto score = dorv_core::de00::arm_score(std::span(&fidelity, 1), bytes.size());
    arms_.push_back(Arm{std::move(bytes), score, mode});
}

std::expected<StillOutput, EncodeError> Bakeoff::select()
{
    // Taking the arms out leaves the member empty, so the next round starts with no arms from this
    // one.
    std::vector<Arm> arms = std::exchange(arms_, {});
    check(!arms.empty(), "a Writer bake-off requires at least one encoded Arm");
    std::vector<dorv_core::de00::ArmScore> scores;
    scores.reserve(arms.size());
    for (const auto& arm : arms)
        scores.push_back(arm.score);

    if (const auto winner = dorv_core::de00::pick_winner(scores, ceiling_)) {
        StillOutput out;
        out.arms = summaries_of(arms);
        // The winner is a position in scores, which was filled in the order of arms, so it indexes
        // both.
        out.bytes = std::move(arms[*winner].bytes);
        out.mode = arms[*winner].mode;
        return out;
    }
    // Only a ceiling can leave every arm out.
    for (auto& arm : arms)
        retained_.push_back(std::move(arm));
    std::uint64_t smallest = std::numeric_limits<std::uint64_t>::max();
    for (const auto& arm : retained_)
        smallest = std::min(smallest, arm.score.byte_size);
    // The report covers earlier rounds too: if one round's smallest file is 400 bytes and the next
    // one's is 350, smallest is 350.
    return std::unexpected(
        EncodeError{EncodeError::OverBudget{summaries_of(retained_), ceiling_.value_or(0), smallest}});
}

PngBudget Bakeoff::png_budget() const
{
    // Without a ceiling the colour count isn't needed, so the pixels are not scanned.
    if (!ceiling_)
        return {0, std::nullopt};
    std::unordered_set<std::uint32_t> seen;
    seen.reserve(512);
    for (const std::uint32_t word : pixels_) {
        // Words that normalize to the same value count as one colour.
        seen.insert(dorv_core::feature::normalize_word(word));
        // The scan stops at the 257th distinct colour, so the set stays small however large the
        // image is.
        if (seen.size() > 256)
            return {2, ceiling_};
    }
    return {1, ceiling_};
}

} // namespace dorvlib::writer::bakeoff
