// SPDX-License-Identifier: MIT
// The staging driver of bench/run.py: stages image files with the app's own
// staging queue, image pipeline and encoders, as a session does, and prints
// one JSON line with the counts. Peak memory is measured from outside.
//
//   dorv_stage_driver FORMAT[:auto] JOBS OUTDIR FILE...
//
// JOBS 0 takes the session's window for this machine's processors.
#include "encoders/EncoderRegistry.h"
#include "install/FilePath.h"
#include "pipeline/ImagePipeline.h"
#include "session/FreedMemory.h"
#include "pipeline/SourceClassifier.h"
#include "session/Batch.h"
#include "staging/BatchEventStream.h"
#include "staging/BatchQueue.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    FreedMemory::returnPromptly(); // as the app's main does
    QCoreApplication app(argc, argv);
    if (argc < 5) {
        std::cerr << "usage: dorv_stage_driver FORMAT[:auto] JOBS OUTDIR FILE...\n";
        return 2;
    }
    const QString formatArg = QString::fromLocal8Bit(argv[1]);
    const bool automatic = formatArg.endsWith(QStringLiteral(":auto"));
    const auto format = OutputFormat::fromRawValue(formatArg.section(QLatin1Char(':'), 0, 0));
    if (!format) {
        std::cerr << "unknown format\n";
        return 2;
    }
    qint64 jobs = std::stoll(argv[2]);
    if (jobs <= 0)
        jobs = Batch::maxConcurrentJobs(QThread::idealThreadCount());
    const std::filesystem::path outdir = argv[3];
    std::filesystem::create_directories(outdir);

    QList<EncodeJob> list;
    for (int i = 4; i < argc; ++i) {
        const SourceImage source = SourceClassifier::inspect(FilePath::toURL(argv[i]));
        OutputSpec spec;
        spec.id = QUuid::createUuid();
        spec.format = *format;
        spec.autoOptimize = automatic;
        list.append(EncodeJob{source.id, source, {spec}});
    }

    BatchQueue queue(std::make_shared<const ImagePipeline>(), EncoderRegistry::ofProcess(), jobs, 2);
    std::unique_ptr<BatchEventStream> stream = queue.run(list, outdir);
    qint64 staged = 0;
    qint64 failed = 0;
    qint64 bytes = 0;
    QObject::connect(stream.get(), &BatchEventStream::eventArrived, [&](const BatchEvent& event) {
        if (const auto* done = std::get_if<BatchEvent::OutputCompleted>(&event.value)) {
            ++staged;
            bytes += done->result.outputBytes;
        } else if (const auto* fail = std::get_if<BatchEvent::OutputFailed>(&event.value)) {
            ++failed;
            std::cerr << fail->error.errorDescription().toStdString() << "\n";
        }
    });
    QObject::connect(stream.get(), &BatchEventStream::finished, &app, &QCoreApplication::quit);
    app.exec();
    std::printf("{\"staged\": %lld, \"failed\": %lld, \"bytes\": %lld, \"jobs\": %lld}\n", (long long)staged,
                (long long)failed, (long long)bytes, (long long)jobs);
    return failed == 0 ? 0 : 1;
}
