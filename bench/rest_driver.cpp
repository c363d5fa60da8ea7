// SPDX-License-Identifier: MIT
// The resting-memory driver of bench/resting.py: a real session imports and
// stages image files with the app's queue, pipeline and encoders, then sits
// idle; prints one JSON line with the process's peak, its resident size at
// rest SETTLE seconds after the run ended and SETTLE seconds after Clear,
// then after a malloc_trim of its own (what the allocator still kept), with
// what the heap and libvips hold at each point.
//
//   dorv_rest_driver FORMAT SETTLE FILE...
#include "encoders/EncoderRegistry.h"
#include "install/FilePath.h"
#include "persistence/BatchPersistence.h"
#include "persistence/UserDefaults.h"
#include "pipeline/ImagePipeline.h"
#include "session/Batch.h"
#include "session/FreedMemory.h"
#include "staging/BatchQueue.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include <malloc.h>
#include <vips/vips.h>

namespace {

// A field of /proc/self/status in kB.
long long statusKB(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stoll(line.substr(field.size() + 1));
    }
    return -1;
}

struct Sample {
    long long rssKB;
    long long heapInUseKB; // malloc's live chunks, mmapped ones included
    long long heapFreeKB;  // freed chunks malloc keeps
    long long vipsKB;      // pixel buffers libvips holds
    int vipsCached;        // operations in libvips' cache

    std::string json() const
    {
        return "{\"rss_kb\": " + std::to_string(rssKB) + ", \"heap_in_use_kb\": " + std::to_string(heapInUseKB) +
               ", \"heap_free_kb\": " + std::to_string(heapFreeKB) + ", \"vips_kb\": " + std::to_string(vipsKB) +
               ", \"vips_cached\": " + std::to_string(vipsCached) + "}";
    }
};

Sample sample()
{
    const struct mallinfo2 heap = ::mallinfo2();
    return Sample{statusKB("VmRSS"), (long long)((heap.uordblks + heap.hblkhd) / 1024),
                  (long long)(heap.fordblks / 1024), (long long)(vips_tracked_get_mem() / 1024), vips_cache_get_size()};
}

// Runs the event loop for `seconds`.
void settle(int seconds)
{
    QTimer::singleShot(seconds * 1000, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    FreedMemory::returnPromptly(); // as the app's main does
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::cerr << "usage: dorv_rest_driver FORMAT SETTLE FILE...\n";
        return 2;
    }
    const auto format = OutputFormat::fromRawValue(QString::fromLocal8Bit(argv[1]));
    if (!format) {
        std::cerr << "unknown format\n";
        return 2;
    }
    const int settleSeconds = std::stoi(argv[2]);
    QList<QUrl> urls;
    for (int i = 3; i < argc; ++i)
        urls.append(FilePath::toURL(argv[i]));

    QTemporaryDir scratch;
    const std::filesystem::path dir = scratch.path().toStdString();
    UserDefaults defaults(QString::fromStdString((dir / "settings.ini").native()));
    const EncoderRegistry registry = EncoderRegistry::ofProcess();
    auto queue = std::make_shared<BatchQueue>(std::make_shared<const ImagePipeline>(), registry,
                                              Batch::maxConcurrentJobs(QThread::idealThreadCount()), 2);
    const OutputPlan plan(*format, 0.82, std::nullopt, QString(), OutputDestination::alongside());
    Batch batch(plan, queue, registry, dir / "staging", BatchPersistence(&defaults), std::chrono::milliseconds(0));

    // Done once the import has landed and no output waits or stages.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (batch.lastImport() && batch.activity().importingCount == 0 && !batch.assetSets().isEmpty() &&
            !batch.isProcessing())
            QCoreApplication::quit();
    });
    poll.start(20);
    const auto runStart = std::chrono::steady_clock::now();
    batch.importURLs(urls, ImportBehavior::stageOnly);
    QCoreApplication::exec();
    poll.stop();
    const double runSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - runStart).count();

    qint64 staged = 0;
    qint64 failed = 0;
    for (const AssetSet& set : batch.assetSets()) {
        for (const Output& output : set.outputs) {
            if (output.isStaged())
                ++staged;
            else
                ++failed;
        }
    }
    const Sample ended = sample();
    settle(settleSeconds);
    const Sample rest = sample();
    const long long peakKB = statusKB("VmHWM");
    batch.clear();
    settle(settleSeconds);
    const Sample cleared = sample();
    // What is left once malloc has given back all it can.
    const auto trimStart = std::chrono::steady_clock::now();
    ::malloc_trim(0);
    const double trimMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - trimStart).count();
    const Sample trimmed = sample();

    std::printf("{\"staged\": %lld, \"failed\": %lld, \"run_s\": %.1f, \"peak_kb\": %lld, \"ended\": %s, \"rest\": %s, "
                "\"cleared\": %s, \"trim_ms\": %.1f, \"trimmed\": %s}\n",
                (long long)staged, (long long)failed, runSeconds, peakKB, ended.json().c_str(), rest.json().c_str(),
                cleared.json().c_str(), trimMs, trimmed.json().c_str());
    return failed == 0 ? 0 : 1;
}
