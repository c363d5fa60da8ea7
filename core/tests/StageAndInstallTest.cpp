// SPDX-License-Identifier: MIT
// A whole staging run and convert through the real pipeline, encoders and
// engine: generated images staged in every format, fixed and automatic
// quality, then installed alongside their sources.
#include "EventLoop.h"
#include "ImageFixtures.h"
#include "QtPrinters.h"
#include "ScratchDir.h"

#include "encoders/DorvlibAutoEncoder.h"
#include "encoders/EncoderRegistry.h"
#include "encoders/ImageIOEncoder.h"
#include "install/FileFingerprint.h"
#include "install/FilePath.h"
#include "install/NamingEngine.h"
#include "install/OutputTag.h"
#include "pipeline/ImagePipeline.h"
#include "pipeline/SourceClassifier.h"
#include "staging/BatchQueue.h"
#include "staging/TempStore.h"

#include <gtest/gtest.h>
#include <vips/vips8>

#include <map>
#include <set>

namespace fs = std::filesystem;
using dorvtest::readFile;
using dorvtest::ScopedTmpDir;
using dorvtest::ScratchDir;
using dorvtest::spinUntil;

namespace {

// Maps the full path of every regular file below the folder to its bytes. Folders are left out, so
// comparing two snapshots shows added, lost and changed files, but not an empty folder.
std::map<fs::path, std::string> contents(const fs::path& dir)
{
    std::map<fs::path, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file())
            files[entry.path()] = readFile(entry.path());
    return files;
}

// Gives the format detection only the bytes and not the file name, so a wrong extension cannot
// help or hinder it. The callers here read just the width. It throws if libvips does not start,
// which fails the test.
vips::VImage decodeFile(const fs::path& file)
{
    if (vips_init("dorv-tests") != 0)
        throw std::runtime_error("libvips did not start");
    const std::string bytes = readFile(file);
    return vips::VImage::new_from_buffer(bytes.data(), bytes.size(), "",
                                         vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
}

OutputDefinition definition(OutputFormat format, bool automatic)
{
    OutputDefinition d;
    // The id must differ between the two variants of a format, hence the ending for the automatic
    // one.
    d.id = format.rawValue() + (automatic ? QStringLiteral(".auto") : QString());
    d.format = format;
    d.quality = 0.7;
    d.autoOptimize = automatic;
    // The suffix becomes part of the installed name and keeps the two variants apart: logo.png
    // with automatic PNG gives logo-auto.png.
    d.variantSuffix = automatic ? QStringLiteral("auto") : QString();
    return d;
}

} // namespace

TEST(StageAndInstall, EveryFormatAlongsideTheOriginals)
{
    ScratchDir root;
    const fs::path pics = root / "pics";
    fs::create_directories(pics);
    fs::create_directories(root / "tmp");
    // This has to come before the first TempStore call, so that the staging root lands in this
    // folder. The last check of the test relies on it.
    ScopedTmpDir tmp(root / "tmp");

    DorvTestFixtures::writeJPEG(pics / "photo.jpg", 48, 32);
    DorvTestFixtures::writePNGWithAlpha(pics / "logo.png", 40, 24);
    DorvTestFixtures::writeWebPStill(pics / "still.webp", 30, 30);
    DorvTestFixtures::writeGIFAnimation(pics / "spin.gif", 20, 16, {100, 150, 200}, true, 0);
    // Taken before anything is staged or installed, so it holds exactly the four sources.
    const auto sourcesBefore = contents(pics);

    TempStore::purge();
    const fs::path session = TempStore::makeSessionDirectory();
    ASSERT_EQ(session.parent_path(), TempStore::root());

    QList<OutputDefinition> definitions;
    for (OutputFormat format : OutputFormat::allCases())
        for (bool automatic : {false, true})
            definitions.push_back(definition(format, automatic));
    // The same plan is used for planning the specs and later for installing, so both steps work
    // from the same destination.
    const OutputPlan plan(definitions, QString(), OutputDestination::alongside(), std::nullopt);

    QList<EncodeJob> jobs;
    std::map<QUuid, OutputDefinition> definitionOf;
    std::map<QUuid, SourceImage> sourceOf;
    for (const char* name : {"photo.jpg", "logo.png", "still.webp", "spin.gif"}) {
        EncodeJob job;
        job.source = SourceClassifier::inspect(FilePath::toURL(pics / name));
        // The job takes over the id of its source. Results carry only a job id and a spec id, and
        // the maps below lead from these back to the source and the definition.
        job.id = job.source.id;
        ASSERT_EQ(job.source.kind, std::string(name) == "spin.gif" ? SourceKind::animated : SourceKind::still) << name;
        for (const OutputDefinition& d : definitions) {
            // Each pair of source and definition gets its own id, so definitionOf ends with 48
            // entries, not 12.
            job.specs.push_back(OutputSpec::planned(QUuid::createUuid(), d, plan));
            definitionOf[job.specs.back().id] = d;
        }
        sourceOf[job.id] = job.source;
        jobs.push_back(job);
    }

    const EncoderRegistry registry = EncoderRegistry::ofProcess();
    BatchQueue queue(std::make_shared<const ImagePipeline>(), registry, 3, 2);
    dorvtest::app();
    // Events and the flag are declared before the stream because the handlers capture them by
    // reference: locals are destroyed in reverse order, so the stream goes first.
    std::vector<BatchEvent> events;
    bool finished = false;
    std::unique_ptr<BatchEventStream> stream = queue.run(jobs, session);
    QObject::connect(stream.get(), &BatchEventStream::eventArrived, [&](const BatchEvent& e) { events.push_back(e); });
    QObject::connect(stream.get(), &BatchEventStream::finished, [&] { finished = true; });
    spinUntil([&] { return finished; });

    // Every spec reports once; failures are only those this machine or the
    // format explains.
    std::vector<EncodeResult> staged;
    std::size_t reports = 0;
    // Events of other types are passed over and do not count as reports.
    for (const BatchEvent& e : events) {
        if (const auto* done = std::get_if<BatchEvent::OutputCompleted>(&e.value)) {
            staged.push_back(done->result);
            ++reports;
        } else if (const auto* failed = std::get_if<BatchEvent::OutputFailed>(&e.value)) {
            ++reports;
            const OutputFormat format = definitionOf.at(failed->specID).format;
            const bool animated = sourceOf.at(failed->jobID).kind == SourceKind::animated;
            const bool softAlpha = sourceOf.at(failed->jobID).url.fileName() == QStringLiteral("logo.png");
            // The order of the branches matters: an animation in a format without animation must
            // give this error, whether or not the encoder is available.
            if (animated && !format.supportsAnimation()) {
                EXPECT_EQ(failed->error, DorvError::animationUnsupported(format));
            } else if (softAlpha && format == OutputFormat::gif && definitionOf.at(failed->specID).autoOptimize) {
                EXPECT_EQ(failed->error,
                          DorvError::encoderUnavailable(format, DorvlibAutoEncoder::softTransparencyReason()));
            } else {
                EXPECT_EQ(failed->error,
                          DorvError::encoderUnavailable(format, ImageIOEncoder::unavailableReason(format)))
                    << failed->error.errorDescription().toStdString();
                // The error alone is not enough: the registry must also say that the format is
                // unavailable here.
                EXPECT_FALSE(registry.availability(format).isAvailable());
            }
        }
    }
    // Four sources times twelve specs, which are six formats in two variants, make 48. A lost or
    // doubled report changes the sum.
    EXPECT_EQ(reports, 4u * 12u);
    // JPEG, PNG, WebP and GIF at least (less the soft-alpha GIF), and the
    // animation's GIF and WebP, both ways.
    EXPECT_GE(staged.size(), 3u * 8u - 1u + 4u);

    for (const EncodeResult& r : staged) {
        const fs::path file = FilePath::fromURL(r.outputURL);
        EXPECT_EQ(file.parent_path(), session);
        EXPECT_EQ(static_cast<qint64>(fs::file_size(file)), r.outputBytes);
        const vips::VImage image = decodeFile(file);
        // No real image is -1 wide, so a result without a width fails here instead of passing
        // unnoticed.
        EXPECT_EQ(image.width(), r.pixelWidth.value_or(-1)) << file;
    }

    // Convert: every staged file goes next to its source under a free name.
    std::set<fs::path> installed;
    for (const EncodeResult& r : staged) {
        const OutputDefinition& d = definitionOf.at(r.specID);
        const InstalledOutput out = NamingEngine::install(r.outputURL, sourceOf.at(r.jobID).url, d, plan);
        const fs::path file = FilePath::fromURL(out.url);
        EXPECT_EQ(file.parent_path(), pics);
        // The insertion fails if two outputs were given the same path, which would mean that one
        // had replaced the other.
        EXPECT_TRUE(installed.insert(file).second) << file;
        EXPECT_TRUE(out.undoable);
        EXPECT_TRUE(OutputTag::isTagged(file)) << file;
        // The fingerprint is taken from the file in its final state, with the tag already on it,
        // and must equal the recorded one.
        EXPECT_EQ(FileFingerprint::of(file), out.fingerprint);
        // Installing uses up the staged file, so each result can be installed only once.
        EXPECT_FALSE(fs::exists(FilePath::fromURL(r.outputURL)));
        EXPECT_EQ(decodeFile(file).width(), r.pixelWidth.value_or(-1)) << file;
    }
    // photo.jpg is taken by the source, so the fixed JPEG without a suffix moves on to number 2.
    // The same happens to spin.gif.
    EXPECT_TRUE(installed.contains(pics / "photo-2.jpg")) << "the source itself is never a candidate";
    EXPECT_TRUE(installed.contains(pics / "logo-auto.png"));
    EXPECT_TRUE(installed.contains(pics / "spin-2.gif"));
    // Outputs that failed must not have left partial files behind either.
    EXPECT_TRUE(fs::is_empty(session));

    // The originals are untouched and everything new is an installed output.
    const auto after = contents(pics);
    for (const auto& [file, bytes] : sourcesBefore)
        EXPECT_EQ(after.at(file), bytes) << file;
    // The sum rules out leftovers of the installation: each file in the folder is a source or a
    // recorded output.
    EXPECT_EQ(after.size(), sourcesBefore.size() + installed.size());
    for (const auto& entry : fs::directory_iterator(root.path()))
        EXPECT_TRUE(entry.path() == pics || entry.path() == root / "tmp") << entry.path();
}
