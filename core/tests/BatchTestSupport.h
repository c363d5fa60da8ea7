// SPDX-License-Identifier: MIT
#pragma once

#include "CountingAccess.h"
#include "ImageFixtures.h"
#include "QtPrinters.h"
#include "ScratchDir.h"
#include "encoders/EncoderRegistry.h"
#include "install/FilePath.h"
#include "persistence/BatchPersistence.h"
#include "persistence/UserDefaults.h"
#include "session/Batch.h"
#include "staging/BatchEventStream.h"
#include "staging/BatchRunning.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

// Reaches the session's private steps and bookkeeping, so a test can hand it
// an event of a run that is no longer current.
class BatchTestAccess {
public:
    static qint64 generation(const Batch& batch) { return batch.generation_; }
    static void handleEvent(Batch& batch, const BatchEvent& event, qint64 run) { batch.handleEvent(event, run); }
    static void runFinished(Batch& batch, qint64 run) { batch.runFinished(run); }
    static std::filesystem::path fallbackStagingDirectory() { return Batch::fallbackStagingDirectory(); }
    static std::optional<QUuid> priority(const Batch& batch) { return batch.priorityAssetID_; }
    static qsizetype artifactCount(const Batch& batch) { return batch.artifacts_.size(); }
    static qsizetype undoRecordCount(const Batch& batch) { return batch.undoRecords_.size(); }
    static qsizetype leaseCount(const Batch& batch) { return batch.leases_.size(); }
    static qsizetype cohortCount(const Batch& batch) { return batch.cohorts_.size(); }
    static qint64 snippetBuilds(const Batch& batch) { return batch.snippetBuilds_; }
    static void setFreedMemoryRelease(Batch& batch, std::function<void()> release)
    {
        batch.releaseFreedMemory_ = std::move(release);
    }
    // A write into `folder` was refused, as the install reports it.
    static void requestAccess(Batch& batch, const QUrl& folder)
    {
        batch.setAccessRequest(AccessRequest{QUuid::createUuid(), folder, {}});
    }
    // A notice as the session posts them.
    static void postNotice(Batch& batch, const QString& message, QList<QUrl> revealURLs = {}, bool undoable = false)
    {
        batch.postNotice(BatchNotice::Kind::failure, message, std::move(revealURLs), undoable);
    }
    // The main-thread end of an import, as if its scan had found `imported`.
    static void finishImport(Batch& batch, const QList<Batch::ImportedSource>& imported)
    {
        batch.finishImport(imported, {}, QUuid::createUuid(), ImportBehavior::stageOnly, 0);
    }
};

namespace dorvtest {

// The test program's application object: the one already made (an
// interface test's own main makes a QApplication), else one made on first use.
inline QCoreApplication& application()
{
    if (QCoreApplication* existing = QCoreApplication::instance())
        return *existing;
    static int argc = 1;
    static char name[] = "dorv-batch-tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* instance = new QCoreApplication(argc, argv);
    return *instance;
}

// Runs the main thread's events until `done` holds; fails the test after 20 s
// rather than hang.
inline bool spinUntil(const std::function<bool()>& done)
{
    application();
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 20000) {
            ADD_FAILURE() << "condition not reached";
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::yield();
    }
    return true;
}

// Runs the events already posted (and those they post in turn).
inline void drain()
{
    application();
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

inline QUrl fileURL(const std::filesystem::path& path)
{
    return FilePath::toURL(path);
}

// What a staging job records of its source before reading it.
inline std::optional<FileFingerprint> sourceFingerprint(const EncodeJob& job)
{
    return FileFingerprint::ofTarget(FilePath::fromURL(job.source.url));
}

// A runner the test drives by hand: each run keeps its jobs and the producer
// end of its stream.
class FakeRunner final : public BatchRunning {
public:
    struct Run {
        QList<EncodeJob> jobs;
        std::filesystem::path directory;
        BatchEventStream::Sender sender;
    };

    std::unique_ptr<BatchEventStream> run(QList<EncodeJob> jobs, std::filesystem::path directory) override
    {
        auto stream = std::make_unique<BatchEventStream>();
        runs.append(Run{std::move(jobs), std::move(directory), stream->sender()});
        return stream;
    }

    QList<Run> runs;
};

inline OutputDefinition definition(const QString& id, OutputFormat format, double quality = 0.82,
                                   QString variantSuffix = {}, OutputScale scale = OutputScale::full())
{
    return OutputDefinition{id, format, quality, false, std::nullopt, scale, std::move(variantSuffix)};
}

inline OutputPlan singlePlan(OutputFormat format = OutputFormat::avif,
                             OutputDestination destination = OutputDestination::alongside(),
                             std::optional<qint64> maxDimension = std::nullopt)
{
    return OutputPlan(format, 0.82, maxDimension, QString(), std::move(destination));
}

inline OutputPlan multiPlan(QList<OutputDefinition> outputs,
                            OutputDestination destination = OutputDestination::alongside(), QString suffix = {})
{
    return OutputPlan(std::move(outputs), std::move(suffix), std::move(destination), std::nullopt);
}

// An automatic encoder that only answers availability.
class StubAutoEncoder final : public ImageEncoder {
public:
    StubAutoEncoder(OutputFormat format, bool available) : format_(format), available_(available) {}
    OutputFormat format() const override { return format_; }
    EncoderAvailability availability() const override
    {
        return available_ ? EncoderAvailability::available() : EncoderAvailability::unavailable(QStringLiteral("off"));
    }
    QByteArray encode(const DorvPlatform::Bitmap&, double) const override { return {}; }

private:
    OutputFormat format_;
    bool available_;
};

inline EncoderRegistry registryWithEngine(bool available)
{
    QList<std::shared_ptr<const ImageEncoder>> autos;
    for (OutputFormat format : {OutputFormat::webp, OutputFormat::png, OutputFormat::gif})
        autos.append(std::make_shared<StubAutoEncoder>(format, available));
    return EncoderRegistry::standard().withAutoEncoders(autos);
}

// One session over a fake runner, with its own staging folder, settings
// file and access provider.
class BatchFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        application();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        std::filesystem::create_directories(dir / "images");
        defaults = std::make_unique<UserDefaults>(QString::fromStdString((dir / "settings.ini").native()));
    }

    void TearDown() override
    {
        batch.reset();
        drain();
    }

    Batch& make(OutputPlan plan = singlePlan(), std::chrono::milliseconds debounce = std::chrono::milliseconds(0),
                EncoderRegistry registry = registryWithEngine(true))
    {
        batch = std::make_unique<Batch>(std::move(plan), runner, std::move(registry), dir / "staging",
                                        BatchPersistence(defaults.get()), debounce, access);
        return *batch;
    }

    // A small real image in the test's folder.
    std::filesystem::path image(const std::string& name, int width = 8, int height = 6)
    {
        const auto path = dir / "images" / name;
        std::filesystem::create_directories(path.parent_path());
        DorvTestFixtures::writePNGWithAlpha(path, width, height);
        return path;
    }

    // Imports and waits for the import to end.
    void importAndWait(const QList<QUrl>& urls, ImportBehavior behavior = ImportBehavior::stageOnly)
    {
        batch->importURLs(urls, behavior);
        spinUntil([&] { return batch->activity().importingCount == 0; });
    }

    FakeRunner::Run& lastRun() { return runner->runs.last(); }

    // Stages output `specID` of job `jobID` in the current run: writes a
    // staged file and sends its completion.
    void complete(const QUuid& jobID, const QUuid& specID, qint64 bytes = 100, const QString& extension = "png")
    {
        const auto file =
            dir / "staging" /
            (jobID.toString(QUuid::WithoutBraces) + "-" + specID.toString(QUuid::WithoutBraces) + "." + extension)
                .toStdString();
        writeFile(file, std::string(static_cast<size_t>(bytes), 'x'));
        std::optional<FileFingerprint> source;
        for (const EncodeJob& job : lastRun().jobs) {
            if (job.id == jobID)
                source = sourceFingerprint(job);
        }
        lastRun().sender.yield(
            BatchEvent::outputCompleted(EncodeResult{jobID, specID, fileURL(file), 1000, bytes, 8, 6, source}));
    }

    // Completes every spec of the last run, ends it and lets the session
    // apply it all.
    void completeRun()
    {
        for (const EncodeJob& job : lastRun().jobs) {
            lastRun().sender.yield(BatchEvent::jobStarted(job.id));
            for (const OutputSpec& spec : job.specs)
                complete(job.id, spec.id, 100, spec.format.fileExtension());
        }
        lastRun().sender.finish();
        const qsizetype runs = runner->runs.size();
        spinUntil([&] { return !batch->isStaging() || runner->runs.size() > runs; });
    }

    // Imports, stages every output of the import and waits for it all.
    void importAndStage(const QList<QUrl>& urls)
    {
        importAndWait(urls);
        completeRun();
    }

    // Converts every staged output and waits for the install to end.
    void convertAndWait()
    {
        batch->convertStaged();
        spinUntil([&] { return !batch->activity().isWriting; });
    }

    const Output& outputAt(qsizetype item, qsizetype output = 0) const
    {
        return batch->assetSets().at(item).outputs.at(output);
    }

    QList<OutputState> states() const
    {
        QList<OutputState> list;
        for (const AssetSet& set : batch->assetSets())
            for (const Output& output : set.outputs)
                list.append(output.state);
        return list;
    }

    ScratchDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::shared_ptr<CountingAccess> access = std::make_shared<CountingAccess>();
    std::shared_ptr<FakeRunner> runner = std::make_shared<FakeRunner>();
    std::unique_ptr<Batch> batch;
};

// Counts a session's change signals.
struct SignalCounts {
    explicit SignalCounts(Batch& batch)
    {
        QObject::connect(&batch, &Batch::outputPlanChanged, [this] { ++plan; });
        QObject::connect(&batch, &Batch::assetSetsChanged, [this] { ++assetSets; });
        QObject::connect(&batch, &Batch::activityChanged, [this] { ++activity; });
        QObject::connect(&batch, &Batch::noticesChanged, [this] { ++notices; });
        QObject::connect(&batch, &Batch::accessRequestChanged, [this] { ++accessRequest; });
        QObject::connect(&batch, &Batch::overwriteRequestChanged, [this] { ++overwriteRequest; });
        QObject::connect(&batch, &Batch::lastImportChanged, [this] { ++lastImport; });
    }
    int total() const { return plan + assetSets + activity + notices + accessRequest + overwriteRequest + lastImport; }

    int plan = 0, assetSets = 0, activity = 0, notices = 0, accessRequest = 0, overwriteRequest = 0, lastImport = 0;
};

} // namespace dorvtest
