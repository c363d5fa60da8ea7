// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

namespace dorv_core {

// Offers slots 0..n outward from `start` (the first slot at or above the
// key), one on each side in turn, each side stopping once gap(slot) alone
// exceeds bound(). For searches over entries sorted by one term of a sum:
// beyond that point no slot on that side can beat the bound.
template <class Gap, class Bound, class Offer>
void walk_outward(std::size_t n, std::size_t start, Gap&& gap, Bound&& bound, Offer&& offer)
{
    std::size_t up = start;
    std::size_t down = start;
    bool go_up = up<n, go_down = down> 0;
    while (go_up || go_down) {
        if (go_up) {
            if (gap(up) > bound())
                go_up = false;
            else {
                offer(up);
                go_up = ++up < n;
            }
        }
        if (go_down) {
            if (gap(down - 1) > bound())
                go_down = false;
            else {
                offer(down - 1);
                go_down = --down > 0;
            }
        }
    }
}

} // namespace dorv_core
