// SPDX-License-Identifier: MIT
#include "MainWindowTestSupport.h"

#include "NoticeBanner.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QToolButton>

namespace {

using namespace dorvtest;
using MainWindowBanners = MainWindowFixture;

// Part of a second stands for the six: a second notice arrives after two
// thirds of the first one's time.
TEST_F(MainWindowBanners, BurstShowsNewestFirstEachForItsFullTime)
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
    if (second.elapsed() < duration * 9 / 10) // else a stall ran past the second's time too
        EXPECT_EQ(batch().notices().size(), 2);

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

TEST_F(MainWindowBanners, NoticeShowsItsActionsAndPlainText)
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

// Undo belongs to the last conversion only: after the newer notice went,
// the older one offers none.
TEST_F(MainWindowBanners, UndoActsOnTheLastConversionOnly)
{
    make(singlePlan(OutputFormat::jpeg));
    makeWindow();
    showWindow();
    NoticeBanner& banner = *window->noticeBanner();
    importAndStage({"a.png"});
    convertAndWait();
    settle();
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

TEST_F(MainWindowBanners, AccessBannerWhileIdleNamesTheFolder)
{
    make();
    makeWindow();
    showWindow();
    EXPECT_FALSE(window->accessBanner()->isVisible());
    BatchTestAccess::requestAccess(batch(), fileURL(dir / "Exports" / "<i>Web"));
    settle();
    EXPECT_TRUE(window->accessBanner()->isVisible());
    EXPECT_EQ(window->accessBannerText()->text(),
              "Some files couldn't be saved — Dorv needs permission for “<i>Web”.");
    EXPECT_EQ(window->accessBannerText()->textFormat(), Qt::PlainText);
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

} // namespace
