// SPDX-License-Identifier: MIT
// A session that stages one picture and then quits as the app does, in a
// process of its own so that the test sees whether the process ends.
//
//   session_exit_child FOLDER MODE
//
// The session's staging folder is FOLDER/staging. MODE stuck: the encoder
// never returns, and the quit starts once it is inside it; ends: the encoder
// returns at once, and the quit starts once the output is staged. Exits 0
// when the quit returned, 7 (the status handed to the quit) when it ended the
// process itself, 3 on anything else.

#include "ImageFixtures.h"

#include "encoders/EncoderRegistry.h"
#include "install/FilePath.h"
#include "persistence/BatchPersistence.h"
#include "persistence/UserDefaults.h"
#include "pipeline/ImagePipeline.h"
#include "session/Batch.h"
#include "session/SessionExit.h"
#include "staging/BatchQueue.h"

#include <QCoreApplication>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int quitStatus = 7;

// A WebP encoder that, when stuck, waits for a wake-up nobody sends.
class StuckEncoder final : public ImageEncoder {
public:
    explicit StuckEncoder(bool stuck) : stuck_(stuck) {}

    OutputFormat format() const override { return OutputFormat::webp; }
    EncoderAvailability availability() const override { return EncoderAvailability::available(); }
    QByteArray encode(const DorvPlatform::Bitmap&, double) const override
    {
        entered = true;
        if (stuck_) {
            std::unique_lock lock(mutex_);
            never_.wait(lock, [] { return false; });
        }
        return QByteArray("RIFF");
    }

    mutable std::atomic<bool> entered{false};

private:
    const bool stuck_;
    mutable std::mutex mutex_;
    mutable std::condition_variable never_;
};

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3)
        return 3;
    const fs::path folder = argv[1];
    const std::string mode = argv[2];
    try {
        QCoreApplication application(argc, argv);
        DorvTestFixtures::writeJPEG(folder / "picture.jpg", 40, 30);

        const auto encoder = std::make_shared<StuckEncoder>(mode == "stuck");
        const EncoderRegistry registry({encoder}, {});
        UserDefaults defaults(QString::fromStdString((folder / "settings.ini").native()));
        Batch batch(OutputPlan(OutputFormat::webp, 0.82, std::nullopt, QString(), OutputDestination::alongside()),
                    std::make_shared<BatchQueue>(std::make_shared<const ImagePipeline>(), registry, 2, 2), registry,
                    folder / "staging", BatchPersistence(&defaults), std::chrono::milliseconds(0));
        batch.importURLs({FilePath::toURL(folder / "picture.jpg")}, ImportBehavior::stageOnly);

        const auto staged = [&] {
            return !batch.assetSets().isEmpty() && batch.assetSets().first().outputs.first().isStaged();
        };
        while (mode == "stuck" ? !encoder->entered.load() : !staged())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

        SessionExit::finish(batch, SessionExit::stagingBound, quitStatus);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 3;
    }
}
