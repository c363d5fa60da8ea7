// SPDX-License-Identifier: MIT
#include "BatchTestSupport.h"
#include "ThumbnailStore.h"

#include "pipeline/ImagePipeline.h"

#include <QPromise>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using dorvtest::drain;
using dorvtest::spinUntil;
using Usage = ThumbnailStore::Usage;
using Key = ThumbnailStore::Key;
namespace F = DorvTestFixtures;

// A generator the test finishes by hand.
struct HandGenerator {
    struct Call {
        SourceImage source;
        Usage usage;
        std::shared_ptr<QPromise<QImage>> promise;
    };

    ThumbnailStore::Generator generator()
    {
        return [this](const SourceImage& source, Usage usage) {
            auto promise = std::make_shared<QPromise<QImage>>();
            promise->start();
            calls.append(Call{source, usage, promise});
            return promise->future();
        };
    }

    void finish(qsizetype call, const QImage& image)
    {
        calls[call].promise->addResult(image);
        calls[call].promise->finish();
    }
    bool cancelled(qsizetype call) const { return calls[call].promise->isCanceled(); }

    QList<Call> calls;
};

// An image that costs `units` × 4 KiB.
QImage imageOf(int units)
{
    QImage image(32, 32 * units, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::blue);
    return image;
}
constexpr qint64 unit = 32 * 32 * 4;

SourceImage source(const QString& name = QStringLiteral("a.png"))
{
    return SourceImage{
        QUuid::createUuid(), QUrl::fromLocalFile(QStringLiteral("/photos/") + name), 10, SourceKind::still, 8, 6, 1};
}

QSet<QUuid> idsOf(const QList<SourceImage>& sources)
{
    QSet<QUuid> ids;
    for (const SourceImage& s : sources)
        ids.insert(s.id);
    return ids;
}

// `count` images named by their index, all of them active in `store`.
QList<SourceImage> activeSources(ThumbnailStore& store, int count)
{
    QList<SourceImage> sources;
    for (int i = 0; i < count; ++i)
        sources.append(source(QString::number(i)));
    store.updateActiveSources(idsOf(sources));
    return sources;
}

class ThumbnailStoreTest : public ::testing::Test {
public:
    void SetUp() override { dorvtest::application(); }

    std::unique_ptr<ThumbnailStore> make(qint64 limit = ThumbnailStore::defaultMemoryLimit)
    {
        return std::make_unique<ThumbnailStore>(hand.generator(), limit);
    }

    HandGenerator hand;
};

TEST_F(ThumbnailStoreTest, SidesOfTheUsages)
{
    EXPECT_EQ(ThumbnailStore::side(Usage::row), 44);
    EXPECT_EQ(ThumbnailStore::side(Usage::browser), 512);
    EXPECT_EQ(ThumbnailStore::side(Usage::gallery), 900);
    EXPECT_EQ(ThumbnailStore::screenScale(nullptr), 2.0);
}

// A source outside the session gets nothing and starts nothing; one inside
// starts one generation however often it is asked, and its image arrives
// on a later iteration of the event loop, never inside the request.
TEST_F(ThumbnailStoreTest, OneGenerationPerKeyAnsweredLater)
{
    auto store = make();
    const SourceImage a = source();
    EXPECT_TRUE(store->thumbnail(a, Usage::row).isNull());
    EXPECT_TRUE(hand.calls.isEmpty());

    store->updateActiveSources({a.id});
    QSignalSpy stored(store.get(), &ThumbnailStore::thumbnailStored);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(store->thumbnail(a, Usage::row).isNull());
    ASSERT_EQ(hand.calls.size(), 1);
    EXPECT_EQ(hand.calls[0].usage, Usage::row);
    EXPECT_TRUE(store->isGenerating({a.id, Usage::row}));

    hand.finish(0, imageOf(1));
    EXPECT_TRUE(store->thumbnail(a, Usage::row).isNull()) << "applied inside the request";
    drain();
    EXPECT_FALSE(store->isGenerating({a.id, Usage::row}));
    EXPECT_FALSE(store->thumbnail(a, Usage::row).isNull());
    EXPECT_EQ(stored.size(), 1);
    EXPECT_EQ(store->totalCost(), unit);
    EXPECT_EQ(hand.calls.size(), 1);

    // Another usage is another key.
    store->thumbnail(a, Usage::browser);
    EXPECT_EQ(hand.calls.size(), 2);
}

// A file that gives no picture is tried once while it stays; once it left
// the session (and also as a new item of the same file) it is tried again.
TEST_F(ThumbnailStoreTest, FailuresAreRememberedWhileTheSourceStays)
{
    auto store = make();
    const SourceImage a = source();
    store->updateActiveSources({a.id});
    QSignalSpy failed(store.get(), &ThumbnailStore::thumbnailFailed);
    store->thumbnail(a, Usage::row);
    hand.finish(0, QImage());
    drain();
    EXPECT_EQ(failed.size(), 1);
    EXPECT_TRUE(store->hasFailed({a.id, Usage::row}));
    store->thumbnail(a, Usage::row);
    drain();
    EXPECT_EQ(hand.calls.size(), 1);

    store->updateActiveSources({});
    EXPECT_FALSE(store->hasFailed({a.id, Usage::row}));
    store->updateActiveSources({a.id});
    store->thumbnail(a, Usage::row);
    EXPECT_EQ(hand.calls.size(), 2);

    const SourceImage again = source();
    store->updateActiveSources({a.id, again.id});
    store->thumbnail(again, Usage::row);
    EXPECT_EQ(hand.calls.size(), 3);
}

// Results that arrive after their key was dropped change nothing: the
// source left, a newer gallery image took over, or the store is gone.
TEST_F(ThumbnailStoreTest, LateResultsAreDropped)
{
    auto store = make();
    const SourceImage a = source(), b = source(QStringLiteral("b.png"));
    store->updateActiveSources({a.id, b.id});
    QSignalSpy stored(store.get(), &ThumbnailStore::thumbnailStored);

    store->thumbnail(a, Usage::row);
    store->updateActiveSources({b.id});
    EXPECT_TRUE(hand.cancelled(0));
    EXPECT_FALSE(store->isGenerating({a.id, Usage::row}));
    hand.finish(0, imageOf(1));
    drain();
    EXPECT_EQ(stored.size(), 0);

    store->updateActiveSources({a.id, b.id});
    store->thumbnail(a, Usage::gallery);
    store->thumbnail(b, Usage::gallery);
    EXPECT_TRUE(hand.cancelled(1));
    hand.finish(1, imageOf(1));
    hand.finish(2, imageOf(1));
    drain();
    EXPECT_FALSE(store->contains({a.id, Usage::gallery}));
    EXPECT_TRUE(store->contains({b.id, Usage::gallery}));

    store->thumbnail(a, Usage::browser);
    store.reset();
    EXPECT_TRUE(hand.cancelled(3));
    hand.finish(3, imageOf(1));
    drain();
}

// Only one gallery image is kept: B's drops A's, cached or generating,
// and leaves A's other sizes alone.
TEST_F(ThumbnailStoreTest, OneGalleryImage)
{
    auto store = make();
    const SourceImage a = source(), b = source(QStringLiteral("b.png"));
    store->updateActiveSources({a.id, b.id});
    QSignalSpy dropped(store.get(), &ThumbnailStore::thumbnailDropped);
    store->thumbnail(a, Usage::gallery);
    store->thumbnail(a, Usage::row);
    store->thumbnail(a, Usage::browser);
    for (qsizetype i = 0; i < 3; ++i)
        hand.finish(i, imageOf(1));
    drain();
    ASSERT_TRUE(store->contains({a.id, Usage::gallery}));

    store->thumbnail(b, Usage::gallery);
    EXPECT_FALSE(store->contains({a.id, Usage::gallery}));
    EXPECT_TRUE(store->contains({a.id, Usage::row}));
    EXPECT_TRUE(store->contains({a.id, Usage::browser}));
    ASSERT_EQ(dropped.size(), 1);
    EXPECT_EQ(dropped[0][0].value<Key>(), (Key{a.id, Usage::gallery}));
    EXPECT_EQ(store->totalCost(), 2 * unit);
}

// Over the budget the least recently requested image goes, possibly the
// one just stored; an image over the whole budget counts as a failure.
TEST_F(ThumbnailStoreTest, EvictsTheLeastRecentlyRequested)
{
    auto store = make(3 * unit);
    const QList<SourceImage> sources = activeSources(*store, 4);
    for (int i = 0; i < 3; ++i) {
        store->thumbnail(sources[i], Usage::row);
        hand.finish(i, imageOf(1));
    }
    drain();
    EXPECT_EQ(store->totalCost(), 3 * unit);
    // 0 is asked again, so 1 is now the oldest.
    store->thumbnail(sources[0], Usage::row);
    store->thumbnail(sources[3], Usage::row);
    hand.finish(3, imageOf(1));
    drain();
    EXPECT_TRUE(store->contains({sources[0].id, Usage::row}));
    EXPECT_FALSE(store->contains({sources[1].id, Usage::row}));
    EXPECT_TRUE(store->contains({sources[2].id, Usage::row}));
    EXPECT_TRUE(store->contains({sources[3].id, Usage::row}));

    // Asked for long ago, then everything else: the one stored goes itself.
    store->thumbnail(sources[1], Usage::browser);
    for (int i : {0, 2, 3})
        store->thumbnail(sources[i], Usage::row);
    hand.finish(4, imageOf(1));
    drain();
    EXPECT_FALSE(store->contains({sources[1].id, Usage::browser}));
    EXPECT_EQ(store->totalCost(), 3 * unit);

    store->thumbnail(sources[1], Usage::gallery);
    hand.finish(5, imageOf(4));
    drain();
    EXPECT_TRUE(store->hasFailed({sources[1].id, Usage::gallery}));
    EXPECT_EQ(store->totalCost(), 3 * unit);
}

// A screenful that costs more than the budget stays: five visible images
// with room for three are generated five times however often the view
// repaints, and the excess goes once they leave the screen.
TEST_F(ThumbnailStoreTest, VisibleImagesAreNeverEvicted)
{
    auto store = make(3 * unit);
    const QList<SourceImage> sources = activeSources(*store, 5);
    const QSet<QUuid> ids = idsOf(sources);
    store->setVisibleSources(Usage::browser, ids);
    for (int repaint = 0; repaint < 10; ++repaint) {
        for (const SourceImage& s : sources)
            store->thumbnail(s, Usage::browser);
        for (qsizetype i = 0; i < hand.calls.size(); ++i) {
            if (!hand.calls[i].promise->future().isFinished())
                hand.finish(i, imageOf(1));
        }
        drain();
    }
    EXPECT_EQ(hand.calls.size(), 5);
    EXPECT_EQ(store->totalCost(), 5 * unit);

    // Visible as rows is not visible as grid images.
    store->setVisibleSources(Usage::row, ids);
    EXPECT_EQ(store->totalCost(), 5 * unit);
    store->setVisibleSources(Usage::browser, {sources[4].id});
    EXPECT_EQ(store->totalCost(), 3 * unit);
    EXPECT_TRUE(store->contains({sources[4].id, Usage::browser}));
}

// The default generator on a 2x screen: 44 points are 88 pixels, decoded
// through the pipeline when the desktop's cache has nothing; a file of a
// kind that is known but not read here (OpenEXR) gets no picture.
TEST_F(ThumbnailStoreTest, EverydayGeneratorDecodesThroughThePipeline)
{
    F::TemporaryFolder folder;
    F::writeJPEG(folder / "photo.jpg", 400, 300);
    F::writeText(folder / "picture.exr", std::string("v/1\x01\x02\0\0\0", 8));
    auto pipeline = std::make_shared<const ImagePipeline>();
    ThumbnailStore store(pipeline, [] { return 2.0; });
    const SourceImage photo{
        QUuid::createUuid(), dorvtest::fileURL(folder / "photo.jpg"), 0, SourceKind::still, 400, 300, 1};
    const SourceImage picture{
        QUuid::createUuid(), dorvtest::fileURL(folder / "picture.exr"), 0, SourceKind::still, 20, 10, 1};
    store.updateActiveSources({photo.id, picture.id});
    store.thumbnail(photo, Usage::row);
    store.thumbnail(picture, Usage::row);
    spinUntil([&] {
        return !store.isGenerating({photo.id, Usage::row}) && !store.isGenerating({picture.id, Usage::row});
    });
    const QImage image = store.thumbnail(photo, Usage::row);
    EXPECT_EQ(image.size(), QSize(88, 66));
    EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_TRUE(store.hasFailed({picture.id, Usage::row}));
}

} // namespace
