// SPDX-License-Identifier: MIT
#pragma once

#include "model/ClosedRange.h"
#include "model/OutputDefinition.h"
#include "model/OutputPlan.h"
#include "persistence/EncodeSettings.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

class UserDefaults;

// Keeps the output plan and the granted folders across launches in the user
// defaults database, and repairs every plan it reads or writes. Every
// failure is silent and ends in a usable plan. Main thread only.
class BatchPersistence {
public:
    // Scale factors outside this range are bounded by the sanitiser, so a
    // stored plan can never make rendering divide by zero or allocate
    // absurd sizes.
    static constexpr ClosedRange<double> scaleFactorRange{0.01, 1.0};

    // Without a store, loading gives the sanitised fallback and nothing is
    // saved or remembered.
    explicit BatchPersistence(UserDefaults* defaults = nullptr);

    UserDefaults* defaults() const { return defaults_; }

    // The stored plan, else the migrated older settings, else the fallback;
    // always sanitised.
    OutputPlan loadPlan(const OutputPlan& fallback) const;
    // Stores the sanitised plan and, for a folder destination, its bookmark.
    void savePlan(const OutputPlan& plan) const;
    // The folders granted earlier, resolved; rewrites the stored list
    // (unresolvable and duplicate bookmarks dropped, stale ones refreshed).
    QList<QUrl> grantedFolders() const;
    // Adds a bookmark for the folder unless it is already granted.
    void rememberGrantedFolder(const QUrl& folder) const;
    // A folder destination becomes the folder of "exportFolderBookmark", or
    // alongside when that does not resolve.
    OutputPlan resolveExportFolder(const OutputPlan& plan) const;

    // The repair applied to every loaded and saved plan.
    static OutputPlan sanitized(const OutputPlan& plan);
    // One output of `sanitized` at `index`; `seen` collects the ids so far.
    static OutputDefinition sanitizedDefinition(const OutputDefinition& definition, qsizetype index,
                                                QSet<QString>& seen);
    // The plan older settings stand for.
    OutputPlan migrated(const EncodeSettings& settings) const;

private:
    std::optional<QUrl> resolvedExportFolder() const;

    UserDefaults* defaults_;
};
