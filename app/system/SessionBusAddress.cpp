// SPDX-License-Identifier: MIT
#include "SessionBusAddress.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace SessionBusAddress {

bool wouldAutolaunch(const QByteArray& address, const QString& runtimeFolder)
{
    if (!address.isEmpty())
        return false;
    if (runtimeFolder.isEmpty())
        return true;
    // As libdbus takes the user's bus: a socket there owned by this user.
    struct stat info {};
    const QByteArray bus = QFile::encodeName(QDir(runtimeFolder).filePath(QStringLiteral("bus")));
    return ::lstat(bus.constData(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != ::getuid();
}

void preventAutolaunch()
{
    if (wouldAutolaunch(qgetenv("DBUS_SESSION_BUS_ADDRESS"), qEnvironmentVariable("XDG_RUNTIME_DIR")))
        qputenv("DBUS_SESSION_BUS_ADDRESS", disabled);
}

} // namespace SessionBusAddress
