// SPDX-License-Identifier: MIT
#include "install/FileFingerprint.h"
#include "install/FilePath.h"
#include "model/Cancelled.h"
#include "model/TaskCancellation.h"
#include "staging/BatchQueue.h"
#include "EventLoop.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <semaphore>
#include <stdexcept>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using dorvtest::readFile;
using dorvtest::ScratchDir;
using dorvtest::spinUntil;

namespace {

// Work that the test scripts: each source is decoded and encoded through
// hooks, and every call is recorded.
// Every call the work received, kept apart so it outlives the work.
struct Log {
    // Guards calls, which the run's jobs append to while the test is reading.
    std::mutex mutex;
    std::vector<std::string> calls;
    void record(std::string call)
    {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
    }
    // Returns a copy, so a caller can search it without holding the lock while jobs go on
    // recording.
    std::vector<std::string> snapshot()
    {
        std::lock_guard lock(mutex);
        return calls;
    }
    // Matches a whole entry, such as "encode s jpeg", and not a part of one.
    bool has(const std::string& call)
    {
        const auto c = snapshot();
        return std::find(c.begin(), c.end(), call) != c.end();
    }
};

// A scripted pipeline for the queue under test. Decodes and encodes are logged and then passed to
// the hooks, which can block, throw or return bytes. The hooks, costs, budget and room have no
// lock, so a test sets them before it starts the run.
class FakeWork : public StagingPipeline {
public:
    // Shared, so a test can copy the pointer and still read the calls after the work itself has
    // been destroyed.
    std::shared_ptr<Log> log = std::make_shared<Log>();

    // Carries the source along, so that encode() can tell which image it was given.
    struct Decoded : StagingPipeline::Decoded {
        SourceImage source;
    };

    std::function<void(const SourceImage&)> onDecode = [](const SourceImage&) {};
    // By default the bytes name their origin, for example "photo.png/webp", so a test can tell
    // from a staged file which source and format it came from.
    std::function<EncodedOutput(const SourceImage&, const OutputSpec&)> onEncode = [](const SourceImage& source,
                                                                                      const OutputSpec& spec) {
        return EncodedOutput{(source.url.fileName() + QLatin1Char('/') + spec.format.rawValue()).toUtf8(), 8, 6};
    };

    // The two decode entry points differ only in the word they log, which shows the path the queue
    // chose for a source kind.
    std::unique_ptr<StagingPipeline::Decoded> decodeStill(const SourceImage& source) const override
    {
        return decode(source, "still");
    }
    std::unique_ptr<StagingPipeline::Decoded> decodeAnimation(const SourceImage& source) const override
    {
        return decode(source, "animation");
    }
    EncodedOutput encode(const StagingPipeline::Decoded& decoded, const OutputSpec& spec) const override
    {
        // The cast holds because the decodes handed out by this class are made in decode() below.
        const auto& d = static_cast<const Decoded&>(decoded);
        // Logged before the hook runs. Tests depend on this: they see that an encode has begun
        // while its hook is still blocked at a door.
        record("encode " + d.source.url.fileName().toStdString() + " " + spec.format.rawValue().toStdString());
        return onEncode(d.source, spec);
    }
    // The outputs given their decode to drop, apart from the calls.
    std::shared_ptr<Log> taken = std::make_shared<Log>();
    // Logs to taken and then goes through encode(), so the output appears in both logs. The decode
    // is owned by the parameter and is dropped when the call ends.
    EncodedOutput encodeTaking(std::unique_ptr<StagingPipeline::Decoded> decoded, const OutputSpec& spec) const override
    {
        const auto& d = static_cast<const Decoded&>(*decoded);
        taken->record(d.source.url.fileName().toStdString() + " " + spec.format.rawValue().toStdString());
        return encode(*decoded, spec);
    }

    // Memory costs by source name; the budget of the jobs running at once.
    std::map<QString, qint64> costs;
    // The default is the largest value, so memory limits a run only in tests that lower it.
    qint64 budget = std::numeric_limits<qint64>::max();
    qint64 memoryCost(const EncodeJob& job) const override
    {
        const auto it = costs.find(job.source.url.fileName());
        // A source without a listed cost counts as 0 and takes nothing from the budget.
        return it == costs.end() ? 0 : it->second;
    }
    qint64 memoryBudget() const override { return budget; }
    // What the machine can give a run now.
    qint64 room = std::numeric_limits<qint64>::max();
    qint64 memoryRoom() const override { return room; }

    std::vector<std::string> calls() const { return log->snapshot(); }
    // Counts the decodes now inside their hook, including those blocked at a door.
    int activeDecodes() const { return active_; }
    int mostDecodesAtOnce() const { return most_; }

private:
    // Shared by both decode kinds. It logs the call, counts itself in, updates the highest count
    // seen, and then runs the hook, which may block or throw.
    std::unique_ptr<StagingPipeline::Decoded> decode(const SourceImage& source, const char* how) const
    {
        record(std::string("decode ") + how + " " + source.url.fileName().toStdString());
        const int now = ++active_;
        // Raises most_ to now without a lock. A failed exchange reloads seen, so the loop ends
        // either when now has been stored or when another thread has stored a value at least as
        // high.
        for (int seen = most_; now > seen && !most_.compare_exchange_weak(seen, now);) {}
        // A destructor does the counting down, so the count is also right when the hook throws.
        struct Leave {
            std::atomic<int>& active;
            ~Leave() { --active; }
        } leave{active_};
        onDecode(source);
        auto d = std::make_unique<Decoded>();
        d->source = source;
        return d;
    }
    void record(std::string call) const { log->record(std::move(call)); }

    // Mutable because the pipeline's decode functions are const.
    mutable std::atomic<int> active_{0};
    mutable std::atomic<int> most_{0};
};

// A door the test opens for a named source.
class Doors {
public:
    // Blocks until the door is opened. An open() that came earlier is remembered, so it doesn't
    // matter which side arrives first. Passing uses up the opening.
    void wait(const QString& name) { door(name).acquire(); }
    // Lets one wait() through. The semaphore holds at most one permit, so a door must not be
    // opened again before the first opening has been used.
    void open(const QString& name) { door(name).release(); }

private:
    // Finds the door or creates it shut, whichever side asks first. The lock covers only the
    // lookup: the caller blocks after it is released, otherwise a waiting thread would keep open()
    // out for good.
    std::binary_semaphore& door(const QString& name)
    {
        std::lock_guard lock(mutex_);
        auto& d = doors_[name];
        if (!d)
            d = std::make_unique<std::binary_semaphore>(0);
        // The reference stays valid while other doors are added, since the semaphore lives on the
        // heap and entries are never removed.
        return *d;
    }
    std::mutex mutex_;
    std::map<QString, std::unique_ptr<std::binary_semaphore>> doors_;
};

// A fresh id for each spec lets events for two outputs of one job be told apart.
OutputSpec spec(OutputFormat format)
{
    OutputSpec s;
    s.id = QUuid::createUuid();
    s.format = format;
    return s;
}

// Builds a job with one spec per format, in the order given, which is the order in which the tests
// expect the outputs.
EncodeJob job(const QString& name, SourceKind kind, QList<OutputFormat> formats)
{
    EncodeJob j;
    j.source.id = QUuid::createUuid();
    // The tests don't create this path. FakeWork looks only at the file name, which also serves as
    // the name of the door and the key of the memory cost.
    j.source.url = QUrl::fromLocalFile(QStringLiteral("/pics/") + name);
    j.source.fileSize = 1000;
    j.source.kind = kind;
    // The job shares its id with its source.
    j.id = j.source.id;
    for (OutputFormat f : formats)
        j.specs.push_back(spec(f));
    return j;
}

// Owns a run's event stream and collects what it delivers. Destroying the recorder drops the
// stream, which is how the tests cancel a run.
struct Recorder {
    std::unique_ptr<BatchEventStream> stream;
    std::vector<BatchEvent> events;
    bool finished = false;

    Recorder(const Recorder&) = delete; // the connections hold `this`
    explicit Recorder(std::unique_ptr<BatchEventStream> s) : stream(std::move(s))
    {
        // The connections have no context object, so they last as long as the stream, which this
        // object owns.
        QObject::connect(stream.get(), &BatchEventStream::eventArrived,
                         [this](const BatchEvent& e) { events.push_back(e); });
        QObject::connect(stream.get(), &BatchEventStream::finished, [this] { finished = true; });
    }
    void waitForFinish()
    {
        spinUntil([&] { return finished; });
    }
    // Gives a count and not a yes or no, so a repeated start would show and tests can add up the
    // starts of several jobs.
    std::size_t started(const QUuid& id) const
    {
        std::size_t n = 0;
        for (const auto& e : events)
            if (e == BatchEvent::jobStarted(id))
                ++n;
        return n;
    }
};

struct QueueTest : ::testing::Test {
    ScratchDir dir;
    std::shared_ptr<FakeWork> work = std::make_shared<FakeWork>();

    std::unique_ptr<BatchEventStream> run(QList<EncodeJob> jobs, qint64 maxConcurrent = 4, qint64 maxRAW = 2)
    {
        dorvtest::app();
        // The queue is local and is gone when this function returns, so each test using this
        // helper also shows that a run goes on without its queue.
        BatchQueue queue(work, maxConcurrent, maxRAW);
        return queue.run(std::move(jobs), dir.path());
    }

    // Drops the test's hold on the work and waits until the run has let go of
    // it too, which it does only when its last job has ended.
    void waitForRunToEnd()
    {
        // The weak pointer expires when the last owner lets go. Afterwards work is null, so a test
        // that still needs the log must copy its pointer before calling this.
        std::weak_ptr<FakeWork> weak = work;
        work.reset();
        spinUntil([&] { return weak.expired(); });
    }
};

} // namespace

TEST_F(QueueTest, EmptyListFinishesAtOnce)
{
    // With no job to end, the run must still signal that it has finished.
    Recorder r(run({}));
    r.waitForFinish();
    EXPECT_TRUE(r.events.empty());
}

TEST_F(QueueTest, StagesEveryOutputOfAJob)
{
    const EncodeJob j = job(QStringLiteral("photo.png"), SourceKind::still, {OutputFormat::jpeg, OutputFormat::webp});
    // A job without specs: it starts and is decoded, but it reports nothing further.
    const EncodeJob empty = job(QStringLiteral("nothing.png"), SourceKind::psd, {});
    Recorder r(run({j, empty}));
    r.waitForFinish();

    // The two jobs may run side by side and their events may interleave, so order is checked
    // within each job only.
    std::vector<BatchEvent> ofJ, ofEmpty;
    for (const auto& e : r.events) {
        const QUuid id = std::visit(
            [](const auto& v) {
                // A completed output holds the job id inside its result, while the other events
                // hold it directly. The requires test picks the right one at compile time.
                if constexpr (requires { v.jobID; })
                    return v.jobID;
                else
                    return v.result.jobID;
            },
            e.value);
        (id == j.id ? ofJ : ofEmpty).push_back(e);
    }
    EXPECT_EQ(ofEmpty, std::vector<BatchEvent>{BatchEvent::jobStarted(empty.id)});
    ASSERT_EQ(ofJ.size(), 3u);
    EXPECT_EQ(ofJ[0], BatchEvent::jobStarted(j.id));
    const char* extensions[] = {"jpg", "webp"};
    // Output i is event i + 1, since the first event is the start of the job.
    for (int i = 0; i < 2; ++i) {
        const auto* done = std::get_if<BatchEvent::OutputCompleted>(&ofJ[i + 1].value);
        ASSERT_TRUE(done) << i;
        // The staged name is both ids in upper case without braces, joined by a hyphen, then a
        // lower-case extension. The jpeg format gets "jpg", which differs from its raw value.
        const QString name = j.id.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('-') +
                             j.specs[i].id.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('.') +
                             QLatin1String(extensions[i]);
        EXPECT_EQ(BatchQueue::stagedFileName(j.id, j.specs[i].id, j.specs[i].format), name);
        const fs::path file = dir / name.toStdString();
        const std::string bytes = "photo.png/" + j.specs[i].format.rawValue().toStdString();
        // The input size of 1000 comes from job(), and 8 and 6 come from the default encode hook.
        // The output size is the byte count: "photo.png/jpeg" gives 14. The source file doesn't
        // exist here, so there is no fingerprint.
        EXPECT_EQ(done->result, (EncodeResult{j.id, j.specs[i].id, FilePath::toURL(file), 1000,
                                              static_cast<qint64>(bytes.size()), 8, 6, std::nullopt}));
        EXPECT_EQ(readFile(file), bytes);
    }
    // One decode per job, whatever the number of outputs.
    const auto calls = work->calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "decode still photo.png"), 1);
    // A PSD source goes through the still decoder, and it is decoded even though it has no
    // outputs.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "decode still nothing.png"), 1);
    // Only the last output takes the decode, which goes once it is rendered.
    EXPECT_EQ(work->taken->snapshot(), std::vector<std::string>{"photo.png webp"});
}

// The staged bytes stand for the source as it was before the read: an edit
// made while the job reads it must not pass for the version that was read.
TEST_F(QueueTest, FingerprintsTheSourceBeforeReadingIt)
{
    const fs::path source = dir / "photo.png";
    dorvtest::writeFile(source, "first version");
    const auto before = FileFingerprint::ofTarget(source);
    // Without this, two missing fingerprints would compare equal below and prove nothing.
    ASSERT_TRUE(before);
    EncodeJob j = job(QStringLiteral("photo.png"), SourceKind::still, {OutputFormat::png, OutputFormat::webp});
    // Points the job at a real file, since the path that job() sets has nothing behind it.
    j.source.url = FilePath::toURL(source);
    // Edits the file in the middle of the decode. A fingerprint taken after the read would
    // describe the second text, although the job had begun with the first.
    work->onDecode = [&](const SourceImage&) { dorvtest::writeFile(source, "edited while being read"); };
    Recorder r(run({j}));
    r.waitForFinish();

    ASSERT_EQ(r.events.size(), 3u);
    for (int i = 1; i <= 2; ++i) {
        const auto* done = std::get_if<BatchEvent::OutputCompleted>(&r.events[i].value);
        ASSERT_TRUE(done) << i;
        EXPECT_EQ(done->result.sourceFingerprint, before) << i;
    }
    // Shows that the edit does change the fingerprint. If it didn't, the checks above would pass
    // whenever the fingerprint was taken.
    EXPECT_NE(FileFingerprint::ofTarget(source), before);
}

TEST_F(QueueTest, DecodeFailureFailsEveryOutput)
{
    // The error is thrown out of the decode, before there is anything to encode.
    work->onDecode = [](const SourceImage& s) { throw DorvError::unreadableSource(s.url); };
    const EncodeJob j = job(QStringLiteral("broken.heic"), SourceKind::animated,
                            {OutputFormat::gif, OutputFormat::webp, OutputFormat::avif});
    Recorder r(run({j}));
    r.waitForFinish();
    const DorvError error = DorvError::unreadableSource(j.source.url);
    // One failure per spec, in spec order and with the same error, so no output is left without an
    // answer.
    EXPECT_EQ(r.events, (std::vector<BatchEvent>{BatchEvent::jobStarted(j.id),
                                                 BatchEvent::outputFailed(j.id, j.specs[0].id, error),
                                                 BatchEvent::outputFailed(j.id, j.specs[1].id, error),
                                                 BatchEvent::outputFailed(j.id, j.specs[2].id, error)}));
    // An animated source takes the animation decoder. The failed decode isn't repeated for the
    // other outputs, and no encode is tried.
    EXPECT_EQ(work->calls(), std::vector<std::string>{"decode animation broken.heic"});
}

TEST_F(QueueTest, AFailedOutputDoesNotStopTheNext)
{
    // Three outputs fail in different ways and one succeeds. The png comes after two failures and
    // must still be staged.
    work->onEncode = [](const SourceImage&, const OutputSpec& s) -> EncodedOutput {
        if (s.format == OutputFormat::heic)
            throw DorvError::encoderUnavailable(s.format, QStringLiteral("nope"));
        if (s.format == OutputFormat::avif)
            throw std::runtime_error("codec exploded");
        if (s.format == OutputFormat::gif)
            throw std::bad_alloc();
        return EncodedOutput{QByteArray("ok"), 1, 1};
    };
    const EncodeJob j = job(QStringLiteral("a.png"), SourceKind::still,
                            {OutputFormat::heic, OutputFormat::avif, OutputFormat::png, OutputFormat::gif});
    Recorder r(run({j}));
    r.waitForFinish();
    // One start and four outputs, so event i + 1 belongs to spec i.
    ASSERT_EQ(r.events.size(), 5u);
    // Memory that ran out says so, for that output only.
    EXPECT_EQ(r.events[4], BatchEvent::outputFailed(
                               j.id, j.specs[3].id,
                               DorvError::other(QStringLiteral("There wasn't enough memory to convert a.png."))));
    // A DorvError is passed on unchanged, while another standard exception is wrapped with its own
    // message as the text.
    EXPECT_EQ(r.events[1],
              BatchEvent::outputFailed(j.id, j.specs[0].id,
                                       DorvError::encoderUnavailable(OutputFormat::heic, QStringLiteral("nope"))));
    EXPECT_EQ(r.events[2],
              BatchEvent::outputFailed(j.id, j.specs[1].id, DorvError::other(QStringLiteral("codec exploded"))));
    EXPECT_TRUE(std::holds_alternative<BatchEvent::OutputCompleted>(r.events[3].value));
}

TEST_F(QueueTest, AFailedWriteIsReported)
{
    dorvtest::app();
    BatchQueue queue(work, 2, 2);
    const EncodeJob j = job(QStringLiteral("a.png"), SourceKind::still, {OutputFormat::png});
    // The staging folder is never created, so the encode succeeds and the write after it fails.
    Recorder r(queue.run({j}, dir / "missing"));
    r.waitForFinish();
    ASSERT_EQ(r.events.size(), 2u);
    const auto* failed = std::get_if<BatchEvent::OutputFailed>(&r.events[1].value);
    ASSERT_TRUE(failed);
    // The error carries the system's own text for a missing path, so the expected text is taken
    // from the same source and not spelled out.
    EXPECT_EQ(failed->error, DorvError::other(QString::fromStdString(
                                 std::make_error_code(std::errc::no_such_file_or_directory).message())));
}

// Three jobs, two at a time: the third starts only when one of the first two
// has ended.
TEST_F(QueueTest, WindowSlidesByOneJob)
{
    Doors doors;
    // Holds each decode until its door opens, so the test decides when a job can end. The hook
    // captures doors by reference, so the run has to be over before this function returns.
    work->onDecode = [&](const SourceImage& s) { doors.wait(s.url.fileName()); };
    const QList<EncodeJob> jobs = {job(QStringLiteral("1"), SourceKind::still, {OutputFormat::jpeg}),
                                   job(QStringLiteral("2"), SourceKind::still, {OutputFormat::jpeg}),
                                   job(QStringLiteral("3"), SourceKind::still, {OutputFormat::jpeg})};
    Recorder r(run(jobs, 2));
    // Both jobs are now held inside their decode, so nothing can end and free a place.
    spinUntil([&] { return work->activeDecodes() == 2; });
    spinUntil([&] { return r.events.size() == 2; });
    // Added together because the two jobs may start in either order.
    EXPECT_EQ(r.started(jobs[0].id) + r.started(jobs[1].id), 2u);
    EXPECT_EQ(r.started(jobs[2].id), 0u);

    // Opens the second job and not the first: the window moves on when any job ends, not just the
    // oldest.
    doors.open(QStringLiteral("2"));
    spinUntil([&] { return r.started(jobs[2].id) == 1; });
    doors.open(QStringLiteral("3"));
    doors.open(QStringLiteral("1"));
    r.waitForFinish();
    // The highest count shows that two decodes did overlap and that there were never three.
    EXPECT_EQ(work->mostDecodesAtOnce(), 2);
    // Three jobs with one start and one output each.
    EXPECT_EQ(r.events.size(), 6u);
}

// The window admits a job only while its memory fits beside the running
// ones, in list order; a job that could never fit starts at once (it fails
// from its header without holding anything), and one job always runs.
TEST_F(QueueTest, JobsStartWhileTheirMemoryFits)
{
    Doors doors;
    work->onDecode = [&](const SourceImage& s) { doors.wait(s.url.fileName()); };
    work->budget = 10;
    // Traced against the budget of 10: a takes 6, and b would make 12, so b waits and holds up the
    // jobs behind it. After a ends, b (6), the bomb (counted as 0) and c (3) make 9, and d would
    // make 11. The window of 4 still has a place for d, so only memory keeps it out.
    work->costs = {{"a", 6}, {"b", 6}, {"bomb", 1000}, {"c", 3}, {"d", 2}};
    const QList<EncodeJob> jobs = {job(QStringLiteral("a"), SourceKind::still, {OutputFormat::jpeg}),
                                   job(QStringLiteral("b"), SourceKind::still, {OutputFormat::jpeg}),
                                   job(QStringLiteral("bomb"), SourceKind::still, {OutputFormat::jpeg}),
                                   job(QStringLiteral("c"), SourceKind::still, {OutputFormat::jpeg}),
                                   job(QStringLiteral("d"), SourceKind::still, {OutputFormat::jpeg})};
    Recorder r(run(jobs, 4));
    spinUntil([&] { return r.started(jobs[0].id) == 1; });
    // The window was filled when the run began: b was never handed out.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
    // Something that must not happen can't be waited for, so the test gives a wrong start 30
    // milliseconds to show itself.
    spinUntil([&] { return std::chrono::steady_clock::now() > until; });
    EXPECT_EQ(r.started(jobs[1].id), 0u) << "6 + 6 is beyond 10";
    EXPECT_EQ(work->activeDecodes(), 1);

    // a's end admits b (6), the bomb (counted as nothing) and c (3), but not
    // d (2): no job ends while they wait at their doors.
    doors.open(QStringLiteral("a"));
    spinUntil([&] {
        // Waits for the start events as well as for the decodes, since an event may reach the test
        // later than the decode begins.
        return work->activeDecodes() == 3 &&
               r.started(jobs[1].id) + r.started(jobs[2].id) + r.started(jobs[3].id) == 3u;
    });
    EXPECT_EQ(r.started(jobs[4].id), 0u);
    doors.open(QStringLiteral("c"));
    // With c gone, b and d make 8, which fits.
    spinUntil([&] { return r.started(jobs[4].id) == 1; });
    for (const char* name : {"b", "bomb", "d"})
        doors.open(QString::fromLatin1(name));
    r.waitForFinish();
    // Five jobs with one start and one output each.
    EXPECT_EQ(r.events.size(), 10u);
}

// With less room than budget, a job that fits the budget but not the room
// runs alone, and the jobs after it wait for its end.
TEST_F(QueueTest, AJobBeyondTheMachinesRoomRunsAlone)
{
    Doors doors;
    work->onDecode = [&](const SourceImage& s) { doors.wait(s.url.fileName()); };
    work->budget = 100;
    work->room = 10;
    // big, at 40, is within the budget of 100 but beyond the room of 10. c would fit beside a, as
    // 6 + 2 is 8, but it must not overtake big.
    work->costs = {{"a", 6}, {"big", 40}, {"c", 2}};
    const QList<EncodeJob> jobs = {job(QStringLiteral("a"), SourceKind::still, {OutputFormat::jpeg}),
                                   job(QStringLiteral("big"), SourceKind::still, {OutputFormat::jpeg}),
                                   job(QStringLiteral("c"), SourceKind::still, {OutputFormat::jpeg})};
    Recorder r(run(jobs, 4));
    // Nothing ends while a waits at its door, so what started is all the
    // start admitted.
    spinUntil([&] { return work->activeDecodes() == 1; });
    EXPECT_EQ(r.started(jobs[1].id) + r.started(jobs[2].id), 0u);

    doors.open(QStringLiteral("a"));
    // big starts only once it is alone: a has ended and one decode is running.
    spinUntil([&] { return r.started(jobs[1].id) == 1 && work->activeDecodes() == 1; });
    // c is held back although 40 + 2 is well within the budget, because big is already beyond the
    // room.
    EXPECT_EQ(r.started(jobs[2].id), 0u);
    doors.open(QStringLiteral("big"));
    spinUntil([&] { return r.started(jobs[2].id) == 1; });
    doors.open(QStringLiteral("c"));
    r.waitForFinish();
    ASSERT_EQ(r.events.size(), 6u);
    // Each started once the one before it had ended.
    const auto at = [&](const BatchEvent& wanted) {
        return std::find(r.events.begin(), r.events.end(), wanted) - r.events.begin();
    };
    // Gives the position of the job's completed output. If there is none, the result is the number
    // of events, which makes the comparisons below fail.
    const auto completedAt = [&](const EncodeJob& j) {
        return std::find_if(r.events.begin(), r.events.end(),
                            [&](const BatchEvent& e) {
                                const auto* done = std::get_if<BatchEvent::OutputCompleted>(&e.value);
                                return done && done->result.jobID == j.id;
                            }) -
               r.events.begin();
    };
    EXPECT_LT(completedAt(jobs[0]), at(BatchEvent::jobStarted(jobs[1].id)));
    EXPECT_LT(completedAt(jobs[1]), at(BatchEvent::jobStarted(jobs[2].id)));
}

// Two RAW permits: the third RAW decode waits for a decode, not an encode, to
// end; other kinds never wait on the gate.
TEST_F(QueueTest, RawDecodesPassTheGate)
{
    Doors doors;
    // Counted apart from FakeWork's own totals, since those would include the still.
    std::atomic<int> rawInside{0}, rawMost{0};
    work->onDecode = [&](const SourceImage& s) {
        // Other kinds return at once, so only RAW decodes are held and counted.
        if (s.kind != SourceKind::raw)
            return;
        const int now = ++rawInside;
        for (int seen = rawMost; now > seen && !rawMost.compare_exchange_weak(seen, now);) {}
        doors.wait(s.url.fileName());
        --rawInside;
    };
    work->onEncode = [&](const SourceImage& s, const OutputSpec&) {
        // A separate door for the encode lets the test hold a job after its decode has ended.
        doors.wait(s.url.fileName() + QStringLiteral(" encode"));
        return EncodedOutput{QByteArray("x"), 1, 1};
    };
    const QList<EncodeJob> jobs = {job(QStringLiteral("r1"), SourceKind::raw, {OutputFormat::jpeg}),
                                   job(QStringLiteral("r2"), SourceKind::raw, {OutputFormat::jpeg}),
                                   job(QStringLiteral("r3"), SourceKind::raw, {OutputFormat::jpeg}),
                                   job(QStringLiteral("s"), SourceKind::still, {OutputFormat::jpeg})};
    // Four places for four jobs, so the window holds nobody back and the two RAW permits are the
    // only limit at work.
    Recorder r(run(jobs, 4, 2));
    spinUntil([&] { return rawInside == 2; });

    // The still is staged while both permits are taken.
    doors.open(QStringLiteral("s encode"));
    spinUntil([&] { return work->log->has("encode s jpeg"); });
    spinUntil([&] {
        return std::any_of(r.events.begin(), r.events.end(), [&](const BatchEvent& e) {
            const auto* done = std::get_if<BatchEvent::OutputCompleted>(&e.value);
            return done && done->result.jobID == jobs[3].id;
        });
    });
    EXPECT_EQ(rawInside, 2);

    QStringList decoding, waiting;
    // Which two RAW jobs get the permits isn't fixed, so the log is asked. RAW sources are logged
    // as still decodes. A decode is logged when it begins, so the job waiting for a permit has no
    // entry yet.
    for (const char* name : {"r1", "r2", "r3"})
        (work->log->has(std::string("decode still ") + name) ? decoding : waiting) << QString::fromLatin1(name);
    ASSERT_EQ(decoding.size(), 2);
    ASSERT_EQ(waiting.size(), 1);

    // One decode ends; its encode holds on while the waiting job decodes.
    doors.open(decoding[0]);
    // The encode is logged before its hook blocks, so this job is now held in its encode. The
    // third decode must begin regardless, which shows that the permit is given back when the
    // decode ends.
    spinUntil([&] { return work->log->has("encode " + decoding[0].toStdString() + " jpeg"); });
    spinUntil([&] { return work->log->has("decode still " + waiting[0].toStdString()); });
    spinUntil([&] { return rawInside == 2; });

    for (const char* name : {"r1", "r2", "r3"}) {
        // This decode has already passed its door, so only its encode still needs opening.
        if (QString::fromLatin1(name) != decoding[0])
            doors.open(QString::fromLatin1(name));
        doors.open(QString::fromLatin1(name) + QStringLiteral(" encode"));
    }
    r.waitForFinish();
    // Exactly 2: both permits were in use at once, and a third decode never joined them.
    EXPECT_EQ(rawMost, 2);
    EXPECT_EQ(r.events.size(), 8u);
}

TEST_F(QueueTest, OneRawPermitAtLeast)
{
    // Zero permits must behave as one. Taken literally, no RAW job could ever decode and the run
    // would not finish.
    for (qint64 permits : {0, 1}) {
        // Fresh work for each pass, so the new hook isn't set on an object that an earlier run may
        // still be holding.
        work = std::make_shared<FakeWork>();
        std::atomic<int> inside{0}, most{0};
        work->onDecode = [&](const SourceImage&) {
            const int now = ++inside;
            for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {}
            // Gives other threads a chance to enter while this one is counted in, so that a gate
            // that fails to hold is more likely to show.
            std::this_thread::yield();
            --inside;
        };
        QList<EncodeJob> jobs;
        for (int i = 0; i < 6; ++i)
            jobs.push_back(job(QString::number(i), SourceKind::raw, {OutputFormat::png}));
        // Six places for six jobs, so only the permit keeps the decodes apart.
        Recorder r(run(jobs, 6, permits));
        r.waitForFinish();
        EXPECT_EQ(most, 1) << permits;
        EXPECT_EQ(r.events.size(), 12u);
    }
}

// Dropping the stream while a RAW job waits for the permit: the waiter
// leaves without decoding, the decoding job stops before its outputs, and no
// further job starts.
TEST_F(QueueTest, CancellingWakesTheRawWaiter)
{
    Doors doors;
    work->onDecode = [&](const SourceImage& s) { doors.wait(s.url.fileName()); };
    const QList<EncodeJob> jobs = {job(QStringLiteral("r1"), SourceKind::raw, {OutputFormat::jpeg}),
                                   job(QStringLiteral("r2"), SourceKind::raw, {OutputFormat::jpeg}),
                                   job(QStringLiteral("later"), SourceKind::still, {OutputFormat::jpeg})};
    // The recorder can't be copied or moved, so it is built inside the optional. Resetting the
    // optional then drops the stream at a chosen moment.
    std::optional<Recorder> r(std::in_place, run(jobs, 2, 1));
    // Both jobs have started but only one is decoding, so the other is waiting for the single
    // permit.
    spinUntil([&] { return work->activeDecodes() == 1 && r->events.size() == 2; });
    // Either job may have won the permit, so the log tells which door to open.
    const std::string decoding = work->calls().at(0);
    // Cancels before the door is opened. In the other order the decoding job could reach its
    // encode before the cancellation.
    r.reset();
    doors.open(decoding == "decode still r1" ? QStringLiteral("r1") : QStringLiteral("r2"));
    // Taken before waitForRunToEnd(), which resets work.
    const auto log = work->log;
    waitForRunToEnd();
    // The one decode is the whole log: the waiter never decoded, the decoding job didn't encode,
    // and the third job never began.
    EXPECT_EQ(log->snapshot(), std::vector<std::string>{decoding});
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(QueueTest, CancelledJobsEndSilently)
{
    Doors doors;
    std::atomic<bool> sawCancellation{false};
    // The two encodes meet the cancellation differently: one notices it and leaves, while the
    // other knows nothing of it and returns bytes late.
    work->onEncode = [&](const SourceImage& s, const OutputSpec&) -> EncodedOutput {
        if (s.url.fileName() == QStringLiteral("engine")) {
            // What the engine's frame callback does: poll until cancelled.
            doors.open(QStringLiteral("inside"));
            while (!TaskCancellation::isCancelled())
                std::this_thread::yield();
            sawCancellation = true;
            // Has to leave by an exception. If it returned, this encode would go on and take the
            // "finish" opening meant for the other job.
            TaskCancellation::check();
        }
        doors.wait(QStringLiteral("finish"));
        return EncodedOutput{QByteArray("late"), 1, 1};
    };
    const QList<EncodeJob> jobs = {
        job(QStringLiteral("engine"), SourceKind::animated, {OutputFormat::gif, OutputFormat::webp}),
        job(QStringLiteral("still"), SourceKind::still, {OutputFormat::png, OutputFormat::jpeg}),
        job(QStringLiteral("never"), SourceKind::still, {OutputFormat::png})};
    const auto log = work->log;
    std::optional<Recorder> r(std::in_place, run(jobs, 2));
    doors.wait(QStringLiteral("inside"));
    // Both jobs are now inside their first encode, so the cancellation meets them there and the
    // third job has no place to start in.
    spinUntil([&] { return log->has("encode still png"); });
    r.reset();
    // Opened after the cancellation, so the bytes this encode returns are too late and must be
    // thrown away.
    doors.open(QStringLiteral("finish"));
    waitForRunToEnd();
    // Shows that the cancellation reached a hook that was already running.
    EXPECT_TRUE(sawCancellation);
    EXPECT_FALSE(log->has("encode still jpeg")) << "a spec started after the cancellation";
    EXPECT_FALSE(log->has("encode engine webp"));
    EXPECT_FALSE(log->has("decode still never")) << "a job started after the cancellation";
    EXPECT_TRUE(fs::is_empty(dir.path())) << "an output encoded before the cancellation was still written";
}

// What quitting waits for: a run dropped while its job is inside an encode
// is still live until that job returns, and only this queue's runs count.
TEST_F(QueueTest, WaitForRunsLastsUntilTheLastJobHasReturned)
{
    using namespace std::chrono_literals;
    Doors doors;
    work->onEncode = [&](const SourceImage&, const OutputSpec&) -> EncodedOutput {
        doors.open(QStringLiteral("inside"));
        doors.wait(QStringLiteral("return"));
        return EncodedOutput{QByteArray("late"), 1, 1};
    };
    dorvtest::app();
    // Two queues over the same work: what counts is which queue started the run, not which work it
    // uses.
    BatchQueue queue(work, 2, 2);
    BatchQueue other(work, 2, 2);
    // With no runs there is nothing to wait for, so even a zero timeout succeeds.
    EXPECT_TRUE(queue.waitForRuns(0ms));
    std::optional<Recorder> r(
        std::in_place, queue.run({job(QStringLiteral("held"), SourceKind::still, {OutputFormat::png})}, dir.path()));
    doors.wait(QStringLiteral("inside"));
    // Dropping the stream must not wait for the job. The encode is still held and its door is
    // opened only further down, so blocking here would never end.
    r.reset();
    // The timeout passes while the encode is held, so the cancelled run still counts as live.
    EXPECT_FALSE(queue.waitForRuns(20ms));
    EXPECT_TRUE(other.waitForRuns(0ms));
    doors.open(QStringLiteral("return"));
    // The 30 seconds are an upper limit, not a pause: the call returns once the job has ended. It
    // also keeps doors alive until the hook, which refers to it, has returned.
    EXPECT_TRUE(queue.waitForRuns(30s));
}
