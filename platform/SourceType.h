// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "SourceFile.h"

// Internal to the platform layer: the type identifier of a source's content,
// found as TypeIdentifier::ofFile finds it, from an open file or from the
// bytes that are decoded.
namespace DorvPlatform::detail {

std::optional<std::string> typeOf(const SourceFile& file);
std::optional<std::string> typeOf(const SourceBytes& bytes);

// The width and height a Netpbm header ("P1" to "P6") states; absent when
// the head holds no such header.
std::optional<std::pair<int64_t, int64_t>> netpbmSize(const std::string& head);

}  // namespace DorvPlatform::detail
