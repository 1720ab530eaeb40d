// Test entry of the window-layer tests: an offscreen application, so no test
// needs a display, and the process-wide tables built once as start-up does.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "decoder/vlc_tables.h"
#include "output/color_tables.h"
#include "platform/pm.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    InitDecoderTables();
    InitColorTables();
    QApplication app(argc, argv);
    WinInitialize(0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
