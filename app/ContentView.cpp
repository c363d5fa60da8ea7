// SPDX-License-Identifier: MIT
#include "ContentView.h"

#include "AppDelegate.h"
#include "BatchViewModel.h"
#include "DesignTokens.h"
#include "FocusedValues.h"
#include "OutputMenus.h"
#include "WindowChrome.h"

#include "session/Batch.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

// Builds the main window and brings files into the batch. Files the system opens come through the
// delegate's handler, which is installed just after the window is shown; pasted files go through
// the view model instead. The label in the middle follows the batch's plan by signal, and the view
// model's settings request calls the callback given here. The view model and delegate are held by
// reference, so both must outlive the window.
ContentView::ContentView(BatchViewModel& viewModel, AppDelegate& delegate, FocusedValues& focused,
                         std::function<void()> openSettings, QWidget* parent)
    : QMainWindow(parent), viewModel_(viewModel), delegate_(delegate), openSettings_(std::move(openSettings))
{
    setWindowTitle(QStringLiteral("Dorv"));
    setMinimumSize(720, 440);
    resize(900, 600);

    auto* toolBar = addToolBar(QStringLiteral("Toolbar"));
    auto* spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolBar->addWidget(spacer);
    toolBar->addWidget(new FormatMenu(viewModel_));
    toolBar->addWidget(new QualityMenu(viewModel_));

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    auto* placeholder = new QLabel;
    placeholder->setTextFormat(Qt::PlainText);
    placeholder->setAlignment(Qt::AlignCenter);
    QPalette palette = placeholder->palette();
    palette.setColor(QPalette::WindowText, DesignTokens::secondaryColor(palette));
    placeholder->setPalette(palette);
    Batch& batch = viewModel_.batch();
    placeholder->setText(batch.planSummary());
    // The label is the connection's context, so the lambda stops being called once the label is
    // destroyed.
    connect(&batch, &Batch::outputPlanChanged, placeholder,
            [placeholder, &batch] { placeholder->setText(batch.planSummary()); });
    layout->addWidget(placeholder);
    layout->addWidget(new WindowChrome(central));
    setCentralWidget(central);

    focused.publishBrowser(this, &viewModel_);
    // Changes only: the request held at launch opens nothing.
    connect(&viewModel_, &BatchViewModel::settingsRequestChanged, this, [this] { openSettings_(); });
    connect(&batch, &Batch::lastImportChanged, &viewModel_, &BatchViewModel::selectImportedPriority);
}

void ContentView::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Runs on a later pass of the event loop, when the show event is finished, and is dropped if
    // the window is destroyed first. Each further show repeats it.
    QTimer::singleShot(0, this, &ContentView::installOpenURLHandler);
}

void ContentView::installOpenURLHandler()
{
    // Captured apart from the window, since the handler still needs the delegate's queue when the
    // window is gone.
    AppDelegate* delegate = &delegate_;
    delegate_.setOpenURLHandler([window = QPointer<ContentView>(this), delegate](const QList<QUrl>& urls) {
        // The handler outlives the window; files then wait for the next one.
        if (window)
            window->importOpenedURLs(urls);
        else
            delegate->pendingURLs().append(urls);
    });
    if (delegate_.pendingURLs().isEmpty())
        return;
    // Emptied before the import, so a later show does not import the same files again. The handler
    // is already set, so new files no longer pass through the queue.
    const QList<QUrl> queued = std::exchange(delegate_.pendingURLs(), {});
    importOpenedURLs(queued);
}

void ContentView::importOpenedURLs(const QList<QUrl>& urls)
{
    if (urls.isEmpty())
        return;
    viewModel_.noteRecentDocuments(urls);
    // The setting is read at each import, so a change applies from the next files on.
    viewModel_.batch().importURLs(urls, viewModel_.instantConvert() ? ImportBehavior::convertWhenStaged
                                                                     : ImportBehavior::stageOnly);
}

void ContentView::pasteFileURLs()
{
    viewModel_.pasteFromClipboard();
}
