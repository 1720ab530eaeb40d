// Levels, palettes, pixel map and the ordered-dither tables.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "output/color_tables.h"

namespace {

// The phase at each position of the 4x4 matrix, written out independently of
// the product so a misplaced phase shows up.
constexpr int kPhaseAt[4][4] = {
    {0, 8, 2, 10},
    {12, 4, 14, 6},
    {3, 11, 1, 9},
    {15, 7, 13, 5},
};

const DitherPhaseTable* TableOfPhase(int iPhase) {
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            if (kPhaseAt[r][c] == iPhase) return apDitherAt[r][c];
    return nullptr;
}

struct Levels {
    int iCr, iCb, iY;
};

// The level indices a phase chooses for one sample triple, read back from the
// palette index (cr + 4 cb + 16 y).
Levels DitheredLevels(int iPhase, int cr, int cb, int y) {
    int iIndex = TableOfPhase(iPhase)->apCb[cr][cb][y];
    return {iIndex % 4, (iIndex / 4) % 4, iIndex / 16};
}

std::array<uint8_t, 4> PaletteBytes(int iEntry) {
    std::array<uint8_t, 4> ab;
    std::memcpy(ab.data(), &aulPalette[iEntry], 4);
    return ab;
}

std::vector<uint32_t> PaletteCopy() {
    return std::vector<uint32_t>(aulPalette, aulPalette + iPaletteSize);
}

// Tests that switch modes put the colour tables back for the tests after them.
class ColorTablesModeTest : public ::testing::Test {
protected:
    void TearDown() override {
        iOutputMode = OUTPUT_COLOR;
        SetUpColorTables();
    }
};

TEST(ColorTables, LevelsSitInTheMiddleOfEqualSlices) {
    const uint8_t abLum[] = {16, 48, 80, 112, 144, 176, 208, 240};
    const uint8_t abChroma[] = {32, 96, 160, 224};
    ASSERT_EQ(iLumLevels, 8);
    ASSERT_EQ(iCrLevels, 4);
    ASSERT_EQ(iCbLevels, 4);
    for (int k = 0; k < 8; k++) EXPECT_EQ(abLumLevel[k], abLum[k]) << k;
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(abCrLevel[k], abChroma[k]) << k;
        EXPECT_EQ(abCbLevel[k], abChroma[k]) << k;
    }
}

TEST(ColorTables, ColourPaletteEntriesAreLevelColoursInBlueGreenRedOrder) {
    // Entry k = cr + 4 cb + 16 y. Entries 67 and 100 have Cr != Cb, so a swap
    // of the two shows; 42 shows truncation (red 124.864), 0 and 127 clamping.
    struct Case {
        int iEntry;
        uint8_t bRed, bGreen, bBlue;
    };
    const Case aCases[] = {
        {0, 0, 117, 0},       // y 16, cr 32, cb 32
        {42, 124, 46, 136},   // y 80, cr 160, cb 160
        {67, 255, 108, 0},    // y 144, cr 224, cb 32
        {100, 73, 255, 151},  // y 208, cr 32, cb 96
        {127, 255, 138, 255}, // y 240, cr 224, cb 224
    };
    ASSERT_EQ(iOutputMode, OUTPUT_COLOR);
    ASSERT_EQ(iPaletteSize, 128);
    for (const Case& c : aCases) {
        std::array<uint8_t, 4> abExpected = {c.bBlue, c.bGreen, c.bRed, 0};
        EXPECT_EQ(PaletteBytes(c.iEntry), abExpected) << "entry " << c.iEntry;
    }
    for (int k = 0; k < 128; k++) EXPECT_EQ(abPixelMap[k], k);
}

TEST(DitherTables, SampleOnALevelKeepsThatLevelInEveryPhase) {
    for (int p = 0; p < 16; p++) {
        for (int k = 0; k < 4; k++) {
            int v = 32 + 64 * k;
            EXPECT_EQ(DitheredLevels(p, v, 128, 128).iCr, k) << "Cr " << v << " phase " << p;
            EXPECT_EQ(DitheredLevels(p, 128, v, 128).iCb, k) << "Cb " << v << " phase " << p;
        }
        for (int k = 0; k < 8; k++) {
            int v = 16 + 32 * k;
            EXPECT_EQ(DitheredLevels(p, 128, 128, v).iY, k) << "Y " << v << " phase " << p;
        }
    }
}

TEST(DitherTables, ChromaJustAboveALevelRoundsUpOnlyInPhaseZero) {
    for (int p = 0; p < 16; p++) {
        int iExpected = p == 0 ? 2 : 1;  // 160 in phase 0, else 96
        EXPECT_EQ(DitheredLevels(p, 97, 128, 128).iCr, iExpected) << "phase " << p;
        EXPECT_EQ(DitheredLevels(p, 128, 97, 128).iCb, iExpected) << "phase " << p;
    }
}

TEST(DitherTables, LuminanceJustBelowALevelRoundsDownOnlyInPhaseFifteen) {
    for (int p = 0; p < 16; p++) {
        EXPECT_EQ(DitheredLevels(p, 128, 128, 46).iY, p == 15 ? 0 : 1) << "phase " << p;
        EXPECT_EQ(DitheredLevels(p, 128, 128, 47).iY, 1) << "phase " << p;
    }
}

TEST(DitherTables, ThresholdRisesFourChromaOrTwoLumaStepsPerPhase) {
    // Between two levels a value rounds down up to its phase's threshold and
    // up above it: chroma 96 + 4p, luminance 144 + 2p. Each phase has its own
    // threshold, so this also pins every table to its matrix position.
    for (int p = 0; p < 16; p++) {
        EXPECT_EQ(DitheredLevels(p, 96 + 4 * p, 128, 128).iCr, 1) << "phase " << p;
        EXPECT_EQ(DitheredLevels(p, 97 + 4 * p, 128, 128).iCr, 2) << "phase " << p;
        EXPECT_EQ(DitheredLevels(p, 128, 160 + 4 * p, 128).iCb, 2) << "phase " << p;
        EXPECT_EQ(DitheredLevels(p, 128, 161 + 4 * p, 128).iCb, 3) << "phase " << p;
        EXPECT_EQ(DitheredLevels(p, 128, 128, 144 + 2 * p).iY, 4) << "phase " << p;
        EXPECT_EQ(DitheredLevels(p, 128, 128, 145 + 2 * p).iY, 5) << "phase " << p;
    }
}

TEST(DitherTables, ValuesOutsideTheLevelRangeGiveTheEndLevels) {
    for (int p = 0; p < 16; p++) {
        for (int v = 0; v < 32; v++) {
            EXPECT_EQ(DitheredLevels(p, v, 128, 128).iCr, 0) << "Cr " << v << " phase " << p;
            EXPECT_EQ(DitheredLevels(p, 128, v, 128).iCb, 0) << "Cb " << v << " phase " << p;
        }
        for (int v = 224; v < 256; v++) {
            EXPECT_EQ(DitheredLevels(p, v, 128, 128).iCr, 3) << "Cr " << v << " phase " << p;
            EXPECT_EQ(DitheredLevels(p, 128, v, 128).iCb, 3) << "Cb " << v << " phase " << p;
        }
        for (int v = 0; v < 16; v++)
            EXPECT_EQ(DitheredLevels(p, 128, 128, v).iY, 0) << "Y " << v << " phase " << p;
        for (int v = 240; v < 256; v++)
            EXPECT_EQ(DitheredLevels(p, 128, 128, v).iY, 7) << "Y " << v << " phase " << p;
    }
}

TEST_F(ColorTablesModeTest, GrayPaletteHoldsEvenShadesAndMapsEachValueToItsHalf) {
    iOutputMode = OUTPUT_GRAY;
    SetUpColorTables();
    ASSERT_EQ(iPaletteSize, 128);
    for (int i = 0; i < 128; i++) {
        uint8_t b = static_cast<uint8_t>(2 * i);
        std::array<uint8_t, 4> abExpected = {b, b, b, 0};
        EXPECT_EQ(PaletteBytes(i), abExpected) << "entry " << i;
    }
    EXPECT_EQ(abPixelMap[0], 0);
    EXPECT_EQ(abPixelMap[1], 0);
    EXPECT_EQ(abPixelMap[128], 64);
    EXPECT_EQ(abPixelMap[254], 127);
    EXPECT_EQ(abPixelMap[255], 127);
}

TEST_F(ColorTablesModeTest, ColourGrayColourRestoresThePaletteAndKeepsTheDitherTables) {
    const std::vector<uint32_t> aulColour = PaletteCopy();
    const uint32_t* pulStorage = aulPalette;
    const DitherPhaseTable* apBefore[4][4];
    std::memcpy(apBefore, apDitherAt, sizeof apBefore);
    const uint8_t bSample = apDitherAt[1][2]->apCb[100][200][60];

    iOutputMode = OUTPUT_GRAY;
    SetUpColorTables();
    ASSERT_NE(PaletteCopy(), aulColour);  // the gray set-up did change it

    iOutputMode = OUTPUT_COLOR;
    SetUpColorTables();
    EXPECT_EQ(aulPalette, pulStorage);
    EXPECT_EQ(PaletteCopy(), aulColour);
    for (int k = 0; k < 128; k++) EXPECT_EQ(abPixelMap[k], k);
    EXPECT_EQ(std::memcmp(apBefore, apDitherAt, sizeof apBefore), 0);
    // Built from the identity map once; the gray map in between never
    // reaches them.
    EXPECT_EQ(apDitherAt[1][2]->apCb[100][200][60], bSample);
}

TEST_F(ColorTablesModeTest, UnknownModeLeavesPaletteAndPixelMapUntouched) {
    for (int iStartMode : {OUTPUT_GRAY, OUTPUT_COLOR}) {
        iOutputMode = iStartMode;
        SetUpColorTables();
        const std::vector<uint32_t> aulBefore = PaletteCopy();
        uint8_t abMapBefore[256];
        std::memcpy(abMapBefore, abPixelMap, sizeof abMapBefore);

        iOutputMode = 7;
        SetUpColorTables();
        EXPECT_EQ(PaletteCopy(), aulBefore) << "from mode " << iStartMode;
        EXPECT_EQ(std::memcmp(abPixelMap, abMapBefore, sizeof abMapBefore), 0)
            << "from mode " << iStartMode;
    }
}

}  // namespace
