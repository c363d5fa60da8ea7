// SPDX-License-Identifier: MIT
#include "AppTestSupport.h"

#include "DesignTokens.h"
#include "FileStatusLabel.h"
#include "ItemStatus.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextDocument>

namespace {

using namespace dorvtest;

// Checks how the states of an item's outputs turn into words, counts, lists and the file status
// label. Small helpers build an AssetSet from a list of OutputState values, and the tests run such
// sets through the free status functions and through FileStatusLabel. The summary table pins the
// exact wording, while the label test only compares its tooltip with statusDescription, so a
// wording change shows up in the summary table first. The last test paints into an image and reads
// the pixels back.
OutputFailure failure(const QString& message, OutputFailure::Phase phase = OutputFailure::Phase::staging)
{
    return OutputFailure{phase, message, true, false, std::nullopt};
}

const StagedOutputInfo staged{120, 8, 6};
// SummariesAndLists compares the result of writtenURLs with this URL, so the cleanup case there
// depends on it.
const WrittenOutputInfo written{QUrl::fromLocalFile("/photos/a.jpg"), 90, 8, 6};

// Each call makes a new id, so two outputs in the same state still count as two different outputs.
Output output(OutputState state)
{
    return Output{QUuid::createUuid(), definition("single", OutputFormat::jpeg), QUrl::fromLocalFile("/photos/a.jpg"),
                  std::move(state)};
}

// Outputs keep the order of the list. An empty list gives an item that has no outputs but isn't
// rejected either, which the tables treat as a case of its own.
AssetSet item(QList<OutputState> states)
{
    AssetSet set;
    set.source.id = QUuid::createUuid();
    set.source.url = QUrl::fromLocalFile("/photos/a.png");
    // The list was passed by value, so moving the states out empties only this function's copy.
    for (OutputState& state : states)
        set.outputs.append(output(std::move(state)));
    return set;
}

// A rejected item has no outputs; the rejection alone sets it apart from item({}).
AssetSet rejected()
{
    AssetSet set = item({});
    set.rejection = ImportFailure::unsupported;
    return set;
}

TEST(ItemStatus, StatusWords)
{
    const struct {
        OutputState state;
        const char* word;
    } cases[] = {
        {OutputState::pending(), "Queued"},
        {OutputState::staging(), "Encoding"},
        {OutputState::staged(staged), "Ready"},
        {OutputState::writing(staged), "Writing"},
        {OutputState::written(written), "Converted"},
        {OutputState::needsOriginalRemoval(written, failure("in use")), "Cleanup failed"},
        {OutputState::failed(failure("broken")), "Failed"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(statusText(output(c.state)), c.word);
}

TEST(ItemStatus, SummariesAndLists)
{
    // The converted file exists although its original couldn't be removed, so this one output
    // counts as failed, produced and written at once.
    const OutputState removal = OutputState::needsOriginalRemoval(written, failure("Couldn't remove a.png."));
    // A failure while writing still carries the staged info, so the output counts as produced as
    // well as failed.
    const OutputState keptBytes = OutputState::failed(failure("Disk full.", OutputFailure::Phase::writing), staged);
    struct Case {
        const char* name;
        AssetSet item;
        const char* summary;
        const char* description;
        qsizetype failed, produced, written;
    };
    // The summary groups outputs by state in a fixed order, whatever their order in the item:
    // failed, pending, pending reads "2 queued, 1 failed". The description adds the failure
    // messages after a full stop, joined by semicolons. In "every state" only the staged and the
    // writing output count as produced, which gives 2.
    const Case cases[] = {
        {"rejected", rejected(), "Unsupported image", "Unsupported image", 0, 0, 0},
        {"no outputs", item({}), "", "", 0, 0, 0},
        {"two ready, one failed",
         item({OutputState::staged(staged), OutputState::failed(failure("Encoding failed.")),
               OutputState::staged(staged)}),
         "2 ready, 1 failed", "2 ready, 1 failed. Encoding failed.", 1, 2, 0},
        {"fixed word order", item({OutputState::failed(failure("x")), OutputState::pending(), OutputState::pending()}),
         "2 queued, 1 failed", "2 queued, 1 failed. x", 1, 0, 0},
        {"cleanup failed", item({removal}), "1 cleanup failed", "1 cleanup failed. Couldn't remove a.png.", 1, 1, 1},
        {"write failure keeps bytes", item({keptBytes, OutputState::written(written)}), "1 converted, 1 failed",
         "1 converted, 1 failed. Disk full.", 1, 2, 1},
        {"messages joined", item({OutputState::failed(failure("A.")), OutputState::failed(failure("B."))}), "2 failed",
         "2 failed. A.; B.", 2, 0, 0},
        {"every state",
         item({OutputState::pending(), OutputState::staging(), OutputState::staged(staged),
               OutputState::writing(staged)}),
         "1 queued, 1 encoding, 1 ready, 1 writing", "1 queued, 1 encoding, 1 ready, 1 writing", 0, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(statusSummary(c.item), c.summary);
        EXPECT_EQ(statusDescription(c.item), c.description);
        EXPECT_EQ(failedOutputs(c.item).size(), c.failed);
        // Without a failure the messages are absent, not an empty string. That includes a rejected
        // item, whose reason comes from the rejection and not from an output.
        EXPECT_EQ(failureMessages(c.item).has_value(), c.failed > 0);
        EXPECT_EQ(producedOutputs(c.item).size(), c.produced);
        EXPECT_EQ(writtenURLs(c.item).size(), c.written);
    }
    // A failed cleanup must not hide the file that was written.
    EXPECT_EQ(writtenURLs(item({removal})), QList<QUrl>{written.url});
}

TEST(FileStatusLabel, SymbolColourAndTooltip)
{
    struct Case {
        const char* name;
        AssetSet item;
        const char* symbol;
        bool orange;
    };
    // The triangle alone doesn't mean orange: a rejected item and one without outputs show it too,
    // but only a failed output or cleanup makes showsFailure true. One failure wins over staged
    // outputs, and one staged output wins over others still staging.
    const Case cases[] = {
        {"rejected", rejected(), "exclamationmark.triangle", false},
        {"no outputs", item({}), "exclamationmark.triangle", false},
        {"pending", item({OutputState::pending()}), "clock", false},
        {"all writing: pending phase", item({OutputState::writing(staged)}), "clock", false},
        {"staging", item({OutputState::staging(), OutputState::pending()}), "clock", false},
        {"staged", item({OutputState::staged(staged)}), "circle.dotted", false},
        {"partially staged", item({OutputState::staged(staged), OutputState::staging()}), "circle.dotted", false},
        {"written", item({OutputState::written(written)}), "checkmark.circle", false},
        {"a failure among staged", item({OutputState::staged(staged), OutputState::failed(failure("x"))}),
         "exclamationmark.triangle", true},
        {"cleanup failed", item({OutputState::needsOriginalRemoval(written, failure("y"))}), "exclamationmark.triangle",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileStatusLabel::symbolName(c.item), c.symbol);
        EXPECT_EQ(FileStatusLabel::showsFailure(c.item), c.orange);
        FileStatusLabel label;
        label.setItem(c.item);
        QTextDocument tooltip;
        // The tooltip is rich text, so it is parsed first and compared as the reader sees it.
        tooltip.setHtml(label.toolTip());
        EXPECT_EQ(tooltip.toPlainText(), statusDescription(c.item));
    }
}

// A failure message with markup shows as typed, in the tooltip too.
TEST(FileStatusLabel, MarkupInAFailureIsShownLiterally)
{
    // Unescaped, the tags would be taken as formatting and be missing from the plain text below.
    const AssetSet broken = item({OutputState::failed(failure("<b>disk</b> & <i>full</i>"))});
    FileStatusLabel label;
    label.setItem(broken);
    QTextDocument tooltip;
    tooltip.setHtml(label.toolTip());
    EXPECT_EQ(tooltip.toPlainText(), "1 failed. <b>disk</b> & <i>full</i>");
}

// Two caption lines are reserved whatever the text; long text is elided
// within them and nothing is drawn below.
TEST(FileStatusLabel, TwoLinesReservedAndElided)
{
    FileStatusLabel label;
    label.setItem(item({OutputState::staged(staged)}));
    const QFontMetricsF caption(DesignTokens::captionFont(label.font()));
    // The one pixel of slack leaves room for rounding of a fractional line spacing.
    EXPECT_GE(label.sizeHint().height(), 2 * caption.lineSpacing() - 1);
    EXPECT_EQ(label.sizeHint().height(), FileStatusLabel::reservedHeight(label.font()));
    EXPECT_EQ(label.minimumSizeHint().height(), label.sizeHint().height());

    // Fifteen outputs, three in each of five states, give a summary of five parts and over fifty
    // characters, far too long for one line at the 120 pixels used below.
    QList<OutputState> many;
    for (int i = 0; i < 3; ++i)
        for (const OutputState& s : {OutputState::pending(), OutputState::staging(), OutputState::staged(staged),
                                     OutputState::writing(staged), OutputState::written(written)})
            many.append(s);
    const AssetSet busy = item(many);
    const int height = FileStatusLabel::reservedHeight(label.font());
    // Three times the reserved height, so that text running over would land on the canvas instead
    // of being cut off at its edge.
    QImage canvas(120, height * 3, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        // The painter has to end before the pixels are read, hence the inner block.
        QPainter painter(&canvas);
        FileStatusLabel::paint(painter, QRectF(0, 0, 120, height), busy, label.font(), label.palette());
    }
    bool drawnInside = false, drawnBelow = false;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (qAlpha(canvas.pixel(x, y)) > 0)
                (y < height ? drawnInside : drawnBelow) = true;
    // Without this check, painting nothing at all would pass the next one.
    EXPECT_TRUE(drawnInside);
    EXPECT_FALSE(drawnBelow);
}

} // namespace
