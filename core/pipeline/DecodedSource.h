// SPDX-License-Identifier: MIT
#pragma once

#include "model/AnimatedImage.h"
#include "platform/StillImage.h"

#include <variant>

// What one decode of a source yields: a still recipe, rendered only when an
// output asks for pixels, or an animation whose frames are decoded bitmaps.
struct DecodedSource {
    struct Still {
        DorvPlatform::StillImage image;
    };
    struct Animated {
        AnimatedImage animation;
    };

    std::variant<Still, Animated> value;

    static DecodedSource still(DorvPlatform::StillImage image) { return {Still{std::move(image)}}; }
    static DecodedSource animated(AnimatedImage animation) { return {Animated{std::move(animation)}}; }

    const DorvPlatform::StillImage* stillImage() const
    {
        const auto* s = std::get_if<Still>(&value);
        return s ? &s->image : nullptr;
    }
    const AnimatedImage* animation() const
    {
        const auto* a = std::get_if<Animated>(&value);
        return a ? &a->animation : nullptr;
    }
};
