// SPDX-License-Identifier: MIT
#include "dither/mask.h"

extern "C" {
extern const std::uint8_t dorv_bluenoise_mask512[];
extern const std::uint8_t dorv_bluenoise_table2048[];
}

namespace dorvlib::dither::mask {

std::span<const std::uint8_t, SIDE * SIDE> table512()
{
    // The array is declared without a bound, so this extent alone states its length: the linked
    // data must hold 512 * 512 = 262144 bytes.
    return std::span<const std::uint8_t, SIDE * SIDE>(dorv_bluenoise_mask512, SIDE * SIDE);
}

std::span<const std::uint8_t, TABLE2048_SIDE * TABLE2048_SIDE> table2048()
{
    return std::span<const std::uint8_t, TABLE2048_SIDE * TABLE2048_SIDE>(dorv_bluenoise_table2048,
                                                                          TABLE2048_SIDE * TABLE2048_SIDE);
}

const std::array<float, SIDE * SIDE>& MASK()
{
    static const auto mask = [] {
        std::array<float, SIDE * SIDE> m;
        const auto bytes = table512();
        // Dividing by a power of two is exact in float, so distinct bytes stay distinct: 128 gives
        // 0.5 and 255 gives 0.99609375, still below 1.
        for (std::size_t i = 0; i < m.size(); ++i)
            m[i] = static_cast<float>(bytes[i]) / 256.0f;
        return m;
    }();
    return mask;
}

} // namespace dorvlib::dither::mask
