// SPDX-License-Identifier: MIT
// The main of every interface test program. The platform and the settings,
// cache and temporary folders are fixed before the application object
// exists, also when test discovery runs the program at build time, so no
// test ever reaches a display, the user's settings and cache or the shared /tmp.
#include "ScratchDir.h"

#include <QApplication>
#include <QLocale>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char* argv[])
{
    dorvtest::ScratchDir scratch;
    std::filesystem::create_directories(scratch / "config");
    std::filesystem::create_directories(scratch / "tmp");
    std::filesystem::create_directories(scratch / "cache");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
    ::setenv("TMPDIR", (scratch / "tmp").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (scratch / "cache").c_str(), 1);
    ::setenv("DORV_REDUCE_MOTION", "0", 1);
#ifdef DORV_TEST_SCALE_FACTOR
    // Programs that check drawing in device pixels run at this ratio.
    ::setenv("QT_SCALE_FACTOR", DORV_TEST_SCALE_FACTOR, 1);
#endif

    QApplication application(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
