// SPDX-License-Identifier: MIT
#include "ContentViewScreenshots.h"

#include "ScreenshotSupport.h"
#include "AppDelegate.h"
#include "BatchViewModel.h"
#include "CompareSurface.h"
#include "ComparisonPreview.h"
#include "ContentView.h"
#include "FileBrowserView.h"
#include "FocusedValues.h"
#include "ImageFixtures.h"
#include "NoticeBanner.h"
#include "PreviewView.h"
#include "ReduceMotion.h"
#include "ThumbnailStore.h"
#include "WidgetDialogs.h"

#include "persistence/UserDefaults.h"
#include "session/Batch.h"
#include "staging/BatchEventStream.h"
#include "staging/BatchRunning.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QThread>

#include <cstdio>
#include <functional>

// The session's own door for its tests; this program has no other, and
// uses it only to raise an access request, which a write refused by the
// file system would raise (this program may run with rights that refuse
// nothing).
class BatchTestAccess {
public:
    // Each call makes a new identifier, so two requests in a row are distinct even for the same
    // folder. The flag defaults to false, and the two banner pictures below differ by it.
    static void requestAccess(Batch& batch, const QUrl& folder, bool refusedByPermissions = false)
    {
        batch.setAccessRequest(AccessRequest{QUuid::createUuid(), folder, {}, refusedByPermissions});
    }
};

namespace {

using screenshots::spinUntil;

// The main window's pictures are named main-….
bool save(const QImage& image, const QDir& folder, const QString& name)
{
    return screenshots::save(image, folder, QStringLiteral("main-") + name);
}

// Grabbed pictures are rendered at this scale, so sizes used for painting one over another are
// read as device-independent sizes.
constexpr double scale = 2;

// Handling one event can post others, such as a layout that asks for a repaint, so one pass may
// not be enough. Work done on other threads is not waited for; that needs spinUntil.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// Animations finish first, then the events they leave behind are handled, and only then is the
// widget rendered. In another order the picture could show a half-way state.
QImage grab(QWidget& widget)
{
    screenshots::waitForAnimations(widget);
    settle();
    return screenshots::render(widget, scale);
}

// A staging runner whose runs never end: the window stays in progress.
class EndlessRunner final : public BatchRunning {
public:
    std::unique_ptr<BatchEventStream> run(QList<EncodeJob>, std::filesystem::path) override
    {
        auto stream = std::make_unique<BatchEventStream>();
        // The sender is kept but nothing is sent through it, so the batch hears neither progress
        // nor an end.
        senders.append(stream->sender());
        return stream;
    }
    QList<BatchEventStream::Sender> senders;
};

// A window of its own over `viewModel`.
struct Window {
    explicit Window(BatchViewModel& viewModel)
        : reduceMotion(true, nullptr),
          window(
              viewModel, delegate, focused, [] {}, environment())
    {
        // A fixed size keeps the pictures comparable from run to run.
        window.resize(900, 600);
        window.show();
        window.activateWindow();
        // Set explicitly, as the window system may activate a window late or not at all, and an
        // inactive window can be drawn differently.
        QApplication::setActiveWindow(&window);
        settle();
    }
    ContentView::Environment environment()
    {
        // Points at this struct's own reduceMotion, which therefore has to exist before the window
        // is built.
        ContentView::Environment env;
        env.reduceMotion = &reduceMotion;
        return env;
    }
    // Members are built in the order declared here and destroyed in reverse. The window is handed
    // the three others, so it must stay last: built after them and gone before them.
    AppDelegate delegate;
    FocusedValues focused;
    ReduceMotion reduceMotion;
    ContentView window;
};

// Writes `count` PNG files of 320 by 240 and returns their URLs. The number is 40 plus the index
// after a fixed "00", so a count of 3 gives IMG_0040.png, IMG_0041.png and IMG_0042.png. An
// existing folder is reused and files of the same name are written again.
QList<QUrl> images(const std::filesystem::path& folder, int count)
{
    std::filesystem::create_directories(folder);
    QList<QUrl> urls;
    for (int i = 0; i < count; ++i) {
        const auto path = folder / ("IMG_00" + std::to_string(40 + i) + ".png");
        DorvTestFixtures::writePNGWithAlpha(path, 320, 240);
        urls.append(QUrl::fromLocalFile(QString::fromStdString(path.native())));
    }
    return urls;
}

// Leaves the window in the drag state until the matching call with false, so each picture of a
// drag needs both calls.
void drag(ContentView& window, bool over)
{
    if (over) {
        // The data may live on the stack because sendEvent returns only after the event was
        // handled. No drop follows, so the URL is offered but not imported.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QStringLiteral("/photos/dragged.png"))});
        QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &enter);
    } else {
        QDragLeaveEvent leave;
        QApplication::sendEvent(&window, &leave);
    }
    settle();
}

// Until every item's picture of `usage` is made (or failed).
void waitForThumbnails(ContentView& window, ThumbnailStore::Usage usage)
{
    ThumbnailStore& store = window.thumbnails();
    spinUntil([&] {
        // Each item is checked again on every turn, so one that arrives meanwhile is waited for
        // too. A failed picture counts as done, or the wait could not finish. An empty batch is
        // done at once.
        for (const AssetSet& set : window.viewModel().batch().assetSets()) {
            const ThumbnailStore::Key key{set.id(), usage};
            if (!store.contains(key) && !store.hasFailed(key))
                return false;
        }
        return true;
    });
    settle();
}

// The browser in `mode`, its pictures drawn.
void showMode(ContentView& window, const QString& mode, ThumbnailStore::Usage usage)
{
    // The usage has to fit the mode, row for the list and browser for the grid, or the wait would
    // look for pictures this mode does not show. The window is synced before the wait starts.
    window.setFileBrowserMode(mode);
    settle();
    window.syncNow();
    waitForThumbnails(window, usage);
}

} // namespace

// Takes the pictures in one fixed sequence, where each state builds on the one before. The result
// is also false when the preview or the overwrite question does not open.
bool contentViewScreenshots(const QDir& folder, const std::filesystem::path& scratch)
{
    bool ok = true;
    // One settings file in the scratch folder serves both view models. It is declared before them,
    // so it outlives them.
    const auto settings =
        std::make_unique<UserDefaults>(QString::fromStdString((scratch / "main-window.ini").native()));
    // A null runner gives the ordinary batch; any other runner gets a staging folder of its own
    // under scratch. The inner lambda copies `runner` and `staging` because it outlives this call,
    // while `scratch` and `settings` last for the whole function.
    const auto makeViewModel = [&](std::shared_ptr<BatchRunning> runner, const std::string& staging) {
        return std::make_unique<BatchViewModel>(
            settings.get(),
            [runner, staging, &scratch, &settings](const OutputPlan& plan, const EncoderRegistry& registry) {
                if (!runner)
                    return std::make_unique<Batch>(plan, registry);
                return std::make_unique<Batch>(plan, runner, registry, scratch / staging,
                                               BatchPersistence(settings.get()), std::chrono::milliseconds(0));
            },
            RecentDocuments(settings.get()), std::make_shared<WidgetDialogs>(), [] { return Qt::KeyboardModifiers(); });
    };

    {
        // Staging that never ends.
        const auto runner = std::make_shared<EndlessRunner>();
        const auto viewModel = makeViewModel(runner, "staging-endless");
        Window shown(*viewModel);
        shown.window.importOpenedURLs(images(scratch / "endless", 3));
        // Only the import can be waited for here; waiting for the staging would not end with this
        // runner.
        spinUntil([&] { return viewModel->batch().activity().importingCount == 0; });
        settle();
        // save stands before `&& ok` so that it runs even after an earlier failure: one bad
        // picture turns the result false but does not stop the others.
        ok = save(grab(shown.window), folder, QStringLiteral("progress")) && ok;
    }

    const auto viewModel = makeViewModel(nullptr, {});
    Batch& batch = viewModel->batch();
    // The real session reads the user's stored plan, which earlier pictures
    // left with a preset of several outputs: back to one output.
    viewModel->setActivePreset(std::nullopt);
    viewModel->setFormat(OutputFormat::avif);
    viewModel->setDestinationKind(DestinationChoice::alongside);
    Window shown(*viewModel);
    ContentView& window = shown.window;
    ok = save(grab(window), folder, QStringLiteral("empty")) && ok;
    drag(window, true);
    ok = save(grab(window), folder, QStringLiteral("drag-empty")) && ok;
    drag(window, false);

    window.importOpenedURLs(images(scratch / "photos", 3));
    // Both conditions are needed: the files are all in and their staged outputs are ready to
    // convert.
    spinUntil([&] { return batch.activity().importingCount == 0 && batch.canConvert(); });
    settle();
    showMode(window, QStringLiteral("list"), ThumbnailStore::Usage::row);
    ok = save(grab(window), folder, QStringLiteral("totals")) && ok;
    drag(window, true);
    ok = save(grab(window), folder, QStringLiteral("drag-items")) && ok;
    drag(window, false);
    showMode(window, QStringLiteral("grid"), ThumbnailStore::Usage::browser);
    ok = save(grab(window), folder, QStringLiteral("totals-grid")) && ok;

    // The preview over the window, on the first item with its staged output.
    viewModel->setSelection({batch.assetSets().first().id()});
    viewModel->openPreview();
    settle();
    if (auto* preview = qobject_cast<PreviewView*>(window.preview())) {
        // Ends on any state other than Loading, so a comparison that failed would still be
        // pictured.
        spinUntil([&] { return !std::holds_alternative<ComparisonPreview::Loading>(preview->preview().state()); });
        settle();
        ok = save(grab(window), folder, QStringLiteral("preview")) && ok;
    } else {
        std::fprintf(stderr, "dorv_screenshots: the preview did not open\n");
        ok = false;
    }
    viewModel->setPreviewPresented(false);
    showMode(window, QStringLiteral("list"), ThumbnailStore::Usage::row);

    batch.convertStaged();
    // The notice is the subject of the next picture, so the end of writing alone is not enough.
    spinUntil([&] { return !batch.activity().isWriting && !batch.notices().isEmpty(); });
    settle();
    ok = save(grab(window), folder, QStringLiteral("notice")) && ok;
    viewModel->dismissLatestNotice();

    BatchTestAccess::requestAccess(batch, QUrl::fromLocalFile(QString::fromStdString((scratch / "Exports").native())));
    settle();
    ok = save(grab(window), folder, QStringLiteral("access-banner")) && ok;
    // The notice's fade-out gone, so the banner's text shows whole.
    spinUntil([&] { return !window.noticeBanner()->isVisible(); }, 5000);
    BatchTestAccess::requestAccess(batch, QUrl::fromLocalFile(QString::fromStdString((scratch / "Photos").native())),
                                   true);
    settle();
    ok = save(grab(window), folder, QStringLiteral("access-banner-permissions")) && ok;
    // Starts the next part with no items, so the question covers just the two new files.
    batch.clear();
    settle();

    // The question over a window whose staged files would replace their
    // sources.
    viewModel->setDestinationKind(DestinationChoice::overwrite);
    window.importOpenedURLs(images(scratch / "originals", 2));
    spinUntil([&] { return batch.activity().importingCount == 0 && batch.canConvert(); });
    // With the overwrite destination this raises the question instead of writing straight away.
    batch.convertStaged();
    spinUntil([&] { return window.overwriteDialog() && window.overwriteDialog()->isVisible(); });
    settle();
    if (QMessageBox* dialog = window.overwriteDialog()) {
        // The dialog is a window of its own and missing from the main window's picture, so the two
        // are grabbed apart and put together here.
        QImage picture = grab(window);
        const QImage question = grab(*dialog);
        QPainter painter(&picture);
        // Black at an opacity of 60 out of 255, about a quarter, dims the window behind the
        // question.
        painter.fillRect(QRectF(QPointF(0, 0), picture.deviceIndependentSize()), QColor(0, 0, 0, 60));
        const QSizeF size = question.deviceIndependentSize();
        // Centred across and 40 down, in device-independent units: a question 400 wide over the
        // 900 wide window starts at 250.
        painter.drawImage(QPointF((window.width() - size.width()) / 2, 40), question);
        // The painter must let go of the picture before it is saved.
        painter.end();
        ok = save(picture, folder, QStringLiteral("overwrite-dialog")) && ok;
        // Closes the question without agreeing to it, so the originals are not replaced.
        dialog->reject();
    } else {
        std::fprintf(stderr, "dorv_screenshots: the overwrite question did not open\n");
        ok = false;
    }
    settle();
    // The plan is stored, so whatever reads it next should not start out overwriting.
    viewModel->setDestinationKind(DestinationChoice::alongside);
    return ok;
}
