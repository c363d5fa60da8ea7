// SPDX-License-Identifier: MIT
#include "ThumbnailStore.h"

#include "SystemThumbnails.h"
#include "WorkerPools.h"

#include "pipeline/ImagePipeline.h"
#include "session/BackgroundWork.h"

#include <QPointer>
#include <QPromise>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// Hands out thumbnails from a memory cache and has missing ones made in the background. A miss in
// thumbnail returns a null image and starts a generation; its result comes back through
// finishGeneration, which stores it or records a failure and emits the matching signal, so callers
// ask again. Requests count only for sources that updateActiveSources has named, and
// setVisibleSources shields pictures on screen from trim. Pictures, costs, access stamps and
// running generations share the same keys and must change together, or the memory total drifts.
QImage imageOf(const DorvPlatform::Bitmap& bitmap)
{
    const QImage::Format format =
        DorvPlatform::hasAlpha(bitmap.alphaInfo)
            ? (bitmap.alphaInfo == DorvPlatform::AlphaInfo::last ? QImage::Format_RGBA8888
                                                                 : QImage::Format_RGBA8888_Premultiplied)
            : QImage::Format_RGBX8888;
    const QImage view(bitmap.pixels.data(), int(bitmap.width), int(bitmap.height), qsizetype(bitmap.bytesPerRow()),
                      format);
    // A converted copy owns its pixels; the bitmap goes with the worker.
    return view.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

size_t qHash(const ThumbnailStore::Key& key, size_t seed) noexcept
{
    return qHashMulti(seed, key.sourceID, int(key.usage));
}

double ThumbnailStore::screenScale(const QWidget* widget)
{
    if (widget) {
        if (const QScreen* screen = widget->screen())
            return screen->devicePixelRatio();
    }
    return 2.0;
}

int ThumbnailStore::side(Usage usage)
{
    switch (usage) {
    case Usage::row:
        return 44;
    case Usage::browser:
        return 512;
    case Usage::gallery:
        return 900;
    }
    return 44;
}

ThumbnailStore::ThumbnailStore(std::shared_ptr<const ImagePipeline> pipeline, ScaleQuery scale, QObject* parent)
    : ThumbnailStore(Generator(), defaultMemoryLimit, parent)
{
    // Set in the body because the lambda passes `this` on as the receiver; the delegated
    // constructor starts with an empty generator. A scale of 0 or less counts as 2.
    generate_ = [this, pipeline = std::move(pipeline), scale = std::move(scale),
                 root = SystemThumbnails::defaultRoot()](const SourceImage& source, Usage usage) {
        const double factor = scale ? scale() : 2.0;
        return generateThumbnail(source, usage, pipeline, factor > 0 ? factor : 2.0, thumbnailThreadPool(), this, root);
    };
}

ThumbnailStore::ThumbnailStore(Generator generate, qint64 memoryLimit, QObject* parent)
    : QObject(parent), generate_(std::move(generate)), memoryLimit_(memoryLimit)
{
    static const int registered = qRegisterMetaType<ThumbnailStore::Key>();
    Q_UNUSED(registered);
}

ThumbnailStore::~ThumbnailStore()
{
    for (Generation& generation : inFlight_)
        generation.future.cancel();
}

QImage ThumbnailStore::thumbnail(const SourceImage& source, Usage usage)
{
    if (!activeSources_.contains(source.id))
        return {};
    const Key key{source.id, usage};
    // Stamped even on a miss, so a picture just being made ranks by its latest request when trim
    // looks for the oldest.
    lastAccess_[key] = ++accessCounter_;
    if (const auto found = thumbnails_.constFind(key); found != thumbnails_.cend())
        return *found;
    startGeneration(source, key);
    return {};
}

void ThumbnailStore::startGeneration(const SourceImage& source, const Key& key)
{
    // A failed key is not tried again until its source has left the active set; otherwise each
    // repaint would start the same work anew.
    if (inFlight_.contains(key) || failures_.contains(key))
        return;
    // One gallery picture at a time: a new request cancels the one being made and drops the stored
    // one. The loops walk copies from keys(), since cancel and remove change the maps.
    if (key.usage == Usage::gallery) {
        for (const Key& other : inFlight_.keys()) {
            if (other.usage == Usage::gallery) {
                cancel(other);
                lastAccess_.remove(other);
            }
        }
        for (const Key& other : thumbnails_.keys()) {
            if (other.usage == Usage::gallery)
                remove(other);
        }
    }
    // Tells this generation from a later one for the same key, so a late result of a cancelled run
    // is not taken for the new one.
    const QUuid token = QUuid::createUuid();
    QFuture<QImage> future = generate_ ? generate_(source, key.usage) : QFuture<QImage>();
    // Entered before the continuations are attached, since finished work can run them at once and
    // finishGeneration looks for this entry.
    inFlight_.insert(key, Generation{token, future, {}});
    if (!future.isValid()) {
        // Nothing to wait for: a failure, still reported from the event loop.
        QMetaObject::invokeMethod(
            this, [this, key, token] { finishGeneration(key, token, QImage()); }, Qt::QueuedConnection);
        return;
    }
    // The continuation runs on whichever thread finishes the work (or here,
    // at once, when it is done already); the result is posted to the main
    // thread and applied only while the store exists. A context-bound
    // continuation would assert when the store goes first.
    auto post = [self = QPointer<QObject>(this), this, key, token](QImage image) {
        BackgroundWork::post(self,
                             [this, key, token, image = std::move(image)] { finishGeneration(key, token, image); });
    };
    // Held with the generation: cancelling walks the continuations, and
    // Qt 6.4 does so through plain pointers to them.
    QFuture<void> then =
        future.then([post](QFuture<QImage> done) { post(done.resultCount() > 0 ? done.result() : QImage()); });
    // Reports a future that ends as cancelled, such as skipped work, as a null image, so its key
    // does not stay in flight. After the store's own cancel the entry is gone and finishGeneration
    // ignores the report.
    QFuture<void> canceled = then.onCanceled([post] { post(QImage()); });
    Generation& generation = inFlight_[key];
    generation.continuations = {std::move(then), std::move(canceled)};
}

void ThumbnailStore::finishGeneration(const Key& key, const QUuid& token, const QImage& image)
{
    const auto generation = inFlight_.constFind(key);
    if (generation == inFlight_.cend() || generation->token != token || !activeSources_.contains(key.sourceID))
        return;
    inFlight_.remove(key);
    if (image.isNull()) {
        fail(key);
        return;
    }
    const qint64 cost = image.sizeInBytes();
    // A picture over the whole limit would not fit even alone, so it counts as a failure.
    if (cost > memoryLimit_) {
        fail(key);
        return;
    }
    costs_.insert(key, cost);
    totalCost_ += cost;
    thumbnails_.insert(key, image);
    Q_EMIT thumbnailStored(key);
    // Runs after the signal and may drop this very picture if it is not visible and has the oldest
    // stamp.
    trim();
}

void ThumbnailStore::fail(const Key& key)
{
    failures_.insert(key);
    lastAccess_.remove(key);
    Q_EMIT thumbnailFailed(key);
}

void ThumbnailStore::cancel(const Key& key)
{
    if (const auto generation = inFlight_.constFind(key); generation != inFlight_.cend()) {
        Generation cancelled = *generation;
        // The entry goes first, and the local copy keeps the continuations alive while cancel
        // walks them.
        inFlight_.erase(generation);
        cancelled.future.cancel();
    }
}

void ThumbnailStore::remove(const Key& key)
{
    // Stops here for a key without a picture, so a cost is subtracted once.
    if (!thumbnails_.remove(key))
        return;
    totalCost_ -= costs_.take(key);
    lastAccess_.remove(key);
    Q_EMIT thumbnailDropped(key);
}

bool ThumbnailStore::isVisible(const Key& key) const
{
    return visible_[std::size_t(key.usage)].contains(key.sourceID);
}

void ThumbnailStore::trim()
{
    while (totalCost_ > memoryLimit_) {
        std::optional<Key> oldest;
        quint64 oldestStamp = 0;
        for (auto it = thumbnails_.cbegin(); it != thumbnails_.cend(); ++it) {
            // Visible pictures are passed over, even if the total then stays above the limit;
            // dropping one would have the next paint make it again.
            if (isVisible(it.key()))
                continue;
            const quint64 stamp = lastAccess_.value(it.key(), 0);
            if (!oldest || stamp < oldestStamp) {
                oldest = it.key();
                oldestStamp = stamp;
            }
        }
        if (!oldest)
            return;
        remove(*oldest);
    }
}

void ThumbnailStore::updateActiveSources(const QSet<QUuid>& ids)
{
    if (activeSources_ != ids) {
        activeSources_ = ids;
        Q_EMIT activeSourcesChanged();
    }
    for (const Key& key : thumbnails_.keys()) {
        if (!ids.contains(key.sourceID))
            remove(key);
    }
    for (const Key& key : inFlight_.keys()) {
        if (!ids.contains(key.sourceID)) {
            cancel(key);
            lastAccess_.remove(key);
        }
    }
    failures_.removeIf([&ids](const Key& key) { return !ids.contains(key.sourceID); });
    lastAccess_.removeIf([&ids](const auto& entry) { return !ids.contains(entry.key().sourceID); });
}

void ThumbnailStore::setVisibleSources(Usage usage, const QSet<QUuid>& ids)
{
    QSet<QUuid>& visible = visible_[std::size_t(usage)];
    if (visible == ids)
        return;
    // Trimming can gain something only when a source left the view: from {A, B} to {B, C} A is now
    // free to go, from {A} to {A, B} nothing is.
    const bool leaving = !QSet<QUuid>(visible).subtract(ids).isEmpty();
    visible = ids;
    if (leaving)
        trim();
}

QFuture<QImage> ThumbnailStore::generateThumbnail(const SourceImage& source, Usage usage,
                                                  std::shared_ptr<const ImagePipeline> pipeline, double scale,
                                                  QThreadPool& pool, QObject* receiver, const QString& cacheRoot)
{
    // At scale 2 a browser picture asks for 512 * 2 = 1024 pixels, the largest cache folder, and a
    // gallery picture for 1800, which the cache cannot serve and the pipeline renders. The lower
    // bound is 1.
    const int pixels = std::max(1, int(side(usage) * scale));
    auto promise = std::make_shared<QPromise<QImage>>();
    QFuture<QImage> future = promise->future();
    promise->start();
    // Work skipped or never delivered leaves the promise unfinished; its
    // destructor then cancels the future.
    BackgroundWork::run(
        pool, receiver,
        [source, pixels, pipeline = std::move(pipeline), cacheRoot] {
            const QImage cached = SystemThumbnails::read(cacheRoot, source.url.toLocalFile(), pixels);
            if (!cached.isNull())
                return cached.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            const DorvPlatform::BitmapRef bitmap = pipeline->renderShrunkStill(source, pixels);
            return bitmap ? imageOf(*bitmap) : QImage();
        },
        [promise] { return promise->isCanceled(); },
        [promise](BackgroundWork::Outcome<QImage> image) {
            // An error is no picture: the view keeps its placeholder.
            promise->addResult(image.value_or(QImage()));
            promise->finish();
        });
    return future;
}
