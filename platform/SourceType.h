// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

#include "SourceFile.h"

// Internal to the platform layer: the type identifier of a source's content,
// found as TypeIdentifier::ofFile finds it, from an open file or from the
// bytes that are decoded.
namespace DorvPlatform::detail {

std::optional<std::string> typeOf(const SourceFile& file);
std::optional<std::string> typeOf(const SourceBytes& bytes);

}  // namespace DorvPlatform::detail
