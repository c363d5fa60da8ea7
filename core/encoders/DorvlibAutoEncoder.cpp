// SPDX-License-Identifier: MIT
#include "encoders/DorvlibAutoEncoder.h"

#include "encoders/RGBAPixels.h"
#include "model/DorvError.h"

#include <dorvlib.h>

#include <memory>

namespace {

// Encodes a still through the engine's C interface and turns its status codes into DorvError. An
// encode first checks the side limit, which holds for all three formats, then gets straight RGBA
// pixels, either the bitmap's own or converted ones, and hands them to one shared engine call.
// Availability is judged apart from this, through the version query, and encoding does not consult
// it.
constexpr qint64 maxStillSide = 16383;

struct StillFree {
    void operator()(DorvlibStill* handle) const { dorvlib_still_free(handle); }
};
using StillHandle = std::unique_ptr<DorvlibStill, StillFree>;

DorvlibFormat engineFormat(OutputFormat format)
{
    switch (format) {
    case OutputFormat::webp:
        return DORVLIB_FORMAT_WEBP;
    case OutputFormat::png:
        return DORVLIB_FORMAT_PNG;
    case OutputFormat::gif:
        return DORVLIB_FORMAT_GIF;
    default:
        // The registry gives these encoders no other format.
        throw DorvError::encodeFailed(format);
    }
}

} // namespace

DorvlibAutoEncoder::DorvlibAutoEncoder(OutputFormat format, VersionQuery versionQuery)
    : format_(format), versionQuery_(versionQuery)
{
}

DorvlibAutoEncoder::VersionQuery DorvlibAutoEncoder::defaultVersionQuery()
{
    return &dorvlib_libwebp_version;
}

QString DorvlibAutoEncoder::unavailableReason()
{
    return QStringLiteral("The dorvlib engine failed to load.");
}

QString DorvlibAutoEncoder::softTransparencyReason()
{
    return QStringLiteral("GIF cannot keep soft transparency. Flatten the image or pick PNG or WebP.");
}

EncoderAvailability DorvlibAutoEncoder::availability() const
{
    return availability(versionQuery_);
}

EncoderAvailability DorvlibAutoEncoder::availability(VersionQuery versionQuery)
{
    char version[16] = {};
    // The buffer starts zeroed, so a null query and a query that writes nothing both leave the
    // first byte 0 and read as unavailable.
    if (versionQuery != nullptr)
        versionQuery(version, sizeof version);
    if (version[0] != 0)
        return EncoderAvailability::available();
    return EncoderAvailability::unavailable(unavailableReason());
}

QByteArray DorvlibAutoEncoder::encode(const DorvPlatform::Bitmap& image, double) const
{
    // The range check also makes the later casts of width and height to uint32_t lossless.
    // encodeStill does not repeat it, so a direct caller must pass a size in range.
    if (image.width < 1 || image.width > maxStillSide || image.height < 1 || image.height > maxStillSide)
        throw DorvError::encodeFailed(format_);
    // An opaque bitmap's bytes are already the engine's pixels: no copy.
    if (RGBAPixels::isOpaque(image))
        return encodeStill(image.pixels, format_, image);
    // The engine runs inside the callback, while the converted pixels are in hand, and its result
    // is already a separate byte array when the callback returns.
    return RGBAPixels::withPixels(
        image, [&](std::span<uint8_t> pixels, size_t, bool) { return encodeStill(pixels, format_, image); });
}

QByteArray DorvlibAutoEncoder::encodeStill(std::span<const std::uint8_t> pixels, OutputFormat format,
                                           const DorvPlatform::Bitmap& image)
{
    const DorvlibFormat code = engineFormat(format);
    DorvlibStill* raw = nullptr;
    const DorvlibStatus status =
        dorvlib_encode_still_format(code, pixels.data(), pixels.size(), static_cast<uint32_t>(image.width),
                                    static_cast<uint32_t>(image.height), nullptr, &raw, nullptr);
    // Takes ownership before the status is looked at, so a handle that comes with a failure is
    // freed on the throwing paths too.
    StillHandle handle(raw);
    // Tested before the general failure below, which would otherwise swallow this status and lose
    // the reason shown to the user.
    if (status == DORVLIB_STATUS_TRANSPARENCY)
        throw DorvError::encoderUnavailable(format, softTransparencyReason());
    if (status != DORVLIB_STATUS_OK || !handle)
        throw DorvError::encodeFailed(format);

    size_t length = 0;
    const uint8_t* bytes = dorvlib_still_bytes(handle.get(), &length);
    if (bytes == nullptr || length == 0)
        throw DorvError::encodeFailed(format);
    // This constructor copies the bytes, which must happen before handle goes out of scope and
    // frees the still that owns them.
    return QByteArray(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(length));
}
