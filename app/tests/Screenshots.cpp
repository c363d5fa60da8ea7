// SPDX-License-Identifier: MIT
// Renders the interface's main states to PNG files in the folder named on
// the command line: offscreen, Fusion, DejaVu Sans, US English, reduced
// motion, and settings and staging in a private scratch folder.
#include "BrowserScreenshots.h"
#include "ScreenshotSupport.h"
#include "ContentView.h"
#include "DorvApp.h"
#include "FileStatusLabel.h"
#include "HelpView.h"
#include "KitBevel.h"
#include "UpdateAlerts.h"
#include "UpdateController.h"
#include "UpdateSettings.h"
#include "UpdaterManager.h"

#include "persistence/UserDefaults.h"
#include "ContentViewScreenshots.h"
#include "SettingsScreenshots.h"
#include "ShellScreenshots.h"
#include "PreviewScreenshots.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLocale>
#include <QMainWindow>
#include <QMessageBox>
#include <QPainter>
#include <QProgressDialog>
#include <QStyleFactory>
#include <QTcpServer>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

using screenshots::save;

// Draws widgets into PNG files one group after another and turns the combined result into the exit
// code. main sets up a scratch folder and the environment before the application object exists,
// because Qt reads them from then on. Each group then gets the target folder and returns whether
// it succeeded, and a failure is remembered without stopping later pictures. The helpers before
// main supply sample items and states, so the label pictures need no real images or conversions.
constexpr double scale = 2;

// A private folder for settings and staging, removed at the end.
class Scratch {
public:
    Scratch()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "dorv-screenshots-XXXXXX").string();
        // mkdtemp replaces the X's inside the string's own buffer, so the pattern holds the real
        // folder name afterwards. On failure the path stays empty, which main checks.
        if (::mkdtemp(pattern.data()))
            path = pattern;
    }
    ~Scratch()
    {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

// The widget as drawn at 2x.
QImage render(QWidget& widget)
{
    // The labels drawn from main are never shown, so style and font have to be applied here before
    // drawing.
    widget.ensurePolished();
    return screenshots::render(widget, scale);
}

OutputFailure failure(const QString& message)
{
    return OutputFailure{OutputFailure::Phase::staging, message, true, false, std::nullopt};
}

// Builds one item with an output per state, in the given order. All outputs share the same
// definition and target, so the pictures differ by state alone; an empty list gives an item
// without outputs.
AssetSet item(QList<OutputState> states)
{
    AssetSet set;
    set.source.id = QUuid::createUuid();
    set.source.url = QUrl::fromLocalFile(QStringLiteral("/photos/IMG_0042.png"));
    for (OutputState& state : states) {
        set.outputs.append(Output{QUuid::createUuid(),
                                  OutputDefinition{QStringLiteral("single"), OutputFormat::avif, 0.82, false,
                                                   std::nullopt, OutputScale::full(), QString()},
                                  QUrl::fromLocalFile(QStringLiteral("/photos/IMG_0042.avif")), std::move(state)});
    }
    return set;
}

// The label in every phase, and with a summary too long for two lines.
QList<std::pair<QString, AssetSet>> labelStates()
{
    const StagedOutputInfo staged{48213, 4000, 3000};
    const WrittenOutputInfo written{QUrl::fromLocalFile(QStringLiteral("/photos/IMG_0042.avif")), 48213, 4000, 3000};
    AssetSet rejected = item({});
    rejected.rejection = ImportFailure::unsupported;
    // Six outputs in six different states within one item make the summary as varied as it can be
    // here.
    QList<OutputState> crowded;
    for (const OutputState& state : {OutputState::pending(), OutputState::staging(), OutputState::staged(staged),
                                     OutputState::writing(staged), OutputState::written(written)})
        crowded.append(state);
    crowded.append(OutputState::failed(failure(QStringLiteral("Encoding failed."))));
    return {
        {QStringLiteral("pending"), item({OutputState::pending()})},
        {QStringLiteral("staging"), item({OutputState::staging(), OutputState::pending()})},
        {QStringLiteral("staged"), item({OutputState::staged(staged)})},
        {QStringLiteral("partially-staged"), item({OutputState::staged(staged), OutputState::staging()})},
        {QStringLiteral("written"), item({OutputState::written(written)})},
        {QStringLiteral("partially-written"), item({OutputState::written(written), OutputState::staged(staged)})},
        {QStringLiteral("failed"),
         item({OutputState::staged(staged), OutputState::staged(staged),
               OutputState::failed(failure(QStringLiteral("<b>Couldn't read</b> IMG_0042.png.")))})},
        {QStringLiteral("rejected"), rejected},
        {QStringLiteral("long-summary"), item(crowded)},
    };
}

QImage kitBevel()
{
    const QSizeF size(120, 120);
    // The image is 240 by 240 pixels. With the device pixel ratio set to 2, the painter below
    // still works in 120 by 120 logical units.
    QImage image((size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(QColor(40, 44, 52));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Centred in the image: 48 + 24 / 2 and 20 + 80 / 2 are both 60.
    const QRectF handle(48, 20, 24, 80);
    const QPainterPath capsule = KitBevel::capsule(handle);
    painter.fillPath(capsule, QColor(255, 255, 255, 40));
    KitBevel(capsule).paint(painter, scale);
    return image;
}

// The help window's three tabs, the Updates pane without a feed, idle and
// checking, and the updater's windows.
bool updateAndHelpScreenshots(const QDir& folder, const std::filesystem::path& scratch)
{
    bool ok = true;
    // Fixed values keep the picture the same on every machine. The 16 is widened before the shift
    // because 16 * 2^30 does not fit in 32 bits.
    const HelpView::Diagnostics diagnostics{QStringLiteral("0.0.12"), QStringLiteral("1207"),
                                            QStringLiteral("Debian GNU/Linux 12 (bookworm)"), QStringLiteral("x86_64"),
                                            quint64(16) << 30};
    const QStringList tabs{QStringLiteral("using"), QStringLiteral("privacy"), QStringLiteral("support")};
    // Each tab gets a new window. The position in the list is also the tab index, so the names
    // must stay in the order of the view's tabs.
    for (int tab = 0; tab < tabs.size(); ++tab) {
        const std::unique_ptr<QWidget> window = HelpView::makeWindowContent(
            HelpView::Environment{[diagnostics] { return diagnostics; }, QStringLiteral("support@dorv.invalid")});
        window->setWindowTitle(HelpView::windowTitle);
        window->resize(HelpView::defaultWindowSize);
        window->findChild<HelpView*>()->setCurrentIndex(tab);
        window->show();
        // Delivers the pending show and layout events, so the window is drawn in its laid-out
        // state.
        QApplication::processEvents();
        // save stands to the left of &&, so it runs even after an earlier failure; the other way
        // round, one bad file would skip all later ones.
        ok = save(render(*window), folder, QStringLiteral("help-") + tabs[tab]) && ok;
    }

    UserDefaults settings(QString::fromStdString((scratch / "config" / "updates.ini").native()));
    // Each call makes its own controller and manager over the shared settings object. The act runs
    // after the updater has started and before the view is built, so the view opens on the state
    // the act left behind.
    const auto pane = [&](const QString& name, const QUrl& feed, const std::function<void(UpdaterManager&)>& act) {
        UpdateController::Options options;
        options.feedURL = feed;
        options.currentVersion = QVersionNumber(0, 0, 12);
        options.settings = &settings;
        UpdaterManager updater(std::make_unique<UpdateController>(std::move(options)));
        updater.startUpdater();
        act(updater);
        UpdateSettings view(updater);
        view.resize(460, view.sizeHint().height());
        view.show();
        QApplication::processEvents();
        ok = save(render(view), folder, QStringLiteral("updates-pane-") + name) && ok;
    };
    // A loopback server that never answers: the check stays under way and
    // nothing leaves the machine.
    QTcpServer silent;
    // Port 0 lets the system pick a free port, which is known only after listening; the feed
    // address is therefore put together afterwards.
    silent.listen(QHostAddress::LocalHost, 0);
    const QUrl feed(QStringLiteral("https://127.0.0.1:%1/feed.json").arg(silent.serverPort()));
    pane(QStringLiteral("no-feed"), QUrl(), [](UpdaterManager&) {});
    pane(QStringLiteral("idle"), feed, [](UpdaterManager&) {});
    pane(QStringLiteral("checking"), feed, [](UpdaterManager& updater) {
        updater.controller().setAutomaticallyChecksForUpdates(true);
        updater.checkForUpdates();
    });

    // Uses show() and not exec(), which would wait for someone to close the dialog.
    const auto dialog = [&](QDialog& window, const QString& name) {
        window.show();
        QApplication::processEvents();
        ok = save(render(window), folder, QStringLiteral("update-") + name) && ok;
    };
    dialog(*UpdateAlerts::makeChecking(), QStringLiteral("checking"));
    dialog(*UpdateAlerts::makeAvailable(QVersionNumber(0, 0, 13), QVersionNumber(0, 0, 12),
                                        QUrl(QStringLiteral("https://dorv.invalid/download"))),
           QStringLiteral("available"));
    dialog(*UpdateAlerts::makeUpToDate(QVersionNumber(0, 0, 12)), QStringLiteral("up-to-date"));
    dialog(*UpdateAlerts::makeFailure(QStringLiteral("The update server's certificate could not be verified.")),
           QStringLiteral("failed"));
    return ok;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: dorv_screenshots FOLDER\n");
        return 2;
    }
    // Read before QApplication is constructed, since that may remove arguments it recognises from
    // argv.
    const QString folderPath = QString::fromLocal8Bit(argv[1]);
    // Declared before the application object and so destroyed after it: the folder goes only once
    // the windows and the application are gone.
    Scratch scratch;
    if (scratch.path.empty()) {
        std::fprintf(stderr, "dorv_screenshots: cannot make a scratch folder\n");
        return 1;
    }
    // The scratch folder itself was placed by the caller's temporary folder setting; TMPDIR is
    // redirected into it only below.
    std::filesystem::create_directories(scratch.path / "config");
    std::filesystem::create_directories(scratch.path / "tmp");
    std::filesystem::create_directories(scratch.path / "cache");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("XDG_CONFIG_HOME", (scratch.path / "config").c_str(), 1);
    ::setenv("TMPDIR", (scratch.path / "tmp").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (scratch.path / "cache").c_str(), 1);
    ::setenv("DORV_REDUCE_MOTION", "1", 1);

    // The platform plugin is chosen in this constructor, so the environment has to be complete by
    // now.
    QApplication application(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    // A default QDir stands for the current directory, so a relative argument is resolved against
    // it. mkpath also succeeds when the folder already exists.
    QDir folder;
    if (!folder.mkpath(folderPath)) {
        std::fprintf(stderr, "dorv_screenshots: cannot make %s\n", qPrintable(folderPath));
        return 1;
    }
    folder.setPath(folderPath);
    bool ok = true;

    {
        // The block ends the app and its main window before the other pictures are made.
        DorvApp app;
        QMainWindow& window = app.mainWindow();
        window.resize(900, 600);
        window.show();
        QApplication::processEvents();
        ok = save(render(window), folder, QStringLiteral("main-window")) && ok;
    }

    for (const auto& [name, state] : labelStates()) {
        QWidget frame;
        // The frame owns the layout, and addWidget makes the label its child, so both are deleted
        // with the frame at the end of each pass.
        auto* layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(8, 8, 8, 8);
        auto* label = new FileStatusLabel;
        label->setItem(state);
        layout->addWidget(label);
        // The width is held at 180 so that long summaries have to wrap or be cut; only the height
        // follows the content.
        frame.resize(180, frame.sizeHint().height());
        ok = save(render(frame), folder, QStringLiteral("file-status-label-") + name) && ok;
    }

    ok = save(kitBevel(), folder, QStringLiteral("kit-bevel@2x")) && ok;
    ok = updateAndHelpScreenshots(folder, scratch.path) && ok;
    ok = saveSettingsScreenshots(folder, scratch.path) && ok;
    ok = shellScreenshots(folder, scratch.path) && ok;
    ok = savePreviewScreenshots(folder, scratch.path) && ok;
    ok = browserScreenshots(folder, scratch.path, scale) && ok;
    ok = contentViewScreenshots(folder, scratch.path) && ok;
    // A single failed picture or group is enough for exit code 1; wrong usage gives 2.
    return ok ? 0 : 1;
}
