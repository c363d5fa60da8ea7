// SPDX-License-Identifier: MIT
#include "ScratchDir.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// The screenshot program writes every state, and no picture is blank.
TEST(Screenshots, EveryStateIsDrawn)
{
    // Declared before the process, so it is destroyed after it: QProcess's destructor kills a
    // program still running and waits for it before the folder object goes.
    dorvtest::ScratchDir out;
    QProcess program;
    // The program gets one argument, the folder to write into. DORV_SCREENSHOTS has to be a string
    // literal set by the build, since QStringLiteral takes nothing else.
    program.start(QStringLiteral(DORV_SCREENSHOTS), {QString::fromStdString(out.path().native())});
    // False also when the program could not start, not only after 60 seconds, so a missing program
    // stops the test here.
    ASSERT_TRUE(program.waitForFinished(60000));
    // Checked before the exit code, which means nothing after a crash.
    ASSERT_EQ(program.exitStatus(), QProcess::NormalExit);
    // The program's error output goes into the failure message, which would otherwise show only a
    // number.
    ASSERT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();

    // entryList gives bare file names without the folder, so they compare directly with the names
    // below, and the folder is joined on again to load a picture.
    const QStringList files = QDir(QString::fromStdString(out.path().native())).entryList({QStringLiteral("*.png")});
    // These names are a minimum: a further picture in the folder does not fail the test, but it
    // goes through the blank check below as well.
    for (const char* expected : {"main-window.png",
                                 "kit-bevel@2x.png",
                                 "file-status-label-pending.png",
                                 "file-status-label-failed.png",
                                 "file-status-label-rejected.png",
                                 "settings-general.png",
                                 "settings-presets.png",
                                 "settings-files.png",
                                 "settings-updates.png",
                                 "settings-general-preset.png",
                                 "settings-files-folder.png",
                                 "menu-file.png",
                                 "menu-edit.png",
                                 "menu-help.png",
                                 "menu-open-recent.png",
                                 "format-menu-single-format.png",
                                 "format-menu-preset.png",
                                 "quality-menu-automatic.png",
                                 "preview-ready.png",
                                 "preview-loading.png",
                                 "preview-failed.png",
                                 "preview-picker.png",
                                 "file-list.png",
                                 "file-list-paused.png",
                                 "main-empty.png",
                                 "main-drag-empty.png",
                                 "main-drag-items.png",
                                 "main-progress.png",
                                 "main-totals.png",
                                 "main-notice.png",
                                 "main-access-banner.png",
                                 "main-access-banner-permissions.png",
                                 "main-overwrite-dialog.png",
                                 "file-grid.png",
                                 "file-grid-narrow.png",
                                 "file-gallery.png"})
        EXPECT_TRUE(files.contains(expected)) << expected;
    // Runs over what was found, not over the names above, so a missing picture is reported once,
    // by name, and not again as unreadable.
    for (const QString& file : files) {
        const QImage image(QString::fromStdString((out / file.toStdString()).native()));
        ASSERT_FALSE(image.isNull()) << file.toStdString();
        // Three different colours count as drawn; a flat fill with a border of one other colour
        // has two and fails. Sampling takes every second pixel both ways and stops at the third
        // colour, so only a blank picture is read to its end.
        QSet<QRgb> colours;
        for (int y = 0; y < image.height() && colours.size() < 3; y += 2)
            for (int x = 0; x < image.width() && colours.size() < 3; x += 2)
                colours.insert(image.pixel(x, y));
        EXPECT_GE(colours.size(), 3) << file.toStdString() << " looks blank";
    }

    // Each state's subject is there at full strength, not caught mid-fade.
    const auto share = [&](const char* file, QRectF area, const std::function<bool(QColor)>& test) {
        // The area is given in fractions of the picture, so the checks do not depend on its scale.
        // For a picture of 1001 by 701, QRectF(0.3, 0.83, 0.4, 0.08) becomes x 300, y 581, width
        // 400, height 56.
        const QImage image(QString::fromStdString((out / file).native()));
        const QRect pixels(int(area.x() * image.width()), int(area.y() * image.height()),
                           int(area.width() * image.width()), int(area.height() * image.height()));
        int hits = 0;
        // QRect's bottom() and right() are the last pixels inside, so the loops need <= to visit
        // the width times height pixels that the count is divided by.
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x)
                hits += test(image.pixelColor(x, y)) ? 1 : 0;
        return double(hits) / double(pixels.width() * pixels.height());
    };
    const auto black = [](QColor c) { return c.red() < 16 && c.green() < 16 && c.blue() < 16; };
    // Wider than black: lightness is the mean of the strongest and weakest channel, so (100, 0, 0)
    // has 50 and is ink but not black. Black text at half opacity over white comes to about 127
    // and does not count, which is how a fade caught midway shows.
    const auto ink = [](QColor c) { return c.lightness() < 60; };
    // The preview's dark backdrop covers the window.
    EXPECT_GT(share("main-preview.png", QRectF(0, 0, 1, 1), black), 0.5);
    // The notice's text in its capsule above the totals, and the access
    // banner's text at the window's foot.
    EXPECT_GT(share("main-notice.png", QRectF(0.3, 0.83, 0.4, 0.08), ink), 0.01);
    // Letters cover little of their box, so one pixel in a hundred is enough.
    EXPECT_GT(share("main-access-banner.png", QRectF(0, 0.86, 0.6, 0.06), ink), 0.01);
}

} // namespace
