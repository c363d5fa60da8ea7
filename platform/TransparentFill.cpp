// SPDX-License-Identifier: MIT
#include "TransparentFill.h"

#include <array>
#include <vector>

namespace DorvPlatform {
namespace {

enum State : uint8_t { hidden, queued, coloured };

// Calls `visit` with the index of each of the up to eight neighbours of
// pixel `index`.
template <class Visit> void forNeighbours(size_t index, size_t width, size_t height, Visit&& visit)
{
    const size_t x = index % width;
    const size_t y = index / width;
    for (size_t ny = y > 0 ? y - 1 : y; ny <= y + 1 && ny < height; ++ny) {
        for (size_t nx = x > 0 ? x - 1 : x; nx <= x + 1 && nx < width; ++nx) {
            if (nx != x || ny != y) {
                visit(ny * width + nx);
            }
        }
    }
}

} // namespace

void fillTransparentColour(std::span<uint8_t> pixels, int64_t width, int64_t height)
{
    if (width < 1 || height < 1 || pixels.size() / 4 / size_t(width) < size_t(height)) {
        return;
    }
    const size_t w = size_t(width);
    const size_t h = size_t(height);
    const size_t count = w * h;
    // Partly transparent pixels keep their colour: with none fully
    // transparent there is nothing to fill, and the neighbour walk below
    // would visit every pixel for nothing.
    bool anyHidden = false;
    for (size_t i = 0; i < count; ++i) {
        anyHidden |= pixels[i * 4 + 3] == 0;
    }
    if (!anyHidden) {
        return;
    }
    std::vector<uint8_t> state(count);
    for (size_t i = 0; i < count; ++i) {
        state[i] = pixels[i * 4 + 3] == 0 ? hidden : coloured;
    }
    // Each ring takes the average of the pixels coloured before it.
    std::vector<size_t> ring;
    for (size_t i = 0; i < count; ++i) {
        if (state[i] != coloured) {
            continue;
        }
        forNeighbours(i, w, h, [&](size_t n) {
            if (state[n] == hidden) {
                state[n] = queued;
                ring.push_back(n);
            }
        });
    }
    std::vector<std::array<uint8_t, 3>> colours;
    std::vector<size_t> next;
    while (!ring.empty()) {
        colours.assign(ring.size(), {});
        for (size_t k = 0; k < ring.size(); ++k) {
            std::array<unsigned, 3> sum{};
            unsigned sources = 0;
            forNeighbours(ring[k], w, h, [&](size_t n) {
                if (state[n] == coloured) {
                    for (size_t c = 0; c < 3; ++c) {
                        sum[c] += pixels[n * 4 + c];
                    }
                    ++sources;
                }
            });
            for (size_t c = 0; c < 3; ++c) {
                colours[k][c] = uint8_t((sum[c] + sources / 2) / sources);
            }
        }
        next.clear();
        for (size_t k = 0; k < ring.size(); ++k) {
            const size_t i = ring[k];
            for (size_t c = 0; c < 3; ++c) {
                pixels[i * 4 + c] = colours[k][c];
            }
            state[i] = coloured;
        }
        for (const size_t i : ring) {
            forNeighbours(i, w, h, [&](size_t n) {
                if (state[n] == hidden) {
                    state[n] = queued;
                    next.push_back(n);
                }
            });
        }
        ring.swap(next);
    }
}

} // namespace DorvPlatform
