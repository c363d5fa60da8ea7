// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The HTML snippet of one item and how it was made.
struct Snippet {
    enum class Completeness { complete, incomplete };
    enum class NameSource { planned, final };

    QString html;
    Completeness completeness = Completeness::complete; // every output contributed a file
    NameSource nameSource = NameSource::planned;        // `final`: names of written files

    bool operator==(const Snippet&) const = default;
};
