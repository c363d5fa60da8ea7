// SPDX-License-Identifier: MIT
#include "AppTestSupport.h"

namespace {

using namespace dorvtest;
using Recents = ViewModelFixture;

QUrl file(int n)
{
    return QUrl::fromLocalFile(QStringLiteral("/photos/%1.png").arg(n));
}

TEST_F(Recents, OrderDuplicatesCapAndClear)
{
    BatchViewModel& model = make();
    ViewModelSignals spies(model);
    const QUrl web(QStringLiteral("https://example.com/a.png"));

    struct Step {
        QList<QUrl> noted;
        QList<QUrl> expected;
    };
    const Step steps[] = {
        {{file(1), file(2)}, {file(1), file(2)}},      // the first ends up newest
        {{file(3), web}, {file(3), file(1), file(2)}}, // non-file URLs skipped
        {{file(2)}, {file(2), file(3), file(1)}},      // noted again: to the front
        {{file(4), file(4)}, {file(4), file(2), file(3), file(1)}},
        {{web}, {file(4), file(2), file(3), file(1)}},                           // nothing to note
        {{QUrl(QStringLiteral("file:"))}, {file(4), file(2), file(3), file(1)}}, // no path
    };
    for (const Step& step : steps) {
        model.noteRecentDocuments(step.noted);
        EXPECT_EQ(model.recentDocumentURLs(), step.expected);
        EXPECT_EQ(RecentDocuments(defaults.get()).urls(), step.expected);
    }
    EXPECT_EQ(spies.recents.size(), 4);

    QList<QUrl> many;
    for (int n = 10; n < 25; ++n)
        many.append(file(n));
    model.noteRecentDocuments(many);
    EXPECT_EQ(model.recentDocumentURLs(), many.mid(0, 10));

    model.clearRecentDocuments();
    EXPECT_TRUE(model.recentDocumentURLs().isEmpty());
    EXPECT_TRUE(RecentDocuments(defaults.get()).urls().isEmpty());

    // A fresh view model reads the stored list.
    model.noteRecentDocuments({file(7)});
    EXPECT_EQ(make().recentDocumentURLs(), QList<QUrl>{file(7)});
}

// Entries edited by hand that are not file URLs are left out on reading.
TEST_F(Recents, StoredNonFileEntriesAreIgnored)
{
    defaults->setArray(RecentDocuments::key, {QStringLiteral("https://example.com/x.png"), file(1).toString(),
                                              QStringLiteral("not a url %%"), file(1).toString()});
    EXPECT_EQ(RecentDocuments(defaults.get()).urls(), QList<QUrl>{file(1)});
    EXPECT_TRUE(RecentDocuments().urls().isEmpty());
}

} // namespace
