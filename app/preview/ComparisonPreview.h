// SPDX-License-Identifier: MIT
#pragma once

#include "model/Output.h"
#include "model/SourceImage.h"
#include "platform/Bitmap.h"

#include <QImage>
#include <QObject>
#include <QUrl>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <variant>

class ImagePipeline;

// The loading model of the comparison preview: decodes one item's original
// at full resolution and the converted file's first image off the main
// thread and publishes one state. Keeps the last source's original so that
// switching outputs of one item decodes only the converted file, and keeps
// the snapshot on screen while a load of the same source runs.
//
// Main thread only. Decodes run on previewThreadPool() through
// BackgroundWork, and only the newest load (`generation`) may publish.
class ComparisonPreview final : public QObject {
    Q_OBJECT

public:
    struct Request {
        SourceImage source;
        std::optional<Output> output;     // none when the item has nothing to compare
        std::optional<QUrl> convertedURL; // written file, else staged file, else none
        bool operator==(const Request&) const = default;
    };

    struct Snapshot {
        Request request;
        QImage original;                 // full resolution
        std::optional<QImage> converted; // none when the request has no file
    };

    struct Loading {
        Request request;
        std::optional<Snapshot> previous; // kept only for the same source
    };
    struct Ready {
        Snapshot snapshot;
    };
    struct Failed {
        Request request;
        QString message;
    };
    struct Empty {};
    using State = std::variant<Empty, Loading, Ready, Failed>;

    struct CachedOriginal {
        QUuid id;
        QImage image;
    };

    // Both run on a pool thread, may run on several at once and throw on
    // failure (a DorvError carries its message).
    using SourceDecoder = std::function<QImage(const SourceImage&)>;
    using OutputDecoder = std::function<QImage(const QUrl&)>;

    // Decodes through `pipeline`, shared with the decodes under way.
    explicit ComparisonPreview(std::shared_ptr<const ImagePipeline> pipeline, QObject* parent = nullptr);
    ComparisonPreview(SourceDecoder decodeSource, OutputDecoder decodeOutput, QObject* parent = nullptr);
    ~ComparisonPreview() override;

    const State& state() const { return state_; }
    const QUuid& generation() const { return generation_; }
    const std::optional<CachedOriginal>& cachedOriginal() const { return cachedOriginal_; }

    // Starts loading `request`; the outcome arrives as a new state. Nothing
    // changes when `stop` is already requested, and a load whose `stop` is
    // requested later never publishes.
    void load(const Request& request, std::stop_token stop = {});
    // Drops every running load and the cached original; state empty.
    void reset();

    // The snapshot a state shows: a loading state's previous one or a ready
    // state's; none otherwise.
    static std::optional<Snapshot> shownSnapshot(const State& state);

    // The default decoders: the source rendered at its own size, and image 0
    // of a file (unreadableSource when there is none).
    static SourceDecoder pipelineDecoder(std::shared_ptr<const ImagePipeline> pipeline);
    static QImage readFirstImage(const QUrl& url);
    // A bitmap as an ARGB32_Premultiplied image, or RGB32 when opaque.
    static QImage imageFromBitmap(const DorvPlatform::Bitmap& bitmap);

Q_SIGNALS:
    void stateChanged();
    void generationChanged();
    void cachedOriginalChanged();

private:
    // A decode's outcome: the image, or the message of what it threw.
    using Outcome = std::variant<QImage, QString>;
    struct OriginalDecode {
        QUuid sourceID;
        std::shared_ptr<std::atomic<bool>> abandoned;
    };
    struct ActiveLoad {
        QUuid token;
        Request request;
        std::stop_token stop;
        QImage original; // once decoded or found cached
    };

    void setState(State state);
    void setGeneration(const QUuid& generation);
    void setCachedOriginal(std::optional<CachedOriginal> cached);
    void abandonOriginalDecode();
    void startOriginalDecode(const SourceImage& source);
    void originalDecoded(const QUuid& sourceID, const Outcome& outcome);
    void loadConverted();
    void convertedDecoded(const QUuid& token, const Outcome& outcome);
    bool isCurrent(const QUuid& token) const;
    void fail(const QString& message);

    State state_;
    QUuid generation_;
    std::optional<CachedOriginal> cachedOriginal_;
    SourceDecoder decodeSource_;
    OutputDecoder decodeOutput_;

    std::optional<ActiveLoad> active_;
    // The original decode under way; a later load of the same source joins
    // it instead of decoding again.
    std::optional<OriginalDecode> originalDecode_;
    // The token of the newest load, readable from the pool so that a queued
    // decode of a superseded load is skipped before it starts.
    std::shared_ptr<std::atomic<std::uint64_t>> liveSerial_;
    std::uint64_t serial_ = 0;
};
