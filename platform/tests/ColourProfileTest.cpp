// SPDX-License-Identifier: MIT
#include "platform/StillImage.h"

#include <gtest/gtest.h>
#include <lcms2.h>
#include <vips/vips8>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ImageFixtures.h"

namespace DorvPlatform {
namespace {

namespace F = DorvTestFixtures;
using vips::VImage;

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

// Device RGB read as sRGB with red and blue swapped.
int swappedSRGB(const cmsUInt16Number in[], cmsUInt16Number out[], void* toLab)
{
    const cmsUInt16Number swapped[3] = {in[2], in[1], in[0]};
    cmsDoTransform(toLab, swapped, out, 1);
    return TRUE;
}

// An RGB display profile built as one colour table. `withInputTable` false
// leaves it with only a table towards the device, which no intent can read
// from.
std::vector<uint8_t> lookUpTableProfile(bool withInputTable)
{
    Profile profile(cmsCreateProfilePlaceholder(nullptr));
    cmsSetProfileVersion(profile.get(), 2.4);
    cmsSetDeviceClass(profile.get(), cmsSigDisplayClass);
    cmsSetColorSpace(profile.get(), cmsSigRgbData);
    cmsSetPCS(profile.get(), cmsSigLabData);
    cmsSetHeaderRenderingIntent(profile.get(), INTENT_PERCEPTUAL);
    cmsWriteTag(profile.get(), cmsSigMediaWhitePointTag, cmsD50_XYZ());

    const Profile srgb(cmsCreate_sRGBProfile());
    const Profile lab(cmsCreateLab4Profile(nullptr));
    cmsHTRANSFORM toLab = cmsCreateTransform(srgb.get(), TYPE_RGB_16, lab.get(), TYPE_Lab_16, INTENT_PERCEPTUAL, 0);
    cmsPipeline* table = cmsPipelineAlloc(nullptr, 3, 3);
    cmsStage* grid = cmsStageAllocCLut16bit(nullptr, 17, 3, 3, nullptr);
    cmsStageSampleCLut16bit(grid, swappedSRGB, toLab, 0);
    // Curves around the grid: the table types a profile holds need them.
    cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsPipelineInsertStage(table, cmsAT_END, grid);
    cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(profile.get(), withInputTable ? cmsSigAToB0Tag : cmsSigBToA0Tag, table);
    cmsPipelineFree(table);
    cmsDeleteTransform(toLab);

    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile.get(), nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile.get(), bytes.data(), &size);
    return bytes;
}

// A 16 x 16 PNG of varied colours with `profile` embedded, and its pixels.
std::vector<uint8_t> writeProfiledPNG(const std::filesystem::path& file, const std::vector<uint8_t>& profile)
{
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            pixels.insert(pixels.end(), {uint8_t(x * 17), uint8_t(y * 17), uint8_t(255 - (x + y) * 8)});
        }
    }
    VImage image = VImage::new_from_memory(pixels.data(), pixels.size(), 16, 16, 3, VIPS_FORMAT_UCHAR)
                       .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    vips_image_set_blob_copy(image.get_image(), VIPS_META_ICC_NAME, profile.data(), profile.size());
    image.pngsave(file.c_str());
    return pixels;
}

BitmapRef renderWhole(const StillImage& image)
{
    return RenderContext::software().render(image, 0, 0, int64_t(image.width()), int64_t(image.height()));
}

// A profile with only a perceptual table (as an XYB JPEG carries) is applied
// with that intent, not skipped for the relative one it lacks.
TEST(ColourProfile, AProfileWithoutARelativeTableIsAppliedPerceptually)
{
    const std::vector<uint8_t> bytes = lookUpTableProfile(true);
    const Profile profile(cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size())));
    ASSERT_TRUE(profile);
    ASSERT_FALSE(cmsIsIntentSupported(profile.get(), INTENT_RELATIVE_COLORIMETRIC, LCMS_USED_AS_INPUT));
    ASSERT_TRUE(cmsIsIntentSupported(profile.get(), INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT));

    F::TemporaryFolder folder;
    const std::vector<uint8_t> source = writeProfiledPNG(folder / "perceptual.png", bytes);
    const Profile srgb(cmsCreate_sRGBProfile());
    // In floating point: lcms' 8-bit shortcut bends the darkest steps.
    cmsHTRANSFORM managed = cmsCreateTransform(profile.get(), TYPE_RGB_FLT, srgb.get(), TYPE_RGB_FLT, INTENT_PERCEPTUAL,
                                               cmsFLAGS_NOOPTIMIZE);
    std::vector<float> in(source.begin(), source.end());
    for (float& v : in) {
        v /= 255.0f;
    }
    std::vector<float> out(source.size());
    cmsDoTransform(managed, in.data(), out.data(), cmsUInt32Number(source.size() / 3));
    cmsDeleteTransform(managed);
    std::vector<int> expected(source.size());
    for (size_t i = 0; i < out.size(); ++i) {
        expected[i] = int(std::lround(std::clamp(out[i], 0.0f, 1.0f) * 255.0f));
    }

    const auto image = StillImage::createWithURL(folder / "perceptual.png");
    ASSERT_TRUE(image);
    const BitmapRef bitmap = renderWhole(*image);
    ASSERT_TRUE(bitmap);
    int worst = 0;
    for (size_t i = 0; i < source.size() / 3; ++i) {
        for (size_t c = 0; c < 3; ++c) {
            worst = std::max(worst, std::abs(int(bitmap->pixels[i * 4 + c]) - expected[i * 3 + c]));
        }
    }
    EXPECT_LE(worst, 2);
    // The table swaps red and blue: the untransformed pixels are far off.
    EXPECT_NEAR(bitmap->pixels[2], source[0], 3);
}

// A profile that parses but can transform nothing from the device fails the
// image rather than leaving its colours as they are.
TEST(ColourProfile, AProfileWithNoIntentToReadFailsTheImage)
{
    const std::vector<uint8_t> bytes = lookUpTableProfile(false);
    const Profile profile(cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size())));
    ASSERT_TRUE(profile);
    for (const cmsUInt32Number intent :
         {INTENT_PERCEPTUAL, INTENT_RELATIVE_COLORIMETRIC, INTENT_SATURATION, INTENT_ABSOLUTE_COLORIMETRIC}) {
        ASSERT_FALSE(cmsIsIntentSupported(profile.get(), intent, LCMS_USED_AS_INPUT));
    }
    F::TemporaryFolder folder;
    writeProfiledPNG(folder / "nothing.png", bytes);
    EXPECT_FALSE(StillImage::createWithURL(folder / "nothing.png"));
}

} // namespace
} // namespace DorvPlatform
