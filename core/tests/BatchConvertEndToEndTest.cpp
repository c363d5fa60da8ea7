// SPDX-License-Identifier: MIT
// A whole session over the real queue, pipeline, encoders and install: a
// generated folder imported, staged, converted alongside, one output edited,
// then the convert undone; and damaged sources under overwrite.
#include "BatchTestSupport.h"

#include "install/OutputTag.h"
#include "pipeline/ImagePipeline.h"
#include "staging/BatchQueue.h"

#include <vips/vips8>

namespace {

using namespace dorvtest;
namespace fs = std::filesystem;

// Two output definitions over three sources give six files. Each takes its source's base name plus
// "-web", so a.jpg yields a-web.jpg and a-web.png and no original is in the way.
TEST(BatchConvertEndToEnd, ConvertAlongsideThenUndoTheUnchanged)
{
    application();
    ScratchDir root;
    const fs::path folder = root / "pictures";
    fs::create_directories(folder);
    DorvTestFixtures::writeJPEG(folder / "a.jpg", 48, 32);
    DorvTestFixtures::writePNGWithAlpha(folder / "b.png", 40, 24);
    DorvTestFixtures::writeWebPStill(folder / "c.webp", 30, 30);
    // Kept to compare after the convert: b.png has a PNG output of its own, which must land beside
    // it and not on it.
    const std::string sourceBytes = readFile(folder / "b.png");

    const EncoderRegistry registry = EncoderRegistry::ofProcess();
    auto queue = std::make_shared<BatchQueue>(std::make_shared<const ImagePipeline>(), registry, 3, 2);
    UserDefaults defaults(QString::fromStdString((root / "settings.ini").native()));
    auto access = std::make_shared<CountingAccess>();
    Batch batch(multiPlan({definition("jpeg", OutputFormat::jpeg, 0.7), definition("png", OutputFormat::png)},
                          OutputDestination::alongside(), "web"),
                queue, registry, root / "staging", BatchPersistence(&defaults), std::chrono::milliseconds(0), access);

    batch.importURLs({fileURL(folder)}, ImportBehavior::stageOnly);
    // Both conditions are needed: once the import is over, staging can still be going on, and the
    // convert below should find all six outputs ready.
    spinUntil([&] { return batch.activity().importingCount == 0 && !batch.isStaging(); });
    ASSERT_TRUE(batch.canConvert());
    batch.convertStaged();
    spinUntil([&] { return !batch.activity().isWriting; });

    ASSERT_EQ(batch.notices().size(), 1);
    EXPECT_EQ(batch.notices().at(0).message, "Converted 6 outputs.");
    QStringList written;
    for (const QUrl& url : batch.notices().at(0).revealURLs) {
        const fs::path path = FilePath::fromURL(url);
        written.append(url.fileName());
        EXPECT_EQ(path.parent_path(), folder);
        EXPECT_TRUE(OutputTag::isTagged(path)) << path;
        EXPECT_GT(vips::VImage::new_from_file(path.c_str()).width(), 0);
    }
    // The order counts here, as the list isn't sorted first: by source, then by the plan's
    // definitions, JPEG before PNG.
    EXPECT_EQ(written, (QStringList{"a-web.jpg", "a-web.png", "b-web.jpg", "b-web.png", "c-web.jpg", "c-web.png"}));
    EXPECT_EQ(readFile(folder / "b.png"), sourceBytes);
    // The distance from a directory's first entry to the end iterator is its number of entries, so
    // 0 means that the convert left nothing behind in the staging folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "staging"), fs::directory_iterator()), 0);

    // The user edits one output; undo leaves it and removes the rest.
    writeFile(folder / "b-web.png", "edited");
    batch.undoLastConvert();
    ASSERT_EQ(batch.notices().size(), 2);
    // Of the six outputs written, b-web.png no longer has the content the convert gave it, which
    // leaves five to remove.
    EXPECT_EQ(batch.notices().at(1).message, "Undo removed 5 outputs and skipped 1 changed file.");
    QStringList left;
    for (const auto& entry : fs::directory_iterator(folder))
        left.append(QString::fromStdString(entry.path().filename().native()));
    // Directory iteration has no set order, so the names are sorted before they are compared.
    left.sort();
    EXPECT_EQ(left, (QStringList{"a.jpg", "b-web.png", "b.png", "c.webp"}));

    // Undo makes the removed outputs stageable again, so their new staging has to end before the
    // states are read.
    spinUntil([&] { return !batch.isStaging(); });
    for (const AssetSet& set : batch.assetSets()) {
        for (const Output& output : set.outputs) {
            // True for one output of the six: the PNG made from b.png. It stays written because
            // its file is still there, while the other five are back to staged.
            const bool edited = set.source.url.fileName() == "b.png" && output.definition.id == "png";
            EXPECT_EQ(output.isWritten(), edited);
            EXPECT_EQ(output.isStaged(), !edited);
        }
    }
    // The edited file stays out of the next convert's reach: the restaged
    // outputs install again under their names.
    batch.convertStaged();
    spinUntil([&] { return !batch.activity().isWriting; });
    EXPECT_EQ(batch.notices().last().message, "Converted 5 outputs.");
    EXPECT_EQ(readFile(folder / "b-web.png"), "edited");
    batch.clear();
    // Clearing the batch must end every folder access that the import began.
    EXPECT_EQ(access->held(), 0);
}

// Over the originals, a damaged source fails to stage with "Couldn't read"
// and is left as it was, byte for byte; the sound source beside it is
// converted and replaced.
TEST(BatchConvertEndToEnd, OverwriteLeavesDamagedOriginalsUntouched)
{
    application();
    ScratchDir root;
    const fs::path folder = root / "pictures";
    fs::create_directories(folder);
    DorvTestFixtures::writeJPEG(folder / "sound.jpg", 64, 48);
    DorvTestFixtures::writeJPEG(folder / "cut.jpg", 200, 160);
    // Half of the file is cut off, so its beginning survives and the damage shows only further in.
    DorvTestFixtures::cutFile(folder / "cut.jpg", fs::file_size(folder / "cut.jpg") / 2);
    DorvTestFixtures::writePNGWithAlpha(folder / "flipped.png", 200, 160);
    // This damage keeps the file's length, so a check of the size alone wouldn't notice it.
    DorvTestFixtures::flipByte(folder / "flipped.png", fs::file_size(folder / "flipped.png") / 2);
    const std::string cutBytes = readFile(folder / "cut.jpg");
    const std::string flippedBytes = readFile(folder / "flipped.png");

    const EncoderRegistry registry = EncoderRegistry::ofProcess();
    auto queue = std::make_shared<BatchQueue>(std::make_shared<const ImagePipeline>(), registry, 3, 2);
    UserDefaults defaults(QString::fromStdString((root / "settings.ini").native()));
    Batch batch(singlePlan(OutputFormat::png, OutputDestination::overwrite()), queue, registry, root / "staging",
                BatchPersistence(&defaults), std::chrono::milliseconds(0), std::make_shared<CountingAccess>());

    batch.importURLs({fileURL(folder)}, ImportBehavior::stageOnly);
    spinUntil([&] { return batch.activity().importingCount == 0 && !batch.isStaging(); });
    for (const AssetSet& set : batch.assetSets()) {
        const QString name = set.source.url.fileName();
        ASSERT_EQ(set.outputs.size(), 1) << name.toStdString();
        // Null unless the output is in the failed state, which is what the sound source must show.
        const auto* failed = set.outputs.front().state.as<OutputState::Failed>();
        if (name == "sound.jpg") {
            EXPECT_FALSE(failed);
            continue;
        }
        ASSERT_TRUE(failed) << name.toStdString();
        EXPECT_EQ(failed->failure.message, "Couldn't read " + name + ".");
    }

    batch.convertStaged();
    // Overwriting waits for a confirmation: convertStaged leaves a request, and the convert goes
    // on when its id is confirmed. The assertion also guards the dereference in the next line.
    ASSERT_TRUE(batch.overwriteRequest());
    batch.confirmOverwrite(batch.overwriteRequest()->id);
    spinUntil([&] { return !batch.activity().isWriting; });

    EXPECT_EQ(readFile(folder / "cut.jpg"), cutBytes);
    // The output of this source would have had the very same name, flipped.png, so only the bytes
    // can tell that the original was left alone.
    EXPECT_EQ(readFile(folder / "flipped.png"), flippedBytes);
    QStringList left;
    for (const auto& entry : fs::directory_iterator(folder))
        left.append(QString::fromStdString(entry.path().filename().native()));
    left.sort();
    // sound.jpg is gone, as its PNG replaces it under a new extension; the two damaged files keep
    // their names.
    EXPECT_EQ(left, (QStringList{"cut.jpg", "flipped.png", "sound.png"}));
    batch.clear();
}

// The types only ImageMagick or libvips' smaller loaders read import and
// convert with their own pixels, whatever their row order; a kind that is
// known but not read here is listed as unsupported, not left out.
TEST(BatchConvertEndToEnd, EveryReadableTypeConvertsWithItsPixels)
{
    application();
    ScratchDir root;
    const fs::path folder = root / "pictures";
    fs::create_directories(folder);
    // Width and height differ, so an image with its sides swapped can't pass.
    const int width = 12;
    const int height = 8;
    DorvTestFixtures::writeBMP(folder / "a.bmp", width, height);
    DorvTestFixtures::writeTGA(folder / "b.tga", width, height, false);
    DorvTestFixtures::writeTGA(folder / "c.tga", width, height, true);
    DorvTestFixtures::writeICO(folder / "d.ico", width, height);
    DorvTestFixtures::writeJPEG2000(folder / "e.jp2", width, height);
    DorvTestFixtures::writePPM(folder / "f.ppm", width, height);
    DorvTestFixtures::writePAM(folder / "g.pam", width, height);
    // The length is passed because the text contains null bytes: three characters and five more
    // bytes make 8. Without it the string would end at the first null, after five.
    writeFile(folder / "h.exr", std::string("v/1\x01\x02\0\0\0", 8));

    const EncoderRegistry registry = EncoderRegistry::ofProcess();
    auto queue = std::make_shared<BatchQueue>(std::make_shared<const ImagePipeline>(), registry, 3, 2);
    UserDefaults defaults(QString::fromStdString((root / "settings.ini").native()));
    Batch batch(singlePlan(OutputFormat::png), queue, registry, root / "staging", BatchPersistence(&defaults),
                std::chrono::milliseconds(0), std::make_shared<CountingAccess>());
    batch.importURLs({fileURL(folder)}, ImportBehavior::stageOnly);
    spinUntil([&] { return batch.activity().importingCount == 0 && !batch.isStaging(); });
    // All eight files are listed, h.exr among them, though it gets a rejection instead of a staged
    // output.
    ASSERT_EQ(batch.assetSets().size(), 8);
    for (const AssetSet& set : batch.assetSets()) {
        const QString name = set.source.url.fileName();
        SCOPED_TRACE(name.toStdString());
        if (name == "h.exr") {
            EXPECT_EQ(set.source.kind, SourceKind::unsupported);
            EXPECT_EQ(set.rejection, ImportFailure::unsupported);
            continue;
        }
        EXPECT_EQ(set.source.kind, SourceKind::still);
        EXPECT_EQ(set.source.pixelWidth, width);
        EXPECT_EQ(set.source.pixelHeight, height);
        ASSERT_EQ(set.outputs.size(), 1);
        EXPECT_TRUE(set.outputs.front().isStaged());
    }
    batch.convertStaged();
    spinUntil([&] { return !batch.activity().isWriting; });
    ASSERT_EQ(batch.notices().size(), 1);
    // Eight sources less the unsupported one, with one output each.
    EXPECT_EQ(batch.notices().at(0).message, "Converted 7 outputs.");

    for (const char* name : {"a", "b", "c", "d", "e", "f", "g"}) {
        SCOPED_TRACE(name);
        const fs::path output = folder / (std::string(name) + ".png");
        ASSERT_TRUE(fs::exists(output));
        const vips::VImage image = vips::VImage::new_from_file(output.c_str());
        ASSERT_EQ(image.width(), width);
        ASSERT_EQ(image.height(), height);
        // The points lie in both the top and bottom rows and at both sides, so a flipped or
        // mirrored image gives wrong colours. The last is inside, at 12 / 2 = 6 and 8 / 3 = 2. The
        // corner (0, 0) is left to the alpha check below.
        for (const auto& [x, y] :
             {std::pair{1, 0}, {width - 1, 0}, {0, height - 1}, {width - 1, height - 1}, {width / 2, height / 3}}) {
            const auto expected = DorvTestFixtures::cardColour(x, y, width, height);
            const std::vector<double> pixel = image.getpoint(x, y);
            // Stops before the loop would read past the end of a pixel with fewer than three
            // bands.
            ASSERT_GE(pixel.size(), 3u);
            for (int band = 0; band < 3; ++band)
                EXPECT_NEAR(pixel[size_t(band)], expected[size_t(band)], 1) << x << "," << y << " band " << band;
        }
        // Only the PAM is transparent, at its top left.
        const std::vector<double> corner = image.getpoint(0, 0);
        // A pixel without a fourth band has no alpha and counts as opaque, 255. For "g" that would
        // fail, so its output must have kept the alpha band, with 0 at this corner.
        EXPECT_EQ(corner.size() == 4 ? corner[3] : 255, std::string(name) == "g" ? 0 : 255);
    }
    batch.clear();
}

} // namespace
