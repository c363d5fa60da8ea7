// SPDX-License-Identifier: MIT
#include "AppTestSupport.h"
#include "CompareSurface.h"
#include "DesignTokens.h"
#include "ImageFixtures.h"
#include "PreviewView.h"
#include "ReduceMotion.h"
#include "WorkerPools.h"

#include <QClipboard>
#include <QComboBox>
#include <QThreadPool>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolButton>

using namespace dorvtest;

namespace {

// Checks the preview screen's captions, buttons and reloads with a fake runner in place of real
// encoding. A fixture test calls make(), adds items, and feeds BatchEvent values into the latest
// run to decide when outputs stage or fail. Decoding still happens on the preview thread pool, so
// tests spin the event loop until the state is the one they need before they read image results.
// Selection and button effects are read straight after the call that causes them.
class PreviewScreen : public ViewModelFixture {
public:
    // The view goes first because it refers to the view model and to motion. The pool is then
    // drained so that no decode is still running when the base class takes down the rest.
    void TearDown() override
    {
        view.reset();
        previewThreadPool().waitForDone();
        ViewModelFixture::TearDown();
    }

    // Needs vm, so make() comes first. The view is really shown because isVisible() is false for
    // the children of a hidden window. Calling this again replaces the earlier view.
    PreviewView& open()
    {
        view = std::make_unique<PreviewView>(*vm, std::make_unique<ComparisonPreview>(vm->pipeline()), &motion);
        view->resize(700, 500);
        view->show();
        return *view;
    }

    // Stages every output of a job with a real image, or with bytes that
    // are no image.
    void stage(const EncodeJob& job, bool corrupt = false)
    {
        // Events go to the newest run, so the job has to be one of its jobs.
        FakeRunner::Run& run = runner->runs.last();
        run.sender.yield(BatchEvent::jobStarted(job.id));
        for (const OutputSpec& spec : job.specs) {
            const auto file = stagedFile(job, spec);
            if (corrupt)
                writeFile(file, "not an image");
            else
                DorvTestFixtures::writePNGWithAlpha(file, 4, 3);
            // The sizes are made up: 250 bytes at 4 by 3 is what the chip later shows, whatever
            // the length of the file on disk. A corrupt file is reported with the same figures, so
            // it is only found out when the preview decodes it.
            run.sender.yield(BatchEvent::outputCompleted(
                EncodeResult{job.id, spec.id, fileURL(file), 1000, 250, 4, 3, sourceFingerprint(job)}));
        }
    }
    // Answers every job of the newest run, closes its stream and waits for the batch to leave
    // staging. The result of the wait is dropped, so a stall shows up in the checks that the test
    // makes next.
    void stageRun(bool corrupt = false)
    {
        for (const EncodeJob& job : runner->runs.last().jobs)
            stage(job, corrupt);
        runner->runs.last().sender.finish();
        spinUntil([&] { return !batch().isStaging(); });
    }

    const ComparisonPreview::State& state() const { return view->preview().state(); }
    bool isReady() const { return std::holds_alternative<ComparisonPreview::Ready>(state()); }
    // True for Failed too, which makes it the wait to use when a decode is expected to fail.
    bool settled() const { return !std::holds_alternative<ComparisonPreview::Loading>(state()); }
    // The cast is unchecked and the surface is dereferenced, so call this only once a surface
    // exists.
    QString convertedChip() const { return static_cast<QLabel*>(view->surface()->convertedChip())->text(); }

    // Declared before view so that it is destroyed after it; the view keeps using this pointer.
    ReduceMotion motion{true, nullptr};
    std::unique_ptr<PreviewView> view;
};

// Builds a snapshot by hand, so captions can be tested without a view, a batch or a decode. With
// no state there is no output at all, which is different from an output that has no converted
// image yet.
ComparisonPreview::Snapshot snapshot(qint64 sourceBytes, std::optional<OutputState> state,
                                     std::optional<QImage> converted)
{
    SourceImage source{
        QUuid::createUuid(), QUrl::fromLocalFile(QStringLiteral("/p/a.png")), sourceBytes, SourceKind::still, 8, 6, 1};
    std::optional<Output> output;
    if (state)
        output = Output{QUuid::createUuid(), definition(QStringLiteral("single"), OutputFormat::webp),
                        QUrl::fromLocalFile(QStringLiteral("/p/a.webp")), *state};
    return ComparisonPreview::Snapshot{ComparisonPreview::Request{source, output, std::nullopt},
                                       QImage(8, 6, QImage::Format_RGB32), converted};
}

TEST(PreviewCaptions, TheThreeFormsExactly)
{
    const QImage image(200, 100, QImage::Format_RGB32);
    struct Case {
        ComparisonPreview::Snapshot snapshot;
        QString original;
        QString converted;
    };
    // The percentage is the change against the source: 600,000 of 2,400,000 bytes is a quarter,
    // hence minus 75%, and 1,500 against 1,000 is plus 50%. Sizes count in thousands and are
    // rounded, so 48,213 becomes 48 KB and 1,500 becomes 2 KB. The last row has an empty source,
    // where a plain division would be by zero; the caption then says 0%. The sign is U+2212, not a
    // hyphen.
    const Case cases[] = {
        {snapshot(48213, std::nullopt, std::nullopt), "Original · 48 KB", "Original only"},
        {snapshot(48213, OutputState::staging(), std::nullopt), "Original · 48 KB",
         "WebP · Encoding · showing original"},
        {snapshot(2'400'000, OutputState::staged({600'000, 200, 100}), image), "Original · 2.4 MB",
         "WebP · 200 × 100 · 600 KB · \u221275% · Ready"},
        {snapshot(1000, OutputState::written({QUrl::fromLocalFile("/p/a.webp"), 1500, 200, 100}), image),
         "Original · 1 KB", "WebP · 200 × 100 · 2 KB · +50% · Converted"},
        {snapshot(0, OutputState::staged({250, 200, 100}), image), "Original · Zero KB",
         "WebP · 200 × 100 · 250 bytes · \u22120% · Ready"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PreviewView::originalLabel(c.snapshot), c.original);
        EXPECT_EQ(PreviewView::convertedLabel(c.snapshot), c.converted);
    }
}

TEST_F(PreviewScreen, StagingShowsTheOriginalThenReloadsTheSameSurface)
{
    make();
    const QList<QUuid> list = items(1);
    vm->select(list[0], SelectionMode::replace);
    open();
    // The original alone is enough for Ready; the output is still being encoded at this point.
    ASSERT_TRUE(spinUntil([&] { return isReady(); }));
    ASSERT_TRUE(view->surface());
    EXPECT_EQ(convertedChip(), QStringLiteral("AVIF · Encoding · showing original"));
    EXPECT_TRUE(view->surface()->isVisible());
    EXPECT_FALSE(view->convertButton()->isVisible());
    CompareSurface* surface = view->surface();
    // A zoom of 2 serves as a marker: if it survives the reload, the surface kept its view state
    // and was not set up afresh.
    surface->setZoom(2);

    stageRun();
    // The old surface waits hidden under the progress indicator.
    EXPECT_EQ(view->surface(), surface);
    // stageRun() only waits for the batch. The staged file is decoded after that, so a second wait
    // is needed.
    ASSERT_TRUE(spinUntil([&] { return isReady(); }));
    EXPECT_EQ(view->surface(), surface);
    EXPECT_EQ(surface->zoom(), 2);
    EXPECT_TRUE(surface->isVisible());
    EXPECT_FALSE(view->progressIndicator()->isVisible());
    // The start and the end are checked apart, which leaves the percentage between them open.
    EXPECT_TRUE(convertedChip().startsWith(QStringLiteral("AVIF · 4 × 3 · 250 bytes · ")));
    EXPECT_TRUE(convertedChip().endsWith(QStringLiteral(" · Ready")));
    EXPECT_TRUE(view->convertButton()->isVisible());
    EXPECT_FALSE(view->retryButton()->isVisible());
}

TEST_F(PreviewScreen, PickerCarriesTheDefinitionToTheNextItem)
{
    // Two definitions give each item two outputs, which is what makes the picker appear. They
    // differ in format, so the chip tells which one is shown.
    make(multiPlan({definition(QStringLiteral("a"), OutputFormat::avif, 0.82, QStringLiteral("-a")),
                    definition(QStringLiteral("b"), OutputFormat::webp, 0.82, QStringLiteral("-b"))}));
    const QList<QUuid> list = items(2);
    stageRun();
    vm->select(list[0], SelectionMode::replace);
    open();
    ASSERT_TRUE(spinUntil([&] { return isReady(); }));
    QComboBox* picker = view->outputPicker();
    ASSERT_TRUE(picker->isVisible());
    ASSERT_EQ(picker->count(), 2);
    const AssetSet first = *vm->selectedItem();
    EXPECT_EQ(picker->itemText(1), first.outputs[1].plannedURL.fileName());
    EXPECT_EQ(picker->currentIndex(), 0);
    CompareSurface* surface = view->surface();

    // Setting the index alone would not emit activated, and the view would not hear of the choice.
    picker->setCurrentIndex(1);
    Q_EMIT picker->activated(1);
    // The choice is held as a definition ID, not as an output's own ID, so it can be looked up
    // again among the outputs of another item.
    EXPECT_EQ(view->selectedDefinitionID(), QStringLiteral("b"));
    ASSERT_TRUE(spinUntil([&] { return isReady(); }));
    EXPECT_EQ(view->surface(), surface); // same item: same surface
    EXPECT_TRUE(convertedChip().startsWith(QStringLiteral("WebP")));

    // The click takes effect before it returns, so the empty surface and the indicator can be
    // checked before the event loop delivers the new decode.
    view->nextButton()->click();
    EXPECT_EQ(vm->selectedItemID(), list[1]);
    EXPECT_FALSE(view->surface()); // another source: the indicator alone
    EXPECT_TRUE(view->progressIndicator()->isVisible());
    ASSERT_TRUE(spinUntil([&] { return isReady(); }));
    ASSERT_TRUE(view->surface());
    // The second item opens on its own "b" output, not on its first one.
    EXPECT_EQ(view->selectedOutput()->definitionID(), QStringLiteral("b"));
    EXPECT_EQ(view->outputPicker()->currentIndex(), 1);
}

// What a tooltip shows of its text: Qt takes it as rich text when it looks
// like markup, else as it is.
QString shownToolTip(const QString& tip)
{
    // Converting to plain text drops tags and resolves entities. A raw "<b>bold.png" would come
    // out as "bold.png", which is how a name that was not escaped is caught.
    return Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
}

TEST_F(PreviewScreen, TheBottomRowIsInTheCalloutFont)
{
    make(multiPlan({definition(QStringLiteral("a"), OutputFormat::avif, 0.82, QStringLiteral("-a")),
                    definition(QStringLiteral("b"), OutputFormat::webp, 0.82, QStringLiteral("-b"))}));
    vm->select(items(1).first(), SelectionMode::replace);
    open();
    ASSERT_TRUE(view->outputPicker()->isVisible());
    // The label is found by its text, so changing the word "Output" in the view makes the
    // assertion below fail.
    QLabel* pickerLabel = nullptr;
    for (QLabel* label : view->findChildren<QLabel*>())
        if (label->text() == QStringLiteral("Output"))
            pickerLabel = label;
    ASSERT_TRUE(pickerLabel);
    const double callout = DesignTokens::calloutFont(view->font()).pointSizeF();
    // Guards the loop below: if the callout size equalled the view's own, widgets that never had
    // their font set would pass too.
    EXPECT_LT(callout, view->font().pointSizeF());
    for (QWidget* w : {static_cast<QWidget*>(view->fileNameLabel()), static_cast<QWidget*>(pickerLabel),
                       static_cast<QWidget*>(view->outputPicker())})
        EXPECT_EQ(w->font().pointSizeF(), callout) << w->metaObject()->className();
}

TEST_F(PreviewScreen, TheFileNameHelpShowsTheNameAsItIs)
{
    make();
    // The names cover a bare ampersand, something that looks like a tag, and an entity that must
    // stay as typed.
    for (const std::string name : {"Tom & Jerry.png", "<b>bold.png", "a&lt;b.png"}) {
        SCOPED_TRACE(name);
        importAndWait({fileURL(image(name))});
        // Relies on the latest import being first in ids(); the assertion on the label stops the
        // test if it is not.
        vm->select(ids().first(), SelectionMode::replace);
        // The view is opened once, so the later names reach it through a change of selection and
        // not through construction.
        if (!view)
            open();
        ASSERT_EQ(view->fileNameLabel()->text(), QString::fromStdString(name));
        EXPECT_EQ(shownToolTip(view->fileNameLabel()->toolTip()), QString::fromStdString(name));
    }
}

TEST_F(PreviewScreen, SteppingStopsAtTheEndsAndSkipsRejectedItems)
{
    make();
    const QList<QUuid> list = items(2);
    // Adds an item that cannot be previewed. Next must still be disabled on list[1], although the
    // batch holds one more item.
    addRejected("broken.png");
    vm->select(list[0], SelectionMode::replace);
    open();
    EXPECT_FALSE(view->previousButton()->isEnabled());
    EXPECT_TRUE(view->nextButton()->isEnabled());
    view->nextButton()->click();
    EXPECT_EQ(vm->selectedItemID(), list[1]);
    EXPECT_TRUE(view->previousButton()->isEnabled());
    EXPECT_FALSE(view->nextButton()->isEnabled());
    EXPECT_EQ(view->backButton()->toolTip(), QStringLiteral("Back to the list (Esc)"));
    EXPECT_EQ(view->nextButton()->accessibleName(), QStringLiteral("Next file (\u2192)"));
    // Going back is a change in the view model. The view object itself lives on until TearDown().
    view->backButton()->click();
    EXPECT_FALSE(vm->isPreviewPresented());
}

TEST_F(PreviewScreen, CopySnippetConfirmsUntilTheSelectionChanges)
{
    make();
    const QList<QUuid> list = items(2);
    vm->select(list[0], SelectionMode::replace);
    open();
    EXPECT_FALSE(view->snippetButton()->isVisible());
    stageRun();
    // There is no wait for a decode here: the button depends on the batch having staged, not on
    // the images being loaded.
    ASSERT_TRUE(view->snippetButton()->isVisible());
    view->snippetButton()->click();
    EXPECT_TRUE(view->copiedSnippet());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), vm->selectedItem()->snippet->html);
    // The confirmation belongs to the item it was given for, so selecting another clears it at
    // once.
    vm->select(list[1], SelectionMode::replace);
    EXPECT_FALSE(view->copiedSnippet());
}

TEST_F(PreviewScreen, ACorruptedStagedFileShowsItsMessage)
{
    make();
    const QList<QUuid> list = items(1);
    stageRun(true);
    vm->select(list[0], SelectionMode::replace);
    open();
    // Waits on settled(), since isReady() would never come true for a file that cannot be decoded.
    ASSERT_TRUE(spinUntil([&] { return settled(); }));
    // The message names the staged file and not the source, so the expected name is taken from the
    // batch.
    const QString staged = batch().previewURL(vm->selectedItem()->outputs[0].id)->fileName();
    EXPECT_TRUE(view->failureLabel()->isVisible());
    EXPECT_EQ(view->failureLabel()->text(), QStringLiteral("Couldn't read ") + staged + QStringLiteral("."));
    EXPECT_FALSE(view->surface());
}

TEST_F(PreviewScreen, ConvertEndsConvertedWithoutAnError)
{
    make();
    const QList<QUuid> list = items(1);
    stageRun();
    vm->select(list[0], SelectionMode::replace);
    open();
    ASSERT_TRUE(spinUntil([&] { return isReady(); }));
    // Watches every state change, because a Failed that lasts only a moment between two Ready
    // states would escape a check at the end.
    bool failed = false;
    QObject::connect(&view->preview(), &ComparisonPreview::stateChanged, view.get(),
                     [&] { failed = failed || std::holds_alternative<ComparisonPreview::Failed>(state()); });
    ASSERT_TRUE(view->convertButton()->isVisible());
    view->convertButton()->click();
    spinUntil([&] { return !batch().activity().isWriting; });
    // Ready alone is not enough, as the snapshot of the staged file may still be up. The caption
    // shows that the written output has replaced it.
    ASSERT_TRUE(spinUntil([&] { return isReady() && convertedChip().endsWith(QStringLiteral(" · Converted")); }));
    EXPECT_FALSE(failed);
    EXPECT_FALSE(view->convertButton()->isVisible());
}

TEST_F(PreviewScreen, RetryFailedShowsWhileTheSessionCanRetry)
{
    make();
    const QList<QUuid> list = items(1);
    FakeRunner::Run& run = runner->runs.last();
    // The job is copied, so it does not depend on the run's list while events are sent.
    const EncodeJob job = run.jobs.first();
    run.sender.yield(BatchEvent::jobStarted(job.id));
    run.sender.yield(
        BatchEvent::outputFailed(job.id, job.specs.first().id, DorvError::encodeFailed(OutputFormat::avif)));
    run.sender.finish();
    spinUntil([&] { return !batch().isStaging(); });
    vm->select(list[0], SelectionMode::replace);
    open();
    ASSERT_TRUE(batch().canRetryFailed());
    // Checked without waiting for a decode, since the button follows what the session can retry.
    EXPECT_TRUE(view->retryButton()->isVisible());
    view->retryButton()->click();
    // The retry is never answered by the test; starting it is enough to hide the button.
    EXPECT_FALSE(view->retryButton()->isVisible());
}

} // namespace
