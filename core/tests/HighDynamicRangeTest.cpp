// SPDX-License-Identifier: MIT
#include "QtPrinters.h"

#include "pipeline/ImagePipeline.h"
#include "pipeline/SourceClassifier.h"

#include "APNGFixtures.h"
#include "HEIFFixtures.h"
#include "ImageFixtures.h"

#include <gtest/gtest.h>
#include <vips/vips8>

#include <functional>
#include <string>

namespace {

namespace F = DorvTestFixtures;

// H.273 codes.
constexpr int bt709Primaries = 1;
constexpr int bt2020Primaries = 9;
constexpr int sRGBTransfer = 13;
// The refused rows use this or the HLG code, each together with the BT.2020 primaries. The
// accepted rows change both values, so the test doesn't show which of the two decides.
constexpr int pqTransfer = 16;
constexpr int hlgTransfer = 18;

QUrl urlOf(const std::filesystem::path& file)
{
    return QUrl::fromLocalFile(QString::fromStdString(file.string()));
}

// An 8 x 8 PNG with a cICP chunk of `primaries` and `transfer` after its
// header.
void writeTaggedPNG(const std::filesystem::path& file, int primaries, int transfer)
{
    // Encodes a plain PNG in memory first; the tag is then spliced in between its chunks.
    const std::vector<uint8_t> png = [] {
        // Black times 1 plus the offsets gives one flat colour. linear yields floating-point
        // bands, hence the cast back to 8 bits before saving.
        const vips::VImage image = vips::VImage::black(8, 8, vips::VImage::option()->set("bands", 3))
                                       .linear({1, 1, 1}, {200, 120, 40})
                                       .cast(VIPS_FORMAT_UCHAR);
        // write_to_buffer hands over memory allocated by GLib, so the bytes are copied out and the
        // buffer is released with g_free.
        void* data = nullptr;
        size_t size = 0;
        image.write_to_buffer(".png", &data, &size);
        std::vector<uint8_t> bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        g_free(data);
        return bytes;
    }();
    std::vector<F::PNGChunk> chunks;
    // Starts after the 8-byte signature. A chunk is a 4-byte big-endian length, a 4-byte type, the
    // data and a 4-byte checksum, so it takes 12 + length bytes: IHDR with 13 data bytes moves the
    // offset from 8 to 33.
    for (size_t offset = 8; offset + 12 <= png.size();) {
        const uint32_t length = uint32_t(png[offset]) << 24 | uint32_t(png[offset + 1]) << 16 |
                                uint32_t(png[offset + 2]) << 8 | png[offset + 3];
        F::PNGChunk chunk{
            std::string(png.begin() + long(offset) + 4, png.begin() + long(offset) + 8),
            std::vector<uint8_t>(png.begin() + long(offset) + 8, png.begin() + long(offset) + 8 + long(length))};
        chunks.push_back(chunk);
        // PNG wants cICP ahead of the palette and the pixel data, and right behind the header
        // meets that in any file.
        if (chunk.type == "IHDR")
            chunks.push_back({"cICP", {uint8_t(primaries), uint8_t(transfer), 0, 1}});
        offset += 12 + length;
    }
    // The walk kept only types and data, so the signature, lengths and checksums have to be
    // written anew here.
    const std::vector<uint8_t> tagged = F::pngFile(chunks);
    std::FILE* out = std::fopen(file.c_str(), "wb");
    std::fwrite(tagged.data(), 1, tagged.size(), out);
    std::fclose(out);
}

// Colours coded for an HDR display would come out washed out as sRGB: the
// conversion and the thumbnail refuse them and say why; the same files
// tagged for SDR convert.
TEST(HighDynamicRange, HDRSourcesAreRefusedClearly)
{
    struct Case {
        std::string name;
        // Receives the full path of the file to create.
        std::function<void(const std::filesystem::path&)> write;
        bool refused;
    };
    const Case cases[] = {
        {"pq.avif", [](auto& f) { F::writeTaggedAVIF(f, bt2020Primaries, pqTransfer); }, true},
        {"hlg.avif", [](auto& f) { F::writeTaggedAVIF(f, bt2020Primaries, hlgTransfer); }, true},
        {"sdr.avif", [](auto& f) { F::writeTaggedAVIF(f, bt709Primaries, sRGBTransfer); }, false},
        {"pq.png", [](auto& f) { writeTaggedPNG(f, bt2020Primaries, pqTransfer); }, true},
        {"sdr.png", [](auto& f) { writeTaggedPNG(f, bt709Primaries, sRGBTransfer); }, false},
    };
    F::TemporaryFolder folder;
    const ImagePipeline pipeline;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = folder / c.name;
        c.write(file);
        // Inspection still reports an HDR file as an ordinary still; the refusal comes when it is
        // decoded or rendered.
        const SourceImage source = SourceClassifier::inspect(urlOf(file));
        ASSERT_EQ(source.kind, SourceKind::still);
        if (!c.refused) {
            EXPECT_TRUE(pipeline.renderShrunkStill(source, 64));
            EXPECT_TRUE(pipeline.renderStill(pipeline.decodeStill(source), std::nullopt, OutputScale::full()));
            continue;
        }
        // Built from the same URL as the source, since the errors are compared as whole values.
        const DorvError expected = DorvError::highDynamicRangeSource(urlOf(file));
        EXPECT_EQ(expected.errorDescription(),
                  QString::fromStdString(c.name) + " is an HDR image, which Dorv can't convert yet.");
        // ADD_FAILURE is reached only if the call returns. It doesn't throw, so it can't end up in
        // the handler below.
        try {
            pipeline.decode(source);
            ADD_FAILURE() << "decoded";
        } catch (const DorvError& error) {
            EXPECT_EQ(error, expected);
        }
        // The thumbnail takes the source directly without a decode beforehand, so its refusal is
        // checked separately.
        try {
            pipeline.renderShrunkStill(source, 64);
            ADD_FAILURE() << "thumbnail rendered";
        } catch (const DorvError& error) {
            EXPECT_EQ(error, expected);
        }
    }
}

} // namespace
