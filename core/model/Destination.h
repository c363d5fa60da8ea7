// SPDX-License-Identifier: MIT
#pragma once

#include "model/OutputDestination.h"

#include <QUrl>

#include <optional>
#include <variant>

// The destination one staging job's output carries; mirrors the plan's
// `OutputDestination` case for case.
struct Destination {
    // Holds one of three destinations as a variant, with a URL only in the folder case. It is
    // built from a plan's destination by from(), and folderURL() gives the URL back or nothing for
    // the other two.
    struct Alongside {
        bool operator==(const Alongside&) const = default;
    };
    struct Folder {
        QUrl url;
        bool operator==(const Folder&) const = default;
    };
    struct Overwrite {
        bool operator==(const Overwrite&) const = default;
    };

    std::variant<Alongside, Folder, Overwrite> value;

    static Destination alongside() { return {Alongside{}}; }
    static Destination folder(const QUrl& url) { return {Folder{url}}; }
    static Destination overwrite() { return {Overwrite{}}; }

    static Destination from(const OutputDestination& destination)
    {
        // A folder is recognised by its URL, not by its kind, so this comes first; what is neither
        // a folder nor overwrite becomes alongside.
        if (auto url = destination.folderURL())
            return folder(*url);
        if (destination.kind() == OutputDestination::Kind::overwrite)
            return overwrite();
        return alongside();
    }

    std::optional<QUrl> folderURL() const
    {
        if (const auto* f = std::get_if<Folder>(&value))
            return f->url;
        return std::nullopt;
    }

    // Two folder destinations are equal only when their URLs are too.
    bool operator==(const Destination&) const = default;
};
