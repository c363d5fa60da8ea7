// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

// A notice the batch posts; dismissed by id.
struct BatchNotice {
    enum class Kind {
        outputPlanFellBackFromOverwrite,
        overwriteUnavailable,
        importAddedNothing,
        convertFinished,
        partialUndo,
        failure,
    };

    QUuid id; // fresh per notice, so equal texts are still different notices
    Kind kind = Kind::failure;
    QString message;
    QList<QUrl> revealURLs; // files the notice can show in the file manager
    bool undoable = false;

    bool operator==(const BatchNotice&) const = default;
};
