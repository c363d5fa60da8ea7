// SPDX-License-Identifier: MIT
#include "ComparisonPreview.h"

#include "WorkerPools.h"

#include "model/DorvError.h"
#include "pipeline/ImagePipeline.h"
#include "platform/ImageSource.h"
#include "session/BackgroundWork.h"

#include <QDir>

#include <variant>

namespace {

// The preview's form of an outcome: the image, or the error's text.
std::variant<QImage, QString> described(BackgroundWork::Outcome<QImage> outcome)
{
    if (!outcome)
        return outcome.error().errorDescription();
    return std::move(*outcome);
}

// Compares cleaned path text only: "/a/./b.png" matches "/a/b.png", but two names joined by a
// symbolic link do not match, and a URL that is not a local file matches nothing.
bool samePath(const QUrl& a, const QUrl& b)
{
    return a.isLocalFile() && b.isLocalFile() && QDir::cleanPath(a.toLocalFile()) == QDir::cleanPath(b.toLocalFile());
}

} // namespace

ComparisonPreview::ComparisonPreview(std::shared_ptr<const ImagePipeline> pipeline, QObject* parent)
    : ComparisonPreview(pipelineDecoder(std::move(pipeline)), &ComparisonPreview::readFirstImage, parent)
{
}

ComparisonPreview::ComparisonPreview(SourceDecoder decodeSource, OutputDecoder decodeOutput, QObject* parent)
    : QObject(parent),
      generation_(QUuid::createUuid()),
      decodeSource_(std::move(decodeSource)),
      decodeOutput_(std::move(decodeOutput)),
      liveSerial_(std::make_shared<std::atomic<std::uint64_t>>(0))
{
}

// The skip tests hold shared pointers to the serial and the flag rather than to this object, so a
// pool thread can still read them after the model is gone. The largest 64-bit value serves as a
// serial that counting up from 0 does not reach in practice.
ComparisonPreview::~ComparisonPreview()
{
    // Queued decodes of this model need not start.
    liveSerial_->store(~std::uint64_t(0));
    abandonOriginalDecode();
}

void ComparisonPreview::load(const Request& request, std::stop_token stop)
{
    if (stop.stop_requested())
        return;
    const QUuid token = QUuid::createUuid();
    setGeneration(token);
    liveSerial_->store(++serial_);

    // Taken before setState() replaces the state. A Loading state hands on its own previous
    // snapshot, so several quick loads of one source keep the same picture; after Failed or Empty
    // there is none to keep.
    std::optional<Snapshot> previous = shownSnapshot(state_);
    if (previous && previous->request.source.id != request.source.id)
        previous.reset();
    active_ = ActiveLoad{token, request, stop, QImage()};
    const Request wanted = request; // observers may rewrite what `request` refers to
    setState(Loading{request, std::move(previous)});
    // Observers run inside setState() and may have called load() or reset(), in which case active_
    // is empty or belongs to another load and must not be touched below.
    if (!isCurrent(token))
        return;

    if (cachedOriginal_ && cachedOriginal_->id == wanted.source.id) {
        active_->original = cachedOriginal_->image;
        loadConverted();
        return;
    }
    // Joining works because originalDecoded() matches by source id, not by token, and serves
    // whichever load is active by then. If output 2 is requested while the original for output 1
    // is decoding, the one decode goes on to output 2.
    if (originalDecode_ && originalDecode_->sourceID == wanted.source.id)
        return; // joins the decode under way
    abandonOriginalDecode();

    // With Overwrite the source's path may now hold the converted file; it
    // would show as its own original.
    const std::optional<QUrl> written = wanted.output ? wanted.output->writtenURL() : std::nullopt;
    // Tested only once the cache and the running decode are ruled out: an original already held in
    // memory stays usable after its path is overwritten.
    if (written && samePath(*written, wanted.source.url)) {
        fail(DorvError::unreadableSource(wanted.source.url).errorDescription());
        return;
    }
    startOriginalDecode(wanted.source);
}

void ComparisonPreview::reset()
{
    setGeneration(QUuid::createUuid());
    liveSerial_->store(++serial_);
    active_.reset();
    abandonOriginalDecode();
    setCachedOriginal(std::nullopt);
    setState(Empty{});
}

std::optional<ComparisonPreview::Snapshot> ComparisonPreview::shownSnapshot(const State& state)
{
    if (const auto* loading = std::get_if<Loading>(&state))
        return loading->previous;
    if (const auto* ready = std::get_if<Ready>(&state))
        return ready->snapshot;
    return std::nullopt;
}

void ComparisonPreview::abandonOriginalDecode()
{
    if (originalDecode_)
        originalDecode_->abandoned->store(true);
    originalDecode_.reset();
}

void ComparisonPreview::startOriginalDecode(const SourceImage& source)
{
    // Each decode has a flag of its own instead of using liveSerial_, which rises with every load
    // and would also cancel a decode that a newer load of the same source has joined.
    auto abandoned = std::make_shared<std::atomic<bool>>(false);
    originalDecode_ = OriginalDecode{source.id, abandoned};
    BackgroundWork::run(
        previewThreadPool(), this, [decode = decodeSource_, source] { return decode(source); },
        [abandoned] { return abandoned->load(); },
        [this, id = source.id](BackgroundWork::Outcome<QImage> outcome) {
            originalDecoded(id, described(std::move(outcome)));
        });
}

void ComparisonPreview::originalDecoded(const QUuid& sourceID, const Outcome& outcome)
{
    if (!originalDecode_ || originalDecode_->sourceID != sourceID)
        return; // abandoned: a load of another source or a reset came first
    // Cleared before any signal below, or an observer loading the same source again would join a
    // decode that has already finished and wait for a result that never comes.
    originalDecode_.reset();
    if (!active_ || active_->request.source.id != sourceID || active_->stop.stop_requested())
        return;
    if (const auto* message = std::get_if<QString>(&outcome)) {
        fail(*message);
        return;
    }
    active_->original = std::get<QImage>(outcome);
    setCachedOriginal(CachedOriginal{sourceID, active_->original});
    loadConverted();
}

// Needs active_ to be set and its original filled in. Both callers, the cache hit in load() and
// originalDecoded(), see to that first.
void ComparisonPreview::loadConverted()
{
    const ActiveLoad& load = *active_;
    if (!load.request.convertedURL) {
        Snapshot snapshot{load.request, load.original, std::nullopt};
        active_.reset(); // before observers run, which may load again
        setState(Ready{std::move(snapshot)});
        return;
    }
    BackgroundWork::run(
        previewThreadPool(), this, [decode = decodeOutput_, url = *load.request.convertedURL] { return decode(url); },
        [live = liveSerial_, serial = serial_] { return live->load() != serial; },
        [this, token = load.token](BackgroundWork::Outcome<QImage> outcome) {
            convertedDecoded(token, described(std::move(outcome)));
        });
}

void ComparisonPreview::convertedDecoded(const QUuid& token, const Outcome& outcome)
{
    // isCurrent() has to come first, as it also proves that active_ holds a value.
    if (!isCurrent(token) || active_->stop.stop_requested())
        return;
    if (const auto* message = std::get_if<QString>(&outcome)) {
        // Converting moves staged files while their outputs are writing: a
        // read failure then is the move, not a fault, and the written state
        // brings a new request.
        const std::optional<Output>& output = active_->request.output;
        // The state stays Loading, with any previous snapshot still shown, until another load or a
        // reset.
        if (output && output->state.is<OutputState::Writing>())
            return;
        fail(*message);
        return;
    }
    Snapshot snapshot{active_->request, active_->original, std::get<QImage>(outcome)};
    active_.reset();
    setState(Ready{std::move(snapshot)});
}

bool ComparisonPreview::isCurrent(const QUuid& token) const
{
    // Both comparisons count: load() changes generation_, and signals it, before it replaces
    // active_, so in between the old load still sits in active_ but is no longer current.
    return active_ && active_->token == token && generation_ == token;
}

void ComparisonPreview::fail(const QString& message)
{
    // Copied out first, since the reset destroys the request that the Failed state carries.
    Request request = active_->request;
    active_.reset();
    setState(Failed{std::move(request), message});
}

void ComparisonPreview::setState(State state)
{
    state_ = std::move(state);
    Q_EMIT stateChanged();
}

void ComparisonPreview::setGeneration(const QUuid& generation)
{
    if (generation_ == generation)
        return;
    generation_ = generation;
    Q_EMIT generationChanged();
}

void ComparisonPreview::setCachedOriginal(std::optional<CachedOriginal> cached)
{
    // Worked out before the move below empties `cached`. QImage equality compares pixels, so
    // storing an equal image under the same id emits nothing.
    const bool same = cached.has_value() == cachedOriginal_.has_value() &&
                      (!cached || (cached->id == cachedOriginal_->id && cached->image == cachedOriginal_->image));
    cachedOriginal_ = std::move(cached);
    if (!same)
        Q_EMIT cachedOriginalChanged();
}

ComparisonPreview::SourceDecoder ComparisonPreview::pipelineDecoder(std::shared_ptr<const ImagePipeline> pipeline)
{
    return [pipeline = std::move(pipeline)](const SourceImage& source) {
        const DorvPlatform::BitmapRef bitmap =
            pipeline->renderStill(pipeline->decodeStill(source), std::nullopt, OutputScale::full());
        if (!bitmap)
            throw DorvError::renderFailed();
        return imageFromBitmap(*bitmap);
    };
}

QImage ComparisonPreview::readFirstImage(const QUrl& url)
{
    const std::optional<DorvPlatform::ImageSource> source =
        DorvPlatform::ImageSource::createWithURL(url.toLocalFile().toStdString());
    const DorvPlatform::BitmapRef bitmap = source ? source->createImageAtIndex(0) : nullptr;
    if (!bitmap)
        throw DorvError::unreadableSource(url);
    return imageFromBitmap(*bitmap);
}

QImage ComparisonPreview::imageFromBitmap(const DorvPlatform::Bitmap& bitmap)
{
    // `layout` names the byte order the bitmap already has, `wanted` the format returned. Any
    // alpha kind other than the two tested below is treated as opaque.
    QImage::Format layout = QImage::Format_RGBX8888;
    QImage::Format wanted = QImage::Format_RGB32;
    if (bitmap.alphaInfo == DorvPlatform::AlphaInfo::premultipliedLast) {
        layout = QImage::Format_RGBA8888_Premultiplied;
        wanted = QImage::Format_ARGB32_Premultiplied;
    } else if (bitmap.alphaInfo == DorvPlatform::AlphaInfo::last) {
        // Straight alpha is multiplied in by the conversion: red 200 at alpha 128 becomes about
        // 100.
        layout = QImage::Format_RGBA8888;
        wanted = QImage::Format_ARGB32_Premultiplied;
    }
    // This view only borrows the bitmap's memory. The result outlives the bitmap because `layout`
    // and `wanted` differ in every case, which makes convertToFormat() write a new buffer; with
    // equal formats it would return an image still pointing at the borrowed pixels.
    const QImage view(bitmap.pixels.data(), int(bitmap.width), int(bitmap.height), int(bitmap.bytesPerRow()), layout);
    QImage image = view.convertToFormat(wanted);
    if (image.isNull())
        throw DorvError::renderFailed();
    return image;
}
