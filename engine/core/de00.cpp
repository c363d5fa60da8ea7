// SPDX-License-Identifier: MIT
#include "core/de00.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <compare>
#include <limits>
#include <numbers>

#include "core/assertion.h"

namespace dorv_core::de00 {

using dorvlib::writer::bakeoff::Fidelity;

namespace {

// Measures how far shown pixels differ from their source and picks the best of several encodings.
// Pixels are composited in linear light, converted to CIELAB and compared with CIEDE2000, giving
// one float per pixel. frame_stats reduces these to a mean, a 95th percentile and a maximum,
// arm_score averages the frames of one arm, and pick_winner compares the arms. The decoding table
// is the one piece of shared state.
constexpr double DEG_TO_RAD = std::numbers::pi / 180.0;
constexpr double RAD_TO_DEG = 180.0 / std::numbers::pi;
constexpr double POW25_7 = 6103515625.0;

double radians(double degrees)
{
    return degrees * DEG_TO_RAD;
}

double lab_f(double t)
{
    // The linear branch avoids the unbounded slope of the cube root at 0. The two meet at the
    // threshold: 216/24389 gives 6/29 by cube root and (8 + 16) / 116, the same value, by the
    // line.
    return t > 216.0 / 24389.0 ? std::cbrt(t) : (t * (24389.0 / 27.0) + 16.0) / 116.0;
}

// Linear RGB (already composited) to CIELAB.
Lab linear_to_lab(double r, double g, double b)
{
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.072175 * b;
    const double z = (0.0193339 * r + 0.119192 * g + 0.9503041 * b) / 1.08883;
    const double fx = lab_f(x);
    const double fy = lab_f(y);
    const double fz = lab_f(z);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

Lab composite_lab(std::uint32_t word, double background, const color::LutF64& lut)
{
    // Red sits in the low byte and alpha in the top byte. The background adds the same amount to
    // all three channels because it is a grey level, 0 or 1.
    const double alpha = static_cast<double>(word >> 24) / 255.0;
    const double cover = (1.0 - alpha) * background;
    return linear_to_lab(lut[word & 0xff] * alpha + cover, lut[(word >> 8) & 0xff] * alpha + cover,
                         lut[(word >> 16) & 0xff] * alpha + cover);
}

double hue_degrees(double b, double a)
{
    // atan2 gives -180 to 180 degrees, so a negative hue is moved up by a full turn: -90 becomes
    // 270.
    double h = std::fmod(std::atan2(b, a) * RAD_TO_DEG, 360.0);
    if (h < 0.0)
        h += 360.0;
    return h;
}

double chroma_weight(double c)
{
    // Rises from 0 for greys towards 1 for strong colours; a chroma of 25 gives sqrt(0.5), about
    // 0.707.
    const double c7 = std::pow(c, 7.0);
    return std::sqrt(c7 / (c7 + POW25_7));
}

// Keys that order like IEEE 754 totalOrder when compared as signed integers.
std::int32_t total_key(float v)
{
    const auto bits = std::bit_cast<std::int32_t>(v);
    // For a negative value the arithmetic shift gives all ones and the unsigned shift clears the
    // top bit, so the xor flips everything but the sign. Larger negative magnitudes then sort
    // lower, and -0.0 gets key -1, just below +0.0 at 0.
    return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

std::int64_t total_key(double v)
{
    const auto bits = std::bit_cast<std::int64_t>(v);
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

std::strong_ordering total_cmp(double x, double y)
{
    return total_key(x) <=> total_key(y);
}

bool near_equal(double x, double y)
{
    if (x == 0.0 && y == 0.0)
        return true;
    // Zero has no useful ratio to a non-zero value and NaN equals nothing, so both are settled
    // before the division.
    if (x == 0.0 || y == 0.0 || std::isnan(x) || std::isnan(y))
        return false;
    const double ratio = std::max(x, y) / std::min(x, y);
    return ratio <= 1.1;
}

} // namespace

const color::LutF64& lut_f64::CELL()
{
    static const color::LutF64 table = color::srgb_lut_f64();
    return table;
}

double ciede2000_f64(const Lab& first, const Lab& second)
{
    const double c1 = std::hypot(first.a, first.b);
    const double c2 = std::hypot(second.a, second.b);
    // Stretches the a axis for weak colours: g is 0.5 when both chromas are 0 and falls towards 0
    // as chroma grows. Chroma and hue are then recomputed from the stretched a.
    const double g = 0.5 * (1.0 - chroma_weight((c1 + c2) / 2.0));
    const double a1 = first.a * (1.0 + g);
    const double a2 = second.a * (1.0 + g);

    const double cp1 = std::hypot(a1, first.b);
    const double cp2 = std::hypot(a2, second.b);
    const double hp1 = hue_degrees(first.b, a1);
    const double hp2 = hue_degrees(second.b, a2);

    const double dl = second.l - first.l;
    const double dc = cp2 - cp1;
    double dh = 0.0;
    // When either chroma is 0 there is no meaningful hue angle between the colours, so the
    // difference stays 0 and the plain sum stands in for the mean.
    double hbar = hp1 + hp2;
    if (cp1 * cp2 != 0.0) {
        dh = hp2 - hp1;
        // Takes the shorter way round the circle. Hues 350 and 10 differ by -340, which becomes
        // 20, and their mean below becomes (360 - 360) / 2 = 0 instead of 180.
        if (dh > 180.0) {
            dh -= 360.0;
        } else if (dh < -180.0) {
            dh += 360.0;
        }
        if (std::fabs(hp1 - hp2) <= 180.0) {
            hbar = (hp1 + hp2) / 2.0;
        } else if (hp1 + hp2 < 360.0) {
            hbar = (hp1 + hp2 + 360.0) / 2.0;
        } else {
            hbar = (hp1 + hp2 - 360.0) / 2.0;
        }
    }
    const double big_dh = 2.0 * std::sqrt(cp1 * cp2) * std::sin(radians(dh / 2.0));

    const double lbar = (first.l + second.l) / 2.0;
    const double cbar = (cp1 + cp2) / 2.0;
    const double t = 1.0 - 0.17 * std::cos(radians(hbar - 30.0)) + 0.24 * std::cos(radians(2.0 * hbar)) +
                     0.32 * std::cos(radians(3.0 * hbar + 6.0)) - 0.20 * std::cos(radians(4.0 * hbar - 63.0));
    const double q = (hbar - 275.0) / 25.0;
    const double dtheta = 30.0 * std::exp(-(q * q));
    const double rc = 2.0 * chroma_weight(cbar);
    // Couples the chroma and hue differences for blues. The effect peaks at a mean hue of 275,
    // where dtheta is 30, and fades quickly on both sides.
    const double rt = -std::sin(radians(2.0 * dtheta)) * rc;

    const double l50 = (lbar - 50.0) * (lbar - 50.0);
    const double sl = 1.0 + 0.015 * l50 / std::sqrt(20.0 + l50);
    const double sc = 1.0 + 0.045 * cbar;
    const double sh = 1.0 + 0.015 * cbar * t;

    const double tl = dl / sl;
    const double tc = dc / sc;
    const double th = big_dh / sh;
    return std::sqrt(tl * tl + tc * tc + th * th + rt * tc * th);
}

std::vector<float> de00_pixels(std::span<const std::uint32_t> source, std::span<const std::uint32_t> shown)
{
    dorvlib::check(source.size() == shown.size(), "source and shown frames must be the same size");
    const auto opaque = [](std::uint32_t w) { return (w >> 24) == 0xff; };
    const bool all_opaque =
        std::all_of(source.begin(), source.end(), opaque) && std::all_of(shown.begin(), shown.end(), opaque);
    static constexpr std::array<double, 2> BACKGROUNDS{0.0, 1.0};
    // At full alpha the cover is 0, so both backgrounds would give the same colour and one pass is
    // enough. A single translucent pixel in either frame switches the whole frame to two.
    const std::size_t levels = all_opaque ? 1 : 2;

    const auto& lut = lut_f64::CELL();
    std::vector<float> out;
    out.reserve(source.size());
    for (std::size_t i = 0; i < source.size(); ++i) {
        double sum = 0.0;
        for (std::size_t k = 0; k < levels; ++k) {
            sum += ciede2000_f64(composite_lab(source[i], BACKGROUNDS[k], lut),
                                 composite_lab(shown[i], BACKGROUNDS[k], lut));
        }
        out.push_back(static_cast<float>(sum / static_cast<double>(levels)));
    }
    return out;
}

Fidelity frame_stats(std::span<const float> values)
{
    dorvlib::check(!values.empty(), "frame_stats of an empty frame");
    // Negative zero is the true neutral start for a sum: adding -0.0 to it keeps the sign, which
    // +0.0 would lose.
    double sum = -0.0;
    float max = std::numeric_limits<float>::lowest();
    for (const float v : values) {
        sum += static_cast<double>(v);
        if (v > max)
            max = v;
    }
    Fidelity f;
    f.mean = sum / static_cast<double>(values.size());
    f.p95 = percentile_f32(values, 95.0);
    f.max = max;
    return f;
}

float percentile_f32(std::span<const float> values, double p)
{
    dorvlib::check(!values.empty(), "percentile of an empty slice");
    std::vector<float> v(values.begin(), values.end());
    // The integer keys give NaN a fixed place. A plain float comparison would break the ordering
    // the sort relies on as soon as a NaN appeared.
    std::stable_sort(v.begin(), v.end(), [](float x, float y) { return total_key(x) < total_key(y); });

    const std::size_t n = v.size();
    // Ranks run from 0 to n - 1. With 5 values and p = 95 the rank is 3.8, so the result lies 0.8
    // of the way from v[3] to v[4].
    const double rank = static_cast<double>(n - 1) * (p / 100.0);
    // Saturating conversion: NaN and negative ranks give 0.
    std::size_t lo = 0;
    // Converting a double that does not fit the integer type is undefined, so large ranks are
    // capped here and then rejected by the check below.
    if (rank >= static_cast<double>(std::numeric_limits<std::size_t>::max())) {
        lo = std::numeric_limits<std::size_t>::max();
    } else if (rank > 0.0) {
        lo = static_cast<std::size_t>(std::floor(rank));
    }
    dorvlib::check(lo < n, "percentile rank lies inside the slice");
    // At the last entry there is no upper neighbour, so the value is interpolated with itself.
    const std::size_t hi = std::min(lo + 1, n - 1);
    const double vlo = static_cast<double>(v[lo]);
    const double vhi = static_cast<double>(v[hi]);
    return static_cast<float>((vhi - vlo) * (rank - static_cast<double>(lo)) + vlo);
}

ArmScore arm_score(std::span<const Fidelity> frames, std::uint64_t byte_size)
{
    dorvlib::check(!frames.empty(), "arm_score of zero frames");
    double p95 = 0.0;
    double mean = 0.0;
    for (const auto& f : frames) {
        p95 += static_cast<double>(f.p95);
        mean += f.mean;
    }
    const auto k = static_cast<double>(frames.size());
    return {p95 / k, mean / k, byte_size};
}

std::optional<std::size_t> pick_winner(std::span<const ArmScore> scores, std::optional<std::uint64_t> ceiling)
{
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < scores.size(); ++i) {
        const auto& cand = scores[i];
        // An arm exactly at the ceiling still takes part.
        if (ceiling && cand.byte_size > *ceiling)
            continue;
        if (!best) {
            best = i;
            continue;
        }
        const auto& cur = scores[*best];
        auto ord = total_cmp(cand.p95, cur.p95);
        if (ord == 0)
            ord = total_cmp(cand.mean, cur.mean);
        // Near-equality overrides the ordering by p95 and mean, unless the sizes match too. It is
        // tested against the current best and does not chain, so arm order matters: p95 values
        // 1.0, 1.09 and 1.18 with sizes 300, 200 and 100 end at the third, though it is not near
        // the first.
        if (near_equal(cand.p95, cur.p95) && cand.byte_size != cur.byte_size)
            ord = cand.byte_size <=> cur.byte_size;
        // Strictly less, so on a full tie the earlier arm stays.
        if (ord < 0)
            best = i;
    }
    return best;
}

} // namespace dorv_core::de00
