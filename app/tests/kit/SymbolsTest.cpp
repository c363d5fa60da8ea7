// SPDX-License-Identifier: MIT
#include "AppTestSupport.h"

#include "FileRowContent.h"
#include "SettingsView.h"
#include "Symbols.h"

#include <QImage>
#include <QPainter>

namespace {

// The names the interface's sources hand to Symbols and SymbolIcon as
// literals; the settings tabs and file kinds are asked for theirs below.
// clang-format off
const char* const usedNames[] = {
    "arrow.right", "bolt.fill", "checkmark", "checkmark.circle", "checkmark.circle.fill",
    "chevron.left", "chevron.left.forwardslash.chevron.right", "chevron.right", "circle", "circle.dotted",
    "clock", "dial.medium", "envelope", "exclamationmark.triangle", "exclamationmark.triangle.fill",
    "eye", "folder", "hand.raised", "info.circle", "list.bullet",
    "lock.badge.exclamationmark", "minus.magnifyingglass", "photo", "plus.magnifyingglass", "questionmark.circle",
    "rectangle.stack", "slider.horizontal.3", "square.and.arrow.down", "square.grid.2x2", "xmark",
};
// clang-format on

int litPixels(const QString& name)
{
    QImage canvas(32, 32, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&canvas);
        Symbols::draw(painter, name, QRectF(0, 0, 32, 32), Qt::black);
    }
    // Counts every pixel with some alpha, however faint, so the result is 0 only when nothing
    // visible was drawn.
    int lit = 0;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            lit += qAlpha(canvas.pixel(x, y)) > 0;
    return lit;
}

// A name drawn twice in the table hides one of its drawings for good.
TEST(Symbols, EachNameIsDefinedOnce)
{
    const QStringList names = Symbols::names();
    // An empty table would let the loop below pass without checking anything.
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names)
        EXPECT_EQ(names.count(name), 1) << name.toStdString();
}

TEST(Symbols, EveryNameUsedDrawsPixels)
{
    // Gathers names from three places. The kinds come from allCases and follow that list by
    // themselves, while the panes are written out here, so a new pane has to be added by hand.
    QStringList used;
    for (const char* name : usedNames)
        used.append(QString::fromLatin1(name));
    for (SettingsPane pane : {SettingsPane::general, SettingsPane::presets, SettingsPane::files, SettingsPane::updates})
        used.append(SettingsView::symbolName(pane));
    for (SourceKind kind : SourceKind::allCases())
        used.append(FileRowContent::kindSymbol(kind));
    // The two checks fail for different reasons: the name is not in the table, or it is there but
    // its drawing leaves no pixels.
    for (const QString& name : used) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(Symbols::contains(name));
        EXPECT_GT(litPixels(name), 0);
    }
    // Goes through the table itself, which also covers drawings that none of the gathered names
    // refer to.
    for (const QString& name : Symbols::names())
        EXPECT_GT(litPixels(name), 0) << name.toStdString();
    // An unknown name draws no substitute, so lit pixels above do come from the named drawing.
    EXPECT_EQ(litPixels(QStringLiteral("no.such.symbol")), 0);
}

} // namespace
