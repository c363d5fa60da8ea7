// SPDX-License-Identifier: MIT
#include "DorvCommands.h"

#include "BatchViewModel.h"
#include "FileManagerReveal.h"
#include "FocusedValues.h"
#include "MenuText.h"

#include "session/Batch.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

// Builds the File, Edit and Help menus and keeps a list that pairs each registered action with a
// predicate. The constructor registers nearly everything through add(), then connects the signals
// of the batch, the view model and the focus to updateActions(), which runs the predicates again
// and sets the enabled states. A triggered action tests its predicate once more before it runs.
// Item commands go to the browser of the key main window, which may be null, while session
// commands go to the one view model or its batch.
QKeySequence keys(QKeyCombination combination)
{
    return QKeySequence(combination);
}

// Joined to a key with |, each gives the combination that keys() takes: ctrlShift | Qt::Key_K is
// Ctrl+Shift+K.
constexpr Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
constexpr Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;

} // namespace

DorvCommands::DorvCommands(BatchViewModel& viewModel, FocusedValues& focused, FileManagerReveal& reveal, Scenes scenes,
                           QObject* parent)
    : QObject(parent),
      viewModel_(viewModel),
      focused_(focused),
      reveal_(reveal),
      scenes_(std::move(scenes)),
      fileMenu_(std::make_unique<QMenu>(QStringLiteral("&File"))),
      editMenu_(std::make_unique<QMenu>(QStringLiteral("&Edit"))),
      helpMenu_(std::make_unique<QMenu>(QStringLiteral("&Help")))
{
    // The lambdas below keep this reference, so the view model must hold the same Batch for as
    // long as these commands live.
    Batch& batch = viewModel_.batch();
    constexpr Qt::ShortcutContext app = Qt::ApplicationShortcut;
    // Item commands: only the main window takes their keys, so a text field
    // of another window keeps Ctrl+C and Ctrl+A.
    constexpr Qt::ShortcutContext window = Qt::WindowShortcut;
    auto always = [] { return true; };

    QMenu& file = *fileMenu_;
    add(file, QStringLiteral("Open…"), {keys(ctrl | Qt::Key_O)}, app, always,
        [this] { viewModel_.setFileImporterPresented(true); });
    openRecent_ = file.addMenu(QStringLiteral("Open Recent"));
    // Registered by hand because a submenu has no shortcut or handler of its own; the entry exists
    // so that the submenu is greyed out while there are no recent documents.
    commands_.append({openRecent_->menuAction(), [this] { return !viewModel_.recentDocumentURLs().isEmpty(); }});
    rebuildOpenRecent();
    file.addSeparator();
    // hasSelection() comes first in the predicate because it is false for a null browser, so the
    // call after && is reached only with a browser present.
    add(
        file, QStringLiteral("Preview"), {keys(ctrl | Qt::Key_Y)}, window,
        [this] { return hasSelection() && focused_.browser()->validItemCount() > 0; },
        [this] { focused_.browser()->openPreview(); });
    add(
        file, QStringLiteral("Show in File Manager"), {keys(ctrl | Qt::Key_R)}, window,
        [this] { return hasSelection(); },
        [this] {
            // Dereferenced without a test: add() runs the handler only right after hasSelection()
            // returned true, which implies a browser. Loosening the predicate would need a null
            // test here.
            BatchViewModel& browser = *focused_.browser();
            reveal_.reveal(browser.urlsForCopy(browser.selectedItemIDs()));
        });
    // The selection belongs to the focused browser, but the idle and preview tests read the app's
    // own view model.
    add(
        file, QStringLiteral("Remove from List"), {keys(ctrl | Qt::Key_Backspace)}, window,
        [this] { return hasSelection() && isIdle() && !viewModel_.isPreviewPresented(); },
        [this] {
            BatchViewModel& browser = *focused_.browser();
            browser.removeItems(browser.selectedItemIDs());
        });
    file.addSeparator();
    add(
        file, QStringLiteral("Convert"), {keys(ctrl | Qt::Key_Return)}, app, [&batch] { return batch.canConvert(); },
        [this] { viewModel_.convertStaged(); });
    add(
        file, QStringLiteral("Retry Failed"), {}, app, [&batch] { return batch.canRetryFailed(); },
        [this] { viewModel_.retryFailed(); });
    add(
        file, QStringLiteral("Cancel Encoding"), {keys(ctrl | Qt::Key_Period)}, app,
        [&batch] { return batch.isStaging(); }, [&batch] { batch.cancelEncoding(); });
    add(
        file, QStringLiteral("Clear List"), {keys(ctrlShift | Qt::Key_K)}, app,
        [this, &batch] { return !batch.assetSets().isEmpty() && isIdle(); },
        [this, &batch] {
            // The selection and the preview concern items of the list, so they are dropped along
            // with it.
            batch.clear();
            viewModel_.clearSelection();
            viewModel_.setPreviewPresented(false);
        });
    file.addSeparator();
    add(
        file, QStringLiteral("Close Window"), {keys(ctrl | Qt::Key_W)}, app,
        [this] { return focused_.keyWindow() != nullptr; }, [this] { scenes_.closeWindow(); });
    add(file, QStringLiteral("Quit"), {keys(ctrl | Qt::Key_Q)}, app, always, [this] { scenes_.quit(); });

    QMenu& edit = *editMenu_;
    add(
        edit, QStringLiteral("Undo Convert"), {keys(ctrlAlt | Qt::Key_Z)}, app, [&batch] { return batch.canUndo(); },
        [this] { viewModel_.undoConvert(); });
    edit.addSeparator();
    // Limited to the main window, so a text field in another window keeps its own Ctrl+V. Paste
    // Files below takes its key in every window and does not depend on the focus.
    add(
        edit, QStringLiteral("Paste"), {keys(ctrl | Qt::Key_V)}, window,
        [this] { return focused_.browser() != nullptr; }, [this] { scenes_.paste(); });
    add(
        edit, QStringLiteral("Copy"), {keys(ctrl | Qt::Key_C)}, window, [this] { return hasSelection(); },
        [this] {
            BatchViewModel& browser = *focused_.browser();
            browser.copyToPasteboard(browser.selectedItemIDs());
        });
    add(
        edit, QStringLiteral("Copy Snippet"), {keys(ctrlAlt | Qt::Key_C)}, window,
        [this] {
            const BatchViewModel* browser = focused_.browser();
            if (!browser)
                return false;
            const std::optional<AssetSet> item = browser->selectedItem();
            return item && item->snippet.has_value();
        },
        [this] { focused_.browser()->copySnippet(); });
    add(edit, QStringLiteral("Paste Files"), {keys(ctrlAlt | Qt::Key_V)}, app, always,
        [this] { viewModel_.pasteFromClipboard(); });
    edit.addSeparator();
    add(
        edit, QStringLiteral("Select All"), {keys(ctrl | Qt::Key_A)}, window,
        [this] {
            const BatchViewModel* browser = focused_.browser();
            return browser && !browser->batch().assetSets().isEmpty();
        },
        [this] { focused_.browser()->selectAll(); });
    add(
        edit, QStringLiteral("Deselect All"), {keys(ctrlShift | Qt::Key_A)}, window, [this] { return hasSelection(); },
        [this] { focused_.browser()->clearSelection(); });
    edit.addSeparator();
    add(edit, QStringLiteral("Settings…"), {keys(ctrl | Qt::Key_Comma)}, app, always,
        [this] { scenes_.openSettings(); });

    // F1 is the desktop's help key; Ctrl+? is the one the menu names.
    add(*helpMenu_, QStringLiteral("Dorv Help"), {keys(ctrl | Qt::Key_Question), QKeySequence(Qt::Key_F1)}, app, always,
        [this] { scenes_.openHelp(); });

    // These connections must cover whatever the predicates read. A predicate that reads other
    // state needs that state's signal here, or its action keeps an old enabled state and its key
    // goes dead or stays live wrongly. Signals looped over together must share one type, hence a
    // loop for each class.
    for (auto signal : {&Batch::assetSetsChanged, &Batch::activityChanged, &Batch::noticesChanged,
                        &Batch::lastImportChanged, &Batch::outputPlanChanged})
        connect(&batch, signal, this, &DorvCommands::updateActions);
    for (auto signal : {&BatchViewModel::selectedItemIDChanged, &BatchViewModel::selectedItemIDsChanged,
                        &BatchViewModel::isPreviewPresentedChanged})
        connect(&viewModel_, signal, this, &DorvCommands::updateActions);
    // A changed list affects both the entries and whether the submenu is enabled, so both are
    // refreshed.
    connect(&viewModel_, &BatchViewModel::recentDocumentURLsChanged, this, [this] {
        rebuildOpenRecent();
        updateActions();
    });
    connect(&focused_, &FocusedValues::changed, this, &DorvCommands::updateActions);
    // A new QAction starts out enabled, so the real states are set once before any signal arrives.
    updateActions();
}

// Defined here, where QMenu is a complete type; the header only declares it, and the unique_ptr
// members need the full type to delete their menus.
DorvCommands::~DorvCommands() = default;

// The connected lambda copies `enabled` before the original is moved into the list, so the
// connection must come before the append. An empty key list, as for Retry Failed, leaves the
// action without a shortcut.
QAction* DorvCommands::add(QMenu& menu, const QString& title, const QList<QKeySequence>& keys,
                           Qt::ShortcutContext context, std::function<bool()> enabled, std::function<void()> run)
{
    QAction* action = menu.addAction(title);
    action->setShortcuts(keys);
    action->setShortcutContext(context);
    // Guarded: a handler may be reached while its state is still changing.
    connect(action, &QAction::triggered, this, [enabled, run] {
        if (enabled())
            run();
    });
    commands_.append({action, std::move(enabled)});
    return action;
}

void DorvCommands::addMenus(QMenuBar& bar)
{
    bar.addMenu(fileMenu_.get());
    bar.addMenu(editMenu_.get());
    bar.addMenu(helpMenu_.get());
}

// Compares the whole text, so "Open…" needs its ellipsis character. Recent entries, Clear Menu and
// actions that others add to the Help menu are not in commands_ and give null.
QAction* DorvCommands::action(const QString& title) const
{
    for (const Command& command : commands_) {
        if (command.action->text() == title)
            return command.action;
    }
    return nullptr;
}

QList<QAction*> DorvCommands::actions() const
{
    QList<QAction*> list;
    for (const Command& command : commands_)
        list.append(command.action);
    return list;
}

bool DorvCommands::hasSelection() const
{
    const BatchViewModel* browser = focused_.browser();
    return browser && !browser->selectedItemIDs().isEmpty();
}

// One condition is enough to block: with nothing processing or writing but importingCount at 1,
// the result is false and both Remove from List and Clear List are disabled.
bool DorvCommands::isIdle() const
{
    const Batch& batch = viewModel_.batch();
    return !batch.isProcessing() && !batch.activity().isWriting && batch.activity().importingCount == 0;
}

// Runs on each connected signal, so the predicates should be quick and only read; one that changed
// state could emit a signal and enter this method again.
void DorvCommands::updateActions()
{
    for (const Command& command : commands_)
        command.action->setEnabled(command.enabled());
}

QString DorvCommands::recentTitle(const QUrl& url)
{
    // Skipping empty parts makes a trailing slash harmless: "/home/me/icons/" splits into home, me
    // and icons and gives "icons". A bare "/" has no parts, so the whole location is shown
    // instead.
    const QStringList parts = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return menuText(parts.isEmpty() ? url.toDisplayString(QUrl::PreferLocalFile) : parts.last());
}

void DorvCommands::rebuildOpenRecent()
{
    // An entry may be the one whose trigger is running now.
    for (QAction* old : openRecent_->actions()) {
        // removeAction() only detaches the entry, which remains a child of the menu; without
        // deleteLater() each rebuild would leave the old entries in memory until the menu goes.
        openRecent_->removeAction(old);
        old->deleteLater();
    }
    for (const QUrl& url : viewModel_.recentDocumentURLs()) {
        QAction* entry = new QAction(recentTitle(url), openRecent_);
        // The URL is captured by value, since the list it came from is gone by the time the entry
        // is chosen.
        connect(entry, &QAction::triggered, this, [this, url] { openRecent(url); });
        openRecent_->addAction(entry);
    }
    // Added even when there are no recent documents; the submenu's own predicate then keeps it out
    // of reach.
    openRecent_->addSeparator();
    QAction* clear = new QAction(QStringLiteral("Clear Menu"), openRecent_);
    connect(clear, &QAction::triggered, this, [this] { viewModel_.clearRecentDocuments(); });
    openRecent_->addAction(clear);
}

void DorvCommands::openRecent(const QUrl& url)
{
    // Passes no modifiers, whatever keys are held down when the entry is chosen.
    viewModel_.importURLs({url}, Qt::NoModifier);
}
