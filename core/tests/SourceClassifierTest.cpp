// SPDX-License-Identifier: MIT
#include "QtPrinters.h"

#include "install/FilePath.h"
#include "pipeline/ImagePipeline.h"
#include "pipeline/SourceClassifier.h"

#include "ImageFixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

namespace F = DorvTestFixtures;

// Classification needs no file, only a type identifier and a frame count. The count decides the
// kind just for types that can animate: public.png is still with 1 frame and animated with 3,
// while public.jpeg stays still with 2.
TEST(SourceClassifier, Classify)
{
    // PSD and raw types keep their kind whatever the count, as the rows with 1 and 7 Photoshop
    // frames show. An unknown type stays unsupported even with 2 frames.
    const struct {
        // The type is optional because a source may have none. That case must come out as
        // unsupported, just like a name that is not recognised.
        std::optional<QString> type;
        qint64 count;
        SourceKind kind;
    } cases[] = {
        {"public.png", 1, SourceKind::still},
        {"public.png", 3, SourceKind::animated},
        {"public.jpeg", 2, SourceKind::still},
        {"com.compuserve.gif", 2, SourceKind::animated},
        {"com.compuserve.gif", 1, SourceKind::still},
        {"org.webmproject.webp", 5, SourceKind::animated},
        {"public.heic", 2, SourceKind::animated},
        {"public.heics", 2, SourceKind::animated},
        {"public.avif", 2, SourceKind::still},
        {"public.tiff", 4, SourceKind::still},
        {"com.adobe.photoshop-image", 1, SourceKind::psd},
        {"com.adobe.photoshop-image", 7, SourceKind::psd},
        {"com.adobe.raw-image", 1, SourceKind::raw},
        {"com.nikon.raw-image", 2, SourceKind::raw},
        {"public.camera-raw-image", 1, SourceKind::raw},
        {"com.example.unknown", 2, SourceKind::unsupported},
        {"", 1, SourceKind::unsupported},
        {std::nullopt, 1, SourceKind::unsupported},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SourceClassifier::classify(c.type, c.count), c.kind) << c.type.value_or("<none>").toStdString();
    // The five are PNG, GIF, WebP, HEIC and HEICS, the types with an animated row above. A type
    // added to the set fails here even if the table has no row for it.
    EXPECT_EQ(SourceClassifier::animatableTypes().size(), 5);
}

// Every fixture kind: its kind, stated pixel size, frame count and byte size.
TEST(SourceClassifier, InspectsEveryKind)
{
    // The size expected is the one handed to the writer. For oriented.jpg that is 40 by 20, not 20
    // by 40, so inspection must not turn the sides. table.jpg holds plain text and must be
    // unsupported: the content decides, not the extension.
    const struct {
        std::string name;
        std::function<void(const std::filesystem::path&)> write;
        SourceKind kind;
        // Unsupported files have no size at all, which is different from a size of zero.
        std::optional<qint64> width, height;
        qint64 frames;
    } cases[] = {
        {"oriented.jpg", [](auto& f) { F::writeJPEG(f, 40, 20, 6); }, SourceKind::still, 40, 20, 1},
        {"cmyk.jpg", [](auto& f) { F::writeCMYKJPEG(f, 12, 10); }, SourceKind::still, 12, 10, 1},
        {"alpha.png", [](auto& f) { F::writePNGWithAlpha(f, 9, 7); }, SourceKind::still, 9, 7, 1},
        {"deep.png", [](auto& f) { F::writePNG16(f, 8, 6); }, SourceKind::still, 8, 6, 1},
        {"grey.png", [](auto& f) { F::writeGreyPNG(f, 5, 4); }, SourceKind::still, 5, 4, 1},
        {"image.tif", [](auto& f) { F::writeTIFF(f, 6, 5); }, SourceKind::still, 6, 5, 1},
        {"image.heic", [](auto& f) { F::writeHEIF(f, 16, 12, false); }, SourceKind::still, 16, 12, 1},
        {"image.avif", [](auto& f) { F::writeHEIF(f, 16, 12, true); }, SourceKind::still, 16, 12, 1},
        {"still.webp", [](auto& f) { F::writeWebPStill(f, 10, 8); }, SourceKind::still, 10, 8, 1},
        {"one.gif", [](auto& f) { F::writeGIFAnimation(f, 7, 3, {100}, false, 0); }, SourceKind::still, 7, 3, 1},
        {"anim.gif",
         [](auto& f) {
             // The number of delays is the number of frames, so three delays here must give a
             // count of 3. one.gif above has a single delay and is therefore still.
             F::writeGIFAnimation(f, 11, 7, {100, 10, 50}, false, 0);
         },
         SourceKind::animated, 11, 7, 3},
        {"anim.webp",
         [](auto& f) {
             F::writeWebPAnimation(f, 11, 7, {100, 40}, 0);
         },
         SourceKind::animated, 11, 7, 2},
        {"layers.psd", [](auto& f) { F::writePSD(f, 13, 9); }, SourceKind::psd, 13, 9, 1},
        {"camera.dng", [](auto& f) { F::writeDNG(f, 32, 24); }, SourceKind::raw, 32, 24, 1},
        {"notes.txt", [](auto& f) { F::writeText(f, "twelve bytes"); }, SourceKind::unsupported, std::nullopt,
         std::nullopt, 1},
        {"table.jpg", [](auto& f) { F::writeText(f, "a,b\n1,2\n"); }, SourceKind::unsupported, std::nullopt,
         std::nullopt, 1},
    };
    F::TemporaryFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = folder / c.name;
        c.write(file);
        const QUrl url = QUrl::fromLocalFile(QString::fromStdString(file.string()));
        // inspect is called outside any try block, so an exception for the unsupported text files
        // would fail the test too.
        const SourceImage first = SourceClassifier::inspect(url);
        EXPECT_EQ(first.url, url);
        EXPECT_EQ(first.kind, c.kind);
        EXPECT_EQ(first.pixelWidth, c.width);
        EXPECT_EQ(first.pixelHeight, c.height);
        EXPECT_EQ(first.frameCount, c.frames);
        // The byte size is expected for unsupported files as well, since it comes from the file
        // and not from decoding it.
        EXPECT_EQ(first.fileSize, qint64(std::filesystem::file_size(file)));
        // An id belongs to one inspection, not to a file: inspecting the same URL again must give
        // a different one. Code that keeps sources by id must hold on to the first result.
        EXPECT_NE(SourceClassifier::inspect(url).id, first.id);
    }
    // A file that does not exist is answered with an ordinary value, not an exception:
    // unsupported, 0 bytes, no width, and still a frame count of 1.
    const QUrl missing = QUrl::fromLocalFile(QString::fromStdString((folder / "missing.png").string()));
    const SourceImage gone = SourceClassifier::inspect(missing);
    EXPECT_EQ(gone.kind, SourceKind::unsupported);
    EXPECT_EQ(gone.fileSize, 0);
    EXPECT_EQ(gone.frameCount, 1);
    EXPECT_EQ(gone.pixelWidth, std::nullopt);
}

// Names are only names: brackets are not loader options, and bytes that are
// not UTF-8 reach the file unchanged.
TEST(SourceClassifier, FileNamesAreTakenAsTheyAre)
{
    F::TemporaryFolder folder;
    const ImagePipeline pipeline;
    // libvips reads a bracketed tail of a file name as loader options, so shrink=2 would turn the
    // width of 24 into 12 if the name reached it as it stands. The escape \xFF ends before the n,
    // which is no hex digit, and yields one byte that UTF-8 never contains. plain.png is written
    // as a JPEG like the others.
    for (const std::string name : {"photo.jpg[shrink=2]", "bad\xFFname.jpg", "plain.png"}) {
        SCOPED_TRACE(name);
        const auto file = folder.path() / name;
        F::writeJPEG(file, 24, 16);
        // The URL is made by FilePath::toURL because QString::fromStdString, used in the test
        // above, decodes as UTF-8 and would replace the byte 0xFF, leaving a URL for another name.
        const SourceImage source = SourceClassifier::inspect(FilePath::toURL(file));
        EXPECT_EQ(source.kind, SourceKind::still);
        EXPECT_EQ(source.pixelWidth, 24);
        // Inspection and decoding each open the file by its URL, so both are checked: a name
        // mishandled in only one of them would show up here.
        const auto image = pipeline.decodeStill(source);
        EXPECT_EQ(image.width(), 24);
        EXPECT_EQ(image.height(), 16);
    }
}

// Cut-off files of every kind: inspection still answers, and decoding and
// rendering either work or fail with a DorvError, never otherwise.
TEST(SourceClassifier, TruncatedFilesFailCleanly)
{
    const std::vector<std::pair<std::string, std::function<void(const std::filesystem::path&)>>> kinds = {
        {"a.jpg", [](auto& f) { F::writeJPEG(f, 64, 48, 6); }},
        {"a.png", [](auto& f) { F::writePNGWithAlpha(f, 64, 48); }},
        {"a.gif",
         [](auto& f) {
             F::writeGIFAnimation(f, 32, 16, {100, 100, 100}, true, 0);
         }},
        {"a.webp",
         [](auto& f) {
             F::writeWebPAnimation(f, 32, 16, {100, 100}, 0);
         }},
        {"a.heic", [](auto& f) { F::writeHEIF(f, 64, 48, false); }},
        {"a.avif", [](auto& f) { F::writeHEIF(f, 64, 48, true); }},
        {"a.tif", [](auto& f) { F::writeTIFF(f, 64, 48); }},
        {"a.psd", [](auto& f) { F::writePSD(f, 64, 48); }},
        {"a.dng", [](auto& f) { F::writeDNG(f, 32, 24); }},
    };
    F::TemporaryFolder folder;
    const ImagePipeline pipeline;
    for (const auto& [name, write] : kinds) {
        const auto whole = folder / name;
        write(whole);
        const std::vector<uint8_t> bytes = F::readFile(whole);
        // Half the file usually keeps the header but loses data, while 40 and 12 bytes leave
        // hardly more than the signature. Every fixture must be at least 40 bytes long, or the end
        // iterator below would pass the end of the data.
        for (size_t keep : {bytes.size() / 2, size_t(40), size_t(12)}) {
            SCOPED_TRACE(name + " cut to " + std::to_string(keep));
            // The cut file keeps the extension and is overwritten for each length. The size check
            // below confirms that nothing of a longer cut remains.
            const auto cut = folder / ("cut-" + name);
            F::writeText(cut, std::string(bytes.begin(), bytes.begin() + std::ptrdiff_t(keep)));
            const SourceImage source = SourceClassifier::inspect(FilePath::toURL(cut));
            EXPECT_EQ(source.fileSize, qint64(keep));
            // Only DorvError is caught. An exception of another type leaves the test body and is
            // reported as a failure. Success is accepted as well, since some formats can still be
            // read in part.
            try {
                const DecodedSource decoded = pipeline.decode(source);
                // Without a still image the animation is dereferenced unchecked, so a decoded
                // source must hold one of the two.
                if (const auto* still = decoded.stillImage())
                    pipeline.renderStill(*still, 16, OutputScale::full());
                else
                    pipeline.renderAnimation(*decoded.animation(), 16, OutputScale::full());
            } catch (const DorvError&) {
            }
        }
    }
}

} // namespace
