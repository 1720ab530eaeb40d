// Test entry of the player tests: an offscreen application, the
// process-wide tables built once as start-up builds them, and the client
// window with the decoder thread (player_window.h).
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "decoder/vlc_tables.h"
#include "output/color_tables.h"
#include "platform/pm.h"
#include "tests/player/player_window.h"

// Start-up's profile handle and frame sizing. Weak, so that start-up's own
// take their place once this program links them.
__attribute__((weak)) HINI hini = nullptr;
__attribute__((weak)) void SizeFrameToClient(LONG cx, LONG cy) { player_test::SizeClient(cx, cy); }

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    InitDecoderTables();
    InitColorTables();
    QApplication app(argc, argv);
    WinInitialize(0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
