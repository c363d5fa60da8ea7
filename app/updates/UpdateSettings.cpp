// SPDX-License-Identifier: MIT
#include "UpdateSettings.h"

#include "DesignTokens.h"
#include "UpdateController.h"
#include "UpdaterManager.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

// Builds the Updates pane and keeps its checkbox and button in step with the updater. User input
// goes out through the manager or its controller, and their change signals come back to refresh(),
// which reads the state again instead of keeping a copy. Whether a feed exists is read once, while
// the pane is built, and decides the footer and whether the checkbox is enabled.
const QString UpdateSettings::automaticTitle = QStringLiteral("Automatically check for updates");
const QString UpdateSettings::footerText = QStringLiteral(
    "Dorv asks its update host whether a newer version exists when you check or, if automatic checks are on, once "
    "a day. The host sees your IP address and Dorv's version, never your images or file paths. Dorv installs "
    "nothing: it only offers to open the download page.");
const QString UpdateSettings::noFeedFooterText =
    QStringLiteral("This build of Dorv has no update feed, so it cannot check for updates.");

UpdateSettings::UpdateSettings(UpdaterManager& updater, QWidget* parent)
    : QWidget(parent),
      updater_(updater),
      automatic_(new QCheckBox(automaticTitle)),
      check_(new QPushButton(UpdaterManager::checkForUpdatesTitle)),
      footer_(new QLabel)
{
    // The group and the widgets are created without a parent; adding them to the layouts gives
    // them one, so they are destroyed with the pane.
    auto* group = new QGroupBox;
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->setSpacing(10);
    groupLayout->addWidget(automatic_);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(check_);
    buttonRow->addStretch();
    groupLayout->addLayout(buttonRow);

    const bool hasFeed = updater_.controller().hasFeed();
    footer_->setTextFormat(Qt::PlainText);
    footer_->setWordWrap(true);
    footer_->setText(hasFeed ? footerText : noFeedFooterText);
    footer_->setFont(DesignTokens::calloutFont(font()));
    QPalette palette = footer_->palette();
    palette.setColor(QPalette::WindowText, DesignTokens::secondaryColor(palette));
    footer_->setPalette(palette);

    auto* layout = new QVBoxLayout(this);
    // The Settings window pads the bottom of every pane.
    layout->setContentsMargins(20, 20, 20, 0);
    layout->setSpacing(6);
    layout->addWidget(group);
    layout->addWidget(footer_);
    layout->addStretch();

    // Without a feed the preference could never act.
    automatic_->setEnabled(hasFeed);
    // toggled also fires when code changes the box, which is why refresh() has to block it.
    connect(automatic_, &QCheckBox::toggled, this,
            [this](bool on) { updater_.controller().setAutomaticallyChecksForUpdates(on); });
    connect(check_, &QPushButton::clicked, this, [this] { updater_.checkForUpdates(); });
    connect(&updater_, &UpdaterManager::canCheckForUpdatesChanged, this, &UpdateSettings::refresh);
    connect(&updater_, &UpdaterManager::preferencesChanged, this, &UpdateSettings::refresh);
    // The signals above report only changes, so the state at opening has to be read here.
    refresh();
}

// Serves both signals and reads both values each time, so it does not matter which signal arrives
// first.
void UpdateSettings::refresh()
{
    const QSignalBlocker blocker(automatic_);
    automatic_->setChecked(updater_.controller().automaticallyChecksForUpdates());
    check_->setEnabled(updater_.canCheckForUpdates());
}
