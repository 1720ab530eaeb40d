// Output mode, palette, pixel map and the ordered-dither tables.
//
// Pictures shown through the memory bitmap are 8-bit indices into a palette
// of 128 entries: 128 gray shades, or 8 luminance x 4 Cr x 4 Cb colours
// reached through a 4x4 ordered dither. The dither is moved entirely into
// tables built once per process, so the frame conversion costs three table
// look-ups per pixel. Everything here is process-wide and never freed.
#pragma once

#include <cstdint>

constexpr int OUTPUT_GRAY = 6;
constexpr int OUTPUT_COLOR = 12;

constexpr int PALETTE_ENTRIES = 128;

extern int iOutputMode;  // OUTPUT_GRAY or OUTPUT_COLOR; anything else disables output
extern int fUseDive;     // pictures go through the DIVE blitter

// Quantisation levels of each component, ascending. abLumLevel[0] stays 0
// until the levels are computed and tells whether they have been.
extern int iLumLevels;
extern int iCrLevels;
extern int iCbLevels;
extern uint8_t* abLumLevel;
extern uint8_t* abCrLevel;
extern uint8_t* abCbLevel;

// iPaletteSize entries; the four bytes of each entry lie in memory as blue,
// green, red, 0 (read as a little-endian uint32_t: 0x00RRGGBB).
extern uint32_t* aulPalette;
extern int iPaletteSize;
// Value -> palette index: v / 2 in the gray mode; identity on 0..127 in the
// colour mode (entries 128..255 then keep what the gray builder wrote).
extern uint8_t abPixelMap[256];

// One dither phase, three dependent look-ups:
//   apCb[cr] -> the Cb-level table of Cr's level,
//   [cb]     -> the Y table of (Cr level, Cb level),
//   [y]      -> the palette index.
struct DitherPhaseTable {
    const uint8_t* const* apCb[256];  // indexed by Cr
};
// The phase table of each position of the 4x4 dither matrix,
// [row % 4][col % 4]; null until BuildDitherTables has run.
extern const DitherPhaseTable* apDitherAt[4][4];
// The phase (0..15) used at [row % 4][col % 4].
extern const int DITHER_MATRIX[4][4];

// Start-up: level counts 8/4/4, level tables allocated, colour mode, then
// SetUpColorTables once, so the colour palette and dither tables exist.
void InitColorTables();
// Builds the palette and pixel map of the current iOutputMode (and in the
// colour mode the levels and dither tables, if not built yet).
void SetUpColorTables();
void ComputeLevels();
void BuildColorPalette();
void BuildGrayPalette();
void BuildDitherTables();
void YCrCbToRGB(uint8_t y, uint8_t cb, uint8_t cr, uint8_t* pbRed, uint8_t* pbGreen,
                uint8_t* pbBlue);
