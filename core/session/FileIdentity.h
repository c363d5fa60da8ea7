// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QString>
#include <QUrl>

#include <variant>

// What makes two imported URLs the same file: the device and inode the URL
// leads to (links followed), or the cleaned absolute path when the file
// cannot be read.
struct FileIdentity {
    struct Resource {
        QString text; // "device:inode"
        bool operator==(const Resource&) const = default;
    };
    struct Path {
        QString text;
        bool operator==(const Path&) const = default;
    };
    using Key = std::variant<Resource, Path>;

    Key key;

    static FileIdentity of(const QUrl& url);

    bool operator==(const FileIdentity&) const = default;
};

size_t qHash(const FileIdentity& identity, size_t seed = 0);
