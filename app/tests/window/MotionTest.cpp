// SPDX-License-Identifier: MIT
#include "ContentViewTestSupport.h"

#include "AssetListModel.h"
#include "ByteCountText.h"
#include "DesignTokens.h"
#include "FileBrowserView.h"
#include "FileRowView.h"
#include "NoticeBanner.h"
#include "NumericTextLabel.h"
#include "NumericTextTransition.h"
#include "TextRecorder.h"
#include "ThumbnailStore.h"

#include <QImage>
#include <QListView>
#include <QPainter>

namespace {

using namespace dorvtest;

// split() counts the UTF-16 units that the old and the new text share at the start and at the end;
// what lies between is the part that rolls.
TEST(NumericText, OnlyTheChangedMiddleRolls)
{
    // "1,234 KB" to "1,240 KB" shares "1,2" and " KB", so the split is 3 and 3 and "34" gives way
    // to "40". The middle may change length, as when 9 becomes 10. Equal texts give their whole
    // length to the prefix, 9 for "saved 60%", and leave 0 for the suffix, so the same characters
    // are not counted twice.
    const struct {
        const char* from;
        const char* to;
        qsizetype prefix, suffix;
    } cases[] = {
        {"Converting 3 of 10…", "Converting 4 of 10…", 11, 7},
        {"Converting 9 of 10…", "Converting 10 of 10…", 11, 7},
        {"1,234 KB", "1,240 KB", 3, 3},
        {"9 KB", "10 KB", 0, 3},
        {"980 KB", "1.2 MB", 0, 1},
        {"saved 60%", "saved 60%", 9, 0},
        {"−60%", "+20%", 0, 2},
        {"", "5", 0, 0},
    };
    for (const auto& c : cases) {
        // The texts hold "…" and "−", which take three bytes each in UTF-8 but count as one unit
        // in the expected numbers.
        const NumericTextTransition roll{QString::fromUtf8(c.from), QString::fromUtf8(c.to)};
        // The parentheses around the braces keep the macro from splitting its argument at the
        // comma.
        EXPECT_EQ(roll.split(), (NumericTextTransition::Split{c.prefix, c.suffix})) << c.from << " → " << c.to;
    }
    // Never splits a surrogate pair.
    const QString a = QStringLiteral("1") + QString::fromUcs4(U"\U0001D7D9");
    // In UTF-16 both digits are pairs with the same first unit: D835 DFD9 and D835 DFDA. Comparing
    // unit by unit would give a shared prefix of 2 and cut the pairs in half, so the expected
    // prefix is 1, the plain "1" alone.
    const QString b = QStringLiteral("1") + QString::fromUcs4(U"\U0001D7DA");
    EXPECT_EQ((NumericTextTransition{a, b}.split()), (NumericTextTransition::Split{1, 0}));
}

TEST(NumericText, EndsOnTheNewText)
{
    application();
    QFont font;
    font.setPixelSize(14);
    const QRectF rect(0, 0, 160, 30);
    // Paints on a new white image with the same size, font and pen for both sides, so two results
    // differ only by what `draw` painted and can be compared pixel by pixel.
    const auto render = [&](auto draw) {
        QImage image(160, 30, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        draw(painter);
        return image;
    };
    const NumericTextTransition roll{QStringLiteral("120 KB"), QStringLiteral("98 KB"), true};
    // Qt::AlignVCenter alone leaves the text at the left, which matches the Qt::AlignLeft passed
    // to roll.draw(). Progress 1 must equal plain drawing exactly; progress 0.5 must not, or a
    // draw() that ignored its progress would pass too.
    const QImage plain = render([&](QPainter& p) { p.drawText(rect, Qt::AlignVCenter, roll.to); });
    EXPECT_EQ(render([&](QPainter& p) { roll.draw(p, rect, Qt::AlignLeft, 1); }), plain);
    EXPECT_NE(render([&](QPainter& p) { roll.draw(p, rect, Qt::AlignLeft, 0.5); }), plain);
}

// The label's text is the new value at once; only its drawing rolls.
TEST(NumericText, LabelRollsOnlyOnScreenWithMotion)
{
    application();
    QWidget window;
    auto* label = new NumericTextLabel(true, &window);
    label->setNumericText(QStringLiteral("1 KB"), Animation::bannerSpring(), true);
    EXPECT_FALSE(label->isRolling()) << "a first text shows at once";
    // The text does change and motion is allowed here, but the window has not been shown yet.
    label->setNumericText(QStringLiteral("2 KB"), Animation::bannerSpring(), true);
    EXPECT_FALSE(label->isRolling()) << "off screen";
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The last argument says whether motion is allowed; with false the change lands at once even
    // on screen.
    label->setNumericText(QStringLiteral("3 KB"), Animation::bannerSpring(), false);
    EXPECT_FALSE(label->isRolling()) << "reduced motion";
    EXPECT_EQ(label->text(), "3 KB");

    label->setNumericText(QStringLiteral("4 KB"), Animation::bannerSpring(), true);
    EXPECT_TRUE(label->isRolling());
    EXPECT_EQ(label->text(), "4 KB");
    // Paints synchronously while the roll is under way, so the drawing code for a half-finished
    // roll runs before the wait for its end.
    label->repaint();
    spinUntil([&] { return !label->isRolling(); });
    EXPECT_EQ(label->text(), "4 KB");
    EXPECT_EQ(label->rollProgress(), 1);
}

// Fixture for tests that run the same steps with reduced and with full motion, or that need a
// whole window to watch labels and banners move.
class Motion : public ContentViewFixture {
public:
    // Runs `body` over a new shown window with motion reduced, then over
    // another with full motion.
    void forEachMotion(const std::function<void(bool reduced)>& body)
    {
        for (const bool reduced : {true, false}) {
            SCOPED_TRACE(reduced ? "reduced motion" : "full motion");
            // Set before the session and the window are made, so the setting does not change
            // during a pass.
            reduceMotion.setOn(reduced);
            make();
            makeWindow();
            showWindow();
            // A failed ASSERT inside the body returns from that lambda alone, so the clean-up
            // below still runs and the second pass still starts from nothing.
            body(reduced);
            // The window shows the view model's state, so it goes first.
            window.reset();
            vm.reset();
            drain();
        }
    }
};

TEST_F(Motion, StatusBarNumbersRollUnlessMotionIsReduced)
{
    forEachMotion([&](bool reduced) {
        items(3);
        settle();
        ASSERT_EQ(runner->runs.last().jobs.size(), 3);
        // One finished job puts a first set of totals on the bar. A label's first text shows
        // without a roll, so only the second job's change can be expected to move the numbers.
        completeJob(runner->runs.last().jobs.at(0));
        spinUntil([&] { return batch().totals().outputCount == 1; });
        settle();
        const QString before = window->statusBar()->statusLine();
        completeJob(runner->runs.last().jobs.at(1));
        spinUntil([&] { return batch().totals().outputCount == 2; });
        settle();
        const QString after = window->statusBar()->statusLine();
        ASSERT_NE(before, after);
        EXPECT_TRUE(after.contains(ByteCountText::format(batch().totals().outputBytes))) << after.toStdString();

        // Collected right after the second change, while the rolls are still running. The whole
        // line already reads as `after` at this point, since a label's text is the new value from
        // the start.
        QStringList rolling;
        for (NumericTextLabel* label : window->statusBar()->findChildren<NumericTextLabel*>()) {
            if (label->isRolling())
                rolling.append(label->text());
        }
        if (reduced) {
            EXPECT_TRUE(rolling.isEmpty()) << rolling.join(", ").toStdString();
        } else {
            // The progress part, the output bytes and the saving.
            EXPECT_TRUE(rolling.contains(QStringLiteral("2 of 3"))) << rolling.join(", ").toStdString();
            EXPECT_TRUE(rolling.contains(ByteCountText::format(batch().totals().outputBytes)));
        }
        // Waits for the rolls to end, then checks that the end of the animation left the line as
        // it was.
        spinUntil([&] {
            const auto labels = window->statusBar()->findChildren<NumericTextLabel*>();
            return std::none_of(labels.begin(), labels.end(), [](auto* label) { return label->isRolling(); });
        });
        EXPECT_EQ(window->statusBar()->statusLine(), after);
        // Ends the third job and the run, so forEachMotion does not tear the window down with
        // staging still going on.
        completeJob(runner->runs.last().jobs.at(2));
        runner->runs.last().sender.finish();
        spinUntil([&] { return !batch().isStaging(); });
    });
}

// In the smallest window every part of the status line gets the width it
// is drawn at, also while a number rolls from a longer text to a shorter one.
TEST_F(Motion, TheStatusLineFitsTheSmallestWindow)
{
    reduceMotion.setOn(false);
    // Two output definitions make two files for each source, which is why the output count below
    // goes to 2 after one job and to 4 after two.
    make(multiPlan(
        {definition(QStringLiteral("a"), OutputFormat::webp), definition(QStringLiteral("b"), OutputFormat::jpeg)}));
    makeWindow();
    showWindow();
    window->resize(ContentView::minimumWidth, ContentView::minimumHeight);
    items(3);
    settle();
    ASSERT_EQ(window->width(), ContentView::minimumWidth);
    // Plays one job through the fake runner: a start event, then one finished output for each
    // spec, all reporting `bytes` as their size.
    const auto stage = [&](const EncodeJob& job, qint64 bytes) {
        FakeRunner::Run& run = runner->runs.last();
        run.sender.yield(BatchEvent::jobStarted(job.id));
        for (const OutputSpec& spec : job.specs) {
            const auto file =
                dir / "staging" /
                (spec.id.toString(QUuid::WithoutBraces) + "." + spec.format.fileExtension()).toStdString();
            // The file is there before its event is sent. It holds 100 bytes whatever size is
            // reported; the totals follow the reported size, as the check for 1,100 bytes shows.
            writeFile(file, std::string(100, 'x'));
            run.sender.yield(BatchEvent::outputCompleted(
                EncodeResult{job.id, spec.id, fileURL(file), 1000, bytes, 8, 6, sourceFingerprint(job)}));
        }
    };
    StatusBarView& bar = *window->statusBar();
    // Lists the labels that lose text, in two ways: the layout gave the label less than its size
    // hint, or the text as painted runs past the label's sides. The second matters during a roll,
    // when the drawn text need not be the one the label reports. Hidden and empty labels are
    // skipped.
    const auto cutOff = [&] {
        QStringList cut;
        for (QLabel* label : bar.findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            if (label->width() < label->sizeHint().width())
                cut.append(label->text() + QStringLiteral(" squeezed"));
            // Rendering into the recorder yields the painted texts with their rectangles, so the
            // check does not depend on reading pixels. Half a pixel of slack allows for fractional
            // text widths.
            TextRecorder recorder;
            label->render(&recorder);
            for (const TextRecorder::Text& text : recorder.texts()) {
                if (text.rect.left() < -0.5 || text.rect.right() > label->width() + 0.5)
                    cut.append(text.text + QStringLiteral(" outside ") + label->text());
            }
        }
        return cut;
    };
    // "900 bytes", then "1 KB".
    const QList<EncodeJob> jobs = runner->runs.last().jobs;
    // Two outputs of 450 bytes make 900; the next job adds two of 100 and brings the sum to 1,100.
    // The number grows while its text gets shorter, so the old, wider text has to fit during the
    // roll.
    stage(jobs.at(0), 450);
    spinUntil([&] { return batch().totals().outputCount == 2; });
    settle();
    stage(jobs.at(1), 100);
    spinUntil([&] { return batch().totals().outputCount == 4; });
    settle();
    ASSERT_TRUE(bar.statusLine().contains(ByteCountText::format(1100))) << bar.statusLine().toStdString();

    QStringList seen;
    int rollingFrames = 0;
    // The condition does the measuring: each poll settles the layout and collects cut-off texts
    // before it looks for rolling labels. The last poll, which finds none rolling, has therefore
    // measured the line at rest too.
    spinUntil([&] {
        settle();
        seen += cutOff();
        const auto labels = bar.findChildren<NumericTextLabel*>();
        const bool rolling = std::any_of(labels.begin(), labels.end(), [](auto* label) { return label->isRolling(); });
        rollingFrames += rolling;
        return !rolling;
    });
    // Without at least one frame caught in motion, the empty list below would prove nothing about
    // rolling.
    EXPECT_GT(rollingFrames, 0);
    EXPECT_TRUE(seen.isEmpty()) << seen.join(QStringLiteral(", ")).toStdString();
    stage(jobs.at(2), 100);
    runner->runs.last().sender.finish();
    spinUntil([&] { return !batch().isStaging(); });
}

TEST_F(Motion, NoticeBannerMovesInAndOutUnlessMotionIsReduced)
{
    forEachMotion([&](bool reduced) {
        NoticeBanner& banner = *window->noticeBanner();
        // The y coordinate just below the banner at rest. QRect::bottom() is the last row inside
        // the rectangle, so the checks add 1: a banner at y 100 with height 30 has bottom() 129
        // and ends at 130.
        const int rest = window->centralWidget()->height() - ContentView::noticeLift;

        BatchTestAccess::postNotice(batch(), QStringLiteral("note"));
        settle();
        EXPECT_TRUE(banner.isVisible());
        // With reduced motion the banner is in its place as soon as it shows, so the position
        // check further down holds without a wait.
        EXPECT_EQ(banner.isMoving(), !reduced);
        if (!reduced) {
            // Below its place, on the way up from the bottom edge.
            EXPECT_GT(banner.geometry().bottom() + 1, rest);
            spinUntil([&] { return !banner.isMoving(); });
        }
        EXPECT_EQ(banner.geometry().bottom() + 1, rest);

        vm->dismissLatestNotice();
        settle();
        // Reduced motion keeps a plain fade: still shown, on its way out.
        EXPECT_TRUE(banner.isVisible());
        EXPECT_TRUE(banner.isLeaving());
        EXPECT_EQ(banner.isMoving(), !reduced);
        if (reduced)
            spinUntil([&] { return banner.isHidden(); });
        if (!reduced) {
            // A notice on its way out comes back when another arrives.
            BatchTestAccess::postNotice(batch(), QStringLiteral("again"));
            settle();
            EXPECT_FALSE(banner.isLeaving());
            EXPECT_EQ(banner.message(), "again");
            // Back at rest, the banner must have the same position as the first time and no
            // graphics effect left from the interrupted exit.
            spinUntil([&] { return !banner.isMoving(); });
            EXPECT_EQ(banner.geometry().bottom() + 1, rest);
            EXPECT_EQ(banner.graphicsEffect(), nullptr);
            vm->dismissLatestNotice();
            settle();
            EXPECT_TRUE(banner.isLeaving());
            spinUntil([&] { return banner.isHidden(); });
            // Leaving ends once the banner is hidden; it is a passing state, not a second way to
            // say hidden.
            EXPECT_FALSE(banner.isLeaving());
        }
        EXPECT_TRUE(banner.isHidden());
    });
}

// A row whose estimate changes on screen rolls its new size and saving,
// unless motion is reduced.
class RowMotion : public ViewModelFixture {
public:
    // The browser was built on references to the store and the view model, so it goes first, then
    // the store, then what the base fixture holds.
    void TearDown() override
    {
        browser.reset();
        store.reset();
        ViewModelFixture::TearDown();
    }
    // Declared before the browser, which keeps using it by pointer: members are destroyed in
    // reverse order.
    ReduceMotion reduceMotion{false, nullptr};
    std::unique_ptr<ThumbnailStore> store;
    std::unique_ptr<FileBrowserView> browser;
};

TEST_F(RowMotion, ChangedSizesRollUnlessMotionIsReduced)
{
    for (const bool reduced : {true, false}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "full motion");
        reduceMotion.setOn(reduced);
        make(singlePlan(OutputFormat::png));
        // A default-constructed QFuture is already canceled and has no result, so rows get no
        // thumbnail and the test needs no image loading.
        store = std::make_unique<ThumbnailStore>(
            [](const SourceImage&, ThumbnailStore::Usage) { return QFuture<QImage>(); });
        browser = std::make_unique<FileBrowserView>(
            *vm, *store, &reduceMotion, [](const QList<QUrl>&) {}, [] { return Qt::KeyboardModifiers(); });
        browser->resize(500, 300);
        browser->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(browser.get()));
        // Large enough for estimates above their floor.
        const auto path = dir / "images" / "large.png";
        DorvTestFixtures::writePNGWithAlpha(path, 400, 300);
        importAndWait({fileURL(path)});
        const QUuid id = ids().first();
        drain();
        browser->model().applyPendingDiff();
        QListView& list = browser->listView();
        // Paints the row with its first estimate, so there are old numbers on screen for the new
        // ones to roll from.
        list.viewport()->repaint();
        const auto estimate = [&] { return batch().estimatedOutputBytes(batch().assetSets().first().source); };
        const std::optional<qint64> before = estimate();
        batch().apply(OutputPlan::Change::setFormat(OutputFormat::webp));
        drain();
        browser->model().applyPendingDiff();
        // If the format change left the estimate as it was, nothing could roll and the check below
        // would say nothing about motion.
        ASSERT_NE(estimate(), before);
        // The roll is checked after this paint, the first one that shows the new estimate.
        list.viewport()->repaint();
        EXPECT_EQ(browser->rowView().isRollingSizes(id), !reduced);
        spinUntil([&] {
            list.viewport()->repaint();
            return !browser->rowView().isRollingSizes(id);
        });
        browser.reset();
        store.reset();
        vm.reset();
        drain();
    }
}

} // namespace
