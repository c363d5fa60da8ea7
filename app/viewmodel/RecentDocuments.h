// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QUrl>

class UserDefaults;

// The app's own recent-documents list, kept in the settings file under
// "recentDocuments": file URLs only, newest first, at most `capacity`.
class RecentDocuments {
public:
    static constexpr qsizetype capacity = 10;
    static constexpr char key[] = "recentDocuments";

    // Without a store the list is empty and notes are dropped.
    explicit RecentDocuments(UserDefaults* defaults = nullptr);

    // The stored list; entries that are not file URLs are left out.
    QList<QUrl> urls() const;
    // Notes the file URLs of `urls` from the last to the first, so the first
    // ends up newest; one noted again moves to the front. One write.
    void note(const QList<QUrl>& urls);
    void clear();

private:
    void store(const QList<QUrl>& urls);

    UserDefaults* defaults_;
};
