// SPDX-License-Identifier: MIT
#include "UpdaterManager.h"

#include "BuildSettings.h"
#include "UpdateController.h"

#include "persistence/UserDefaults.h"

#include <QAction>

// Stands between the update controller, which it owns, and the menu and settings pane that show
// its state. Requests pass straight through to the controller; its signals come back, are mirrored
// here and are sent on to the views.
const QString UpdaterManager::checkForUpdatesTitle = QStringLiteral("Check for Updates…");

UpdaterManager& UpdaterManager::shared()
{
    // Leaked on purpose; see the declaration.
    static UpdaterManager* const instance = [] {
        UpdateController::Options options;
        // Strict parsing leaves a malformed address invalid instead of repairing it, and without a
        // proper https address no check can start.
        options.feedURL = QUrl(QString::fromUtf8(BuildSettings::updateFeedURL), QUrl::StrictMode);
        options.currentVersion = QVersionNumber::fromString(QLatin1String(BuildSettings::version));
        options.settings = &UserDefaults::standard();
        return new UpdaterManager(std::make_unique<UpdateController>(std::move(options)));
    }();
    return *instance;
}

UpdaterManager::UpdaterManager(std::unique_ptr<UpdateController> controller, QObject* parent)
    : QObject(parent), controller_(std::move(controller))
{
    connect(controller_.get(), &UpdateController::canCheckForUpdatesChanged, this,
            &UpdaterManager::setCanCheckForUpdates);
    connect(controller_.get(), &UpdateController::automaticallyChecksForUpdatesChanged, this,
            &UpdaterManager::preferencesChanged);
    // The signal reports only later changes, so the controller's present state is copied once
    // after connecting.
    setCanCheckForUpdates(controller_->canCheckForUpdates());
}

// Defined here because deleting the controller needs its full type, which the header only
// declares.
UpdaterManager::~UpdaterManager() = default;

void UpdaterManager::startUpdater()
{
    controller_->start();
}

void UpdaterManager::checkForUpdates()
{
    controller_->checkForUpdates();
}

QAction* UpdaterManager::makeCheckForUpdatesAction(QObject* parent)
{
    auto* action = new QAction(checkForUpdatesTitle, parent);
    // On macOS this role moves the item into the application menu.
    action->setMenuRole(QAction::ApplicationSpecificRole);
    action->setEnabled(canCheckForUpdates_);
    connect(action, &QAction::triggered, this, &UpdaterManager::checkForUpdates);
    connect(this, &UpdaterManager::canCheckForUpdatesChanged, action, &QAction::setEnabled);
    return action;
}

void UpdaterManager::setCanCheckForUpdates(bool canCheck)
{
    if (canCheck == canCheckForUpdates_)
        return;
    // Stored before the signal, so a slot that reads canCheckForUpdates() back gets the new value.
    canCheckForUpdates_ = canCheck;
    Q_EMIT canCheckForUpdatesChanged(canCheck);
}
