// Macroblock layer: address increments with escapes and stuffing, the range
// test, skipped macroblocks, motion vector reconstruction, the r fields,
// predictor rules, gray output and the handling of unusable codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bit_writer.h"
#include "decoder/macroblock.h"
#include "decoder/video_stream.h"
#include "decoder/vlc_tables.h"
#include "movie_fixture.h"
#include "output/color_tables.h"

namespace {

constexpr int MB_W = 22;
constexpr int MB_H = 18;
constexpr int MB_COUNT = MB_W * MB_H;
// Follows every macroblock; the reader must stand exactly on it afterwards.
// Its first 11 bits begin no address increment code.
constexpr uint32_t MARKER = 0x0015A5C3;

const std::string ESCAPE = "0000 0001 000";
const std::string STUFFING = "0000 0001 111";

std::string Repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

// The bits of the code that a lookup table with iBits of look-ahead decodes
// to iValue.
std::string CodeOf(const VlcEntry* pTable, int iBits, int iValue) {
    for (int i = 0; i < (1 << iBits); ++i) {
        const VlcEntry& e = pTable[i];
        if (e.iLength > 0 && e.iValue == iValue) {
            std::string s;
            for (int b = iBits - 1; b >= iBits - e.iLength; --b) s += ((i >> b) & 1) ? '1' : '0';
            return s;
        }
    }
    ADD_FAILURE() << "no code for " << iValue;
    return "";
}
std::string Increment(int n) { return CodeOf(aMbAddrIncTable, 11, n); }
std::string Pattern(int n) { return CodeOf(aCbpTable, 9, n); }

// Six intra blocks with DC size 0 and no AC coefficients: at a slice start
// every sample becomes (1024 + 4) >> 3 = 128.
const std::string INTRA_BLOCKS = "100 10 100 10 100 10 100 10 00 10 00 10";
// A non-intra block whose only coefficient is level +1 at scan position 0:
// with the default matrix and scale 8 it adds 3 to every sample.
const std::string PLUS_THREE_BLOCK = "10 10";

// The 384 samples of one macroblock: luminance, then Cb and Cr.
std::vector<uint8_t> MbSamples(const PictImage* pPict, int iAddress) {
    const int iRow = iAddress / MB_W, iCol = iAddress % MB_W;
    std::vector<uint8_t> v;
    for (int y = 0; y < 16; ++y) {
        const uint8_t* pb = pPict->pbY + (16 * iRow + y) * 16 * MB_W + 16 * iCol;
        v.insert(v.end(), pb, pb + 16);
    }
    for (const uint8_t* pbPlane : {pPict->pbCb, pPict->pbCr})
        for (int y = 0; y < 8; ++y) {
            const uint8_t* pb = pbPlane + (8 * iRow + y) * 8 * MB_W + 8 * iCol;
            v.insert(v.end(), pb, pb + 8);
        }
    return v;
}

std::vector<uint8_t> Luminance(const std::vector<uint8_t>& mb) {
    return {mb.begin(), mb.begin() + 256};
}
std::vector<uint8_t> Chrominance(const std::vector<uint8_t>& mb) {
    return {mb.begin() + 256, mb.end()};
}
std::vector<uint8_t> Plus(std::vector<uint8_t> v, int d) {
    for (uint8_t& b : v) b = uint8_t(std::min(b + d, 255));
    return v;
}

class MacroblockTest : public ::testing::Test {
  protected:
    std::unique_ptr<MemoryMovie> pMovie;
    VideoStream* p = nullptr;
    PictImage* pPast = nullptr;
    PictImage* pFuture = nullptr;
    PictImage* pCurrent = nullptr;
    PictImage* pOriginal = nullptr;  // a copy of the current picture before decoding
    int iSavedOutputMode = 0;

    void SetUp() override { iSavedOutputMode = iOutputMode; }
    void TearDown() override {
        iOutputMode = iSavedOutputMode;
        pMovie.reset();
    }

    // Loads the bits followed by the marker and sets up a picture of the
    // given type at the start of a slice on the first row; tests change
    // fields afterwards as they need.
    void Start(int iPictType, const std::string& bits) {
        BitWriter w;
        w.Code(bits).Put(MARKER, 32);
        pMovie.reset();  // its destructor clears the reader's file
        pMovie = std::make_unique<MemoryMovie>(w.bytes);
        p = pMovie->pStream;
        p->iWidth = 16 * MB_W;
        p->iHeight = 16 * MB_H;
        p->iMbWidth = MB_W;
        p->iMbHeight = MB_H;
        for (int i = 0; i < 4; ++i) {
            PictImage* pPict = CreatePictImage(16 * MB_W, 16 * MB_H);
            std::mt19937 rng(i == 3 ? 2 : i);  // the original is a copy of the current
            const int cY = 256 * MB_COUNT;
            for (int k = 0; k < cY; ++k) pPict->pbY[k] = uint8_t(rng());
            for (int k = 0; k < cY / 4; ++k) pPict->pbCb[k] = uint8_t(rng());
            for (int k = 0; k < cY / 4; ++k) pPict->pbCr[k] = uint8_t(rng());
            p->appictStore[i] = pPict;
        }
        pPast = p->ppictPast = p->appictStore[0];
        pFuture = p->ppictFuture = p->appictStore[1];
        pCurrent = p->ppictCurrent = p->appictStore[2];
        pOriginal = p->appictStore[3];
        p->iPictType = iPictType;
        p->iFwdRSize = p->iBwdRSize = 0;
        p->iFwdF = p->iBwdF = 1;
        p->iQuantScale = 8;
        p->iPastMbAddress = -1;
        p->iMbAddress = -1;
        p->iPastIntraAddress = -2;
        p->sDcPredY = p->sDcPredCb = p->sDcPredCr = 1024;
        iOutputMode = OUTPUT_COLOR;
        pMovie->Enter();
    }
    // Decodes one macroblock; when it succeeds, the reader must stand on the
    // marker.
    int Decode() {
        const int iResult = DecodeMacroblock(p);
        if (iResult == 1) {
            EXPECT_EQ(ShowBits32(), MARKER) << "bits consumed wrongly";
        }
        return iResult;
    }
};

TEST_F(MacroblockTest, AddressIncrementEscapesStuffingAndRangeTest) {
    struct Case {
        const char* pszName;
        int iStart;
        std::string increment;
        int iAddress;
        int iResult;
    };
    const Case cases[] = {
        {"increment 1 skips nothing", 4, "1", 5, 1},
        {"eight escapes and 1 move by 265", -1, Repeat(ESCAPE, 8) + "1", 264, 1},
        {"stuffing changes nothing", 4, Repeat(STUFFING, 2) + "1", 5, 1},
        {"an escape and stuffing mixed", 10, STUFFING + ESCAPE + Increment(2), 45, 1},
        {"last macroblock accepted", MB_COUNT - 2, "1", MB_COUNT - 1, 1},
        {"one beyond the last refused", MB_COUNT - 1, "1", MB_COUNT, -1},
        {"invalid code at slice start falls below 0", -1, "", -2, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // A refused address reads nothing after the increment.
        Start(PICT_I, c.increment + (c.iResult == 1 ? "1" + INTRA_BLOCKS : ""));
        p->iMbAddress = c.iStart;
        p->iPastMbAddress = c.iStart;
        EXPECT_EQ(DecodeMacroblock(p), c.iResult);
        EXPECT_EQ(p->iMbAddress, c.iAddress);
        EXPECT_EQ(ShowBits32(), MARKER);
        if (c.iResult == 1) {
            EXPECT_EQ(p->iPastMbAddress, c.iAddress);
            EXPECT_EQ(p->iPastIntraAddress, c.iAddress);
            EXPECT_EQ(MbSamples(pCurrent, c.iAddress), std::vector<uint8_t>(384, 128));
        }
    }
}

TEST_F(MacroblockTest, SkippedPMacroblocksAreCopiedAndResetForwardPredictors) {
    // Coded macroblocks 4 and 7, so 5 and 6 are skipped; 7 uses a motion
    // code 0, whose vector is the (reset) predictor.
    for (int iMode : {OUTPUT_COLOR, OUTPUT_GRAY}) {
        SCOPED_TRACE(iMode);
        Start(PICT_P, Increment(3) + "001" + "1" + "1");
        iOutputMode = iMode;
        p->iMbAddress = p->iPastMbAddress = 4;
        p->iReconRightFwdPrev = 5;
        p->iReconDownFwdPrev = -3;
        ASSERT_EQ(Decode(), 1);
        EXPECT_EQ(MbSamples(pCurrent, 5), MbSamples(pFuture, 5));  // chrominance in gray too
        EXPECT_EQ(MbSamples(pCurrent, 6), MbSamples(pFuture, 6));
        EXPECT_EQ(Luminance(MbSamples(pCurrent, 7)), Luminance(MbSamples(pFuture, 7)));
        EXPECT_EQ(MbSamples(pCurrent, 4), MbSamples(pOriginal, 4));
        EXPECT_EQ(MbSamples(pCurrent, 8), MbSamples(pOriginal, 8));
        EXPECT_EQ(p->iReconRightFwdPrev, 0);
        EXPECT_EQ(p->iReconDownFwdPrev, 0);
    }
}

TEST_F(MacroblockTest, FirstCodedMacroblockAtAddressThreeSkipsTheOnesBefore) {
    // After a picture header the last address is -1, so macroblocks 0 to 2
    // are skipped: copied in P pictures, predicted in B pictures (here
    // forward with vector (0, 0)), left alone in I and D pictures.
    enum Source { UNCHANGED, FROM_PAST, FROM_FUTURE, GRAY_128 };
    struct Case {
        int iPictType;
        std::string body;
        Source skipped;
        Source coded;
    };
    const Case cases[] = {
        {PICT_I, "1" + INTRA_BLOCKS, UNCHANGED, GRAY_128},
        {PICT_D, "1 100 100 100 100 00 00 1", UNCHANGED, GRAY_128},
        {PICT_P, "001 1 1", FROM_FUTURE, FROM_FUTURE},
        {PICT_B, "0010 1 1", FROM_PAST, FROM_PAST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iPictType);
        Start(c.iPictType, Increment(4) + c.body);
        p->fPrevMotionFwd = 1;
        p->fPrevMotionBwd = 0;
        ASSERT_EQ(Decode(), 1);
        EXPECT_EQ(p->iMbAddress, 3);
        EXPECT_EQ(p->iPastMbAddress, 3);
        auto expected = [&](Source s, int a) {
            switch (s) {
            case FROM_PAST: return MbSamples(pPast, a);
            case FROM_FUTURE: return MbSamples(pFuture, a);
            case GRAY_128: return std::vector<uint8_t>(384, 128);
            default: return MbSamples(pOriginal, a);
            }
        };
        for (int a = 0; a < 3; ++a) EXPECT_EQ(MbSamples(pCurrent, a), expected(c.skipped, a)) << a;
        EXPECT_EQ(MbSamples(pCurrent, 3), expected(c.coded, 3));
        EXPECT_EQ(MbSamples(pCurrent, 4), MbSamples(pOriginal, 4));
    }
}

TEST(MotionVectors, ReconstructionWrapsAndScalesFullPelVectors) {
    struct Case {
        int iRSize;
        int fFullPel;
        int iPrev, iCode, iR;
        int iVector, iNewPrev;
    };
    const Case cases[] = {
        {0, 0, 15, 2, 0, -15, -15},   // 17 is outside -16..15: 15 + (2 - 32)
        {0, 0, -16, -1, 0, 15, 15},   // -17 wraps the other way
        {0, 1, 0, 3, 0, 6, 3},        // full pel: predictor 3, vector 6 half-pels
        {0, 0, 4, 0, 0, 4, 4},        // code 0 repeats the predictor
        {1, 0, 0, 1, 0, 1, 1},        // f 2: complement 1
        {1, 0, 0, 1, 1, 2, 2},        // complement 0
        {1, 0, 0, -3, 1, -6, -6},
        {2, 0, 60, 2, 0, -63, -63},   // f 4: 65 wraps to 60 + 5 - 128
        {2, 0, -60, -2, 0, 63, 63},
        {6, 0, 0, 16, 63, -1024, -1024},  // f 64: 1024 is just outside and wraps
    };
    VideoStream* p = CreateVideoStream(64);
    ASSERT_NE(p, nullptr);
    pCurrentStream = p;
    // Each case runs on each of the four components in turn; the other three
    // have code 0 and predictor 0 and must stay 0.
    for (const Case& c : cases) {
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(::testing::Message() << "prev " << c.iPrev << " code " << c.iCode
                                              << " component " << k);
            p->iFwdRSize = p->iBwdRSize = c.iRSize;
            p->iFwdF = p->iBwdF = 1 << c.iRSize;
            p->fFullPelFwd = p->fFullPelBwd = c.fFullPel;
            int* apiCode[4] = {&p->iMotionHFwdCode, &p->iMotionVFwdCode, &p->iMotionHBwdCode,
                               &p->iMotionVBwdCode};
            int* apiR[4] = {&p->iMotionHFwdR, &p->iMotionVFwdR, &p->iMotionHBwdR,
                            &p->iMotionVBwdR};
            int* apiPrev[4] = {&p->iReconRightFwdPrev, &p->iReconDownFwdPrev,
                               &p->iReconRightBwdPrev, &p->iReconDownBwdPrev};
            for (int j = 0; j < 4; ++j) {
                *apiCode[j] = j == k ? c.iCode : 0;
                *apiR[j] = j == k ? c.iR : 0;
                *apiPrev[j] = j == k ? c.iPrev : 0;
            }
            int aiVector[4];
            ReconMotionFwd(&aiVector[0], &aiVector[1]);
            ReconMotionBwd(&aiVector[2], &aiVector[3]);
            for (int j = 0; j < 4; ++j) {
                EXPECT_EQ(aiVector[j], j == k ? c.iVector : 0) << "vector " << j;
                EXPECT_EQ(*apiPrev[j], j == k ? c.iNewPrev : 0) << "predictor " << j;
            }
        }
    }
    DestroyVideoStream(p);
    pCurrentStream = nullptr;
}

TEST_F(MacroblockTest, RFieldReadOnlyWhenFIsNotOneAndCodeIsNotZero) {
    struct Case {
        int iRSize;
        std::string motion;
        int iHR, iVR;         // 7 = left as it was
        int iRight, iDown;    // new forward predictors
    };
    const Case cases[] = {
        {1, "1 010 1", 7, 1, 0, 2},      // code 0 reads no r; code 1 reads one bit
        {0, "010 011", 7, 7, 1, -1},     // f 1 never reads r
        {2, "011 10 1", 2, 7, -3, 0},    // f 4: two r bits, complement 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.motion);
        Start(PICT_P, "1 001 " + c.motion);
        p->iFwdRSize = c.iRSize;
        p->iFwdF = 1 << c.iRSize;
        p->iMotionHFwdR = p->iMotionVFwdR = 7;
        ASSERT_EQ(Decode(), 1);
        EXPECT_EQ(p->iMotionHFwdR, c.iHR);
        EXPECT_EQ(p->iMotionVFwdR, c.iVR);
        EXPECT_EQ(p->iReconRightFwdPrev, c.iRight);
        EXPECT_EQ(p->iReconDownFwdPrev, c.iDown);
    }
}

TEST_F(MacroblockTest, PMacroblockWithoutMotionCompensationAddsResidualToCoLocatedBlock) {
    Start(PICT_P, "1 01" + Pattern(32) + PLUS_THREE_BLOCK);
    p->iReconRightFwdPrev = 4;
    p->iReconDownFwdPrev = 4;
    ASSERT_EQ(Decode(), 1);
    EXPECT_EQ(p->iReconRightFwdPrev, 0);
    EXPECT_EQ(p->iReconDownFwdPrev, 0);
    std::vector<uint8_t> expected = MbSamples(pFuture, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) expected[16 * y + x] = uint8_t(std::min(expected[16 * y + x] + 3, 255));
    EXPECT_EQ(MbSamples(pCurrent, 0), expected);
}

TEST_F(MacroblockTest, BPictureDirectionsAndPredictors) {
    struct Case {
        const char* pszName;
        std::string body;
        int aiPrev[4];  // right/down forward, right/down backward afterwards
        int fPrevFwd, fPrevBwd;
    };
    // Before each case: predictors (5, -3, 7, 2), both directions set.
    const Case cases[] = {
        {"backward only keeps the forward predictors", "010 010 1", {5, -3, 8, 2}, 0, 1},
        {"forward only keeps the backward predictors", "0010 1 011", {5, -4, 7, 2}, 1, 0},
        {"interpolated moves both", "10 1 1 011 1", {5, -3, 6, 2}, 1, 1},
        {"intra clears all four", "00011" + INTRA_BLOCKS, {0, 0, 0, 0}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        Start(PICT_B, "1 " + c.body);
        p->iReconRightFwdPrev = 5;
        p->iReconDownFwdPrev = -3;
        p->iReconRightBwdPrev = 7;
        p->iReconDownBwdPrev = 2;
        p->fPrevMotionFwd = p->fPrevMotionBwd = 1;
        ASSERT_EQ(Decode(), 1);
        EXPECT_EQ(p->iReconRightFwdPrev, c.aiPrev[0]);
        EXPECT_EQ(p->iReconDownFwdPrev, c.aiPrev[1]);
        EXPECT_EQ(p->iReconRightBwdPrev, c.aiPrev[2]);
        EXPECT_EQ(p->iReconDownBwdPrev, c.aiPrev[3]);
        EXPECT_EQ(p->fPrevMotionFwd, c.fPrevFwd);
        EXPECT_EQ(p->fPrevMotionBwd, c.fPrevBwd);
    }
}

TEST_F(MacroblockTest, GrayOutputParsesChrominanceBlocksWithoutWritingThem) {
    // Pattern 0b000011: only the two chrominance blocks are coded.
    for (int iMode : {OUTPUT_GRAY, OUTPUT_COLOR}) {
        SCOPED_TRACE(iMode);
        Start(PICT_P, "1 01" + Pattern(3) + PLUS_THREE_BLOCK + PLUS_THREE_BLOCK);
        iOutputMode = iMode;
        ASSERT_EQ(Decode(), 1);
        const std::vector<uint8_t> mb = MbSamples(pCurrent, 0);
        EXPECT_EQ(Luminance(mb), Luminance(MbSamples(pFuture, 0)));
        const std::vector<uint8_t> expected =
            iMode == OUTPUT_GRAY ? Chrominance(MbSamples(pOriginal, 0))
                                 : Plus(Chrominance(MbSamples(pFuture, 0)), 3);
        EXPECT_EQ(Chrominance(mb), expected);
    }
}

TEST_F(MacroblockTest, InvalidPMacroblockTypeDecodesAsIntraAndReusesMotionCodes) {
    // The type pattern 000000 consumes nothing, reads no further syntax,
    // decodes as intra and moves the forward predictors by the previous
    // macroblock's motion codes. The six zeros belong to block 0: DC size 1
    // with differential -1, then an escaped run 0 level 1 and end of block.
    const std::string block0 = "00 0 000001 000000 00000001 10";
    Start(PICT_P, "1 " + block0 + "100 10 100 10 100 10 00 10 00 10");
    p->iMotionHFwdCode = 1;
    p->iMotionVFwdCode = -1;
    p->iReconRightFwdPrev = p->iReconDownFwdPrev = 0;
    p->iCodedBlockPattern = 5;
    ASSERT_EQ(Decode(), 1);
    EXPECT_EQ(p->fMbIntra, 1);
    EXPECT_EQ(p->iCodedBlockPattern, 0);
    EXPECT_EQ(p->iPastIntraAddress, 0);
    EXPECT_EQ(p->iReconRightFwdPrev, 1);
    EXPECT_EQ(p->iReconDownFwdPrev, -1);
}

TEST_F(MacroblockTest, VectorInDirectionWithForbiddenFCodeIsRefused) {
    struct Case {
        int iPictType;
        int iFwdRSize, iBwdRSize;
        std::string body;
        int iResult;
    };
    const Case cases[] = {
        {PICT_P, -1, 0, "001 1 1", -1},                           // forward vector
        {PICT_P, -1, 0, "01" + Pattern(32) + PLUS_THREE_BLOCK, 1},  // no vector needed
        {PICT_B, 0, -1, "010 1 1", -1},                           // backward vector
        {PICT_B, 0, -1, "0010 1 1", 1},                           // forward only
        {PICT_B, -1, -1, "00011" + INTRA_BLOCKS, 1},              // intra
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Start(c.iPictType, "1 " + c.body);
        p->iFwdRSize = c.iFwdRSize;
        p->iFwdF = c.iFwdRSize < 0 ? 0 : 1 << c.iFwdRSize;
        p->iBwdRSize = c.iBwdRSize;
        p->iBwdF = c.iBwdRSize < 0 ? 0 : 1 << c.iBwdRSize;
        EXPECT_EQ(Decode(), c.iResult);
    }
}

TEST_F(MacroblockTest, UnknownPictureTypeIsRefused) {
    for (int iType : {0, 5, 7}) {
        Start(iType, "1 1" + INTRA_BLOCKS);
        EXPECT_EQ(DecodeMacroblock(p), -1) << iType;
        EXPECT_EQ(MbSamples(pCurrent, 0), MbSamples(pOriginal, 0));
    }
}

}  // namespace
