// SPDX-License-Identifier: MIT
#include "ComparisonPreview.h"
#include "WorkerPools.h"

#include "ImageFixtures.h"
#include "model/DorvError.h"
#include "pipeline/ImagePipeline.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

namespace {

using Request = ComparisonPreview::Request;

// Holds decodes until opened.
class Latch {
public:
    // The flag is never cleared, so opening is permanent: a wait that starts after this returns at
    // once, and one latch can release several decodes of the same file.
    void open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(mutex_);
        // The predicate guards against spurious wakeups and against an open() that came before the
        // wait, whose notification nobody received.
        changed_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// Decoders keyed by file: each call is counted, waits on the file's latch
// when it has one, then returns the file's image or throws its error.
class FakeDecoders : public std::enable_shared_from_this<FakeDecoders> {
public:
    // Creates the image on first request and returns that same one afterwards, so a test can
    // compare a published image with a later call here. Size and colour follow from the number of
    // images already stored: the first file gets 4x3 with hue 0, the second 5x3 with hue 40. The
    // widths keep growing, so two files never have equal images.
    QImage imageFor(const QString& file)
    {
        std::lock_guard lock(mutex_);
        auto found = images_.find(file);
        if (found == images_.end()) {
            QImage image(4 + int(images_.size()), 3, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(int(images_.size() * 40) % 360, 200, 200));
            found = images_.emplace(file, image).first;
        }
        return found->second;
    }
    // Creates the latch on first call and returns the same one later. decode() looks it up once on
    // entry, so a latch holds only decodes that begin after it was made. Call this before the load
    // it is meant to hold.
    std::shared_ptr<Latch> latch(const QString& file)
    {
        std::lock_guard lock(mutex_);
        auto& latch = latches_[file];
        if (!latch)
            latch = std::make_shared<Latch>();
        return latch;
    }
    void fail(const QString& file, const DorvError& error)
    {
        std::lock_guard lock(mutex_);
        // emplace keeps an existing entry, so the first error set for a file stays in force.
        errors_.emplace(file, error);
    }
    int calls(const QString& file)
    {
        std::lock_guard lock(mutex_);
        return calls_[file];
    }

    // Runs on whichever thread the model picks. The lock is taken in short scopes and is released
    // while waiting on the latch, because the test thread needs it for calls() and latch() in the
    // meantime.
    QImage decode(const QString& file)
    {
        std::shared_ptr<Latch> latch;
        {
            std::lock_guard lock(mutex_);
            // Counted before the wait, so a test that sees the count reach 1 knows this decode is
            // under way and, if the file has a latch, is held by it.
            ++calls_[file];
            // Sticky: one decode on the application's thread keeps this true for the rest of the
            // object's life. It needs a QCoreApplication instance to exist.
            onMainThread_ = onMainThread_ || QThread::currentThread() == QCoreApplication::instance()->thread();
            if (const auto found = latches_.find(file); found != latches_.end())
                latch = found->second;
            // A file with a latch doesn't throw yet; its error must wait until the latch opens,
            // like a result would.
            if (const auto found = errors_.find(file); found != errors_.end() && !latch)
                throw found->second;
        }
        if (latch)
            latch->wait();
        {
            std::lock_guard lock(mutex_);
            // Looked up again after the wait, so an error set while the decode was held also takes
            // effect.
            if (const auto found = errors_.find(file); found != errors_.end())
                throw found->second;
        }
        // imageFor() locks the same non-recursive mutex, so this call has to stay outside the
        // scopes above.
        return imageFor(file);
    }
    bool ranOnMainThread()
    {
        std::lock_guard lock(mutex_);
        return onMainThread_;
    }

    std::unique_ptr<ComparisonPreview> makeModel()
    {
        // Both callbacks hold a strong reference, so the decoders outlive the test's own pointer
        // for as long as a callback exists. This requires the object to be owned by a shared_ptr
        // already; otherwise shared_from_this() throws.
        auto self = shared_from_this();
        return std::make_unique<ComparisonPreview>(
            [self](const SourceImage& source) { return self->decode(source.url.toLocalFile()); },
            [self](const QUrl& url) { return self->decode(url.toLocalFile()); });
    }

private:
    std::mutex mutex_;
    std::map<QString, QImage> images_;
    std::map<QString, std::shared_ptr<Latch>> latches_;
    std::map<QString, DorvError> errors_;
    std::map<QString, int> calls_;
    bool onMainThread_ = false;
};

// Polls the condition while running the event loop, which is what lets results posted by pool
// threads reach the model. The condition is tested first, so one that already holds returns true
// without processing any events. Returns false once more than ms milliseconds have passed.
bool waitFor(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// Every decode still queued or running has ended and posted.
void drain()
{
    // Blocks without a time limit and without running events, so every latch that holds a decode
    // must be open before this is called.
    previewThreadPool().waitForDone();
    QCoreApplication::processEvents();
    // The second pass delivers events that were posted by handlers run in the first. Pool work
    // started by those handlers is not waited for; that takes another drain().
    QCoreApplication::processEvents();
}

QUrl file(const QString& name)
{
    return QUrl::fromLocalFile(QStringLiteral("/photos/") + name);
}

// Each call makes a new id, so two calls with the same name describe different items. Keep the
// returned value when several requests should concern one item. The path need not exist, as the
// fake decoders never open it.
SourceImage source(const QString& name)
{
    return SourceImage{QUuid::createUuid(), file(name), 1000, SourceKind::still, 4, 3, 1};
}

Output output(const QString& name, OutputState state = OutputState::staged({500, 4, 3}))
{
    return Output{QUuid::createUuid(),
                  OutputDefinition{name, OutputFormat::avif, 0.82, false, std::nullopt, OutputScale::full(), QString()},
                  file(name), std::move(state)};
}

// The file to compare is the output's planned URL, whatever the output's state. Without an output,
// both optionals are empty.
Request request(const SourceImage& source, const std::optional<Output>& out)
{
    return Request{source, out, out ? std::optional<QUrl>(out->plannedURL) : std::nullopt};
}

// Returns null when the model is in another state. The pointer refers into the model's own state,
// so fetch it again after anything that may change that state, such as a load or event processing.
template <class T> const T* stateAs(const ComparisonPreview& model)
{
    return std::get_if<T>(&model.state());
}

// Empty, Ready and Failed all count as settled, so callers still have to check which one was
// reached.
bool settled(const ComparisonPreview& model)
{
    return !stateAs<ComparisonPreview::Loading>(model);
}

struct Fixture {
    std::shared_ptr<FakeDecoders> decoders = std::make_shared<FakeDecoders>();
    // Built from decoders, so it must stay declared after it.
    std::unique_ptr<ComparisonPreview> model = decoders->makeModel();
    SourceImage photo = source(QStringLiteral("photo.png"));
    SourceImage other = source(QStringLiteral("other.png"));
    Output a = output(QStringLiteral("photo-a.avif"));
    Output b = output(QStringLiteral("photo-b.webp"));

    QImage image(const QUrl& url) { return decoders->imageFor(url.toLocalFile()); }
    int calls(const QUrl& url) { return decoders->calls(url.toLocalFile()); }
    std::shared_ptr<Latch> latch(const QUrl& url) { return decoders->latch(url.toLocalFile()); }

    void loadAndWait(const Request& r)
    {
        model->load(r);
        // On a timeout, ASSERT_TRUE returns from this helper only; the calling test carries on and
        // its own checks run against the unsettled state.
        ASSERT_TRUE(waitFor([&] { return settled(*model); }));
    }
    // When the model isn't ready, this records a failure and returns an empty static snapshot, so
    // the caller has a valid reference instead of a null dereference.
    const ComparisonPreview::Snapshot& ready()
    {
        const auto* ready = stateAs<ComparisonPreview::Ready>(*model);
        EXPECT_TRUE(ready);
        static const ComparisonPreview::Snapshot none{};
        return ready ? ready->snapshot : none;
    }
};

// One named scenario. The run function gets a fixture of its own, so cases can't affect each other
// through the model or the decoders.
struct Case {
    const char* name;
    std::function<void(Fixture&)> run;
};

const Case loadingCases[] = {
    {"a request without a converted file is ready with no converted image",
     [](Fixture& f) {
         f.loadAndWait(request(f.photo, std::nullopt));
         EXPECT_EQ(f.ready().original, f.image(f.photo.url));
         EXPECT_FALSE(f.ready().converted);
     }},
    {"another output of the item keeps the shown snapshot and does not decode the original again",
     [](Fixture& f) {
         f.loadAndWait(request(f.photo, f.a));
         // Holding the new output's decode keeps the load from settling while the Loading state is
         // inspected.
         const auto latch = f.latch(f.b.plannedURL);
         f.model->load(request(f.photo, f.b));
         const auto* loading = stateAs<ComparisonPreview::Loading>(*f.model);
         ASSERT_TRUE(loading && loading->previous);
         EXPECT_EQ(loading->previous->request, request(f.photo, f.a));
         latch->open();
         ASSERT_TRUE(waitFor([&] { return settled(*f.model); }));
         EXPECT_EQ(f.ready().request, request(f.photo, f.b));
         EXPECT_EQ(*f.ready().converted, f.image(f.b.plannedURL));
         // One decode across two loads shows that the second took the original from the cache.
         EXPECT_EQ(f.calls(f.photo.url), 1);
     }},
    {"another item loads without a previous snapshot and replaces the cached original once decoded",
     [](Fixture& f) {
         f.loadAndWait(request(f.photo, f.a));
         const auto latch = f.latch(f.other.url);
         f.model->load(request(f.other, std::nullopt));
         const auto* loading = stateAs<ComparisonPreview::Loading>(*f.model);
         ASSERT_TRUE(loading);
         EXPECT_FALSE(loading->previous);
         // The old original stays cached until the new one has been decoded; starting the load
         // alone doesn't evict it.
         EXPECT_EQ(f.model->cachedOriginal()->id, f.photo.id);
         latch->open();
         ASSERT_TRUE(waitFor([&] { return settled(*f.model); }));
         EXPECT_EQ(f.model->cachedOriginal()->id, f.other.id);
         EXPECT_EQ(f.ready().original, f.image(f.other.url));
     }},
    {"a load whose stop is already requested changes nothing",
     [](Fixture& f) {
         std::stop_source stop;
         stop.request_stop();
         const QUuid generation = f.model->generation();
         f.model->load(request(f.photo, f.a), stop.get_token());
         EXPECT_TRUE(stateAs<ComparisonPreview::Empty>(*f.model));
         // An unchanged generation shows that the load was ignored altogether, not started and
         // then abandoned.
         EXPECT_EQ(f.model->generation(), generation);
         drain();
         EXPECT_EQ(f.calls(f.photo.url), 0);
     }},
    {"a load stopped while decoding never publishes",
     [](Fixture& f) {
         std::stop_source stop;
         const auto latch = f.latch(f.photo.url);
         f.model->load(request(f.photo, f.a), stop.get_token());
         // Stopping before the latch opens makes sure the decode finishes only after the stop. The
         // state then remains Loading, since stopping neither publishes a result nor returns the
         // model to Empty.
         stop.request_stop();
         latch->open();
         drain();
         EXPECT_TRUE(stateAs<ComparisonPreview::Loading>(*f.model));
     }},
    {"reset while decoding stays empty with nothing cached",
     [](Fixture& f) {
         const auto latch = f.latch(f.photo.url);
         f.model->load(request(f.photo, f.a));
         f.model->reset();
         latch->open();
         drain();
         EXPECT_TRUE(stateAs<ComparisonPreview::Empty>(*f.model));
         EXPECT_FALSE(f.model->cachedOriginal());
     }},
    {"of two quick loads only the later publishes, when the earlier finishes last",
     [](Fixture& f) {
         // Only the first item is held, so the second load can settle while the first is still
         // decoding. If the held decode has already started, this needs another free pool thread.
         const auto first = f.latch(f.photo.url);
         f.model->load(request(f.photo, f.a));
         f.model->load(request(f.other, std::nullopt));
         ASSERT_TRUE(waitFor([&] { return settled(*f.model); }));
         first->open();
         drain();
         EXPECT_EQ(f.ready().request, request(f.other, std::nullopt));
         EXPECT_EQ(f.model->cachedOriginal()->id, f.other.id);
     }},
    {"of two quick loads only the later publishes, when the earlier finishes first",
     [](Fixture& f) {
         const auto first = f.latch(f.a.plannedURL);
         const auto second = f.latch(f.other.url);
         f.model->load(request(f.photo, f.a));
         // Waits until the first load has got past its original and is held in the converted file,
         // so that it really is running when the second load replaces it.
         ASSERT_TRUE(waitFor([&] { return f.calls(f.a.plannedURL) == 1; }));
         f.model->load(request(f.other, std::nullopt));
         first->open();
         // The second load's decode is still held and may occupy one thread. A count of at most
         // one therefore means that the first load's decode has left the pool, and the
         // processEvents() below can deliver what it posted.
         ASSERT_TRUE(waitFor([&] { return previewThreadPool().activeThreadCount() <= 1; }));
         QCoreApplication::processEvents();
         EXPECT_TRUE(stateAs<ComparisonPreview::Loading>(*f.model));
         second->open();
         ASSERT_TRUE(waitFor([&] { return settled(*f.model); }));
         EXPECT_EQ(f.ready().request, request(f.other, std::nullopt));
     }},
    {"an unreadable converted file fails with its message and the next load reuses the original",
     [](Fixture& f) {
         f.decoders->fail(f.a.plannedURL.toLocalFile(), DorvError::unreadableSource(f.a.plannedURL));
         f.loadAndWait(request(f.photo, f.a));
         const auto* failed = stateAs<ComparisonPreview::Failed>(*f.model);
         ASSERT_TRUE(failed);
         EXPECT_EQ(failed->message, QStringLiteral("Couldn't read photo-a.avif."));
         EXPECT_EQ(failed->request, request(f.photo, f.a));
         f.loadAndWait(request(f.photo, f.b));
         EXPECT_EQ(f.ready().request, request(f.photo, f.b));
         // The original had been decoded before the converted file failed, and the failed load
         // left it cached.
         EXPECT_EQ(f.calls(f.photo.url), 1);
     }},
    {"a source that cannot be decoded fails with its message",
     [](Fixture& f) {
         f.decoders->fail(f.photo.url.toLocalFile(), DorvError::unreadableSource(f.photo.url));
         f.loadAndWait(request(f.photo, f.a));
         const auto* failed = stateAs<ComparisonPreview::Failed>(*f.model);
         ASSERT_TRUE(failed);
         EXPECT_EQ(failed->message, QStringLiteral("Couldn't read photo.png."));
         EXPECT_FALSE(f.model->cachedOriginal());
     }},
    {"the compared output changing state reloads with the previous snapshot kept",
     [](Fixture& f) {
         f.loadAndWait(request(f.photo, f.a));
         Output written = f.a;
         written.state = OutputState::written({file(QStringLiteral("photo-a.avif")), 500, 4, 3});
         // Checks that the output's state takes part in request equality. The file is the same in
         // both requests, so otherwise the final comparison couldn't tell the reload from the
         // first load.
         ASSERT_NE(request(f.photo, written), request(f.photo, f.a));
         const auto latch = f.latch(f.a.plannedURL);
         f.model->load(request(f.photo, written));
         const auto* loading = stateAs<ComparisonPreview::Loading>(*f.model);
         ASSERT_TRUE(loading && loading->previous);
         EXPECT_EQ(loading->previous->request, request(f.photo, f.a));
         latch->open();
         ASSERT_TRUE(waitFor([&] { return settled(*f.model); }));
         EXPECT_EQ(f.ready().request, request(f.photo, written));
     }},
    {"a read failure of an output being written keeps loading",
     [](Fixture& f) {
         Output writing = f.a;
         writing.state = OutputState::writing({500, 4, 3});
         f.decoders->fail(f.a.plannedURL.toLocalFile(), DorvError::unreadableSource(f.a.plannedURL));
         f.model->load(request(f.photo, writing));
         drain();
         // The first drain may deliver the original and so start the converted decode; the second
         // waits for that decode and delivers its failure.
         drain();
         EXPECT_TRUE(stateAs<ComparisonPreview::Loading>(*f.model));
     }},
    {"a source whose path now holds its written output is refused, not shown as its own original",
     [](Fixture& f) {
         Output overwritten = f.a;
         overwritten.state = OutputState::written({f.photo.url, 500, 4, 3});
         // Source and converted file are the same path here. The count of 0 below shows that the
         // refusal comes before any decode.
         f.loadAndWait(Request{f.photo, overwritten, f.photo.url});
         const auto* failed = stateAs<ComparisonPreview::Failed>(*f.model);
         ASSERT_TRUE(failed);
         EXPECT_EQ(failed->message, QStringLiteral("Couldn't read photo.png."));
         EXPECT_EQ(f.calls(f.photo.url), 0);
     }},
    {"a second load of the source joins the original's decode under way",
     [](Fixture& f) {
         const auto latch = f.latch(f.photo.url);
         f.model->load(request(f.photo, f.a));
         // The decode has to be running, not just queued, before the second load arrives; a queued
         // one could still be skipped.
         ASSERT_TRUE(waitFor([&] { return f.calls(f.photo.url) == 1; }));
         f.model->load(request(f.photo, f.b));
         latch->open();
         ASSERT_TRUE(waitFor([&] { return settled(*f.model); }));
         EXPECT_EQ(f.ready().request, request(f.photo, f.b));
         EXPECT_EQ(f.calls(f.photo.url), 1);
         // The first load was superseded while its original was being decoded, so its converted
         // file was never requested.
         EXPECT_EQ(f.calls(f.a.plannedURL), 0);
     }},
};

TEST(ComparisonPreviewTest, LoadingCases)
{
    for (const Case& c : loadingCases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        c.run(f);
        // Ends this case's pool work before the fixture goes away, so that nothing runs on into
        // the next case and the thread check below covers every decode.
        drain();
        EXPECT_FALSE(f.decoders->ranOnMainThread());
    }
}

// Occupies every thread of the preview pool until opened.
struct PoolBlocker {
    // Starts one blocking task per pool thread and returns when all are running. With four
    // threads, started reaches 4, and anything queued afterwards stays queued until the destructor
    // opens the latch.
    PoolBlocker()
    {
        const int threads = previewThreadPool().maxThreadCount();
        for (int i = 0; i < threads; ++i)
            previewThreadPool().start([latch = latch, &started = started] {
                ++started;
                latch->wait();
            });
        waitFor([&] { return started == threads; });
    }
    ~PoolBlocker() { latch->open(); }
    std::shared_ptr<Latch> latch = std::make_shared<Latch>();
    std::atomic<int> started = 0;
};

TEST(ComparisonPreviewTest, SupersededDecodesThatHaveNotStartedAreSkipped)
{
    Fixture f;
    {
        // The inner scope decides the timing: both loads are made while no decode can start, and
        // leaving the scope frees the threads.
        PoolBlocker blocker;
        f.model->load(request(f.photo, f.a)); // original queued
        f.model->load(request(f.other, std::nullopt));
    }
    ASSERT_TRUE(waitFor([&] { return settled(*f.model); }));
    drain();
    EXPECT_EQ(f.calls(f.photo.url), 0);
    EXPECT_EQ(f.calls(f.other.url), 1);

    // Caches the original first, so that the loads below go straight to queuing their converted
    // files.
    f.loadAndWait(request(f.photo, std::nullopt));
    {
        PoolBlocker blocker;
        f.model->load(request(f.photo, f.a)); // converted queued
        f.model->load(request(f.photo, f.b));
    }
    ASSERT_TRUE(waitFor([&] { return settled(*f.model); }));
    drain();
    EXPECT_EQ(f.calls(f.a.plannedURL), 0);
    EXPECT_EQ(f.calls(f.b.plannedURL), 1);
    EXPECT_EQ(f.ready().request, request(f.photo, f.b));
}

TEST(ComparisonPreviewTest, ClosingMidDecodeDropsTheResult)
{
    auto decoders = std::make_shared<FakeDecoders>();
    const SourceImage photo = source(QStringLiteral("photo.png"));
    const auto latch = decoders->latch(photo.url.toLocalFile());
    auto model = decoders->makeModel();
    int changes = 0;
    QObject::connect(model.get(), &ComparisonPreview::stateChanged, [&] { ++changes; });
    model->load(request(photo, output(QStringLiteral("photo.avif"))));
    ASSERT_TRUE(waitFor([&] { return decoders->calls(photo.url.toLocalFile()) == 1; }));
    // Taken once the decode is held, so changes signalled by load() itself aren't counted against
    // the model's destruction.
    const int before = changes;
    // Destroys the model while its decode is waiting on the latch. The result then arrives with no
    // model to receive it, and the test passes only if this causes no further signal.
    model.reset();
    latch->open();
    drain();
    EXPECT_EQ(changes, before);
}

TEST(ComparisonPreviewTest, RealDecodersReadSmallFilesOffTheMainThread)
{
    DorvTestFixtures::TemporaryFolder folder;
    DorvTestFixtures::writePNGWithAlpha(folder / "photo.png", 12, 8);
    DorvTestFixtures::writeJPEG(folder / "photo.jpg", 6, 4);
    const QUrl photoURL = QUrl::fromLocalFile(QString::fromStdString((folder / "photo.png").native()));
    const QUrl jpegURL = QUrl::fromLocalFile(QString::fromStdString((folder / "photo.jpg").native()));
    const QUrl missingURL = QUrl::fromLocalFile(QString::fromStdString((folder / "gone.avif").native()));

    // Atomic because the decoders write it from pool threads. This and sourceDecoder are captured
    // by reference, so they are declared before the model and outlive it.
    std::atomic<bool> onMainThread = false;
    const auto sourceDecoder = ComparisonPreview::pipelineDecoder(std::make_shared<ImagePipeline>());
    ComparisonPreview model(
        [&](const SourceImage& s) {
            onMainThread = onMainThread || QThread::currentThread() == qApp->thread();
            return sourceDecoder(s);
        },
        [&](const QUrl& url) {
            onMainThread = onMainThread || QThread::currentThread() == qApp->thread();
            return ComparisonPreview::readFirstImage(url);
        });
    const SourceImage photo{QUuid::createUuid(), photoURL, 100, SourceKind::still, 12, 8, 1};
    Output jpeg = output(QStringLiteral("photo.jpg"));
    // Built by hand because request() would use the output's planned URL under /photos/, while
    // this test needs the real file in the temporary folder.
    model.load(Request{photo, jpeg, jpegURL});
    ASSERT_TRUE(waitFor([&] { return settled(model); }));
    const auto* ready = stateAs<ComparisonPreview::Ready>(model);
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->snapshot.original.size(), QSize(12, 8));
    EXPECT_EQ(ready->snapshot.original.format(), QImage::Format_ARGB32_Premultiplied);
    // The fully transparent corner shows that alpha survived decoding; the JPEG has none and is
    // expected as opaque RGB32.
    EXPECT_EQ(qAlpha(ready->snapshot.original.pixel(0, 0)), 0);
    ASSERT_TRUE(ready->snapshot.converted);
    EXPECT_EQ(ready->snapshot.converted->size(), QSize(6, 4));
    EXPECT_EQ(ready->snapshot.converted->format(), QImage::Format_RGB32);
    EXPECT_FALSE(onMainThread);

    model.load(Request{photo, jpeg, missingURL});
    ASSERT_TRUE(waitFor([&] { return settled(model); }));
    const auto* failed = stateAs<ComparisonPreview::Failed>(model);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->message, QStringLiteral("Couldn't read gone.avif."));
    // Pool tasks must end before the locals that the decoders refer to go out of scope.
    drain();
}

TEST(ComparisonPreviewTest, MemoryExhaustionInADecodeIsARenderFailure)
{
    // Neither callback throws a DorvError, so the model has to translate the exception itself. The
    // request names no converted file, so the outcome rests on the bad_alloc from the source
    // decoder.
    ComparisonPreview model([](const SourceImage&) -> QImage { throw std::bad_alloc(); },
                            [](const QUrl&) -> QImage { throw 42; });
    model.load(request(source(QStringLiteral("huge.png")), std::nullopt));
    ASSERT_TRUE(waitFor([&] { return settled(model); }));
    const auto* failed = stateAs<ComparisonPreview::Failed>(model);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->message, DorvError::renderFailed().errorDescription());
}

} // namespace
