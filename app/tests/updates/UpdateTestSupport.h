// SPDX-License-Identifier: MIT
#pragma once

#include "FeedServer.h"
#include "ScratchDir.h"
#include "UpdateAlerts.h"
#include "UpdateController.h"

#include "persistence/UserDefaults.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>

namespace dorvtest {

inline const QVersionNumber testVersion{0, 0, 12};

// A temporary settings file and the options of a controller over it.
class UpdateFixture : public ::testing::Test {
public:
    void TearDown() override
    {
        controller.reset();
        // Alerts close and delete later.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    UpdateController::Options options(const QUrl& feed, bool trustFixture = true)
    {
        UpdateController::Options o;
        o.feedURL = feed;
        o.currentVersion = testVersion;
        o.settings = settings.get();
        o.clock = [this] { return now; };
        if (trustFixture)
            o.tls = trustingFixture();
        return o;
    }

    // A fresh controller per case: a network manager keeps the first TLS
    // configuration it used for a host and port.
    UpdateController& make(UpdateController::Options o)
    {
        controller = std::make_unique<UpdateController>(std::move(o));
        return *controller;
    }

    // Runs until the next check ends; its result and whether the user asked.
    std::pair<UpdateCheckResult, bool> waitForCheck(int timeoutMs = 10000)
    {
        QSignalSpy finished(controller.get(), &UpdateController::checkFinished);
        if (!finished.wait(timeoutMs))
            return {UpdateCheckResult{UpdateCheckResult::Kind::failed, std::nullopt, QStringLiteral("no end")}, false};
        return {finished.first().at(0).value<UpdateCheckResult>(), finished.first().at(1).toBool()};
    }

    // The message box on screen, if any.
    QMessageBox* alert() const { return qobject_cast<QMessageBox*>(controller->alerts().current()); }

    static QAbstractButton* button(QMessageBox* box, const QString& title)
    {
        for (QAbstractButton* b : box->buttons())
            if (b->text() == title)
                return b;
        return nullptr;
    }

    ScratchDir dir;
    std::unique_ptr<UserDefaults> settings =
        std::make_unique<UserDefaults>(QString::fromStdString((dir / "settings.ini").native()));
    QDateTime now = QDateTime(QDate(2030, 6, 1), QTime(12, 0), Qt::UTC);
    std::unique_ptr<UpdateController> controller;
};

} // namespace dorvtest
