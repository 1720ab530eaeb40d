// Variable-length code tables of the video layer below the slice header.
//
// The macroblock layer (macroblock.cpp) and the block layer (block.cpp) decode
// every code with one lookup: look as many bits ahead as the longest code of
// the table, index the table, consume the entry's length. Each table is built
// from the code list of MPEG-1 video (ISO/IEC 11172-2, Annex B), written here
// as the standard prints it: a code of length L in a table of n look-ahead
// bits fills the 2^(n-L) entries that begin with it, every other entry holds
// the invalid entry. Lists are expanded at compile time; a code that overlaps
// another one stops the build. A trailing 's' in a code stands for its sign
// bit: 0 positive, 1 negative.
#include "decoder/vlc_tables.h"

#include "decoder/macroblock.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "decoder/bit_reader.h"
#include "decoder/idct.h"
#include "player/frame_stats.h"

namespace {

// ---------------------------------------------------------------------------
// Compile-time expansion of code lists.

// Length in bits of a code written as '0', '1' and an optional 's'; spaces
// are only for reading.
constexpr int CodeLength(const char* psz) {
    int n = 0;
    for (; *psz != '\0'; ++psz)
        if (*psz == '0' || *psz == '1' || *psz == 's') ++n;
    return n;
}

// The value of the code's bits, with the sign bit ('s') taken as iSign.
constexpr uint32_t CodeBits(const char* psz, int iSign) {
    uint32_t v = 0;
    for (; *psz != '\0'; ++psz) {
        if (*psz == '0' || *psz == '1') v = (v << 1) | uint32_t(*psz == '1');
        else if (*psz == 's') v = (v << 1) | uint32_t(iSign);
    }
    return v;
}

constexpr bool HasSignBit(const char* psz) {
    for (; *psz != '\0'; ++psz)
        if (*psz == 's') return true;
    return false;
}

constexpr bool operator==(const VlcEntry& a, const VlcEntry& b) {
    return a.iValue == b.iValue && a.iLength == b.iLength;
}
constexpr bool operator==(const MbTypeEntry& a, const MbTypeEntry& b) {
    return a.fQuant == b.fQuant && a.fMotionFwd == b.fMotionFwd && a.fMotionBwd == b.fMotionBwd &&
           a.fPattern == b.fPattern && a.fIntra == b.fIntra && a.iLength == b.iLength;
}

// Places one entry at the 2^(n-L) indices that begin with the code. An index
// that is already taken means two codes of the list overlap; the tables are
// built at compile time, so the throw stops the build.
template <typename Entry, size_t N>
constexpr void PlaceCode(std::array<Entry, N>& aTable, int iLookahead, uint32_t ulCode,
                         int iLength, const Entry& entry, const Entry& invalid) {
    const int iSpread = iLookahead - iLength;
    const size_t iFirst = size_t(ulCode) << iSpread;
    const size_t iEnd = size_t(ulCode + 1) << iSpread;
    for (size_t i = iFirst; i < iEnd; ++i) {
        if (!(aTable[i] == invalid)) throw "overlapping codes";
        aTable[i] = entry;
    }
}

constexpr VlcEntry VLC_INVALID = {-1, 0};
constexpr MbTypeEntry MBTYPE_INVALID = {-1, -1, -1, -1, -1, 0};

struct VlcCode {
    const char* pszCode;
    int iValue;  // with a sign bit: the magnitude, the sign bit negates it
};

template <size_t N, size_t M>
constexpr std::array<VlcEntry, N> BuildVlcTable(int iLookahead, const VlcCode (&aCodes)[M]) {
    std::array<VlcEntry, N> aTable{};
    aTable.fill(VLC_INVALID);
    for (const VlcCode& code : aCodes) {
        const int iLength = CodeLength(code.pszCode);
        PlaceCode(aTable, iLookahead, CodeBits(code.pszCode, 0), iLength,
                  VlcEntry{code.iValue, iLength}, VLC_INVALID);
        if (HasSignBit(code.pszCode))
            PlaceCode(aTable, iLookahead, CodeBits(code.pszCode, 1), iLength,
                      VlcEntry{-code.iValue, iLength}, VLC_INVALID);
    }
    return aTable;
}

struct MbTypeCode {
    const char* pszCode;
    int fQuant, fMotionFwd, fMotionBwd, fPattern, fIntra;
};

template <size_t M>
constexpr std::array<MbTypeEntry, 64> BuildMbTypeTable(const MbTypeCode (&aCodes)[M]) {
    std::array<MbTypeEntry, 64> aTable{};
    aTable.fill(MBTYPE_INVALID);
    for (const MbTypeCode& c : aCodes) {
        const int iLength = CodeLength(c.pszCode);
        PlaceCode(aTable, 6, CodeBits(c.pszCode, 0), iLength,
                  MbTypeEntry{c.fQuant, c.fMotionFwd, c.fMotionBwd, c.fPattern, c.fIntra, iLength},
                  MBTYPE_INVALID);
    }
    return aTable;
}

// Copies a compile-time std::array into an exported C array: COPY_n(t, i)
// expands to t[i], t[i + 1], ..., t[i + n - 1].
#define COPY_1(t, i) t[i]
#define COPY_2(t, i) COPY_1(t, i), COPY_1(t, (i) + 1)
#define COPY_4(t, i) COPY_2(t, i), COPY_2(t, (i) + 2)
#define COPY_8(t, i) COPY_4(t, i), COPY_4(t, (i) + 4)
#define COPY_16(t, i) COPY_8(t, i), COPY_8(t, (i) + 8)
#define COPY_32(t, i) COPY_16(t, i), COPY_16(t, (i) + 16)
#define COPY_64(t, i) COPY_32(t, i), COPY_32(t, (i) + 32)
#define COPY_128(t, i) COPY_64(t, i), COPY_64(t, (i) + 64)
#define COPY_256(t, i) COPY_128(t, i), COPY_128(t, (i) + 128)
#define COPY_512(t, i) COPY_256(t, i), COPY_256(t, (i) + 256)

// ---------------------------------------------------------------------------
// macroblock_address_increment (Table B.1), 11-bit look-ahead.

constexpr VlcCode aMbAddrIncCodes[] = {
    {"1", 1},
    {"011", 2},
    {"010", 3},
    {"0011", 4},
    {"0010", 5},
    {"0001 1", 6},
    {"0001 0", 7},
    {"0000 111", 8},
    {"0000 110", 9},
    {"0000 1011", 10},
    {"0000 1010", 11},
    {"0000 1001", 12},
    {"0000 1000", 13},
    {"0000 0111", 14},
    {"0000 0110", 15},
    {"0000 0101 11", 16},
    {"0000 0101 10", 17},
    {"0000 0101 01", 18},
    {"0000 0101 00", 19},
    {"0000 0100 11", 20},
    {"0000 0100 10", 21},
    {"0000 0100 011", 22},
    {"0000 0100 010", 23},
    {"0000 0100 001", 24},
    {"0000 0100 000", 25},
    {"0000 0011 111", 26},
    {"0000 0011 110", 27},
    {"0000 0011 101", 28},
    {"0000 0011 100", 29},
    {"0000 0011 011", 30},
    {"0000 0011 010", 31},
    {"0000 0011 001", 32},
    {"0000 0011 000", 33},
    {"0000 0001 111", MB_STUFFING},
    {"0000 0001 000", MB_ESCAPE},
};
constexpr auto kMbAddrIncTable = BuildVlcTable<2048>(11, aMbAddrIncCodes);

// ---------------------------------------------------------------------------
// macroblock_type (Tables B.2a to B.2c).

// I pictures: aiIMbTypeTable below, with the exported tables.

// P pictures, 6-bit look-ahead.             quant fwd bwd pattern intra
constexpr MbTypeCode aPMbTypeCodes[] = {
    {"1",       0, 1, 0, 1, 0},  // motion compensated, coded
    {"01",      0, 0, 0, 1, 0},  // no motion compensation, coded
    {"001",     0, 1, 0, 0, 0},  // motion compensated, not coded
    {"0001 1",  0, 0, 0, 0, 1},  // intra
    {"0001 0",  1, 1, 0, 1, 0},  // motion compensated, coded, quantiser
    {"0000 1",  1, 0, 0, 1, 0},  // no motion compensation, coded, quantiser
    {"0000 01", 1, 0, 0, 0, 1},  // intra, quantiser
};
constexpr auto kPMbTypeTable = BuildMbTypeTable(aPMbTypeCodes);

// B pictures, 6-bit look-ahead.             quant fwd bwd pattern intra
constexpr MbTypeCode aBMbTypeCodes[] = {
    {"10",      0, 1, 1, 0, 0},  // interpolated, not coded
    {"11",      0, 1, 1, 1, 0},  // interpolated, coded
    {"010",     0, 0, 1, 0, 0},  // backward, not coded
    {"011",     0, 0, 1, 1, 0},  // backward, coded
    {"0010",    0, 1, 0, 0, 0},  // forward, not coded
    {"0011",    0, 1, 0, 1, 0},  // forward, coded
    {"0001 1",  0, 0, 0, 0, 1},  // intra
    {"0001 0",  1, 1, 1, 1, 0},  // interpolated, coded, quantiser
    {"0000 11", 1, 1, 0, 1, 0},  // forward, coded, quantiser
    {"0000 10", 1, 0, 1, 1, 0},  // backward, coded, quantiser
    {"0000 01", 1, 0, 0, 0, 1},  // intra, quantiser
};
constexpr auto kBMbTypeTable = BuildMbTypeTable(aBMbTypeCodes);

// ---------------------------------------------------------------------------
// motion_horizontal/vertical_forward/backward_code (Table B.4), 11-bit
// look-ahead, sign bit included.

constexpr VlcCode aMotionCodes[] = {
    {"1", 0},
    {"01s", 1},
    {"001s", 2},
    {"0001s", 3},
    {"0000 11s", 4},
    {"0000 101s", 5},
    {"0000 100s", 6},
    {"0000 011s", 7},
    {"0000 0101 1s", 8},
    {"0000 0101 0s", 9},
    {"0000 0100 1s", 10},
    {"0000 0100 01s", 11},
    {"0000 0100 00s", 12},
    {"0000 0011 11s", 13},
    {"0000 0011 10s", 14},
    {"0000 0011 01s", 15},
    {"0000 0011 00s", 16},
};
constexpr auto kMotionCodeTable = BuildVlcTable<2048>(11, aMotionCodes);

// ---------------------------------------------------------------------------
// coded_block_pattern (Table B.3), 9-bit look-ahead.

constexpr VlcCode aCbpCodes[] = {
    {"111", 60},         {"1101", 4},         {"1100", 8},         {"1011", 16},
    {"1010", 32},        {"1001 1", 12},      {"1001 0", 48},      {"1000 1", 20},
    {"1000 0", 40},      {"0111 1", 28},      {"0111 0", 44},      {"0110 1", 52},
    {"0110 0", 56},      {"0101 1", 1},       {"0101 0", 61},      {"0100 1", 2},
    {"0100 0", 62},      {"0011 11", 24},     {"0011 10", 36},     {"0011 01", 3},
    {"0011 00", 63},     {"0010 111", 5},     {"0010 110", 9},     {"0010 101", 17},
    {"0010 100", 33},    {"0010 011", 6},     {"0010 010", 10},    {"0010 001", 18},
    {"0010 000", 34},    {"0001 1111", 7},    {"0001 1110", 11},   {"0001 1101", 19},
    {"0001 1100", 35},   {"0001 1011", 13},   {"0001 1010", 49},   {"0001 1001", 21},
    {"0001 1000", 41},   {"0001 0111", 14},   {"0001 0110", 50},   {"0001 0101", 22},
    {"0001 0100", 42},   {"0001 0011", 15},   {"0001 0010", 51},   {"0001 0001", 23},
    {"0001 0000", 43},   {"0000 1111", 25},   {"0000 1110", 37},   {"0000 1101", 26},
    {"0000 1100", 38},   {"0000 1011", 29},   {"0000 1010", 45},   {"0000 1001", 53},
    {"0000 1000", 57},   {"0000 0111", 30},   {"0000 0110", 46},   {"0000 0101", 54},
    {"0000 0100", 58},   {"0000 0011 1", 31}, {"0000 0011 0", 47}, {"0000 0010 1", 55},
    {"0000 0010 0", 59}, {"0000 0001 1", 27}, {"0000 0001 0", 39},
};
constexpr auto kCbpTable = BuildVlcTable<512>(9, aCbpCodes);

// ---------------------------------------------------------------------------
// dct_dc_size_luminance (Table B.5a), 7-bit look-ahead, and
// dct_dc_size_chrominance (Table B.5b), 8-bit look-ahead.

constexpr VlcCode aDcSizeLumCodes[] = {
    {"100", 0},  {"00", 1},     {"01", 2},      {"101", 3},      {"110", 4},
    {"1110", 5}, {"1111 0", 6}, {"1111 10", 7}, {"1111 110", 8},
};
constexpr auto kDcSizeLumTable = BuildVlcTable<128>(7, aDcSizeLumCodes);

constexpr VlcCode aDcSizeChromCodes[] = {
    {"00", 0},     {"01", 1},      {"10", 2},       {"110", 3},       {"1110", 4},
    {"1111 0", 5}, {"1111 10", 6}, {"1111 110", 7}, {"1111 1110", 8},
};
constexpr auto kDcSizeChromTable = BuildVlcTable<256>(8, aDcSizeChromCodes);

// ---------------------------------------------------------------------------
// dct_coeff_first and dct_coeff_next (Tables B.5c and B.5d), without the
// sign bit that follows each code. The escape (0000 01) and the codes that
// differ between the first and the following coefficients are placed apart.

struct CoeffCode {
    const char* pszCode;
    int iRun;
    int iLevel;
};

constexpr CoeffCode aCoeffCodes[] = {
    {"011", 1, 1},
    {"0100", 0, 2},
    {"0101", 2, 1},
    {"0010 1", 0, 3},
    {"0011 1", 3, 1},
    {"0011 0", 4, 1},
    {"0001 10", 1, 2},
    {"0001 11", 5, 1},
    {"0001 01", 6, 1},
    {"0001 00", 7, 1},
    {"0000 110", 0, 4},
    {"0000 100", 2, 2},
    {"0000 111", 8, 1},
    {"0000 101", 9, 1},
    {"0010 0110", 0, 5},
    {"0010 0001", 0, 6},
    {"0010 0101", 1, 3},
    {"0010 0100", 3, 2},
    {"0010 0111", 10, 1},
    {"0010 0011", 11, 1},
    {"0010 0010", 12, 1},
    {"0010 0000", 13, 1},
    {"0000 0010 10", 0, 7},
    {"0000 0011 00", 1, 4},
    {"0000 0010 11", 2, 3},
    {"0000 0011 11", 4, 2},
    {"0000 0010 01", 5, 2},
    {"0000 0011 10", 14, 1},
    {"0000 0011 01", 15, 1},
    {"0000 0010 00", 16, 1},
    {"0000 0001 1101", 0, 8},
    {"0000 0001 1000", 0, 9},
    {"0000 0001 0011", 0, 10},
    {"0000 0001 0000", 0, 11},
    {"0000 0001 1011", 1, 5},
    {"0000 0001 0100", 2, 4},
    {"0000 0001 1100", 3, 3},
    {"0000 0001 0010", 4, 3},
    {"0000 0001 1110", 6, 2},
    {"0000 0001 0101", 7, 2},
    {"0000 0001 0001", 8, 2},
    {"0000 0001 1111", 17, 1},
    {"0000 0001 1010", 18, 1},
    {"0000 0001 1001", 19, 1},
    {"0000 0001 0111", 20, 1},
    {"0000 0001 0110", 21, 1},
    {"0000 0000 1101 0", 0, 12},
    {"0000 0000 1100 1", 0, 13},
    {"0000 0000 1100 0", 0, 14},
    {"0000 0000 1011 1", 0, 15},
    {"0000 0000 1011 0", 1, 6},
    {"0000 0000 1010 1", 1, 7},
    {"0000 0000 1010 0", 2, 5},
    {"0000 0000 1001 1", 3, 4},
    {"0000 0000 1001 0", 5, 3},
    {"0000 0000 1000 1", 9, 2},
    {"0000 0000 1000 0", 10, 2},
    {"0000 0000 1111 1", 22, 1},
    {"0000 0000 1111 0", 23, 1},
    {"0000 0000 1110 1", 24, 1},
    {"0000 0000 1110 0", 25, 1},
    {"0000 0000 1101 1", 26, 1},
    {"0000 0000 0111 11", 0, 16},
    {"0000 0000 0111 10", 0, 17},
    {"0000 0000 0111 01", 0, 18},
    {"0000 0000 0111 00", 0, 19},
    {"0000 0000 0110 11", 0, 20},
    {"0000 0000 0110 10", 0, 21},
    {"0000 0000 0110 01", 0, 22},
    {"0000 0000 0110 00", 0, 23},
    {"0000 0000 0101 11", 0, 24},
    {"0000 0000 0101 10", 0, 25},
    {"0000 0000 0101 01", 0, 26},
    {"0000 0000 0101 00", 0, 27},
    {"0000 0000 0100 11", 0, 28},
    {"0000 0000 0100 10", 0, 29},
    {"0000 0000 0100 01", 0, 30},
    {"0000 0000 0100 00", 0, 31},
    {"0000 0000 0011 000", 0, 32},
    {"0000 0000 0010 111", 0, 33},
    {"0000 0000 0010 110", 0, 34},
    {"0000 0000 0010 101", 0, 35},
    {"0000 0000 0010 100", 0, 36},
    {"0000 0000 0010 011", 0, 37},
    {"0000 0000 0010 010", 0, 38},
    {"0000 0000 0010 001", 0, 39},
    {"0000 0000 0010 000", 0, 40},
    {"0000 0000 0011 111", 1, 8},
    {"0000 0000 0011 110", 1, 9},
    {"0000 0000 0011 101", 1, 10},
    {"0000 0000 0011 100", 1, 11},
    {"0000 0000 0011 011", 1, 12},
    {"0000 0000 0011 010", 1, 13},
    {"0000 0000 0011 001", 1, 14},
    {"0000 0000 0001 0011", 1, 15},
    {"0000 0000 0001 0010", 1, 16},
    {"0000 0000 0001 0001", 1, 17},
    {"0000 0000 0001 0000", 1, 18},
    {"0000 0000 0001 0100", 6, 3},
    {"0000 0000 0001 1010", 11, 2},
    {"0000 0000 0001 1001", 12, 2},
    {"0000 0000 0001 1000", 13, 2},
    {"0000 0000 0001 0111", 14, 2},
    {"0000 0000 0001 0110", 15, 2},
    {"0000 0000 0001 0101", 16, 2},
    {"0000 0000 0001 1111", 27, 1},
    {"0000 0000 0001 1110", 28, 1},
    {"0000 0000 0001 1101", 29, 1},
    {"0000 0000 0001 1100", 30, 1},
    {"0000 0000 0001 1011", 31, 1},
};

constexpr uint16_t CoeffEntry(int iRun, int iLevel, int iLengthField) {
    return uint16_t((iRun << 10) | (iLevel << 4) | iLengthField);
}

constexpr uint16_t COEFF_ESCAPE = CoeffEntry(RUN_ESCAPE, RUN_ESCAPE, 5);  // 0000 01
constexpr uint16_t COEFF_EOB = CoeffEntry(RUN_EOB, 0, 1);                 // 10

// One table of coefficient entries: the codes that begin with pszPrefix and
// end within iLookahead bits after it, indexed by those bits.
template <size_t N>
constexpr std::array<uint16_t, N> BuildCoeffTable(const char* pszPrefix, int iLookahead) {
    std::array<uint16_t, N> aTable{};
    aTable.fill(COEFF_INVALID);
    const int iPrefixLength = CodeLength(pszPrefix);
    const uint32_t ulPrefix = CodeBits(pszPrefix, 0);
    for (const CoeffCode& c : aCoeffCodes) {
        const int iLength = CodeLength(c.pszCode);
        const int iTail = iLength - iPrefixLength;
        if (iTail <= 0 || iTail > iLookahead) continue;
        const uint32_t ulCode = CodeBits(c.pszCode, 0);
        if ((ulCode >> iTail) != ulPrefix) continue;
        const uint32_t ulTail = ulCode & ((1u << iTail) - 1);
        PlaceCode(aTable, iLookahead, ulTail, iTail, CoeffEntry(c.iRun, c.iLevel, iLength - 1),
                  COEFF_INVALID);
    }
    return aTable;
}

// First-level table for the first byte; bytes 0 to 3 lead to the second
// level and stay invalid here.
constexpr std::array<uint16_t, 256> BuildCoeffByteTable(bool fFirst) {
    std::array<uint16_t, 256> aTable = BuildCoeffTable<256>("", 8);
    for (int i = 4; i < 8; ++i) aTable[i] = COEFF_ESCAPE;
    for (int i = 128; i < 256; ++i) {
        if (fFirst) aTable[i] = CoeffEntry(0, 1, 0);  // 1s: first coefficient only
        else if (i < 192) aTable[i] = COEFF_EOB;      // 10: end_of_block
        else aTable[i] = CoeffEntry(0, 1, 1);         // 11s
    }
    return aTable;
}

constexpr auto kCoeffFirst = BuildCoeffByteTable(true);
constexpr auto kCoeffNext = BuildCoeffByteTable(false);
constexpr auto kCoeffTab0 = BuildCoeffTable<256>("0000 0000", 8);
constexpr auto kCoeffTab1 = BuildCoeffTable<16>("0000 0001", 4);
constexpr auto kCoeffTab2 = BuildCoeffTable<4>("0000 0010", 2);
constexpr auto kCoeffTab3 = BuildCoeffTable<4>("0000 0011", 2);

}  // namespace

// ---------------------------------------------------------------------------
// The exported tables.

VlcEntry aMbAddrIncTable[2048];
MbTypeEntry aPMbTypeTable[64];
MbTypeEntry aBMbTypeTable[64];
VlcEntry aMotionCodeTable[2048];

// macroblock_type of I pictures, 2-bit look-ahead, as the quantiser flag: 1
// is intra, 01 is intra with a quantiser scale; the code length is the
// entry + 1, and 00 begins no code.
const int32_t aiIMbTypeTable[4] = {-1, 1, 0, 0};

const VlcEntry aCbpTable[512] = {COPY_512(kCbpTable, 0)};
const VlcEntry aDcSizeLumTable[128] = {COPY_128(kDcSizeLumTable, 0)};
const VlcEntry aDcSizeChromTable[256] = {COPY_256(kDcSizeChromTable, 0)};
const uint16_t ausCoeffFirst[256] = {COPY_256(kCoeffFirst, 0)};
const uint16_t ausCoeffNext[256] = {COPY_256(kCoeffNext, 0)};
const uint16_t ausCoeffTab0[256] = {COPY_256(kCoeffTab0, 0)};
const uint16_t ausCoeffTab1[16] = {COPY_16(kCoeffTab1, 0)};
const uint16_t ausCoeffTab2[4] = {COPY_4(kCoeffTab2, 0)};
const uint16_t ausCoeffTab3[4] = {COPY_4(kCoeffTab3, 0)};

// Zigzag scan position -> natural index (8 x vertical + horizontal frequency).
const int32_t aiZigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

int16_t aasSparseIdct[64][64];

void InitDecoderTables() {
    std::copy(kMbAddrIncTable.begin(), kMbAddrIncTable.end(), aMbAddrIncTable);
    std::copy(kMotionCodeTable.begin(), kMotionCodeTable.end(), aMotionCodeTable);
    std::copy(kPMbTypeTable.begin(), kPMbTypeTable.end(), aPMbTypeTable);
    std::copy(kBMbTypeTable.begin(), kBMbTypeTable.end(), aBMbTypeTable);
    BuildMacroblockCodeTables();
    BuildSparseIdctTable();
    ResetFrameStats();
}
