// SPDX-License-Identifier: MIT
#include "DesignTokens.h"
#include "UpdateSettings.h"
#include "UpdateTestSupport.h"
#include "UpdaterManager.h"

#include "persistence/InterfaceKeys.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace dorvtest {
namespace {

// Tests a settings pane and a manager over a real update controller: button, menu action, check
// box and footer must follow the controller's state. makeManager builds the chain from the inside
// out, with the manager owning the controller and the pane built on the manager; TearDown takes it
// apart in reverse. The fixture's own controller pointer stays empty here, so tests reach the
// controller through the manager and wait with their own spy, not with waitForCheck.
class UpdateSettingsTest : public UpdateFixture {
public:
    void TearDown() override
    {
        pane.reset();
        manager.reset();
        // Comes last, so that alerts the controller closed on its way out are deleted by the
        // events sent there.
        UpdateFixture::TearDown();
    }

    // Call it once per test: a second call would destroy the manager while the earlier pane still
    // stands on it.
    UpdaterManager& makeManager(UpdateController::Options o)
    {
        manager = std::make_unique<UpdaterManager>(std::make_unique<UpdateController>(std::move(o)));
        pane = std::make_unique<UpdateSettings>(*manager);
        return *manager;
    }

    std::unique_ptr<UpdaterManager> manager;
    std::unique_ptr<UpdateSettings> pane;
};

// The manager's flag and the pane's button follow the controller: off
// before start and while checking, on when idle.
TEST_F(UpdateSettingsTest, CheckButtonFollowsTheUpdater)
{
    FeedServer server([](const QByteArray&) { return FeedServer::feed("0.0.12"); });
    UpdaterManager& updater = makeManager(options(server.url()));
    QSignalSpy changes(&updater, &UpdaterManager::canCheckForUpdatesChanged);
    EXPECT_FALSE(updater.canCheckForUpdates());
    EXPECT_FALSE(pane->checkButton()->isEnabled());
    EXPECT_EQ(pane->footer()->text(), UpdateSettings::footerText);

    QObject menu;
    // Made before start, so the action has to follow later changes and not just copy the state it
    // was created in.
    QAction* item = updater.makeCheckForUpdatesAction(&menu);
    EXPECT_EQ(item->text(), UpdaterManager::checkForUpdatesTitle);
    EXPECT_FALSE(item->isEnabled());

    updater.startUpdater();
    EXPECT_TRUE(updater.canCheckForUpdates());
    EXPECT_TRUE(pane->checkButton()->isEnabled());
    EXPECT_TRUE(item->isEnabled());

    pane->checkButton()->click();
    EXPECT_FALSE(updater.canCheckForUpdates());
    EXPECT_FALSE(pane->checkButton()->isEnabled());
    EXPECT_FALSE(item->isEnabled());
    QSignalSpy finished(&updater.controller(), &UpdateController::checkFinished);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_TRUE(pane->checkButton()->isEnabled());
    EXPECT_TRUE(item->isEnabled());

    // The menu item does what the button does.
    item->trigger();
    EXPECT_FALSE(pane->checkButton()->isEnabled());
    // The spy already holds the first check's signal; wait returns only for a new one.
    ASSERT_TRUE(finished.wait(10000));
    // On at start, then off and on for each of the two checks: 1 + 2 * 2 = 5.
    EXPECT_EQ(changes.size(), 5);
    EXPECT_EQ(server.requests.size(), 2);
}

TEST_F(UpdateSettingsTest, WithoutAFeedNothingCanBeChecked)
{
    UpdaterManager& updater = makeManager(options(QUrl()));
    updater.startUpdater();
    EXPECT_FALSE(updater.canCheckForUpdates());
    EXPECT_FALSE(pane->checkButton()->isEnabled());
    EXPECT_FALSE(pane->automaticCheckBox()->isEnabled());
    EXPECT_FALSE(updater.makeCheckForUpdatesAction(&updater)->isEnabled());
    EXPECT_EQ(pane->footer()->text(), UpdateSettings::noFeedFooterText);
}

TEST_F(UpdateSettingsTest, TheFooterIsInTheCalloutFont)
{
    makeManager(options(QUrl()));
    const QFont callout = DesignTokens::calloutFont(pane->font());
    // Without a real difference in size, a footer left in the pane's own font would pass the next
    // check.
    EXPECT_LT(callout.pointSizeF(), pane->font().pointSizeF());
    EXPECT_EQ(pane->footer()->font().pointSizeF(), callout.pointSizeF());
}

// The box writes the preference; a change made elsewhere shows at once.
TEST_F(UpdateSettingsTest, AutomaticCheckBoxIsThePreference)
{
    UpdaterManager& updater = makeManager(options(QUrl(QStringLiteral("https://dorv.invalid/feed"))));
    EXPECT_FALSE(pane->automaticCheckBox()->isChecked());
    pane->automaticCheckBox()->click();
    EXPECT_TRUE(updater.controller().automaticallyChecksForUpdates());
    EXPECT_TRUE(settings->value(QLatin1String(InterfaceKeys::automaticallyCheckForUpdates)).toBool());

    // Made after the click, this pane must take its state from the controller; with both open, the
    // change below has to reach each of them.
    UpdateSettings second(updater);
    EXPECT_TRUE(second.automaticCheckBox()->isChecked());
    updater.controller().setAutomaticallyChecksForUpdates(false);
    EXPECT_FALSE(pane->automaticCheckBox()->isChecked());
    EXPECT_FALSE(second.automaticCheckBox()->isChecked());
}

} // namespace
} // namespace dorvtest
