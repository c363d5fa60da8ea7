// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "SourceFile.h"

// Internal to the platform layer: the type identifier of a source's content,
// found as TypeIdentifier::ofFile finds it, from an open file or from the
// bytes that are decoded.
namespace DorvPlatform::detail {

std::optional<std::string> typeOf(const SourceFile& file);
std::optional<std::string> typeOf(const SourceBytes& bytes);

// What a Netpbm header ("P1" to "P6") states; absent when the head holds
// no such header.
struct NetpbmHeader {
    int64_t width = 0;
    int64_t height = 0;
    // The fewest bytes of the file that hold its header and samples.
    uint64_t leastFileSize = 0;
};
std::optional<NetpbmHeader> netpbmHeader(const std::string& head);

} // namespace DorvPlatform::detail
