// SPDX-License-Identifier: MIT
#include "model/Cancelled.h"
#include "model/DorvError.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

QUrl file(const char* path)
{
    // Builds a file URL from the text alone, so none of the paths in these tests has to exist.
    return QUrl::fromLocalFile(path);
}

TEST(DorvError, Messages)
{
    // Most messages show only the last path component. The writeDenied row shows the folder
    // holding the file instead: /media/disk/Out/photo.avif gives Out. The two Export rows differ
    // only in the trailing slash and must read the same.
    const struct {
        DorvError error;
        const char* message;
    } cases[] = {
        {DorvError::unreadableSource(file("/home/ann/in/photo.heic")), "Couldn't read photo.heic."},
        {DorvError::animationUnsupported(OutputFormat::avif),
         "AVIF can't hold an animation \u2014 choose GIF or WebP."},
        {DorvError::unsupportedSource(file("/home/ann/notes.txt")), "notes.txt isn't a supported image."},
        {DorvError::unsupportedVariant(file("/home/ann/scan.tif"), "TIFF"),
         "scan.tif is a kind of TIFF that Dorv can't read."},
        {DorvError::encoderUnavailable(OutputFormat::avif, "The AV1 encoder is missing."),
         "AVIF encoding isn't available: The AV1 encoder is missing."},
        {DorvError::encodeFailed(OutputFormat::webp), "Encoding to WebP failed."},
        {DorvError::writeDenied(file("/media/disk/Out/photo.avif")), "Dorv doesn't have permission to write to Out."},
        {DorvError::destinationUnavailable(file("/media/card/Export")),
         "The destination folder Export isn't available."},
        {DorvError::destinationUnavailable(file("/media/card/Export/")),
         "The destination folder Export isn't available."},
        {DorvError::other("Disk full"), "Disk full"},
        {DorvError::other(""), ""},
        {DorvError::renderFailed(), "Rendering the image failed."},
        {DorvError::sourceChanged(file("/home/ann/in/p.jpg")), "p.jpg was changed or removed after Dorv prepared it."},
        {DorvError::tooManyFrames(file("/home/ann/frames5000.gif")),
         "frames5000.gif has more frames than Dorv can read."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.errorDescription(), QString::fromUtf8(c.message));
        // The literals are UTF-8, so what() has to return UTF-8 bytes as well; the dash in the
        // AVIF row would show any other encoding.
        EXPECT_STREQ(c.error.what(), c.message);
    }
}

TEST(DorvError, ComparedByCaseAndPayload)
{
    // Equality needs both the same case and the same payload: two encodeFailed errors differ once
    // their formats do.
    EXPECT_EQ(DorvError::encodeFailed(OutputFormat::png), DorvError::encodeFailed(OutputFormat::png));
    EXPECT_FALSE(DorvError::encodeFailed(OutputFormat::png) == DorvError::encodeFailed(OutputFormat::gif));
    // Same text, different cases.
    EXPECT_FALSE(DorvError::other("Rendering the image failed.") == DorvError::renderFailed());
    // as() gives a pointer to the payload, or null for another case, so the assertion ends the
    // test before the next line dereferences it.
    ASSERT_NE(DorvError::writeDenied(file("/a/b")).as<DorvError::WriteDenied>(), nullptr);
    EXPECT_EQ(DorvError::writeDenied(file("/a/b")).as<DorvError::WriteDenied>()->url, file("/a/b"));
}

TEST(DorvError, WrappingNeverNests)
{
    const DorvError original = DorvError::encodeFailed(OutputFormat::heic);
    // Wrapping an error that is already a DorvError has to give back that same error, not an Other
    // holding its text.
    EXPECT_EQ(DorvError::wrapping(std::make_exception_ptr(original)), original);
    // The cast hides the static type, so the DorvError has to be recognised behind a plain
    // std::exception reference.
    EXPECT_EQ(DorvError::wrapping(static_cast<const std::exception&>(original)), original);

    // A foreign exception becomes Other and keeps its what() text as the description.
    const DorvError wrapped = DorvError::wrapping(std::make_exception_ptr(std::runtime_error("boom")));
    ASSERT_NE(wrapped.as<DorvError::Other>(), nullptr);
    EXPECT_EQ(wrapped.errorDescription(), "boom");

    // An int carries no message, so only the resulting case is checked, not its wording.
    EXPECT_NE(DorvError::wrapping(std::make_exception_ptr(42)).as<DorvError::Other>(), nullptr);

    // Thrown and caught as the one core error type, distinct from cancellation.
    try {
        // The Cancelled handler stands first, so it would catch the error if DorvError derived
        // from Cancelled.
        throw DorvError::renderFailed();
    } catch (const Cancelled&) {
        FAIL() << "a DorvError is not a cancellation";
    } catch (const DorvError& error) {
        EXPECT_EQ(error, DorvError::renderFailed());
    }
}

} // namespace
