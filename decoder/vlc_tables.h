// Variable-length code tables of the video layer below the slice header.
//
// Every code is decoded with one lookup: look as many bits ahead as the
// table's longest code, index the table, consume the entry's length. The DCT
// coefficient codes use a two-level scheme keyed on their first byte.
#pragma once

#include <cstdint>

#include "decoder/bit_reader.h"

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

// The run/level pair whose code begins the 32-bit look-ahead w, consuming
// nothing: the pair and the number of bits its code takes. pusFirstByte is
// ausCoeffFirst or ausCoeffNext. Inline, so that the block layer's
// coefficient loop can run it on a look-ahead it keeps in registers.
inline RunLevel LookUpRunLevel(uint32_t w, const uint16_t* pusFirstByte) {
    const uint32_t t = w >> 24;
    uint16_t e;
    if (t >= 4) [[likely]] e = pusFirstByte[t];
    else if (t == 0) e = ausCoeffTab0[(w >> 16) & 0xFF];
    else if (t == 1) e = ausCoeffTab1[(w >> 20) & 0xF];
    else if (t == 2) e = ausCoeffTab2[(w >> 22) & 3];
    else e = ausCoeffTab3[(w >> 22) & 3];

    RunLevel rl;
    rl.iRun = e >> 10;
    if (rl.iRun == RUN_EOB) {
        // The caller consumes the two bits of end_of_block.
        rl.iLevel = 0;
        rl.iBits = 0;
    } else if (rl.iRun == RUN_ESCAPE) [[unlikely]] {
        // 0000 01, a 6-bit run, then a level of 8 bits, or of 16 bits when
        // the first byte is 0x00 (positive) or 0x80 (negative).
        const uint32_t x = (w >> 12) & 0x3FFF;
        const uint32_t b = x & 0xFF;
        rl.iRun = int(x >> 8);
        if (b == 0) {
            rl.iLevel = int((w >> 4) & 0xFF);
            rl.iBits = 28;
        } else if (b == 0x80) {
            rl.iLevel = int((w >> 4) & 0xFF) - 256;
            rl.iBits = 28;
        } else {
            rl.iLevel = int(int8_t(b));
            rl.iBits = 20;
        }
    } else {
        // Also COEFF_INVALID: run 63, level 63 and 17 bits. The sign is the
        // last bit of the code.
        const int iLength = (e & 0xF) + 2;
        const int iMagnitude = (e >> 4) & 0x3F;
        rl.iLevel = (w >> (32 - iLength)) & 1 ? -iMagnitude : iMagnitude;
        rl.iBits = iLength;
    }
    return rl;
}

// Decodes one run/level pair at the reader's position and consumes it.
// fFirst selects the first-coefficient table of a non-intra block.
inline RunLevel DecodeRunLevel(int fFirst) {
    const uint32_t w = ShowBits32();
    const RunLevel rl = LookUpRunLevel(w, fFirst ? ausCoeffFirst : ausCoeffNext);
    // ShowBits32 made the refill test and nothing has moved since.
    AdvanceBits(rl.iBits);
    return rl;
}
