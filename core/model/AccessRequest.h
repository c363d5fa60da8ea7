// SPDX-License-Identifier: MIT
#pragma once

#include <QSet>
#include <QUrl>
#include <QUuid>

// A folder the session needs permission to write to.
struct AccessRequest {
    QUuid id; // fresh whenever the request is replaced
    QUrl folder;
    QSet<QUuid> outputIDs; // outputs waiting for the folder
    // The folder's own permissions refuse this user, which no grant can
    // change.
    bool refusedByPermissions = false;

    bool operator==(const AccessRequest&) const = default;
};
