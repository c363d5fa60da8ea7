// SPDX-License-Identifier: MIT
#pragma once

#include <QUrl>

#include <optional>
#include <variant>

// Where every output of the plan goes.
struct OutputDestination {
    struct Alongside {
        bool operator==(const Alongside&) const = default;
    };
    struct Folder {
        QUrl url; // the export folder's file URL
        bool operator==(const Folder&) const = default;
    };
    struct Overwrite {
        bool operator==(const Overwrite&) const = default;
    };

    // The destinations without the folder's URL.
    enum class Kind { alongside, folder, overwrite };

    // The alternatives must stay in the same order as the enumerators of Kind, because kind()
    // casts the index. A default-constructed destination holds the first one, Alongside.
    std::variant<Alongside, Folder, Overwrite> value;

    static OutputDestination alongside() { return {Alongside{}}; }
    static OutputDestination folder(const QUrl& url) { return {Folder{url}}; }
    static OutputDestination overwrite() { return {Overwrite{}}; }

    // A Folder sits at index 1, which is Kind::folder; reordering only one of the two lists would
    // silently report the wrong kind.
    Kind kind() const { return static_cast<Kind>(value.index()); }
    std::optional<QUrl> folderURL() const
    {
        // Only Folder carries a URL, so the other two destinations give none.
        if (const auto* f = std::get_if<Folder>(&value))
            return f->url;
        return std::nullopt;
    }

    bool operator==(const OutputDestination&) const = default;
};
