// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// Without a session bus libdbus starts one of its own ("autolaunch:", through
// dbus-launch), which stays running after Dorv exits. Dorv does without the
// bus instead: its D-Bus uses fall back when it is not there.
namespace SessionBusAddress {

// The address libdbus understands as none, so it fails at once.
inline constexpr char disabled[] = "disabled:";

// True when neither `address` (DBUS_SESSION_BUS_ADDRESS) nor a socket of
// this user's at `runtimeFolder`/bus names a bus: libdbus would autolaunch.
bool wouldAutolaunch(const QByteArray& address, const QString& runtimeFolder);

// Before anything touches D-Bus: sets DBUS_SESSION_BUS_ADDRESS to
// `disabled` when libdbus would otherwise autolaunch.
void preventAutolaunch();

} // namespace SessionBusAddress
