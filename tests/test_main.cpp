// Test entry: the process-wide tables are built once, as start-up does.
#include <gtest/gtest.h>

#include "decoder/vlc_tables.h"
#include "output/color_tables.h"

int main(int argc, char** argv) {
    InitDecoderTables();
    InitColorTables();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
