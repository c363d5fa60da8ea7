// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

#include "SourceFile.h"

// Internal to the platform layer.
namespace DorvPlatform::detail {

// Whether the file's colours are coded for a high dynamic range display
// (the PQ or HLG transfer, as a HEIF or AVIF file's nclx colour box or a
// PNG's cICP chunk states it). libvips reads such pixels as if they were
// sRGB, which washes their colours out. Reads only the file's structure;
// colour stated only inside a coded stream is not seen.
bool hasHighDynamicRangeTransfer(const SourceBytes& bytes, std::string_view type);

} // namespace DorvPlatform::detail
