// SPDX-License-Identifier: MIT
#pragma once

#include "UpdateFeed.h"

#include <QDateTime>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <QVersionNumber>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class UpdateAlerts;
class UserDefaults;

// The outcome of one update check.
struct UpdateCheckResult {
    enum class Kind { newer, upToDate, failed, cancelled };
    Kind kind = Kind::failed;
    // The feed, when one was read.
    std::optional<UpdateFeed> feed;
    // Why a check failed, one line.
    QString reason;
};
Q_DECLARE_METATYPE(UpdateCheckResult)

// Asks the update feed, an https JSON document, whether a newer Dorv exists
// and tells the user. It never downloads or runs anything: the most it does
// is open the feed's download page, and only from the alert's button.
//
// The request carries the address and "User-Agent: Dorv/<version>" and
// nothing of the user's: no cookies, no cache, no locale. Only verified TLS
// against the system's authorities (or the configuration a test injects),
// redirects that stay https, a silence timeout, an overall deadline and a
// cap on the body.
//
// The automatic-check preference and the last check's time are stored in
// the settings. Main thread only.
class UpdateController final : public QObject {
    Q_OBJECT

public:
    struct Limits {
        std::chrono::milliseconds silence{30'000};
        std::chrono::milliseconds deadline{60'000};
        qint64 maximumBodyBytes = 64 * 1024;
        int maximumRedirects = 3;
        std::chrono::milliseconds checkInterval{24LL * 60 * 60 * 1000};
    };

    struct Options {
        // Not https with a host, as an empty one: no check can start.
        QUrl feedURL;
        QVersionNumber currentVersion;
        // Holds the preference and the last check's time; outlives the
        // controller.
        UserDefaults* settings = nullptr;
        std::function<QDateTime()> clock = [] { return QDateTime::currentDateTimeUtc(); };
        Limits limits;
        // The system's authorities when none; tests trust their own.
        std::optional<QSslConfiguration> tls;
    };

    explicit UpdateController(Options options, QObject* parent = nullptr);
    ~UpdateController() override;

    bool hasFeed() const { return hasFeed_; }
    bool isChecking() const { return reply_ != nullptr; }
    // Started, with a feed, and not checking now.
    bool canCheckForUpdates() const { return canCheck_; }

    // Off unless the user turned it on.
    bool automaticallyChecksForUpdates() const;
    // Stores the preference; while started, turning it on checks at once
    // when a check is due, and turning it off ends the schedule.
    void setAutomaticallyChecksForUpdates(bool on);
    // None before the first check.
    std::optional<QDateTime> lastCheckTime() const;
    // When the next automatic check runs; none while none is planned.
    std::optional<QDateTime> nextScheduledCheck() const { return nextScheduledCheck_; }

    // Once, when the event loop runs; a second call does nothing.
    void start();
    // A check the user asked for: shows its progress and its outcome.
    // Ignored while no check can start.
    void checkForUpdates();

    UpdateAlerts& alerts() const { return *alerts_; }

Q_SIGNALS:
    void canCheckForUpdatesChanged(bool canCheck);
    void automaticallyChecksForUpdatesChanged(bool on);
    void checkFinished(const UpdateCheckResult& result, bool userInitiated);

private:
    void beginCheck(bool userInitiated);
    void cancelCheck();
    void abortWith(const QString& reason);
    void replyHeadersArrived();
    void replyBytesArrived();
    void replyFinished();
    void endCheck(UpdateCheckResult result);
    void schedule();
    void scheduledCheckDue();
    void updateCanCheck();

    Options options_;
    bool hasFeed_ = false;
    bool started_ = false;
    bool canCheck_ = false;
    QNetworkAccessManager* network_;
    UpdateAlerts* alerts_;
    QPointer<QNetworkReply> reply_;
    bool userInitiated_ = false;
    QByteArray body_;
    // Set when we end the reply ourselves: the reason it failed, or a null
    // string for a cancel.
    std::optional<QString> abortReason_;
    QTimer deadline_;
    QTimer scheduleTimer_;
    std::optional<QDateTime> nextScheduledCheck_;
};
