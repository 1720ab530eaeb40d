// Variable-length code tables of the video layer below the slice header.
//
// Every code is decoded with one lookup: look as many bits ahead as the
// table's longest code, index the table, consume the entry's length. The DCT
// coefficient codes use a two-level scheme keyed on their first byte.
#pragma once

#include <cstdint>

struct VlcEntry {
    int32_t iValue;
    int32_t iLength;  // 0 with iValue -1 marks a pattern that begins no code
};

struct MbTypeEntry {
    int32_t fQuant;
    int32_t fMotionFwd;
    int32_t fMotionBwd;
    int32_t fPattern;
    int32_t fIntra;
    int32_t iLength;  // invalid pattern: all five flags -1, length 0
};

constexpr int MB_STUFFING = 34;
constexpr int MB_ESCAPE = 35;

// Coefficient entries: bits 15..10 run, 9..4 level, 3..0 code length - 1
// (without the sign bit).
constexpr int RUN_ESCAPE = 61;
constexpr int RUN_EOB = 62;
constexpr uint16_t COEFF_INVALID = 0xFFFF;

extern VlcEntry aMbAddrIncTable[2048];
extern const int32_t aiIMbTypeTable[4];
extern MbTypeEntry aPMbTypeTable[64];
extern MbTypeEntry aBMbTypeTable[64];
extern VlcEntry aMotionCodeTable[2048];
extern const VlcEntry aCbpTable[512];
extern const VlcEntry aDcSizeLumTable[128];
extern const VlcEntry aDcSizeChromTable[256];
extern const uint16_t ausCoeffFirst[256];
extern const uint16_t ausCoeffNext[256];
extern const uint16_t ausCoeffTab0[256];
extern const uint16_t ausCoeffTab1[16];
extern const uint16_t ausCoeffTab2[4];
extern const uint16_t ausCoeffTab3[4];
extern const int32_t aiZigzag[64];
extern int16_t aasSparseIdct[64][64];

// Fills the computed tables, builds aasSparseIdct and resets the frame
// statistics. Called once at start-up, before any movie is opened.
void InitDecoderTables();

struct RunLevel {
    int iRun;     // RUN_EOB at end of block (nothing consumed then)
    int iLevel;
    int iBits;    // bits consumed
};

// Decodes one run/level pair at the reader's position and consumes it.
// fFirst selects the first-coefficient table of a non-intra block.
RunLevel DecodeRunLevel(int fFirst);
