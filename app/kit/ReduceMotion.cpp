// SPDX-License-Identifier: MIT
#include "ReduceMotion.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {

// Settles the setting once at construction and then follows the desktop. A usable environment
// value ends the matter, and the portal is not contacted; otherwise a signal subscription and one
// asynchronous read both feed setOn(). The portal tells whether animations are enabled, so its
// answer is negated on both paths. Until an answer arrives, and if none does, reduced motion stays
// off.
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString interfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");
// A desktop without a portal must not hold up the first frames for long.
constexpr int portalTimeoutMs = 500;

// The portal wraps the value once more in older versions.
QVariant unwrapped(QVariant value)
{
    // Peels wrappers until a plain value is left: true inside two variants takes two rounds, a
    // bare true none.
    while (value.canConvert<QDBusVariant>() && value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

} // namespace

ReduceMotion::ReduceMotion(QObject* parent) : QObject(parent)
{
    if (const std::optional<bool> fixed = fromEnvironment()) {
        on_ = *fixed;
        return;
    }
    followPortal();
}

ReduceMotion::ReduceMotion(bool on, QObject* parent) : QObject(parent), on_(on) {}

void ReduceMotion::setOn(bool on)
{
    if (on_ == on)
        return;
    // Stored before the signal, so that listeners calling isOn() see the new state.
    on_ = on;
    Q_EMIT changed(on);
}

std::optional<bool> ReduceMotion::fromEnvironment()
{
    const QByteArray value = qgetenv(environmentVariable);
    if (value == "1")
        return true;
    if (value == "0")
        return false;
    // Unset, empty or any text other than "1" and "0" counts as no answer.
    return std::nullopt;
}

void ReduceMotion::followPortal()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribed before the read is sent, so a change made while the read is under way is not
    // missed.
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(portalSettingChanged(QString, QString, QDBusVariant)));

    QDBusMessage read =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    read << interfaceGroup << animationsKey;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, portalTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (!reply.isError()) {
            const QVariant value = unwrapped(reply.value().variant());
            // A reply of another type is ignored rather than converted, since toBool() would make
            // something of it.
            if (value.metaType() == QMetaType::fromType<bool>())
                setOn(!value.toBool());
        }
        call->deleteLater();
    });
}

void ReduceMotion::portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    // The signal reports all settings of the portal, so the others are dropped here.
    if (group != interfaceGroup || key != animationsKey)
        return;
    const QVariant setting = unwrapped(value.variant());
    if (setting.metaType() == QMetaType::fromType<bool>())
        setOn(!setting.toBool());
}
