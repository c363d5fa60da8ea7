// SPDX-License-Identifier: MIT
#include "model/AssetSet.h"
#include "model/BatchActivity.h"
#include "model/BatchNotice.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using Case = AssetSetPhase::Case;

// The staged size of 1200 bytes and the written size of 900 differ on purpose of the checks below:
// the number that outputBytes() returns tells which of the two infos it was read from.
const StagedOutputInfo stagedInfo{1200, 40, 30};
const WrittenOutputInfo writtenInfo{QUrl::fromLocalFile("/pics/a-web.avif"), 900, 40, 30};
const OutputFailure failure{OutputFailure::Phase::writing, "Couldn't write.", true, true, std::nullopt};

// Turns a name from the test tables into a state. The names "failedKept" and "failed" are the same
// failure with and without the staged info still attached.
OutputState state(const char* name)
{
    const std::string n = name;
    if (n == "pending")
        return OutputState::pending();
    if (n == "staging")
        return OutputState::staging();
    if (n == "staged")
        return OutputState::staged(stagedInfo);
    if (n == "writing")
        return OutputState::writing(stagedInfo);
    if (n == "written")
        return OutputState::written(writtenInfo);
    if (n == "needsOriginalRemoval")
        return OutputState::needsOriginalRemoval(writtenInfo, failure);
    if (n == "failedKept")
        return OutputState::failed(failure, stagedInfo);
    // Any name not matched above ends here, so a misspelt name in a table runs as "failed".
    return OutputState::failed(failure);
}

SourceImage source()
{
    return {QUuid::createUuid(), QUrl::fromLocalFile("/pics/a.png"), 5000, SourceKind::still, 40, 30, 1};
}

// Takes a fresh id on each call, so two outputs in the same state are still different outputs.
Output output(const char* stateName)
{
    return {QUuid::createUuid(),
            {"single", OutputFormat::avif, 0.82, false, std::nullopt, OutputScale::full(), ""},
            QUrl::fromLocalFile("/pics/a.avif"),
            state(stateName)};
}

// An output that still needs its original removed counts as written, with the written size and
// URL, although it carries a failure. A failed output that kept its staged info still reports
// those 1200 bytes, but is not staged.
TEST(Output, DerivedAnswers)
{
    const struct {
        const char* state;
        qint64 bytes;
        std::optional<StagedOutputInfo> staged;
        bool written;
    } cases[] = {
        {"pending", 0, std::nullopt, false},     {"staging", 0, std::nullopt, false},
        {"staged", 1200, stagedInfo, false},     {"writing", 1200, stagedInfo, false},
        {"written", 900, std::nullopt, true},    {"needsOriginalRemoval", 900, std::nullopt, true},
        {"failedKept", 1200, stagedInfo, false}, {"failed", 0, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        const Output o = output(c.state);
        EXPECT_EQ(o.outputBytes(), c.bytes);
        EXPECT_EQ(o.stagedInfo(), c.staged);
        EXPECT_EQ(o.isWritten(), c.written);
        EXPECT_EQ(o.writtenURL(), c.written ? std::optional(writtenInfo.url) : std::nullopt);
        EXPECT_EQ(o.isPending(), std::string(c.state) == "pending");
        EXPECT_EQ(o.isStaged(), std::string(c.state) == "staged");
    }
    const Output o = output("staged");
    EXPECT_EQ(o.format(), OutputFormat::avif);
    EXPECT_EQ(o.definitionID(), "single");
}

// The phase sums up all outputs, and the furthest progress wins: one written output among others
// gives partiallyWritten, and otherwise one staged output gives partiallyStaged. Only then does a
// staging output count, so pending, staging, failed gives staging, while pending with failed gives
// failed. Outputs that are all writing give pending, and a set without outputs gives failed.
TEST(AssetSet, Phase)
{
    const struct {
        std::vector<const char*> states;
        Case phase;
    } cases[] = {
        {{"written", "writing", "writing"}, Case::partiallyWritten},
        {{"writing", "writing", "writing"}, Case::pending},
        {{"staged", "staged", "staged"}, Case::staged},
        {{"staged", "pending", "pending"}, Case::partiallyStaged},
        {{"pending", "staging", "failed"}, Case::staging},
        {{"pending", "failed"}, Case::failed},
        {{"written", "failed"}, Case::partiallyWritten},
        {{"staged", "failed"}, Case::partiallyStaged},
        {{"staged", "writing"}, Case::partiallyStaged},
        {{"written", "needsOriginalRemoval"}, Case::written},
        {{"failedKept"}, Case::failed},
        {{"pending"}, Case::pending},
        {{}, Case::failed},
    };
    for (const auto& c : cases) {
        AssetSet set{source(), {}, std::nullopt, std::nullopt};
        for (const char* s : c.states)
            set.outputs.append(output(s));
        EXPECT_EQ(set.phase(), AssetSetPhase{c.phase}) << c.states.size();
        EXPECT_EQ(set.id(), set.source.id);
    }
    // This set has no outputs either, which alone would mean failed; the import failure takes
    // precedence and travels inside the phase.
    const AssetSet rejected{source(), {}, ImportFailure::unsupported, std::nullopt};
    EXPECT_EQ(rejected.phase(), AssetSetPhase::rejected(ImportFailure::unsupported));
}

// Phases compare by the position of their case, so reordering the cases changes these answers.
TEST(AssetSetPhase, OrderedByCase)
{
    EXPECT_LT(AssetSetPhase{Case::pending}, AssetSetPhase{Case::staging});
    EXPECT_GT(AssetSetPhase{Case::staged}, AssetSetPhase{Case::staging});
    EXPECT_GT(AssetSetPhase::rejected(ImportFailure::unsupported), AssetSetPhase{Case::failed});
    EXPECT_EQ(AssetSetPhase{Case::written}, AssetSetPhase{Case::written});
}

TEST(SessionValues, IdentityByFreshIDs)
{
    const BatchNotice a{QUuid::createUuid(), BatchNotice::Kind::importAddedNothing, "Same text", {}, false};
    BatchNotice b = a;
    EXPECT_EQ(a, b);
    // Only the id changes here, so the inequality below cannot come from the text or the kind.
    b.id = QUuid::createUuid();
    EXPECT_NE(a, b);
    EXPECT_TRUE((BatchActivity{2, false, false}).isImporting());
    EXPECT_FALSE(BatchActivity{}.isImporting());
}

} // namespace
