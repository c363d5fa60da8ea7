// SPDX-License-Identifier: MIT
#include "staging/BatchQueue.h"

#include "install/FileFingerprint.h"
#include "install/FilePath.h"
#include "model/Cancelled.h"
#include "model/DorvError.h"
#include "model/TaskCancellation.h"
#include "pipeline/ImagePipeline.h"
#include "pipeline/PixelBudget.h"
#include "staging/ConcurrencyGate.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

class BatchQueue::LiveRuns {
public:
    void add()
    {
        std::lock_guard lock(mutex_);
        ++count_;
    }
    void remove()
    {
        {
            std::lock_guard lock(mutex_);
            --count_;
        }
        ended_.notify_all();
    }
    bool waitForNone(std::chrono::milliseconds bound)
    {
        std::unique_lock lock(mutex_);
        return ended_.wait_for(lock, bound, [this] { return count_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    qsizetype count_ = 0;
};

namespace {

// The staging jobs' own pool, apart from Qt's global one. Each run's window
// bounds its jobs; the spare threads only serve a cancelled run that is still
// draining while the next one starts.
QThreadPool& stagingPool()
{
    static QThreadPool pool;
    static std::once_flag once;
    std::call_once(once, [] {
        pool.setMaxThreadCount(std::max(8, 4 * QThread::idealThreadCount()));
        pool.setObjectName(QStringLiteral("DorvStaging"));
    });
    return pool;
}

// The image pipeline as staging work: one decode per job, each output
// encoded with the registry's choice of encoder.
class PipelineWork final : public StagingPipeline {
public:
    PipelineWork(std::shared_ptr<const ImagePipeline> pipeline, EncoderRegistry registry)
        : pipeline_(std::move(pipeline)), registry_(std::move(registry))
    {
    }

    std::unique_ptr<StagingPipeline::Decoded> decodeStill(const SourceImage& source) const override
    {
        return std::make_unique<Decoded>(DecodedSource::still(pipeline_->decodeStill(source)));
    }
    std::unique_ptr<StagingPipeline::Decoded> decodeAnimation(const SourceImage& source) const override
    {
        return std::make_unique<Decoded>(DecodedSource::animated(pipeline_->decodeAnimation(source)));
    }
    EncodedOutput encode(const StagingPipeline::Decoded& decoded, const OutputSpec& spec) const override
    {
        return pipeline_->encode(static_cast<const Decoded&>(decoded).source, spec, registry_);
    }
    EncodedOutput encodeTaking(std::unique_ptr<StagingPipeline::Decoded> decoded, const OutputSpec& spec) const override
    {
        DecodedSource source = std::move(static_cast<Decoded&>(*decoded).source);
        decoded.reset();
        return pipeline_->encodeTaking(std::move(source), spec, registry_);
    }
    qint64 memoryCost(const EncodeJob& job) const override { return PixelBudget::jobCost(job); }
    qint64 memoryBudget() const override { return pipeline_->budget().memoryBytes(); }
    qint64 memoryRoom() const override { return std::min(memoryBudget(), PixelBudget::roomOnMachine()); }

private:
    struct Decoded final : StagingPipeline::Decoded {
        explicit Decoded(DecodedSource s) : source(std::move(s)) {}
        DecodedSource source;
    };

    std::shared_ptr<const ImagePipeline> pipeline_;
    EncoderRegistry registry_;
};

// A plain write that replaces any file of that name.
void writeBytes(const fs::path& file, const QByteArray& bytes)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category());
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            throw std::system_error(err, std::generic_category());
        }
        data += n;
        left -= n;
    }
    if (::close(fd) != 0)
        throw std::system_error(errno, std::generic_category());
}

// A run counts as live from its making until the last of its members is gone.
class Liveness {
public:
    explicit Liveness(std::shared_ptr<BatchQueue::LiveRuns> runs) : runs_(std::move(runs)) { runs_->add(); }
    ~Liveness() { runs_->remove(); }
    Liveness(const Liveness&) = delete;
    Liveness& operator=(const Liveness&) = delete;

private:
    std::shared_ptr<BatchQueue::LiveRuns> runs_;
};

// One run: the window over its jobs, its gate and the stream's producer end.
// Jobs hold the run, never the stream object, so they outlive the consumer
// safely; the run ends with the last job that holds it.
class Run : public std::enable_shared_from_this<Run> {
public:
    Run(const BatchQueue& queue, std::shared_ptr<BatchQueue::LiveRuns> live, QList<EncodeJob> jobs, fs::path directory,
        BatchEventStream::Sender sender)
        : live_(std::move(live)),
          work_(queue.work()),
          jobs_(std::move(jobs)),
          directory_(std::move(directory)),
          sender_(std::move(sender)),
          stop_(sender_.stopToken()),
          gate_(std::max<qint64>(1, queue.maxConcurrentRAW())),
          budget_(work_->memoryBudget()),
          room_(std::min(budget_, work_->memoryRoom()))
    {
    }

    void start(qint64 window)
    {
        std::lock_guard lock(mutex_);
        window_ = window;
        fillLocked();
        if (active_ == 0)
            sender_.finish();
    }

private:
    // Starts jobs in list order while the window has room and the next
    // job's memory fits beside the running ones (always when none runs).
    void fillLocked()
    {
        while (active_ < window_ && next_ < jobs_.size()) {
            qint64 cost = work_->memoryCost(jobs_.at(next_));
            if (cost > budget_)
                cost = 0; // fails from its header, holding nothing
            // Beyond what the machine has now, it waits to run alone.
            if (active_ > 0 && cost > room_ - held_)
                return;
            startNextLocked(cost);
        }
    }

    void startNextLocked(qint64 cost)
    {
        const qsizetype index = next_++;
        ++active_;
        held_ += cost;
        std::shared_ptr<Run> self = shared_from_this();
        stagingPool().start([self, index, cost] {
            self->processJob(self->jobs_.at(index));
            self->jobEnded(cost);
        });
    }

    void jobEnded(qint64 cost)
    {
        std::lock_guard lock(mutex_);
        --active_;
        held_ -= cost;
        if (!stop_.stop_requested())
            fillLocked();
        if (active_ == 0)
            sender_.finish();
    }

    void failAll(const EncodeJob& job, const DorvError& error)
    {
        for (const OutputSpec& spec : job.specs)
            sender_.yield(BatchEvent::outputFailed(job.id, spec.id, error));
    }

    std::unique_ptr<StagingPipeline::Decoded> decode(const SourceImage& source)
    {
        switch (source.kind) {
        case SourceKind::animated:
            return work_->decodeAnimation(source);
        case SourceKind::raw: {
            if (!gate_.acquire(stop_))
                throw Cancelled();
            // The permit covers the decode only, never the encodes.
            struct Permit {
                ConcurrencyGate& gate;
                ~Permit() { gate.release(); }
            } permit{gate_};
            return work_->decodeStill(source);
        }
        default:
            return work_->decodeStill(source);
        }
    }

    void processJob(const EncodeJob& job)
    {
        if (stop_.stop_requested())
            return;
        TaskCancellation::Scope scope(stop_);
        sender_.yield(BatchEvent::jobStarted(job.id));

        // Taken before the read: a source changed during or after it then
        // never matches at Convert, so stale bytes are never taken for it.
        const auto sourceFingerprint = FileFingerprint::ofTarget(FilePath::fromURL(job.source.url));
        std::unique_ptr<StagingPipeline::Decoded> decoded;
        try {
            decoded = decode(job.source);
        } catch (const Cancelled&) {
            return;
        } catch (const std::bad_alloc&) {
            failAll(job, PixelBudget::memoryExhausted(job.source.url));
            return;
        } catch (...) {
            failAll(job, DorvError::wrapping(std::current_exception()));
            return;
        }

        for (qsizetype i = 0; i < job.specs.size(); ++i) {
            const OutputSpec& spec = job.specs[i];
            if (stop_.stop_requested())
                return;
            try {
                // The last output takes the decode, which then goes as soon
                // as its pixels are rendered.
                const EncodedOutput out = i + 1 == job.specs.size() ? work_->encodeTaking(std::move(decoded), spec)
                                                                    : work_->encode(*decoded, spec);
                TaskCancellation::check();
                const fs::path file =
                    directory_ / BatchQueue::stagedFileName(job.id, spec.id, spec.format).toStdString();
                writeBytes(file, out.data);
                sender_.yield(BatchEvent::outputCompleted(
                    EncodeResult{job.id, spec.id, FilePath::toURL(file), job.source.fileSize, out.data.size(),
                                 out.pixelWidth, out.pixelHeight, sourceFingerprint}));
            } catch (const Cancelled&) {
                return;
            } catch (const std::bad_alloc&) {
                sender_.yield(BatchEvent::outputFailed(job.id, spec.id, PixelBudget::memoryExhausted(job.source.url)));
            } catch (...) {
                sender_.yield(BatchEvent::outputFailed(job.id, spec.id, DorvError::wrapping(std::current_exception())));
            }
        }
    }

    // First, so it is the last member to go.
    Liveness live_;
    std::shared_ptr<const StagingPipeline> work_;
    QList<EncodeJob> jobs_;
    fs::path directory_;
    BatchEventStream::Sender sender_;
    std::stop_token stop_;
    ConcurrencyGate gate_;
    std::mutex mutex_;
    qsizetype next_ = 0;
    qsizetype active_ = 0;
    qint64 window_ = 0;
    const qint64 budget_;
    const qint64 room_; // the budget as far as the machine could give it at the start
    qint64 held_ = 0;   // the memory cost of the running jobs
};

} // namespace

BatchQueue::BatchQueue(std::shared_ptr<const ImagePipeline> pipeline, EncoderRegistry registry, qint64 maxConcurrent,
                       qint64 maxConcurrentRAW)
    : BatchQueue(std::make_shared<PipelineWork>(std::move(pipeline), std::move(registry)), maxConcurrent,
                 maxConcurrentRAW)
{
}

BatchQueue::BatchQueue(std::shared_ptr<const StagingPipeline> work, qint64 maxConcurrent, qint64 maxConcurrentRAW)
    : live_(std::make_shared<LiveRuns>()),
      work_(std::move(work)),
      maxConcurrent_(maxConcurrent),
      maxConcurrentRAW_(maxConcurrentRAW)
{
}

std::unique_ptr<BatchEventStream> BatchQueue::run(QList<EncodeJob> jobs, fs::path stagingDirectory)
{
    auto stream = std::make_unique<BatchEventStream>();
    auto run = std::make_shared<Run>(*this, live_, std::move(jobs), std::move(stagingDirectory), stream->sender());
    run->start(maxConcurrent_);
    return stream;
}

bool BatchQueue::waitForRuns(std::chrono::milliseconds bound)
{
    return live_->waitForNone(bound);
}

QString BatchQueue::stagedFileName(const QUuid& jobID, const QUuid& specID, OutputFormat format)
{
    return jobID.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('-') +
           specID.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('.') + format.fileExtension();
}
