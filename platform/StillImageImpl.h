// SPDX-License-Identifier: MIT
#pragma once

#include <vips/vips8>

#include "StillImage.h"

// Internal to the platform layer: what a still recipe holds, shared by the
// files that make recipes.
namespace DorvPlatform {

struct StillImage::Impl {
    vips::VImage working;  // the working form (VipsConvert.h)
};

}  // namespace DorvPlatform
