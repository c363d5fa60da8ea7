// SPDX-License-Identifier: MIT
#include "ContentViewTestSupport.h"

#include "NoticeBanner.h"
#include "OpenedURLs.h"
#include "Unwritable.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace {

using namespace dorvtest;

class ContentViewBanners : public ContentViewFixture {
public:
    // A shown window over a JPEG plan that has converted a.png; its banner.
    NoticeBanner& convertA()
    {
        make(singlePlan(OutputFormat::jpeg));
        makeWindow();
        showWindow();
        importAndStage({"a.png"});
        convertAndWait();
        settle();
        return *window->noticeBanner();
    }
};

// Notices stay 600 ms here instead of six seconds: a second notice arrives
// after two thirds of the first one's time.
TEST_F(ContentViewBanners, BurstShowsNewestFirstEachForItsFullTime)
{
    constexpr int duration = 600;
    // Lower bounds only, with room for a coarse timer and the polling step:
    // a slow machine only makes every wait longer.
    make();
    makeWindow(singlePlan(), std::chrono::milliseconds(duration));
    showWindow();
    NoticeBanner& banner = *window->noticeBanner();

    BatchTestAccess::postNotice(batch(), QStringLiteral("first"));
    settle();
    EXPECT_TRUE(banner.isVisible());
    EXPECT_EQ(banner.message(), "first");
    QTest::qWait(duration * 2 / 3);
    BatchTestAccess::postNotice(batch(), QStringLiteral("second"));
    QElapsedTimer second;
    second.start();
    settle();
    EXPECT_EQ(banner.message(), "second");

    // The first one's time passes: nothing goes.
    QTest::qWait(duration / 2);
    // Unless a stall ran past the second's time too.
    if (second.elapsed() < duration * 9 / 10) {
        EXPECT_EQ(batch().notices().size(), 2);
    }

    spinUntil([&] { return batch().notices().size() == 1; });
    EXPECT_GE(second.elapsed(), duration * 9 / 10);
    EXPECT_EQ(batch().notices().at(0).message, "first");
    QElapsedTimer first;
    first.start();
    settle();
    EXPECT_EQ(banner.message(), "first");
    spinUntil([&] { return batch().notices().isEmpty(); });
    EXPECT_GE(first.elapsed(), duration * 9 / 10);
    // It fades out, then hides.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !banner.isVisible(); }, 5000));
}

TEST_F(ContentViewBanners, NoticeShowsItsActionsAndPlainText)
{
    make();
    makeWindow();
    showWindow();
    NoticeBanner& banner = *window->noticeBanner();
    struct Case {
        QList<QUrl> reveal;
        bool undoable;
    };
    const QUrl file = fileURL(image("a.png"));
    for (const Case& c : {Case{{}, false}, Case{{file}, false}, Case{{}, true}, Case{{file}, true}}) {
        SCOPED_TRACE(testing::Message() << c.reveal.size() << " " << c.undoable);
        BatchTestAccess::postNotice(batch(), QStringLiteral("<b>x</b>"), c.reveal, c.undoable);
        settle();
        EXPECT_EQ(banner.message(), "<b>x</b>");
        EXPECT_EQ(banner.findChild<QLabel*>()->textFormat(), Qt::PlainText);
        EXPECT_EQ(banner.revealButton()->isVisible(), !c.reveal.isEmpty());
        EXPECT_EQ(banner.undoButton()->isVisible(), c.undoable);
        // Above the bottom edge, over the window's width centre.
        EXPECT_EQ(banner.geometry().bottom() + 1, window->centralWidget()->height() - ContentView::noticeLift);
        EXPECT_NEAR(banner.geometry().center().x(), window->centralWidget()->width() / 2, 1);
    }
}

// Reveal on a desktop where nothing can show files says so in a notice.
TEST_F(ContentViewBanners, RevealWithoutAFileManagerSaysSo)
{
    reveal = std::make_shared<FileManagerReveal>(QDBusConnection(QStringLiteral("dorv-test-no-bus")), nullptr,
                                                 [](const QUrl&) { return false; });
    make();
    makeWindow();
    showWindow();
    NoticeBanner& banner = *window->noticeBanner();
    BatchTestAccess::postNotice(batch(), QStringLiteral("Converted 1 output."), {fileURL(image("a.png"))}, false);
    settle();
    banner.revealButton()->click();
    settle();
    ASSERT_FALSE(batch().notices().isEmpty());
    EXPECT_EQ(batch().notices().last().message, "No file manager could show the file.");
    EXPECT_EQ(batch().notices().last().kind, BatchNotice::Kind::failure);
    EXPECT_EQ(banner.message(), "No file manager could show the file.");
}

// A notice keeps clear of the status bar below the content, so the totals
// stay readable for as long as it shows, also in the smallest window.
TEST_F(ContentViewBanners, ANoticeLeavesTheTotalsReadable)
{
    make();
    makeWindow();
    showWindow();
    importAndStage({"a.png", "b.png"});
    StatusBarView& bar = *window->statusBar();
    ASSERT_TRUE(bar.statusLine().contains(QStringLiteral("2 files"))) << bar.statusLine().toStdString();
    NoticeBanner& banner = *window->noticeBanner();
    for (const QSize size : {QSize(ContentView::minimumWidth, ContentView::minimumHeight), QSize(1100, 800)}) {
        SCOPED_TRACE(testing::Message() << size.width() << " × " << size.height());
        window->resize(size);
        settle();
        BatchTestAccess::postNotice(batch(), QStringLiteral("Converted 2 files"), {fileURL(image("a.png"))}, true);
        settle();
        ASSERT_TRUE(banner.isVisible());
        const QRect totals(bar.mapTo(window->centralWidget(), QPoint(0, 0)), bar.size());
        EXPECT_FALSE(banner.geometry().intersects(totals));
        EXPECT_LE(banner.geometry().bottom() + 1, window->centralWidget()->height() - ContentView::noticeLift);
        vm->dismissLatestNotice();
        settle();
    }
}

// The pointer resting on a notice keeps it, and a notice that arrives under
// the pointer waits too; once the pointer leaves, the time runs out.
TEST_F(ContentViewBanners, ANoticeUnderThePointerStays)
{
    constexpr int duration = 100;
    make();
    makeWindow(singlePlan(), std::chrono::milliseconds(duration));
    showWindow();
    NoticeBanner& banner = *window->noticeBanner();
    BatchTestAccess::postNotice(batch(), QStringLiteral("first"), {fileURL(image("a.png"))});
    settle();
    ASSERT_TRUE(banner.isVisible());
    QTest::mouseMove(&banner, banner.revealButton()->geometry().center());
    settle();
    ASSERT_TRUE(banner.isHovered());

    QTest::qWait(duration * 3);
    EXPECT_EQ(batch().notices().size(), 1);
    BatchTestAccess::postNotice(batch(), QStringLiteral("second"));
    settle();
    QTest::qWait(duration * 3);
    EXPECT_EQ(batch().notices().size(), 2);
    EXPECT_TRUE(banner.isVisible());
    EXPECT_EQ(banner.message(), "second");

    QTest::mouseMove(window->centralWidget(), QPoint(10, 10));
    settle();
    EXPECT_FALSE(banner.isHovered());
    spinUntil([&] { return batch().notices().isEmpty(); });
    EXPECT_TRUE(batch().notices().isEmpty());
}

// Undo belongs to the last conversion only: after the newer notice went,
// the older one offers none.
TEST_F(ContentViewBanners, UndoActsOnTheLastConversionOnly)
{
    NoticeBanner& banner = convertA();
    EXPECT_TRUE(banner.undoButton()->isVisible());
    EXPECT_TRUE(banner.revealButton()->isVisible());
    const QUrl first = *batch().assetSets().at(0).outputs.at(0).writtenURL();

    importAndStage({"b.png"});
    convertAndWait();
    settle();
    const QUrl second = *batch().assetSets().at(0).outputs.at(0).writtenURL();
    ASSERT_EQ(batch().notices().size(), 2);
    vm->dismissLatestNotice();
    settle();
    EXPECT_EQ(banner.message(), batch().notices().at(0).message);
    EXPECT_FALSE(banner.undoButton()->isVisible());

    // Undo from the newest: dismissed at once, then undone.
    BatchTestAccess::postNotice(batch(), QStringLiteral("unrelated"));
    vm->dismissLatestNotice();
    importAndStage({"c.png"});
    convertAndWait();
    settle();
    const QUrl third = *batch().assetSets().at(0).outputs.at(0).writtenURL();
    const qsizetype before = batch().notices().size();
    banner.undoButton()->click();
    settle();
    EXPECT_EQ(batch().notices().size(), before - 1);
    EXPECT_FALSE(std::filesystem::exists(third.toLocalFile().toStdString()));
    EXPECT_TRUE(std::filesystem::exists(first.toLocalFile().toStdString()));
    EXPECT_TRUE(std::filesystem::exists(second.toLocalFile().toStdString()));
}

// The banner's Undo dismisses what the menu's does: the conversion's own
// notice, not a later one that arrived while the banner still showed it.
TEST_F(ContentViewBanners, UndoDismissesTheConversionsNoticeNotTheLatest)
{
    NoticeBanner& banner = convertA();
    ASSERT_TRUE(banner.undoButton()->isVisible());
    const BatchNotice converted = batch().notices().last();
    ASSERT_TRUE(converted.undoable);
    const QUrl written = *batch().assetSets().at(0).outputs.at(0).writtenURL();

    BatchTestAccess::postNotice(batch(), QStringLiteral("later"));
    const BatchNotice later = batch().notices().last();
    banner.undoButton()->click(); // before the window shows the later notice
    settle();
    EXPECT_FALSE(std::filesystem::exists(written.toLocalFile().toStdString()));
    QList<QUuid> shown;
    for (const BatchNotice& notice : batch().notices()) {
        shown.append(notice.id);
        EXPECT_FALSE(notice.undoable) << notice.message.toStdString();
    }
    EXPECT_TRUE(shown.contains(later.id));
    EXPECT_FALSE(shown.contains(converted.id));
}

TEST_F(ContentViewBanners, AccessBannerWhileIdleNamesTheFolder)
{
    make();
    makeWindow();
    showWindow();
    EXPECT_FALSE(window->accessBanner()->isVisible());
    BatchTestAccess::requestAccess(batch(), fileURL(dir / "Exports" / "<i>Web"));
    settle();
    EXPECT_TRUE(window->accessBanner()->isVisible());
    EXPECT_EQ(window->accessBannerText()->text(), "Some files couldn't be saved — Dorv needs permission for “<i>Web”.");
    EXPECT_EQ(window->accessBannerText()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(window->accessGrantButton()->isVisible());
    EXPECT_FALSE(window->accessRevealButton()->isVisible());
    EXPECT_FALSE(window->accessChooseFolderButton()->isVisible());
    BatchTestAccess::requestAccess(batch(), QUrl::fromLocalFile(QStringLiteral("/")));
    settle();
    EXPECT_EQ(window->accessBannerText()->text(), "Some files couldn't be saved — Dorv needs permission for “/”.");
    BatchTestAccess::requestAccess(batch(), fileURL(dir / "Exports" / "<i>Web"));
    settle();

    // Busy hides it without clearing the request.
    batch().importURLs({fileURL(image("a.png"))}, ImportBehavior::stageOnly);
    settle();
    EXPECT_FALSE(window->accessBanner()->isVisible());
    spinUntil([&] { return batch().activity().importingCount == 0; });
    completeRun();
    settle();
    EXPECT_TRUE(window->accessBanner()->isVisible());
    batch().clear();
    settle();
    EXPECT_FALSE(window->accessBanner()->isVisible());
}

// A folder whose own permissions refuse writing: a grant could not change
// them, so the banner says what is wrong and offers the folder and another
// destination; the one chosen takes the failed outputs.
TEST_F(ContentViewBanners, FolderRefusedByItsPermissionsOffersRevealAndAnotherFolder)
{
    reveal = std::make_shared<FileManagerReveal>(QDBusConnection(QStringLiteral("dorv-test-no-bus")), nullptr);
    make(singlePlan(OutputFormat::jpeg));
    makeWindow();
    showWindow();
    importAndStage({"Photos/a.png"});
    const auto photos = dir / "images" / "Photos";
    Unwritable locked(photos);
    if (!locked.works)
        GTEST_SKIP() << "cannot make a folder refuse writing here";
    convertAndWait();
    settle();
    ASSERT_TRUE(batch().accessRequest());
    EXPECT_TRUE(batch().accessRequest()->refusedByPermissions);
    EXPECT_TRUE(window->accessBanner()->isVisible());
    EXPECT_EQ(window->accessBannerText()->text(),
              "Some files couldn't be saved — “Photos” is not writable for your user.");
    EXPECT_FALSE(window->accessGrantButton()->isVisible());
    EXPECT_TRUE(window->accessRevealButton()->isVisible());
    EXPECT_TRUE(window->accessChooseFolderButton()->isVisible());

    // Reveal shows the folder where it lies; the request stays.
    OpenedURLs opened;
    window->accessRevealButton()->click();
    EXPECT_EQ(opened.urls, QList<QUrl>{fileURL(dir / "images")});
    EXPECT_TRUE(window->accessBanner()->isVisible());

    // A cancelled chooser changes nothing.
    window->accessChooseFolderButton()->click();
    EXPECT_EQ(dialogs->exportFolderChoosers, 1);
    EXPECT_TRUE(batch().accessRequest());
    EXPECT_EQ(batch().outputPlan().destination().kind(), OutputDestination::Kind::alongside);

    std::filesystem::create_directories(dir / "exports");
    dialogs->chosenExportFolder = fileURL(dir / "exports");
    window->accessChooseFolderButton()->click();
    EXPECT_EQ(batch().outputPlan().destination(), OutputDestination::folder(fileURL(dir / "exports")));
    spinUntil([&] { return !batch().activity().isWriting; });
    settle();
    EXPECT_FALSE(batch().accessRequest());
    EXPECT_FALSE(window->accessBanner()->isVisible());
    const std::optional<QUrl> written = batch().assetSets().at(0).outputs.at(0).writtenURL();
    ASSERT_TRUE(written);
    EXPECT_EQ(written->toLocalFile().toStdString(), (dir / "exports" / "a.jpg").string());
    EXPECT_TRUE(dialogs->askedFolders.isEmpty()); // no grant was asked for
}

} // namespace
