// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVersionNumber>

#include <expected>

// The update feed: {"version": "0.0.13", "downloadPage": "https://…"}.
struct UpdateFeed {
    QVersionNumber version;
    QUrl downloadPage;

    // Strict: a JSON object whose "version" is one to four dot-separated
    // decimal parts of at most nine digits each and whose "downloadPage" is
    // an https URL with a host. Else a one-line reason.
    static std::expected<UpdateFeed, QString> parse(const QByteArray& json);

    // Strictly greater, ignoring trailing zero parts ("1.0" == "1.0.0").
    static bool isNewer(const QVersionNumber& candidate, const QVersionNumber& current);

    // An https URL with a host: the only kind of address the updater contacts
    // or opens.
    static bool isSecureURL(const QUrl& url);

    bool operator==(const UpdateFeed&) const = default;
};
