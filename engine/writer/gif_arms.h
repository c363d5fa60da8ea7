// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "writer/bakeoff.h"

namespace dorvlib::writer::gif {

// The GIF arms: refused with SoftAlpha when some alpha is in 1..254; else
// the palette ladder (256, 128, 64 colours), dithered when the dither
// decision says so, with a second, exact ladder when the dithered one
// misses the ceiling.
std::expected<StillOutput, EncodeError> arms(bakeoff::Bakeoff& bakeoff);

// Remaps to each solved palette in turn (pair-dithered or exact), writes a
// GIF of it and pushes modes 9 + i or 6 + i.
void push_gif_ladder(bakeoff::Bakeoff& bakeoff, const bakeoff::Solved& solved, bool dither);

// The colours a GIF of `palette` shows: the transparent entry (the first of
// alpha 0) stays transparent, every other entry is opaque, since the file
// carries no other alpha.
std::vector<std::uint32_t> displayed_palette(std::span<const std::uint32_t> palette);

} // namespace dorvlib::writer::gif
