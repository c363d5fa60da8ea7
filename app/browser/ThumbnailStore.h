// SPDX-License-Identifier: MIT
#pragma once

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QUuid>

#include "model/SourceImage.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>

class ImagePipeline;
class QThreadPool;
class QWidget;

// The window's cache of item thumbnails. Views ask while they paint and get
// the cached image at once, or none while one generation per key runs in
// the background; each stored, dropped or failed key is signalled, so the
// views that asked repaint. Keeps images only of the session's sources,
// within a bitmap budget (least recently requested first out), only one
// large gallery image, and remembers failures while their source stays.
//
// Views report what they show (setVisibleSources): images on screen are
// never evicted, so a screenful costing more than the budget does not
// evict and regenerate itself forever; only they may hold the total over
// the budget, until they leave the screen. Main thread only.
class ThumbnailStore final : public QObject {
    Q_OBJECT

public:
    enum class Usage { row, browser, gallery };
    static constexpr std::array<Usage, 3> allUsages{Usage::row, Usage::browser, Usage::gallery};
    // The side of the square each usage asks for, in points: 44, 512, 900.
    static int side(Usage usage);

    struct Key {
        QUuid sourceID;
        Usage usage = Usage::row;
        bool operator==(const Key&) const = default;
    };

    // Makes one thumbnail, from any thread; a null image means none. Called
    // on the main thread; cancelling the future tells work not yet started
    // to skip itself.
    using Generator = std::function<QFuture<QImage>(const SourceImage& source, Usage usage)>;
    // The device pixel ratio of the screen the thumbnails are shown on.
    using ScaleQuery = std::function<double()>;
    // The device pixel ratio of the widget's screen; 2 without one.
    static double screenScale(const QWidget* widget);

    static constexpr qint64 defaultMemoryLimit = 128 * 1024 * 1024;

    // As the app runs: the desktop's thumbnail cache, else a decode through
    // `pipeline` on the thumbnail pool.
    ThumbnailStore(std::shared_ptr<const ImagePipeline> pipeline, ScaleQuery scale, QObject* parent = nullptr);
    // Over any generator (tests).
    explicit ThumbnailStore(Generator generate, qint64 memoryLimit = defaultMemoryLimit, QObject* parent = nullptr);
    // Cancels every generation; results that arrive later are dropped.
    ~ThumbnailStore() override;

    // The cached image, or a null image; on a miss starts its generation.
    // Nothing for a source outside the active set.
    QImage thumbnail(const SourceImage& source, Usage usage);

    // The session's sources: images, generations and failures of others go.
    void updateActiveSources(const QSet<QUuid>& ids);
    const QSet<QUuid>& activeSources() const { return activeSources_; }

    // The sources a view of `usage` shows now.
    void setVisibleSources(Usage usage, const QSet<QUuid>& ids);
    const QSet<QUuid>& visibleSources(Usage usage) const { return visible_[std::size_t(usage)]; }

    bool isGenerating(const Key& key) const { return inFlight_.contains(key); }
    bool hasFailed(const Key& key) const { return failures_.contains(key); }
    bool contains(const Key& key) const { return thumbnails_.contains(key); }
    qint64 totalCost() const { return totalCost_; }
    qint64 memoryLimit() const { return memoryLimit_; }

    // The default generator: the desktop's cache when it holds a fresh
    // thumbnail covering side × scale pixels, else `renderShrunkStill` of
    // the source limited to that many pixels, on `pool`, its future
    // finished on the main thread while `receiver` exists. Work still
    // queued when its future is cancelled is skipped.
    static QFuture<QImage> generateThumbnail(const SourceImage& source, Usage usage,
                                             std::shared_ptr<const ImagePipeline> pipeline, double scale,
                                             QThreadPool& pool, QObject* receiver, const QString& cacheRoot);

Q_SIGNALS:
    void thumbnailStored(const ThumbnailStore::Key& key);
    void thumbnailDropped(const ThumbnailStore::Key& key);
    void thumbnailFailed(const ThumbnailStore::Key& key);
    void activeSourcesChanged();

private:
    struct Generation {
        QUuid token;
        QFuture<QImage> future;
        // Kept alive as long as `future` may be cancelled.
        std::array<QFuture<void>, 2> continuations;
    };

    void startGeneration(const SourceImage& source, const Key& key);
    void finishGeneration(const Key& key, const QUuid& token, const QImage& image);
    void cancel(const Key& key);
    void remove(const Key& key);
    void fail(const Key& key);
    bool isVisible(const Key& key) const;
    // Evicts the least recently requested images that are not on screen
    // until the total fits.
    void trim();

    Generator generate_;
    qint64 memoryLimit_;
    QHash<Key, QImage> thumbnails_;
    QSet<QUuid> activeSources_;
    QHash<Key, Generation> inFlight_;
    QSet<Key> failures_;
    QHash<Key, qint64> costs_;
    QHash<Key, quint64> lastAccess_;
    quint64 accessCounter_ = 0;
    qint64 totalCost_ = 0;
    std::array<QSet<QUuid>, 3> visible_;
};

size_t qHash(const ThumbnailStore::Key& key, size_t seed = 0) noexcept;

Q_DECLARE_METATYPE(ThumbnailStore::Key)
