// SPDX-License-Identifier: MIT
#include "UpdateTestSupport.h"

#include "persistence/InterfaceKeys.h"

#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>

namespace dorvtest {
namespace {

using Kind = UpdateCheckResult::Kind;
using Response = FeedServer::Response;

// Runs an update controller against a test feed server and checks what it reports, shows, sends
// and schedules. One table covers the answers a server can give, from a newer version to silence,
// and compares the kind of result and the alert's words. Another sets the last check against a
// fixed clock to see when a scheduled check is due. Tests that reach the server make it first,
// pass its address to a new controller, call start, and then wait for checkFinished in the event
// loop. The fixture holds one controller at a time, so making another ends the one before.
struct CheckCase {
    // Also becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    // Given the server's own address, what it answers.
    std::function<Response(const FeedServer&)> answer;
    Kind kind;
    // In the outcome alert's text, or in its reason.
    QString shown;
    // When false, the options get no TLS configuration that trusts the server's certificate, so
    // the check must fail on it.
    bool trustFixture = true;
    // Silence and deadline limits for the slow servers.
    int silenceMs = 30000;
    // The slow cases need limits well below the 10000 ms that waitForCheck allows. With these
    // defaults the wait would give up first and return its own "no end" instead of the
    // controller's "in time". The silent case lowers only the silence limit; the dripping one
    // lowers both, to 300 and 800.
    int deadlineMs = 60000;
};

// Prints the name alone, as the answer function has no readable form.
void PrintTo(const CheckCase& c, std::ostream* os)
{
    *os << c.name;
}

// Valid JSON with a newer version and an https page, so size is the only ground for refusing it:
// the padding alone is 71680 bytes. It is served with and without a length, because without one
// the size shows only as the body arrives.
const QByteArray bigFeed = "{\"version\": \"0.0.13\", \"downloadPage\": \"https://dorv.invalid/\", \"pad\": \"" +
                           QByteArray(70 * 1024, 'x') + "\"}";

// A version of thousands of parts, well within the size limit.
const QByteArray manyParts = "1" + QByteArray(".1").repeated(3000);

// clang-format off
const CheckCase checkCases[] = {
    {"newer", [](const FeedServer&) { return FeedServer::feed("0.0.13"); }, Kind::newer,
     "Dorv 0.0.13 is available; you have 0.0.12."},
    {"same", [](const FeedServer&) { return FeedServer::feed("0.0.12"); }, Kind::upToDate, "Dorv 0.0.12 is up to date."},
    {"sameWithTrailingZero", [](const FeedServer&) { return FeedServer::feed("0.0.12.0"); }, Kind::upToDate,
     "Dorv 0.0.12 is up to date."},
    {"older", [](const FeedServer&) { return FeedServer::feed("0.0.9"); }, Kind::upToDate, "Dorv 0.0.12 is up to date."},
    {"notFound", [](const FeedServer&) { return Response{Response::Kind::answer, 404, "gone", {}, true}; },
     Kind::failed, "HTTP status 404"},
    {"redirectToHttp",
     [](const FeedServer& s) {
         // The target is the server's own address with just the scheme changed, so the redirect
         // can be refused for nothing but the loss of https.
         return Response{Response::Kind::answer, 302, {}, {{"Location", s.url().toEncoded().replace("https", "http")}}, true};
     },
     Kind::failed, "not secure"},
    {"untrustedCertificate", [](const FeedServer&) { return FeedServer::feed("0.0.13"); }, Kind::failed, "certificate",
     false},
    {"oversizedByLength", [](const FeedServer&) { return FeedServer::json(bigFeed); }, Kind::failed, "larger than 64 KB"},
    {"oversizedWithoutLength",
     [](const FeedServer&) { return Response{Response::Kind::answer, 200, bigFeed, {}, false}; }, Kind::failed,
     "larger than 64 KB"},
    {"silent", [](const FeedServer&) { return FeedServer::of(Response::Kind::silent); }, Kind::failed, "in time", true, 300},
    {"dripping", [](const FeedServer&) { return FeedServer::of(Response::Kind::drip); }, Kind::failed, "in time", true, 300,
     800},
    {"malformedJSON", [](const FeedServer&) { return FeedServer::json("{\"version\": \"0.0.13\""); }, Kind::failed,
     "not valid"},
    {"notAnObject", [](const FeedServer&) { return FeedServer::json("[\"0.0.13\"]"); }, Kind::failed, "not valid"},
    {"preRelease", [](const FeedServer&) { return FeedServer::feed("1.0-beta"); }, Kind::failed, "not a version number"},
    {"fourParts", [](const FeedServer&) { return FeedServer::feed("0.0.13.1"); }, Kind::newer,
     "Dorv 0.0.13.1 is available; you have 0.0.12."},
    {"fiveParts", [](const FeedServer&) { return FeedServer::feed("0.0.13.1.1"); }, Kind::failed,
     "not a version number"},
    {"thousandsOfParts", [](const FeedServer&) { return FeedServer::feed(manyParts.constData()); }, Kind::failed,
     "not a version number"},
    {"partOfTenDigits", [](const FeedServer&) { return FeedServer::feed("0.0.1234567890"); }, Kind::failed,
     "not a version number"},
    {"spaced", [](const FeedServer&) { return FeedServer::feed(" 0.0.13"); }, Kind::failed, "not a version number"},
    {"httpDownloadPage", [](const FeedServer&) { return FeedServer::feed("0.0.13", "http://dorv.invalid/download"); },
     Kind::failed, "not an https address"},
    {"downloadPageWithoutHost", [](const FeedServer&) { return FeedServer::feed("0.0.13", "https:///download"); },
     Kind::failed, "not an https address"},
};

// Uses WithParamInterface because UpdateFixture already derives from Test; TestWithParam would
// bring in a second Test base.
class UpdateCheck : public UpdateFixture, public ::testing::WithParamInterface<CheckCase> {};

// A requested check shows its outcome; a failure of any kind is reported
// as one, never as "up to date"; nothing opens the download page by itself.
TEST_P(UpdateCheck, ShowsItsOutcome)
{
    const CheckCase& c = GetParam();
    // An answer may need the server's address, but the server takes its handler while being
    // constructed. The handler captures this pointer by reference, so it sees the value set just
    // after; no request comes before the check below.
    FeedServer* self = nullptr;
    FeedServer server([&](const QByteArray&) { return c.answer(*self); });
    self = &server;
    ASSERT_TRUE(server.isListening());
    // Recording from before the check lets the last expectation cover the whole run.
    OpenedURLs opened(QStringLiteral("https"));
    UpdateController::Options o = options(server.url(), c.trustFixture);
    o.limits.silence = std::chrono::milliseconds(c.silenceMs);
    o.limits.deadline = std::chrono::milliseconds(c.deadlineMs);
    UpdateController& updates = make(std::move(o));
    updates.start();

    updates.checkForUpdates();
    // These hold before the event loop runs again: the call itself marks the check as running and
    // puts up the progress dialog.
    EXPECT_TRUE(updates.isChecking());
    EXPECT_FALSE(updates.canCheckForUpdates());
    ASSERT_NE(qobject_cast<QProgressDialog*>(updates.alerts().current()), nullptr);
    // The spy in waitForCheck is created only now, after the check began. It still catches the
    // end, because the outcome arrives through the event loop.
    const auto [result, userInitiated] = waitForCheck();

    EXPECT_TRUE(userInitiated);
    EXPECT_EQ(result.kind, c.kind) << result.reason.toStdString();
    EXPECT_TRUE(updates.canCheckForUpdates());
    // alert() gives null for anything but a message box, so this also shows that the progress
    // dialog has given way to the outcome.
    QMessageBox* box = alert();
    ASSERT_NE(box, nullptr);
    if (c.kind == Kind::failed) {
        EXPECT_EQ(box->text(), UpdateAlerts::failureText);
        // For a failure, shown is only a part of the reason; for the other kinds it is the alert's
        // whole text.
        EXPECT_TRUE(box->informativeText().contains(c.shown)) << box->informativeText().toStdString();
        EXPECT_FALSE(box->informativeText().contains(QLatin1Char('\n')));
    } else {
        EXPECT_EQ(box->text(), c.shown);
    }
    EXPECT_TRUE(opened.urls.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Feeds, UpdateCheck, ::testing::ValuesIn(checkCases),
                         [](const auto& info) { return std::string(info.param.name); });

using UpdateControllerTest = UpdateFixture;

// Without Qt's OpenSSL plugin (package libqt6network6) no check could ever
// verify a server.
TEST(UpdateTLS, OpenSSLBackendIsAvailable)
{
    EXPECT_TRUE(QSslSocket::supportsSsl());
    // supportsSsl is also true with another backend, so the name has to be checked as well.
    EXPECT_EQ(QSslSocket::activeBackend(), QStringLiteral("openssl"));
    // The tests that trust this certificate depend on it; checking it here separates a fixture
    // that did not load from a fault in the controller.
    EXPECT_FALSE(fixtureCertificate().isNull());
}

// A reason can quote the server: it is shown as plain text, on one line.
TEST(UpdateAlerts, FailureReasonIsPlainText)
{
    const auto box = UpdateAlerts::makeFailure(QStringLiteral("Server said <b>no</b>\nand more"));
    // QMessageBox has no accessor for this label, so it is looked up by the object name Qt gives
    // it.
    auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(informative, nullptr);
    EXPECT_EQ(informative->textFormat(), Qt::PlainText);
    EXPECT_EQ(informative->text(), QStringLiteral("Server said <b>no</b> and more"));
}

// The host the button leads to is said before it is clicked: the one the
// address really names, and a look-alike name in its ASCII form.
TEST(UpdateAlerts, AvailableNamesTheDownloadPageHost)
{
    // In the second address all that stands before the @ is user information, so the host is
    // evil.example; port and path are not shown. The third starts with the Cyrillic letter U+0430,
    // which looks like a Latin a, and its host appears in Punycode.
    const std::pair<const char*, QString> cases[] = {
        {"https://dorv.invalid/download", "The download page is on dorv.invalid."},
        {"https://dorv.invalid@evil.example:8443/dorv.invalid", "The download page is on evil.example."},
        {"https://\u0430pple.com/", "The download page is on xn--pple-43d.com."},
    };
    for (const auto& [page, shown] : cases) {
        SCOPED_TRACE(page);
        const QUrl url(QString::fromUtf8(page));
        // All three addresses count as secure, so the scheme does not tell them apart for the
        // user; the host shown does.
        ASSERT_TRUE(UpdateFeed::isSecureURL(url));
        const auto box = UpdateAlerts::makeAvailable(QVersionNumber(0, 0, 13), testVersion, url);
        EXPECT_EQ(box->informativeText(), shown);
        auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_NE(informative, nullptr);
        EXPECT_EQ(informative->textFormat(), Qt::PlainText);
    }
}

TEST_F(UpdateControllerTest, DownloadPageOpensOnlyFromItsButton)
{
    FeedServer server([](const QByteArray&) { return FeedServer::feed("0.0.13"); });
    OpenedURLs opened(QStringLiteral("https"));
    UpdateController& updates = make(options(server.url()));
    updates.start();

    updates.checkForUpdates();
    waitForCheck();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->informativeText(), "The download page is on dorv.invalid.");
    // Later is tried first, while the list of opened addresses is still empty.
    button(alert(), UpdateAlerts::laterTitle)->click();
    EXPECT_TRUE(opened.urls.isEmpty());

    // Choosing Later does not silence the version: the next requested check offers it again.
    updates.checkForUpdates();
    waitForCheck();
    ASSERT_NE(alert(), nullptr);
    button(alert(), UpdateAlerts::openDownloadPageTitle)->click();
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl(QStringLiteral("https://dorv.invalid/download"))});
}

// The request names the program and nothing of the user: no cookie the
// server set, no locale, no compressed body.
TEST_F(UpdateControllerTest, RequestCarriesOnlyTheAddressAndUserAgent)
{
    FeedServer server([](const QByteArray&) {
        Response r = FeedServer::feed("0.0.12");
        // Path=/ makes the cookie apply to /feed as well, so a client that kept cookies would send
        // it with the next request.
        r.headers.append(std::pair<QByteArray, QByteArray>("Set-Cookie", "visitor=42; Path=/"));
        return r;
    });
    UpdateController& updates = make(options(server.url()));
    updates.start();
    // Two checks are needed: a cookie set by the first answer could come back only with the second
    // request.
    for (int i = 0; i < 2; ++i) {
        updates.checkForUpdates();
        waitForCheck();
    }

    ASSERT_EQ(server.requests.size(), 2);
    for (const QByteArray& head : server.requests) {
        // Header names ignore case, so they are searched in lower case; the request line is
        // compared as it was sent. The leading line break in the searches ties a match to the
        // start of a header.
        const QByteArray lower = head.toLower();
        EXPECT_TRUE(head.startsWith("GET /feed HTTP/1.1\r\n")) << head.toStdString();
        EXPECT_TRUE(lower.contains("\r\nuser-agent: dorv/0.0.12")) << head.toStdString();
        EXPECT_FALSE(lower.contains("\r\ncookie:")) << head.toStdString();
        // Qt fills this header from the system locale unless the request sets it, so the asterisk
        // shows that it was set.
        EXPECT_TRUE(lower.contains("\r\naccept-language: *")) << head.toStdString();
        // Qt asks for gzip by itself when a request names no encoding.
        EXPECT_FALSE(lower.contains("gzip")) << head.toStdString();
    }
}

TEST_F(UpdateControllerTest, RedirectsAreFollowedUpToThree)
{
    FeedServer server([](const QByteArray& path) {
        // Paths are hop numbers: /n with n below 4 redirects to /n+1, and /4 serves the feed.
        const int hop = path.mid(1).toInt();
        if (path == "/feed" || hop < 4)
            return Response{Response::Kind::answer, 302, {}, {{"Location", "/" + QByteArray::number(hop + 1)}}, true};
        return FeedServer::feed("0.0.13");
    });
    UpdateController& updates = make(options(server.url(QStringLiteral("/2"))));
    updates.start();
    updates.checkForUpdates();
    EXPECT_EQ(waitForCheck().first.kind, Kind::newer); // /2 → /3 → /4, which answers: two hops

    // From /0 it takes four redirects to reach /4, one more than is followed. Making this
    // controller destroys the first, so updates must not be used from here on.
    UpdateController& far = make(options(server.url(QStringLiteral("/0"))));
    far.start();
    far.checkForUpdates();
    const UpdateCheckResult result = waitForCheck().first;
    EXPECT_EQ(result.kind, Kind::failed);
    EXPECT_TRUE(result.reason.contains(QLatin1String("too many"))) << result.reason.toStdString();
}

// Cancel ends the request: no outcome is shown and a new check can start.
TEST_F(UpdateControllerTest, CancelAbortsTheRequest)
{
    FeedServer server([](const QByteArray&) { return FeedServer::of(Response::Kind::silent); });
    UpdateController& updates = make(options(server.url()));
    updates.start();
    updates.checkForUpdates();
    // Waits until the request has reached the server, so that Cancel ends one that is under way
    // and not one still to be sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests.isEmpty(); }, 10000));

    auto* progress = qobject_cast<QProgressDialog*>(updates.alerts().current());
    ASSERT_NE(progress, nullptr);
    // Must exist before the click, as the signal may come during it.
    QSignalSpy finished(&updates, &UpdateController::checkFinished);
    QPushButton* cancel = progress->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), UpdateAlerts::cancelTitle);
    cancel->click();
    // The size is tested first because wait sees only signals that come while it runs; one sent
    // during the click would be missed.
    ASSERT_TRUE(finished.size() == 1 || finished.wait(5000));
    EXPECT_EQ(finished.first().at(0).value<UpdateCheckResult>().kind, Kind::cancelled);
    EXPECT_FALSE(updates.isChecking());
    EXPECT_TRUE(updates.canCheckForUpdates());
    // A cancelled check is not a failed one, so no failure alert appears.
    EXPECT_EQ(alert(), nullptr);
}

TEST_F(UpdateControllerTest, ChecksCanStartOnlyWhenStartedWithAFeedAndIdle)
{
    FeedServer server([](const QByteArray&) { return FeedServer::feed("0.0.12"); });
    UpdateController& updates = make(options(server.url()));
    QSignalSpy changes(&updates, &UpdateController::canCheckForUpdatesChanged);
    EXPECT_FALSE(updates.canCheckForUpdates());
    // Before start a request to check is ignored without any report.
    updates.checkForUpdates();
    EXPECT_FALSE(updates.isChecking());
    EXPECT_TRUE(server.requests.isEmpty());

    updates.start();
    EXPECT_TRUE(updates.canCheckForUpdates());
    updates.checkForUpdates();
    EXPECT_FALSE(updates.canCheckForUpdates());
    waitForCheck();
    EXPECT_TRUE(updates.canCheckForUpdates());
    // One change for start (on), one for the start of the check (off) and one for its end (on);
    // the ignored call before start adds none.
    EXPECT_EQ(changes.size(), 3);

    // An empty address, one without https and one without a host are each treated as having no
    // feed, even after start.
    for (const QString& feed : {QString(), QStringLiteral("http://127.0.0.1/feed"), QStringLiteral("https:///feed")}) {
        UpdateController& none = make(options(QUrl(feed)));
        none.start();
        EXPECT_FALSE(none.hasFeed()) << feed.toStdString();
        EXPECT_FALSE(none.canCheckForUpdates()) << feed.toStdString();
    }
}

TEST_F(UpdateControllerTest, PreferenceSurvivesANewController)
{
    const QString file = QString::fromStdString((dir / "settings.ini").native());
    {
        UpdateController& updates = make(options(QUrl(QStringLiteral("https://dorv.invalid/feed"))));
        EXPECT_FALSE(updates.automaticallyChecksForUpdates());
        QSignalSpy changed(&updates, &UpdateController::automaticallyChecksForUpdatesChanged);
        updates.setAutomaticallyChecksForUpdates(true);
        // Setting the value already held must not signal again, hence the single change expected
        // below.
        updates.setAutomaticallyChecksForUpdates(true);
        EXPECT_EQ(changed.size(), 1);
        // The controller has only a raw pointer to settings, so it goes before that object is
        // replaced.
        controller.reset();
    }
    settings = std::make_unique<UserDefaults>(file);
    // Both the controller and the settings object are new, so the preference can only have come
    // through the file.
    UpdateController& again = make(options(QUrl(QStringLiteral("https://dorv.invalid/feed"))));
    EXPECT_TRUE(again.automaticallyChecksForUpdates());
    // Off is also the default, so this shows that a stored true is overwritten.
    again.setAutomaticallyChecksForUpdates(false);
    settings = std::make_unique<UserDefaults>(file);
    EXPECT_FALSE(make(options(QUrl(QStringLiteral("https://dorv.invalid/feed")))).automaticallyChecksForUpdates());
}

// One start with automatic checks on. A negative number of hours puts the last check in the
// future: -2 is two hours after now.
struct ScheduleCase {
    const char* name;
    // The last check relative to now, in hours; none: never checked.
    std::optional<int> lastCheckHoursAgo;
    bool due;
    // The version the feed offers; the controller's own is 0.0.12.
    const char* served;
    // Whether the scheduled check shows the "available" alert.
    bool alerts;
};

void PrintTo(const ScheduleCase& c, std::ostream* os) { *os << c.name; }

// dayOld sits on the boundary: exactly 24 hours is already due. inTheFuture can arise when the
// clock is set back; counting a day from it would put the next check 26 hours away. recent serves
// a newer version, yet must not even ask for it.
const ScheduleCase scheduleCases[] = {
    {"neverChecked", std::nullopt, true, "0.0.12", false},
    {"dayOld", 24, true, "0.0.12", false},
    {"dayOldWithNewer", 30, true, "0.0.13", true},
    {"inTheFuture", -2, true, "0.0.12", false},
    {"recent", 1, false, "0.0.13", false},
};

class UpdateSchedule : public UpdateFixture, public ::testing::WithParamInterface<ScheduleCase> {};

// With automatic checks on, start checks when the last check is a day old
// or more (or in the future), then plans the next a day later; a scheduled
// check speaks only of a newer version.
TEST_P(UpdateSchedule, ChecksWhenDue)
{
    const ScheduleCase& c = GetParam();
    FeedServer server([&](const QByteArray&) { return FeedServer::feed(c.served); });
    UpdateController& updates = make(options(server.url()));
    updates.setAutomaticallyChecksForUpdates(true);
    // Written after the controller is made, so the time has to be read from the settings when the
    // schedule is planned.
    if (c.lastCheckHoursAgo)
        settings->setValue(QLatin1String(InterfaceKeys::lastUpdateCheckTime),
                           now.addSecs(-3600LL * *c.lastCheckHoursAgo).toString(Qt::ISODateWithMs));
    EXPECT_FALSE(updates.nextScheduledCheck().has_value()); // not before start

    updates.start();
    if (!c.due) {
        // For one hour ago the next check is 24 - 1 = 23 hours from now.
        EXPECT_EQ(updates.nextScheduledCheck(), now.addSecs(3600LL * (24 - *c.lastCheckHoursAgo)));
        // The fixture's clock stands still but the event loop runs in real time; this gives a
        // request sent by mistake the time to arrive.
        QTest::qWait(300);
        EXPECT_TRUE(server.requests.isEmpty());
        return;
    }
    // A due check is planned for now and runs from the event loop, not inside start, so the spy
    // made in the next line still sees it end.
    EXPECT_EQ(updates.nextScheduledCheck(), now);
    const auto [result, userInitiated] = waitForCheck();
    EXPECT_FALSE(userInitiated);
    EXPECT_EQ(server.requests.size(), 1);
    // Only dayOldWithNewer expects an alert; being up to date is not announced when nobody asked.
    EXPECT_EQ(alert() != nullptr, c.alerts);
    // Also shows that a check really ended, since waitForCheck returns false for the user's part
    // on a timeout too. The clock does not move, so the times compare exactly.
    EXPECT_EQ(updates.lastCheckTime(), now);
    EXPECT_EQ(updates.nextScheduledCheck(), now.addDays(1));
}

INSTANTIATE_TEST_SUITE_P(Clock, UpdateSchedule, ::testing::ValuesIn(scheduleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateControllerTest, TurningAutomaticChecksOffEndsTheSchedule)
{
    UpdateController& updates = make(options(QUrl(QStringLiteral("https://dorv.invalid/feed"))));
    settings->setValue(QLatin1String(InterfaceKeys::lastUpdateCheckTime), now.addSecs(-3600).toString(Qt::ISODateWithMs));
    updates.start();
    // start alone plans nothing while the preference is off.
    EXPECT_FALSE(updates.nextScheduledCheck().has_value());
    updates.setAutomaticallyChecksForUpdates(true);
    // Turning the preference on after start plans at once, and from the stored check: one hour ago
    // plus 24 hours is 23 hours from now.
    EXPECT_EQ(updates.nextScheduledCheck(), now.addSecs(23 * 3600));
    updates.setAutomaticallyChecksForUpdates(false);
    EXPECT_FALSE(updates.nextScheduledCheck().has_value());
}

} // namespace
// clang-format on
} // namespace dorvtest
