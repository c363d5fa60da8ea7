// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Bitmap.h"

namespace DorvPlatform {

// Properties of one image added to a destination.
struct DestinationImageProperties {
    // 0 (smallest) to 1 (best); used by the lossy types (JPEG, HEIC, AVIF).
    // Absent: the encoder's default.
    std::optional<double> lossyCompressionQuality;
    // Seconds an animation frame stays on screen; the unclamped delay is
    // used when both are given.
    std::optional<double> gifDelayTime;
    std::optional<double> gifUnclampedDelayTime;
};

// Properties of the whole file written.
struct DestinationProperties {
    // How often a GIF animation repeats (0: forever); without it the GIF
    // has no loop block and plays once.
    std::optional<int64_t> gifLoopCount;
};

// The type identifiers this platform's image writer can write (JPEG, PNG,
// HEIC with HEVC, AVIF with AV1, GIF; each only when this build's codecs can
// encode it). Worked out once per process on first use, then only read.
const std::set<std::string, std::less<>>& writableTypeIdentifiers();

// The longest side the writer for `type` can write in an image of width x
// height pixels, absent for a type without such a limit. The HEVC encoder
// takes sides of up to 16384 pixels, and of up to 4216 when the other side
// is below 32; the AV1 encoder writes wider images, but libheif reads AVIF
// sides of up to 16384 only.
std::optional<int64_t> longestWritableSide(std::string_view type, int64_t width, int64_t height);

// Writes images of one type into memory: the images are added, then
// `finalize` encodes them. Several images make an animation, which only
// GIF takes.
class ImageDestination {
public:
    // Absent when `type` is not writable or `count` is below 1.
    static std::optional<ImageDestination> createWithData(std::string_view type, int64_t count);

    void setProperties(const DestinationProperties& properties);
    void addImage(BitmapRef image, const DestinationImageProperties& properties);

    // Encodes what was added. False, with no data, when the number of images
    // differs from the count given at creation, an image is missing, frames
    // differ in size, an image is beyond `longestWritableSide`, or the
    // encoder fails. A HEIC or AVIF file counts as written only once its
    // header reads back with the image's size. A HEIC or AVIF still's
    // reference is dropped once libheif holds its own copy of the pixels,
    // so a bitmap no one else holds is freed while it encodes. Can be
    // called once.
    bool finalize();

    // The encoded file after a successful `finalize`.
    const std::vector<uint8_t>& data() const { return data_; }

private:
    ImageDestination(std::string type, int64_t count) : type_(std::move(type)), count_(count) {}

    std::string type_;
    int64_t count_;
    DestinationProperties properties_;
    std::vector<std::pair<BitmapRef, DestinationImageProperties>> images_;
    std::vector<uint8_t> data_;
    bool finalized_ = false;
};

} // namespace DorvPlatform
