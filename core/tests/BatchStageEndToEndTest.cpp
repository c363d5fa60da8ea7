// SPDX-License-Identifier: MIT
// A session over the real staging queue, pipeline and encoders: a folder of
// generated images imported and every planned output staged.
#include "BatchTestSupport.h"

#include "pipeline/ImagePipeline.h"
#include "staging/BatchQueue.h"

#include <vips/vips8>

namespace {

using namespace dorvtest;
namespace fs = std::filesystem;

// The outputs cover every format there is, while what can be encoded depends on the machine, so
// each output is held to one of two results: a staged file that matches its reported size and
// dimensions, or a failure that carries the registry's reason.
TEST(BatchStageEndToEnd, FolderStagesEveryOutputInEveryFormat)
{
    application();
    ScratchDir root;
    const fs::path folder = root / "pictures";
    fs::create_directories(folder / "nested");
    // The two numbers tell number order from plain text order, which would put photo10 before
    // photo2.
    DorvTestFixtures::writeJPEG(folder / "photo10.jpg", 48, 32);
    DorvTestFixtures::writePNGWithAlpha(folder / "photo2.png", 40, 24);
    DorvTestFixtures::writeWebPStill(folder / "nested" / "still.webp", 30, 30);

    QList<OutputDefinition> outputs;
    // One definition per format, so the 6 outputs expected per image below must change when a
    // format is added.
    for (OutputFormat format : OutputFormat::allCases())
        outputs.append(definition(format.rawValue(), format, 0.7));
    const EncoderRegistry registry = EncoderRegistry::ofProcess();
    auto queue = std::make_shared<BatchQueue>(std::make_shared<const ImagePipeline>(), registry, 3, 2);
    UserDefaults defaults(QString::fromStdString((root / "settings.ini").native()));
    // Staging goes beside the pictures folder, not into it, so staged files cannot upset the entry
    // count at the end.
    const fs::path session = root / "staging";
    Batch batch(multiPlan(outputs), queue, registry, session, BatchPersistence(&defaults), std::chrono::milliseconds(0),
                std::make_shared<CountingAccess>());

    batch.importURLs({fileURL(folder)}, ImportBehavior::stageOnly);
    // Both conditions are needed: while the import is still going, no run may have begun, and a
    // wait on isStaging() alone could end before there is anything to check.
    spinUntil([&] { return batch.activity().importingCount == 0 && !batch.isStaging(); });

    ASSERT_EQ(batch.assetSets().size(), 3);
    QStringList order;
    for (const AssetSet& set : batch.assetSets())
        order.append(set.source.url.fileName());
    // The nested image comes first, then the folder's own images with 2 before 10.
    EXPECT_EQ(order, (QStringList{"still.webp", "photo2.png", "photo10.jpg"}));

    qint64 staged = 0;
    for (const AssetSet& set : batch.assetSets()) {
        ASSERT_EQ(set.outputs.size(), 6);
        for (const Output& output : set.outputs) {
            const OutputFormat format = output.definition.format;
            if (!registry.availability(format).isAvailable()) {
                // A format this machine cannot write fails with its reason.
                const auto* failed = output.state.as<OutputState::Failed>();
                ASSERT_TRUE(failed) << format.rawValue().toStdString();
                // The reason can be dereferenced here because the format is known to be
                // unavailable on this branch.
                EXPECT_EQ(
                    failed->failure.message,
                    DorvError::encoderUnavailable(format, *registry.availability(format).reason()).errorDescription());
                continue;
            }
            const auto* done = output.state.as<OutputState::Staged>();
            ASSERT_TRUE(done) << set.source.url.fileName().toStdString() << " " << format.rawValue().toStdString();
            const auto file = batch.previewURL(output.id);
            ASSERT_TRUE(file);
            const fs::path path = FilePath::fromURL(*file);
            EXPECT_EQ(path.parent_path(), session);
            EXPECT_EQ(path.filename().native(), BatchQueue::stagedFileName(set.id(), output.id, format).toStdString());
            EXPECT_EQ(qint64(fs::file_size(path)), done->info.byteCount);
            const vips::VImage image = vips::VImage::new_from_file(path.c_str());
            // A missing dimension becomes -1, which no decoded image has, so it fails the
            // comparison instead of throwing.
            EXPECT_EQ(image.width(), done->info.pixelWidth.value_or(-1));
            EXPECT_EQ(image.height(), done->info.pixelHeight.value_or(-1));
            ++staged;
        }
        // A snippet is there even when some formats failed, and with nothing converted it uses
        // planned names.
        ASSERT_TRUE(set.snippet);
        EXPECT_EQ(set.snippet->nameSource, Snippet::NameSource::planned);
    }
    // Formats skipped above add nothing, so this floor of 12 out of 18 possible outputs keeps the
    // test from passing with too little staged.
    EXPECT_GE(staged, 3 * 4); // JPEG, PNG, WebP and GIF are always writable
    EXPECT_TRUE(batch.canConvert());
    // Nothing was written next to the sources.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3);
}

// An animation longer than can be read fails its outputs with a message
// that says so, not as an unreadable file.
TEST(BatchStageEndToEnd, OverlongAnimationSaysItHasTooManyFrames)
{
    application();
    ScratchDir root;
    const fs::path file = root / "frames4098.gif";
    DorvTestFixtures::writeTinyGIFAnimation(file, 4098);
    const EncoderRegistry registry = EncoderRegistry::ofProcess();
    auto queue = std::make_shared<BatchQueue>(std::make_shared<const ImagePipeline>(), registry, 1, 1);
    UserDefaults defaults(QString::fromStdString((root / "settings.ini").native()));
    Batch batch(singlePlan(OutputFormat::gif), queue, registry, root / "staging", BatchPersistence(&defaults),
                std::chrono::milliseconds(0), std::make_shared<CountingAccess>());

    batch.importURLs({fileURL(file)}, ImportBehavior::stageOnly);
    spinUntil([&] { return batch.activity().importingCount == 0 && !batch.isStaging(); });

    ASSERT_EQ(batch.assetSets().size(), 1);
    const AssetSet& set = batch.assetSets().at(0);
    // The import still accepts the file and records its real frame count; the limit shows up
    // later, as a failed output.
    EXPECT_EQ(set.source.kind, SourceKind::animated);
    EXPECT_EQ(set.source.frameCount, 4098);
    ASSERT_EQ(set.outputs.size(), 1);
    const auto* failed = set.outputs.at(0).state.as<OutputState::Failed>();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->failure.message, "frames4098.gif has more frames than Dorv can read.");
}

} // namespace
