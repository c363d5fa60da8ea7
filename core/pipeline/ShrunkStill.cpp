// SPDX-License-Identifier: MIT
#include "pipeline/ImagePipeline.h"

#include "install/FilePath.h"

#include <algorithm>
#include <cmath>

using namespace DorvPlatform;

// Decodes a reduced image first, then brings it to exactly the size the full decode would get, so
// both paths give bitmaps of equal dimensions.
BitmapRef ImagePipeline::renderShrunkStill(const SourceImage& source, qint64 maxDimension) const
{
    const std::filesystem::path file = FilePath::fromURL(source.url);
    // The same limits as a full decode, so both fail alike.
    if (source.kind != SourceKind::unsupported && source.pixelWidth && source.pixelHeight)
        budget().checkDecode(source.url, source.kind, *source.pixelWidth, *source.pixelHeight, 1, 0);
    std::optional<ShrunkStillImage> shrunk;
    // Passed to wholeReadCheck along with the source; its value after decoding is the file size
    // charged in the second budget check.
    qint64 held = 0;
    switch (source.kind) {
    case SourceKind::unsupported:
        throw DorvError::unsupportedSource(source.url);
    case SourceKind::raw:
        shrunk = StillImage::developShrunkRAW(file, maxDimension, wholeReadCheck(source, held));
        break;
    case SourceKind::still:
    case SourceKind::psd:
    case SourceKind::animated:
        // An animated source also comes out as one still, which is why both budget checks count a
        // single frame.
        shrunk = StillImage::createShrunkWithURL(file, maxDimension, wholeReadCheck(source, held));
        break;
    }
    if (!shrunk)
        throw unreadable(source.url);
    if (shrunk->image.isHighDynamicRange())
        throw DorvError::highDynamicRangeSource(source.url);
    // Repeated with the size the decoder reported, because the first check is skipped when the
    // header gave no size and charges nothing for the file.
    budget().checkDecode(source.url, source.kind, qint64(shrunk->fullWidth), qint64(shrunk->fullHeight), 1, held);

    // The size renderStill gives the full decode: its factor passes through
    // the platform's single-precision scale.
    const ScaleFactor rule = scaleFactor(maxDimension, OutputScale::full(), shrunk->fullWidth, shrunk->fullHeight);
    double width = shrunk->fullWidth;
    double height = shrunk->fullHeight;
    if (rule.longest > 0 && rule.factor != 1.0) {
        // Single precision can change the rounding: 5 x 0.7 is 3.5 and rounds to 4 as a double,
        // but falls just below 3.5 as a float and rounds to 3.
        const double factor = float(rule.factor);
        // The floor of 1 keeps thin images alive: at a factor of 0.25 a 4000 x 1 source becomes
        // 1000 x 1, not 1000 x 0.
        width = std::max(1.0, std::round(shrunk->fullWidth * factor));
        height = std::max(1.0, std::round(shrunk->fullHeight * factor));
    }
    BitmapRef bitmap;
    // Resampling is skipped when the decoder already hit the target. Otherwise the first argument
    // scales the height and the second corrects the width relative to it.
    if (shrunk->image.width() == width && shrunk->image.height() == height) {
        bitmap = context().render(shrunk->image, 0, 0, int64_t(width), int64_t(height));
    } else if (const auto scaled = shrunk->image.lanczosScaleTransform(
                   float(height / shrunk->image.height()),
                   float((width / shrunk->image.width()) / (height / shrunk->image.height())))) {
        bitmap = context().render(*scaled, 0, 0, int64_t(width), int64_t(height));
    }
    if (!bitmap) {
        // Pixels decode only now: damage found here is the source's.
        if (const auto damaged = shrunk->image.damagedSource())
            throw unreadable(FilePath::toURL(*damaged));
        throw DorvError::renderFailed();
    }
    return bitmap;
}
