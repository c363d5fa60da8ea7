// SPDX-License-Identifier: MIT
#include "UpdateController.h"

#include "UpdateAlerts.h"

#include "persistence/InterfaceKeys.h"
#include "persistence/UserDefaults.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

namespace {

// Runs one update check at a time and reports how it ended. After start(), a user request or the
// schedule timer leads to beginCheck(), which sends the request and leaves the rest to the reply's
// signals. A deadline, an oversized body or a cancel stops the reply through abortWith().
// replyFinished() then turns the reply into a result, and endCheck() shows it, plans the next
// check and emits it. abortReason_ carries the cause of a stop from one step to the next.
const QString timeoutReason = QStringLiteral("The update server did not answer in time.");
const QString tooLargeReason = QStringLiteral("The update feed is larger than 64 KB.");
const QString insecureRedirectReason = QStringLiteral("The update server redirected to an address that is not secure.");

QString failureReason(const QNetworkReply& reply)
{
    switch (reply.error()) {
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("The update server's certificate could not be verified.");
    case QNetworkReply::InsecureRedirectError:
        return insecureRedirectReason;
    case QNetworkReply::TooManyRedirectsError:
        return QStringLiteral("The update server redirected too many times.");
    // The silence timeout ends the reply as cancelled; our own cancels never
    // get here.
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return timeoutReason;
    default:
        return QStringLiteral("The update server could not be reached: %1").arg(reply.errorString());
    }
}

UpdateCheckResult failed(const QString& reason)
{
    return UpdateCheckResult{UpdateCheckResult::Kind::failed, std::nullopt, reason};
}

} // namespace

// hasFeed_ is settled here for good: with a feed address that isSecureURL() refuses,
// updateCanCheck() does not enable checks and schedule() plans none.
UpdateController::UpdateController(Options options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      hasFeed_(UpdateFeed::isSecureURL(options_.feedURL)),
      network_(new QNetworkAccessManager(this)),
      alerts_(new UpdateAlerts(this))
{
    network_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] { abortWith(timeoutReason); });
    scheduleTimer_.setSingleShot(true);
    // A coarse timer may fire an hour early on a day-long interval.
    scheduleTimer_.setTimerType(Qt::PreciseTimer);
    connect(&scheduleTimer_, &QTimer::timeout, this, &UpdateController::scheduledCheckDue);
}

UpdateController::~UpdateController()
{
    // abort() emits finished() before it returns, so the reply is disconnected first; otherwise
    // replyFinished() would open windows and emit signals during destruction.
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
    }
}

bool UpdateController::automaticallyChecksForUpdates() const
{
    if (!options_.settings)
        return InterfaceKeys::automaticallyCheckForUpdatesDefault;
    return options_.settings
        ->value(QLatin1String(InterfaceKeys::automaticallyCheckForUpdates),
                InterfaceKeys::automaticallyCheckForUpdatesDefault)
        .toBool();
}

void UpdateController::setAutomaticallyChecksForUpdates(bool on)
{
    if (!options_.settings)
        return;
    // Compared before the write, and against the default when nothing is stored. The value is
    // saved even if equal, which turns a default into a stored choice; replanning and the signal
    // are for real changes only.
    const bool changed = on != automaticallyChecksForUpdates();
    options_.settings->setValue(QLatin1String(InterfaceKeys::automaticallyCheckForUpdates), on);
    options_.settings->sync();
    if (!changed)
        return;
    schedule();
    Q_EMIT automaticallyChecksForUpdatesChanged(on);
}

std::optional<QDateTime> UpdateController::lastCheckTime() const
{
    if (!options_.settings)
        return std::nullopt;
    const QDateTime time = QDateTime::fromString(
        options_.settings->value(QLatin1String(InterfaceKeys::lastUpdateCheckTime)).toString(), Qt::ISODateWithMs);
    // A missing or unreadable entry parses to an invalid time and counts as no earlier check.
    if (!time.isValid())
        return std::nullopt;
    return time;
}

void UpdateController::start()
{
    if (started_)
        return;
    started_ = true;
    updateCanCheck();
    schedule();
}

void UpdateController::checkForUpdates()
{
    beginCheck(true);
}

void UpdateController::beginCheck(bool userInitiated)
{
    // Refuses a check before start(), without a usable feed, or while another is running, so the
    // state reset below cannot belong to a live reply.
    if (!canCheck_)
        return;
    userInitiated_ = userInitiated;
    body_.clear();
    abortReason_.reset();
    scheduleTimer_.stop();
    nextScheduledCheck_.reset();
    // Saved at the start and not on success, so a failed or cancelled check also counts and the
    // next scheduled one waits the full interval.
    if (options_.settings) {
        options_.settings->setValue(QLatin1String(InterfaceKeys::lastUpdateCheckTime),
                                    options_.clock().toUTC().toString(Qt::ISODateWithMs));
        options_.settings->sync();
    }

    const Limits& limits = options_.limits;
    QNetworkRequest request(options_.feedURL);
    request.setRawHeader("User-Agent", "Dorv/" + options_.currentVersion.toString().toLatin1());
    // Qt would otherwise send the user's locale, and ask for compressed
    // bodies whose inflated size the cap could not see coming.
    request.setRawHeader("Accept-Language", "*");
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(limits.maximumRedirects);
    request.setTransferTimeout(static_cast<int>(limits.silence.count()));
    // Goes past the cache both ways, so a stale feed cannot hide a new version. The settings after
    // it keep cookies and remembered credentials out of the request.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    // Supplied options may replace the default configuration, but peer verification and the
    // minimum protocol are set afterwards and so hold for both.
    QSslConfiguration tls = options_.tls.value_or(QSslConfiguration::defaultConfiguration());
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    request.setSslConfiguration(tls);

    reply_ = network_->get(request);
    connect(reply_, &QNetworkReply::metaDataChanged, this, &UpdateController::replyHeadersArrived);
    connect(reply_, &QNetworkReply::readyRead, this, &UpdateController::replyBytesArrived);
    connect(reply_, &QNetworkReply::finished, this, &UpdateController::replyFinished);
    // The silence timeout restarts with every byte; this one does not.
    deadline_.start(limits.deadline);
    updateCanCheck();
    if (userInitiated)
        alerts_->showChecking([this] { cancelCheck(); });
}

void UpdateController::cancelCheck()
{
    abortWith(QString());
}

void UpdateController::abortWith(const QString& reason)
{
    // The first reason wins: a deadline that fires after the size limit was hit changes nothing.
    if (!reply_ || abortReason_)
        return;
    // Set before abort(), which can run replyFinished() inside the call, where the reason is read.
    abortReason_ = reason;
    reply_->abort();
}

void UpdateController::replyHeadersArrived()
{
    if (!reply_)
        return;
    // An early way out when the server announces its size. The header may be absent or wrong, so
    // the bytes themselves are counted too.
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > options_.limits.maximumBodyBytes)
        abortWith(tooLargeReason);
}

void UpdateController::replyBytesArrived()
{
    if (!reply_ || abortReason_)
        return;
    // Asks for at most one byte over the limit, enough to prove the excess without storing more.
    // With a limit of 100 and 90 bytes held, it reads up to 11; a total of 101 ends the check.
    body_ += reply_->read(options_.limits.maximumBodyBytes + 1 - body_.size());
    if (body_.size() > options_.limits.maximumBodyBytes)
        abortWith(tooLargeReason);
}

void UpdateController::replyFinished()
{
    if (!reply_)
        return;
    QNetworkReply& reply = *reply_;
    // Cleared before anything else, so endCheck() sees no running check. The reply is only marked
    // for deletion, as this code runs inside its own signal and still reads from it below.
    reply_ = nullptr;
    reply.deleteLater();
    deadline_.stop();

    if (abortReason_) {
        // cancelCheck() passes a null string, which stands for "cancelled by the user"; the
        // failure reasons are not null.
        endCheck(abortReason_->isNull() ? UpdateCheckResult{UpdateCheckResult::Kind::cancelled, std::nullopt, {}}
                                        : failed(*abortReason_));
        return;
    }
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt reports statuses such as 404 as errors too. Those skip this branch and get the HTTP
    // message below, while a refused connection, which has no status, gets its reason from
    // failureReason().
    if (reply.error() != QNetworkReply::NoError && !(status.isValid() && status.toInt() >= 400)) {
        endCheck(failed(failureReason(reply)));
        return;
    }
    if (status.toInt() != 200) {
        endCheck(failed(QStringLiteral("The update server answered with HTTP status %1.").arg(status.toInt())));
        return;
    }
    // url() is the address after redirects, so this judges where the answer really came from, not
    // just where the request went.
    if (!UpdateFeed::isSecureURL(reply.url())) {
        endCheck(failed(insecureRedirectReason));
        return;
    }
    // Picks up bytes that readyRead() has not delivered, under the same limit.
    body_ += reply.read(options_.limits.maximumBodyBytes + 1 - body_.size());
    if (body_.size() > options_.limits.maximumBodyBytes) {
        endCheck(failed(tooLargeReason));
        return;
    }
    const std::expected<UpdateFeed, QString> feed = UpdateFeed::parse(body_);
    if (!feed) {
        endCheck(failed(feed.error()));
        return;
    }
    const bool newer = UpdateFeed::isNewer(feed->version, options_.currentVersion);
    endCheck(UpdateCheckResult{newer ? UpdateCheckResult::Kind::newer : UpdateCheckResult::Kind::upToDate, *feed, {}});
}

void UpdateController::endCheck(UpdateCheckResult result)
{
    body_.clear();
    // Copied because a listener told by updateCanCheck() may start a new check at once, which
    // overwrites the member.
    const bool userInitiated = userInitiated_;
    if (userInitiated)
        alerts_->closeChecking();
    // A newer version is shown even after a scheduled check. The other outcomes of such a check
    // stay silent, and a cancelled check shows nothing in either case.
    switch (result.kind) {
    case UpdateCheckResult::Kind::newer:
        alerts_->showAvailable(result.feed->version, options_.currentVersion, result.feed->downloadPage);
        break;
    case UpdateCheckResult::Kind::upToDate:
        if (userInitiated)
            alerts_->showUpToDate(options_.currentVersion);
        break;
    case UpdateCheckResult::Kind::failed:
        if (userInitiated)
            alerts_->showFailure(result.reason);
        break;
    case UpdateCheckResult::Kind::cancelled:
        break;
    }
    // These come before checkFinished(), so its listeners find checks enabled again and the next
    // one planned.
    updateCanCheck();
    schedule();
    Q_EMIT checkFinished(result, userInitiated);
}

void UpdateController::schedule()
{
    scheduleTimer_.stop();
    nextScheduledCheck_.reset();
    // A running check plans the next one when it ends.
    if (!started_ || !hasFeed_ || isChecking() || !automaticallyChecksForUpdates())
        return;
    const QDateTime now = options_.clock();
    const qint64 interval = options_.limits.checkInterval.count();
    // With no usable last check the next one is due now. Otherwise, for an interval of 24 hours, a
    // check made 20 hours ago gives a wait of 4 hours, and one made 30 hours ago is due at once.
    QDateTime due = now;
    // A last check in the future (a clock set back) counts as long ago.
    if (const std::optional<QDateTime> last = lastCheckTime(); last && *last <= now)
        due = std::max(now, last->addMSecs(interval));
    nextScheduledCheck_ = due;
    scheduleTimer_.start(static_cast<int>(std::clamp<qint64>(now.msecsTo(due), 0, interval)));
}

void UpdateController::scheduledCheckDue()
{
    nextScheduledCheck_.reset();
    beginCheck(false);
    // If beginCheck() refused, no endCheck() will follow to plan the next check, so it is planned
    // here.
    if (!isChecking())
        schedule();
}

void UpdateController::updateCanCheck()
{
    // canCheck_ holds the last announced answer, so the signal is sent only when it changes. Call
    // this after each change to what the expression reads.
    const bool canCheck = started_ && hasFeed_ && !isChecking();
    if (canCheck == canCheck_)
        return;
    canCheck_ = canCheck;
    Q_EMIT canCheckForUpdatesChanged(canCheck);
}
