// Output mode, palette, pixel map and the ordered-dither tables.
//
// Built at start-up and again whenever the output mode changes (the palette
// follows the mode); the levels and the dither tables are built once and kept
// for the life of the process. Only the main thread rebuilds anything, and
// only while the decoder thread is not converting a picture.
#include "output/color_tables.h"

int iOutputMode = OUTPUT_COLOR;
int fUseDive = 0;

int iLumLevels = 0;
int iCrLevels = 0;
int iCbLevels = 0;
uint8_t* abLumLevel = nullptr;
uint8_t* abCrLevel = nullptr;
uint8_t* abCbLevel = nullptr;

uint32_t* aulPalette = nullptr;
int iPaletteSize = 0;
uint8_t abPixelMap[256];

const DitherPhaseTable* apDitherAt[4][4];

// Neighbouring phases sit far apart, so a flat area gets an even spread of
// the two nearest levels.
const int DITHER_MATRIX[4][4] = {
    {0, 8, 2, 10},
    {12, 4, 14, 6},
    {3, 11, 1, 9},
    {15, 7, 13, 5},
};

constexpr int DITHER_PHASES = 16;

void InitColorTables() {
    iLumLevels = 8;
    iCrLevels = 4;
    iCbLevels = 4;
    if (abLumLevel == nullptr) {
        abLumLevel = new uint8_t[iLumLevels]();
        abCrLevel = new uint8_t[iCrLevels]();
        abCbLevel = new uint8_t[iCbLevels]();
    }
    abLumLevel[0] = 0;
    iOutputMode = OUTPUT_COLOR;
    SetUpColorTables();
}

void SetUpColorTables() {
    if (iOutputMode == OUTPUT_GRAY) {
        BuildGrayPalette();
    } else if (iOutputMode == OUTPUT_COLOR) {
        ComputeLevels();
        BuildColorPalette();
        BuildDitherTables();
    }
}

// Level k of n sits in the middle of the k-th of n equal slices of 0..255.
static void FillLevels(uint8_t* abLevel, int cLevels) {
    for (int k = 0; k < cLevels; k++) {
        abLevel[k] = static_cast<uint8_t>(256 / (2 * cLevels) + k * 256 / cLevels);
    }
}

void ComputeLevels() {
    if (abLumLevel[0] != 0) return;
    FillLevels(abLumLevel, iLumLevels);
    FillLevels(abCrLevel, iCrLevels);
    FillLevels(abCbLevel, iCbLevels);
}

// Stores one palette entry with its bytes in memory as blue, green, red, 0.
static void SetPaletteEntry(int iEntry, uint8_t bRed, uint8_t bGreen, uint8_t bBlue) {
    uint8_t* pb = reinterpret_cast<uint8_t*>(&aulPalette[iEntry]);
    pb[0] = bBlue;
    pb[1] = bGreen;
    pb[2] = bRed;
    pb[3] = 0;
}

// Both modes use 128 entries, so whichever builder runs first sizes the
// storage for both.
static void EnsurePaletteStorage() {
    iPaletteSize = PALETTE_ENTRIES;
    if (aulPalette == nullptr) aulPalette = new uint32_t[PALETTE_ENTRIES]();
}

void BuildColorPalette() {
    EnsurePaletteStorage();
    // Index k = cr + 4 * cb + 16 * y, the order the dither tables rely on.
    for (int k = 0; k < PALETTE_ENTRIES; k++) {
        int iCr = k % iCrLevels;
        int iCb = (k / iCrLevels) % iCbLevels;
        int iY = (k / (iCrLevels * iCbLevels)) % iLumLevels;
        uint8_t bRed, bGreen, bBlue;
        YCrCbToRGB(abLumLevel[iY], abCbLevel[iCb], abCrLevel[iCr], &bRed, &bGreen, &bBlue);
        SetPaletteEntry(k, bRed, bGreen, bBlue);
        abPixelMap[k] = static_cast<uint8_t>(k);
    }
}

void BuildGrayPalette() {
    EnsurePaletteStorage();
    for (int i = 0; i < PALETTE_ENTRIES; i++) {
        uint8_t bShade = static_cast<uint8_t>(2 * i);
        SetPaletteEntry(i, bShade, bShade, bShade);
        abPixelMap[2 * i] = static_cast<uint8_t>(i);
        abPixelMap[2 * i + 1] = static_cast<uint8_t>(i);
    }
}

// Clamps to 0..255, then drops the fraction.
static uint8_t ClampToByte(double d) {
    if (d < 0.0) d = 0.0;
    if (d > 255.0) d = 255.0;
    return static_cast<uint8_t>(d);
}

void YCrCbToRGB(uint8_t y, uint8_t cb, uint8_t cr, uint8_t* pbRed, uint8_t* pbGreen,
                uint8_t* pbBlue) {
    double dCr = static_cast<double>(cr) - 128.0;
    double dCb = static_cast<double>(cb) - 128.0;
    *pbRed = ClampToByte(y + 1.402 * dCr);
    *pbGreen = ClampToByte(y - 0.71414 * dCr - 0.34414 * dCb);
    *pbBlue = ClampToByte(y + 1.772 * dCb);
}

// The level index of value v in dither phase p. Between two levels the
// threshold moves from the lower level (phase 0) up through the interval in
// sixteenths (phase 15), so the 16 phases of a 4x4 block split a flat value
// between the two neighbouring levels in proportion to its distance from each.
static int DitherLevel(int v, const uint8_t* abLevel, int cLevels, int iPhase) {
    if (v < abLevel[0]) return 0;
    for (int k = 0; k + 1 < cLevels; k++) {
        if (v < abLevel[k + 1]) {
            int iThreshold = abLevel[k] + ((abLevel[k + 1] - abLevel[k]) * iPhase) / 16;
            return v <= iThreshold ? k : k + 1;
        }
    }
    return cLevels - 1;
}

// Builds one phase: the Cr table refers to one Cb table per Cr level, each
// Cb table to one Y table per Cb level, and each Y table holds final palette
// indices (taken through abPixelMap now, the identity in the colour mode).
static DitherPhaseTable* BuildDitherPhase(int iPhase) {
    DitherPhaseTable* pPhase = new DitherPhaseTable;
    // The iCrLevels Cb tables of this phase, 256 entries each, one after another.
    const uint8_t** const ppCbTables = new const uint8_t*[iCrLevels * 256];

    for (int v = 0; v < 256; v++) {
        pPhase->apCb[v] = ppCbTables + 256 * DitherLevel(v, abCrLevel, iCrLevels, iPhase);
    }

    int aiYLevel[256];
    for (int v = 0; v < 256; v++) aiYLevel[v] = DitherLevel(v, abLumLevel, iLumLevels, iPhase);

    for (int m = 0; m < iCrLevels; m++) {
        const uint8_t** const ppCb = ppCbTables + 256 * m;
        // The iCbLevels Y tables of Cr level m.
        uint8_t* const pbYTables = new uint8_t[iCbLevels * 256];
        for (int v = 0; v < 256; v++) {
            ppCb[v] = pbYTables + 256 * DitherLevel(v, abCbLevel, iCbLevels, iPhase);
        }
        for (int c = 0; c < iCbLevels; c++) {
            uint8_t* const pbY = pbYTables + 256 * c;
            for (int v = 0; v < 256; v++) {
                pbY[v] = abPixelMap[m + iCrLevels * (c + iCbLevels * aiYLevel[v])];
            }
        }
    }
    return pPhase;
}

void BuildDitherTables() {
    if (apDitherAt[0][0] != nullptr) return;
    DitherPhaseTable* apPhase[DITHER_PHASES];
    for (int p = 0; p < DITHER_PHASES; p++) apPhase[p] = BuildDitherPhase(p);
    // Published per matrix position, so the conversion finds a pixel's table
    // from its position alone.
    for (int iRow = 0; iRow < 4; iRow++) {
        for (int iCol = 0; iCol < 4; iCol++) {
            apDitherAt[iRow][iCol] = apPhase[DITHER_MATRIX[iRow][iCol]];
        }
    }
}
