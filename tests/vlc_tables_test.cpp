// The variable-length code tables: lookups by code, the invalid patterns, the
// completeness of each table, and run/level decoding through the bit reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "decoder/bit_reader.h"
#include "decoder/video_stream.h"
#include "decoder/vlc_tables.h"
#include "tests/bit_writer.h"

namespace {

// The first table index that a code (written as '0'/'1', spaces allowed)
// selects in a table of iLookahead bits.
int IndexOf(const std::string& code, int iLookahead) {
    // The code's digits are packed first bit highest, then shifted left so that the code fills the
    // top of an iLookahead-bit index. For example, "010" in an 11-bit table gives iIndex 2 and
    // iLength 3, so the result is 2 << 8 = 512. Characters other than '0' and '1' are skipped. The
    // code must not be longer than iLookahead, or the shift count goes negative.
    int iIndex = 0, iLength = 0;
    for (char c : code)
        if (c == '0' || c == '1') {
            iIndex = 2 * iIndex + (c == '1');
            ++iLength;
        }
    return iIndex << (iLookahead - iLength);
}

// One expected entry, read at the first index that a code selects in its table. Invalid patterns
// expect {-1, 0}.
struct VlcCase {
    const char* pszTable;
    const VlcEntry* pTable;
    int iLookahead;
    const char* pszCode;
    VlcEntry expected;
};

const VlcCase aVlcCases[] = {
    {"address increment", aMbAddrIncTable, 11, "1", {1, 1}},
    {"address increment", aMbAddrIncTable, 11, "0000 0011 000", {33, 11}},
    {"address increment", aMbAddrIncTable, 11, "0000 0001 000", {MB_ESCAPE, 11}},
    {"address increment", aMbAddrIncTable, 11, "0000 0001 111", {MB_STUFFING, 11}},
    {"address increment", aMbAddrIncTable, 11, "0000 0000 000", {-1, 0}},
    {"address increment", aMbAddrIncTable, 11, "0000 0101 11", {16, 10}},
    {"motion code", aMotionCodeTable, 11, "1", {0, 1}},
    {"motion code", aMotionCodeTable, 11, "010", {1, 3}},
    {"motion code", aMotionCodeTable, 11, "011", {-1, 3}},
    {"motion code", aMotionCodeTable, 11, "0000 0011 000", {16, 11}},
    {"motion code", aMotionCodeTable, 11, "0000 0011 001", {-16, 11}},
    {"motion code", aMotionCodeTable, 11, "0000 0101 11", {-8, 10}},
    {"coded block pattern", aCbpTable, 9, "111", {60, 3}},
    {"coded block pattern", aCbpTable, 9, "0000 0001 0", {39, 9}},
    {"coded block pattern", aCbpTable, 9, "0011 00", {63, 6}},
    {"coded block pattern", aCbpTable, 9, "0000 0000 1", {-1, 0}},
    {"dc size luminance", aDcSizeLumTable, 7, "100", {0, 3}},
    {"dc size luminance", aDcSizeLumTable, 7, "00", {1, 2}},
    {"dc size luminance", aDcSizeLumTable, 7, "1111110", {8, 7}},
    {"dc size luminance", aDcSizeLumTable, 7, "1111111", {-1, 0}},
    {"dc size chrominance", aDcSizeChromTable, 8, "00", {0, 2}},
    {"dc size chrominance", aDcSizeChromTable, 8, "110", {3, 3}},
    {"dc size chrominance", aDcSizeChromTable, 8, "11111110", {8, 8}},
    {"dc size chrominance", aDcSizeChromTable, 8, "11111111", {-1, 0}},
};

// This test reads only the first index of each code. The completeness test below checks that every
// other index of the same code agrees.
TEST(VlcTables, LookupByCodeGivesValueAndLength) {
    for (const VlcCase& c : aVlcCases) {
        const VlcEntry& e = c.pTable[IndexOf(c.pszCode, c.iLookahead)];
        EXPECT_EQ(e.iValue, c.expected.iValue) << c.pszTable << " " << c.pszCode;
        EXPECT_EQ(e.iLength, c.expected.iLength) << c.pszTable << " " << c.pszCode;
    }
}

// Every value of a table is reached by exactly one code: all indices of one
// value agree on the length and their number is 2^(n-L). Invalid entries sit
// exactly at the listed indices, so the codes leave no other hole.
void ExpectCompleteVlcTable(const char* pszTable, const VlcEntry* pTable, int iLookahead,
                            const std::set<int>& invalid, const std::set<int>& values) {
    // Each value maps to the length seen at its first index and to how many indices carry it.
    std::map<int, std::pair<int, int>> lengthAndCount;  // value -> (length, indices)
    for (int i = 0; i < (1 << iLookahead); ++i) {
        const VlcEntry& e = pTable[i];
        // Listed invalid indices must hold exactly {-1, 0}. They are left out of the counts, so
        // they cannot be taken for a value.
        if (invalid.count(i)) {
            EXPECT_TRUE(e.iValue == -1 && e.iLength == 0) << pszTable << " index " << i;
            continue;
        }
        // An ASSERT fails out of this helper only, so the remaining tables in the calling test are
        // still checked.
        ASSERT_GE(e.iLength, 1) << pszTable << " index " << i;
        // try_emplace keeps the first length seen for a value. Each later index with that value is
        // compared against it.
        auto [it, fNew] = lengthAndCount.try_emplace(e.iValue, e.iLength, 0);
        EXPECT_EQ(it->second.first, e.iLength) << pszTable << " value " << e.iValue;
        ++it->second.second;
    }
    std::set<int> seen;
    for (const auto& [iValue, lc] : lengthAndCount) {
        seen.insert(iValue);
        // A code of length L fills 2^(n-L) indices. For example, address increment 1 has the code
        // "1", so it fills 1 << 10 = 1024 of the 2048 indices.
        EXPECT_EQ(lc.second, 1 << (iLookahead - lc.first)) << pszTable << " value " << iValue;
    }
    // Equality of the sets fails on a missing value and on an unexpected extra value alike.
    EXPECT_EQ(seen, values) << pszTable;
}

// Both ends are included: Range(1, 35) holds 35 values.
std::set<int> Range(int iFirst, int iLast) {
    std::set<int> s;
    for (int i = iFirst; i <= iLast; ++i) s.insert(i);
    return s;
}

TEST(VlcTables, EachValueHasOneCodeAndOnlyTheListedPatternsAreInvalid) {
    // Indices 8 and 15 are kept out of the invalid set because the escape and stuffing cases above
    // sit at those indices. Their entries therefore count among the values 1 to 35.
    std::set<int> invalidAddr = Range(0, 7);
    invalidAddr.merge(Range(9, 14));
    invalidAddr.merge(Range(16, 23));
    ExpectCompleteVlcTable("address increment", aMbAddrIncTable, 11, invalidAddr, Range(1, 35));
    ExpectCompleteVlcTable("motion code", aMotionCodeTable, 11, Range(0, 23), Range(-16, 16));
    // Index 1 is the invalid "0000 0000 1" case above. Value 0 has no code in this table.
    ExpectCompleteVlcTable("coded block pattern", aCbpTable, 9, {0, 1}, Range(1, 63));
    ExpectCompleteVlcTable("dc size luminance", aDcSizeLumTable, 7, {127}, Range(0, 8));
    ExpectCompleteVlcTable("dc size chrominance", aDcSizeChromTable, 8, {255}, Range(0, 8));
}

// The table is indexed by two bits, so the 1-bit code "1" fills indices 2 and 3.
TEST(VlcTables, IPictureTypeIsTheQuantiserFlag) {
    EXPECT_EQ(aiIMbTypeTable[0], -1);  // 00: no code
    EXPECT_EQ(aiIMbTypeTable[1], 1);   // 01: intra with quantiser scale, 2 bits
    EXPECT_EQ(aiIMbTypeTable[2], 0);   // 1: intra, 1 bit
    EXPECT_EQ(aiIMbTypeTable[3], 0);
}

struct MbTypeCase {
    const char* pszTable;
    const MbTypeEntry* pTable;
    const char* pszCode;
    MbTypeEntry expected;  // quant, fwd, bwd, pattern, intra, length
};

const MbTypeCase aMbTypeCases[] = {
    {"P", aPMbTypeTable, "1", {0, 1, 0, 1, 0, 1}},
    {"P", aPMbTypeTable, "01", {0, 0, 0, 1, 0, 2}},
    {"P", aPMbTypeTable, "001", {0, 1, 0, 0, 0, 3}},
    {"P", aPMbTypeTable, "00011", {0, 0, 0, 0, 1, 5}},
    {"P", aPMbTypeTable, "00010", {1, 1, 0, 1, 0, 5}},
    {"P", aPMbTypeTable, "00001", {1, 0, 0, 1, 0, 5}},
    {"P", aPMbTypeTable, "000001", {1, 0, 0, 0, 1, 6}},
    {"P", aPMbTypeTable, "000000", {-1, -1, -1, -1, -1, 0}},
    {"B", aBMbTypeTable, "10", {0, 1, 1, 0, 0, 2}},
    {"B", aBMbTypeTable, "11", {0, 1, 1, 1, 0, 2}},
    {"B", aBMbTypeTable, "010", {0, 0, 1, 0, 0, 3}},
    {"B", aBMbTypeTable, "011", {0, 0, 1, 1, 0, 3}},
    {"B", aBMbTypeTable, "0010", {0, 1, 0, 0, 0, 4}},
    {"B", aBMbTypeTable, "0011", {0, 1, 0, 1, 0, 4}},
    {"B", aBMbTypeTable, "00011", {0, 0, 0, 0, 1, 5}},
    {"B", aBMbTypeTable, "00010", {1, 1, 1, 1, 0, 5}},
    {"B", aBMbTypeTable, "000011", {1, 1, 0, 1, 0, 6}},
    {"B", aBMbTypeTable, "000010", {1, 0, 1, 1, 0, 6}},
    {"B", aBMbTypeTable, "000001", {1, 0, 0, 0, 1, 6}},
    {"B", aBMbTypeTable, "000000", {-1, -1, -1, -1, -1, 0}},
};

// Each code is checked at every index it covers in the 6-bit table.
TEST(VlcTables, MacroblockTypesGiveTheirFlags) {
    for (const MbTypeCase& c : aMbTypeCases) {
        const int iFirst = IndexOf(c.pszCode, 6);
        // A code of length L spans 1 << (6 - L) indices, and an invalid pattern (length 0) checks
        // only its own index. For example, P "001" starts at index 8 and spans 8 indices, ending
        // before 16.
        const int iEnd = iFirst + (c.expected.iLength ? 1 << (6 - c.expected.iLength) : 1);
        for (int i = iFirst; i < iEnd; ++i) {
            const MbTypeEntry& e = c.pTable[i];
            EXPECT_EQ(e.fQuant, c.expected.fQuant) << c.pszTable << " " << c.pszCode;
            EXPECT_EQ(e.fMotionFwd, c.expected.fMotionFwd) << c.pszTable << " " << c.pszCode;
            EXPECT_EQ(e.fMotionBwd, c.expected.fMotionBwd) << c.pszTable << " " << c.pszCode;
            EXPECT_EQ(e.fPattern, c.expected.fPattern) << c.pszTable << " " << c.pszCode;
            EXPECT_EQ(e.fIntra, c.expected.fIntra) << c.pszTable << " " << c.pszCode;
            EXPECT_EQ(e.iLength, c.expected.iLength) << c.pszTable << " " << c.pszCode;
        }
    }
}

TEST(VlcTables, ZigzagWalksTheAntidiagonalsAlternately) {
    // A set of size 64 shows that no position appears twice among the 64 entries.
    std::set<int> seen(aiZigzag, aiZigzag + 64);
    EXPECT_EQ(seen.size(), 64u);
    EXPECT_EQ(*seen.rbegin(), 63);
    EXPECT_EQ(aiZigzag[1], 1);  // horizontal frequency 1 comes first
    for (int i = 1; i < 64; ++i) {
        // v is the row (index / 8) and u is the column (index % 8). Their sum numbers the
        // antidiagonal.
        const int v0 = aiZigzag[i - 1] / 8, u0 = aiZigzag[i - 1] % 8;
        const int v1 = aiZigzag[i] / 8, u1 = aiZigzag[i] % 8;
        // From position 1 (v 0, u 1) on antidiagonal 1, an odd one, the next step goes down to
        // position 8 (v 1, u 0).
        if (v1 + u1 == v0 + u0) {
            // Along an antidiagonal: downwards on odd ones, upwards on even.
            EXPECT_EQ(v1 - v0, (v1 + u1) % 2 ? 1 : -1) << i;
        } else {
            // Leaving an antidiagonal must move to the very next one, so none is skipped.
            EXPECT_EQ(v1 + u1, v0 + u0 + 1) << i;
        }
    }
}

// Coefficient tables: the second-level tables are full, the first-level ones
// send bytes 0-3 to the second level, and no (run, level) has two codes.
TEST(CoeffTables, LayoutMarkersAndUniqueCodes) {
    // Entries pack run << 10, level << 4 and the code length minus 1, as decoded in collect below.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ausCoeffFirst[i], COEFF_INVALID);
        EXPECT_EQ(ausCoeffNext[i], COEFF_INVALID);
    }
    // This is the escape entry: length 6, with both the run and level fields set to RUN_ESCAPE.
    const uint16_t usEscape = (RUN_ESCAPE << 10) | (RUN_ESCAPE << 4) | 5;
    // Indices 4 to 7 are the bytes 000001xx, which all begin with the 6-bit escape prefix.
    for (int i = 4; i < 8; ++i) {
        EXPECT_EQ(ausCoeffFirst[i], usEscape);
        EXPECT_EQ(ausCoeffNext[i], usEscape);
    }
    // The two first-level tables differ only for bytes whose top bit is 1.
    for (int i = 0; i < 128; ++i) EXPECT_EQ(ausCoeffFirst[i], ausCoeffNext[i]) << i;
    for (int i = 128; i < 256; ++i) {
        // For a first coefficient, a leading 1 is run 0, level 1, with the length field 0, meaning
        // 1 bit before the sign.
        EXPECT_EQ(ausCoeffFirst[i], (0 << 10) | (1 << 4) | 0) << i;
        // Bytes 128 to 191 begin "10", which is end of block for later coefficients. Bytes 192 to
        // 255 begin "11", which is run 0, level 1 in 2 bits.
        if (i < 192) EXPECT_EQ(ausCoeffNext[i] >> 10, RUN_EOB) << i;
        else EXPECT_EQ(ausCoeffNext[i], (0 << 10) | (1 << 4) | 1) << i;
    }
    // The second-level table for prefix byte 0 leaves its first 16 indices unfilled.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(ausCoeffTab0[i], COEFF_INVALID) << i;

    // (run, level) -> how many indices hold it, and how many its code fills.
    std::map<std::pair<int, int>, std::pair<int, int>> codes;
    // Each valid entry must be longer than the prefix bits already read and must fit within the
    // prefix plus the look-ahead. iSpan is how many indices its code fills. For example, in tab1 a
    // 12-bit code spans 1 index and a 10-bit code spans 4.
    auto collect = [&](const char* pszTable, const uint16_t* pTable, int iFirst, int iEnd,
                       int iPrefixBits, int iLookahead) {
        for (int i = iFirst; i < iEnd; ++i) {
            const uint16_t e = pTable[i];
            ASSERT_NE(e, COEFF_INVALID) << pszTable << " " << i;
            const int iLength = (e & 0xF) + 1;
            ASSERT_GT(iLength, iPrefixBits) << pszTable << " " << i;
            ASSERT_LE(iLength, iPrefixBits + iLookahead) << pszTable << " " << i;
            const int iSpan = 1 << (iPrefixBits + iLookahead - iLength);
            // The first sight of a (run, level) pair stores count 0 and its span. A second code of
            // a different length for the same pair fails the span check. A second code of the same
            // length shows up as a count above the span.
            auto [it, fNew] = codes.try_emplace({e >> 10, (e >> 4) & 0x3F}, 0, iSpan);
            EXPECT_EQ(it->second.second, iSpan) << pszTable << " " << i;
            ++it->second.first;
        }
    };
    // Indices 0 to 7 and 128 to 255 of the next table were checked above, so only 8 to 127 are
    // collected here.
    collect("next", ausCoeffNext, 8, 128, 0, 8);
    collect("tab0", ausCoeffTab0, 16, 256, 8, 8);
    collect("tab1", ausCoeffTab1, 0, 16, 8, 4);
    collect("tab2", ausCoeffTab2, 0, 4, 8, 2);
    collect("tab3", ausCoeffTab3, 0, 4, 8, 2);

    // The standard codes, by run, the levels 1 to this number (run 0 level 1
    // is the 1s / 11s code placed apart above).
    const int aiMaxLevel[32] = {40, 18, 5, 4, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2,
                                2,  1,  1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    // The expected pairs come from aiMaxLevel, for example run 1 with levels 1 to 18. Run 0, level
    // 1 is left out.
    std::set<std::pair<int, int>> expected, found;
    for (int iRun = 0; iRun < 32; ++iRun)
        for (int iLevel = iRun == 0 ? 2 : 1; iLevel <= aiMaxLevel[iRun]; ++iLevel)
            expected.insert({iRun, iLevel});
    for (const auto& [runLevel, counts] : codes) {
        found.insert(runLevel);
        // A count equal to the span means every index holding the pair belongs to one code.
        EXPECT_EQ(counts.first, counts.second)
            << "run " << runLevel.first << " level " << runLevel.second << " has a second code";
    }
    EXPECT_EQ(found, expected);
}

// Run/level decoding through the bit reader, over bytes given by a BitWriter.
class RunLevelDecoding : public ::testing::Test {
  protected:
    void SetUp() override { pStream = CreateVideoStream(STREAM_BUFFER_BYTES); }
    // The globals are cleared before the stream is destroyed, so the next test never finds a
    // closed file or a freed stream in them.
    void TearDown() override {
        if (pFile) std::fclose(pFile);
        pfileMovie = nullptr;
        pCurrentStream = nullptr;
        DestroyVideoStream(pStream);
    }
    // Each call opens a new FILE, so the previous one must already be closed, as the loop test
    // does.
    void Feed(const BitWriter& w) {
        bytes = w.bytes;
        // Eight zero bytes past the code let the reader fetch whole words beyond its end.
        bytes.resize(bytes.size() + 8, 0);  // room for the look-ahead
        // fmemopen reads straight from bytes, so that vector must stay unchanged while pFile is
        // open.
        pFile = fmemopen(bytes.data(), bytes.size(), "rb");
        ASSERT_NE(pFile, nullptr);
        ResetBitReader();
        hwndClient = nullptr;  // the end of the data posts to nobody
        pfileMovie = pFile;
        pCurrentStream = pStream;
        RestoreBitReader(pStream);
        RefillBuffer();
        // This records the bits available after the first refill. BitsConsumed subtracts what is
        // still left from it.
        iStartBits = iWordsLeft * 32 - iBitOffset;
    }
    int BitsConsumed() const { return iStartBits - (iWordsLeft * 32 - iBitOffset); }

    VideoStream* pStream = nullptr;
    FILE* pFile = nullptr;
    std::vector<uint8_t> bytes;
    int iStartBits = 0;
};

// fFirst selects the first-coefficient codes. iBits is both the reported length and the bits that
// must be consumed.
struct RunLevelCase {
    const char* pszCode;  // '0'/'1', spaces ignored
    int fFirst;
    int iRun;
    int iLevel;
    int iBits;
};

// With fFirst 0, "10" is end of block and consumes 0 bits. The escape costs 6 + 6 + 8 = 20 bits,
// or 28 with a 16-bit level. Its 8-bit level is read as two's complement, so 10000001 gives -127.
const RunLevelCase aRunLevelCases[] = {
    {"1 0", 1, 0, 1, 2},
    {"1 1", 1, 0, -1, 2},
    {"10", 0, RUN_EOB, 0, 0},
    {"11 0", 0, 0, 1, 3},
    {"11 1", 0, 0, -1, 3},
    {"011 1", 0, 1, -1, 4},
    {"0010 0110 0", 1, 0, 5, 9},
    {"0000 0010 10 1", 0, 0, -7, 11},
    {"0000 0011 11 0", 0, 4, 2, 11},
    {"0000 0001 1101 0", 0, 0, 8, 13},
    {"0000 0000 1101 0 1", 0, 0, -12, 14},
    {"0000 0000 0111 11 0", 0, 0, 16, 15},
    {"0000 0000 0011 001 1", 0, 1, -14, 16},
    {"0000 0000 0001 0000 0", 0, 1, 18, 17},
    {"0000 0000 0001 1011 1", 1, 31, -1, 17},
    // Escape: 0000 01, 6-bit run, then an 8- or 16-bit level.
    {"0000 01 000101 00000001", 0, 5, 1, 20},
    {"0000 01 111111 11111111", 1, 63, -1, 20},
    {"0000 01 000011 10000001", 0, 3, -127, 20},
    {"0000 01 000000 00000000 10000000", 0, 0, 128, 28},
    {"0000 01 000010 10000000 01111111", 0, 2, -129, 28},
    {"0000 01 000001 10000000 10000000", 0, 1, -128, 28},
    // Patterns that begin no code: run 63, level 63 with the 17th bit as sign.
    {"0000 0000 0000 0000 0", 0, 63, 63, 17},
    {"0000 0000 0000 1010 1", 1, 63, -63, 17},
};

TEST_F(RunLevelDecoding, DecodesAndConsumesEachKindOfCode) {
    for (const RunLevelCase& c : aRunLevelCases) {
        BitWriter w;
        // The trailing bits check that the decoder neither consumes nor depends on bits past the
        // code.
        w.Code(c.pszCode).Code("1010 1010");  // what follows must not matter
        Feed(w);
        const RunLevel rl = DecodeRunLevel(c.fFirst);
        EXPECT_EQ(rl.iRun, c.iRun) << c.pszCode;
        EXPECT_EQ(rl.iLevel, c.iLevel) << c.pszCode;
        EXPECT_EQ(rl.iBits, c.iBits) << c.pszCode;
        EXPECT_EQ(BitsConsumed(), c.iBits) << c.pszCode;
        // Clearing pFile after closing it keeps TearDown from closing the same FILE again.
        std::fclose(pFile);
        pFile = nullptr;
    }
}

TEST_F(RunLevelDecoding, ReadsAcrossWordBoundaries) {
    // A 28-bit escape that starts in the middle of the first word.
    BitWriter w;
    // Twenty zero bits put the 28-bit escape across the first 32-bit word boundary.
    w.Put(0, 20).Code("0000 01 000111 10000000 00000001");
    Feed(w);
    FlushBits(20);
    const RunLevel rl = DecodeRunLevel(0);
    EXPECT_EQ(rl.iRun, 7);
    EXPECT_EQ(rl.iLevel, -255);
    // The total is 20 flushed bits plus 28 decoded bits, which makes 48. The level 10000000
    // 00000001 gives -255.
    EXPECT_EQ(BitsConsumed(), 48);
}

}  // namespace
