// SPDX-License-Identifier: MIT
#include "UpdateFeed.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>

namespace {

// Covers two cases: text that does not parse as JSON, and JSON that parses but has something other
// than an object at its top level, such as an array.
const QString invalidFeed = QStringLiteral("The update feed is not valid.");

// A version as releases are numbered: one to four decimal parts, none
// longer than nine digits, so it fits an int and reads as a version in an
// alert.
bool isPlainVersion(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("\\A[0-9]{1,9}(\\.[0-9]{1,9}){0,3}\\z"));
    return pattern.match(text).hasMatch();
}

} // namespace

std::expected<UpdateFeed, QString> UpdateFeed::parse(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::unexpected(invalidFeed);
    const QJsonObject object = document.object();

    const QJsonValue versionValue = object.value(QLatin1String("version"));
    if (!versionValue.isString())
        return std::unexpected(QStringLiteral("The update feed names no version."));
    const QString versionText = versionValue.toString();
    if (!isPlainVersion(versionText))
        return std::unexpected(QStringLiteral("The update feed's version is not a version number."));
    // fromString stops quietly at the first character it cannot read, so "1.2beta" would become
    // 1.2. The check above has to come first.
    const QVersionNumber version = QVersionNumber::fromString(versionText);

    const QJsonValue pageValue = object.value(QLatin1String("downloadPage"));
    // A missing or non-string value becomes an empty QUrl, which isSecureURL turns down, so it
    // shares the message of a bad address.
    const QUrl page = pageValue.isString() ? QUrl(pageValue.toString(), QUrl::StrictMode) : QUrl();
    if (!isSecureURL(page))
        return std::unexpected(QStringLiteral("The update feed's download page is not an https address."));
    return UpdateFeed{version, page};
}

bool UpdateFeed::isNewer(const QVersionNumber& candidate, const QVersionNumber& current)
{
    // QVersionNumber ranks 1.0 below 1.0.0, so without normalized() a feed of 1.0.0 would count as
    // newer than a running 1.0.
    return QVersionNumber::compare(candidate.normalized(), current.normalized()) > 0;
}

bool UpdateFeed::isSecureURL(const QUrl& url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}
