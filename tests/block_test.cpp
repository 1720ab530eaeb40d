// The block layer: DC differentials and predictors, dequantisation, the two
// shortcuts around the inverse DCT, D-picture blocks, damaged data, and
// SkipBlock reading exactly what DecodeBlock reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "decoder/bit_reader.h"
#include "decoder/bit_reader_local.h"
#include "decoder/block.h"
#include "decoder/idct.h"
#include "decoder/video_stream.h"
#include "decoder/vlc_tables.h"
#include "tests/bit_writer.h"

namespace {

// A stream with the macroblock state a slice would leave, and the process-wide
// reader over bits crafted with a BitWriter.
class BlockLayer : public ::testing::Test {
  protected:
    void SetUp() override {
        pStream = CreateVideoStream(STREAM_BUFFER_BYTES);
        ASSERT_NE(pStream, nullptr);
        pStream->iPictType = PICT_I;
        pStream->fMbIntra = 1;
        pStream->iQuantScale = 1;
        pStream->iMbAddress = 0;
        pStream->iPastIntraAddress = -2;  // slice start
        pStream->sDcPredY = pStream->sDcPredCb = pStream->sDcPredCr = 1024;
    }
    void TearDown() override {
        CloseFile();
        pfileMovie = nullptr;
        pCurrentStream = nullptr;
        DestroyVideoStream(pStream);
    }
    void CloseFile() {
        if (pFile) std::fclose(pFile);
        pFile = nullptr;
    }
    void Feed(const std::vector<uint8_t>& data) {
        CloseFile();
        bytes = data;
        pFile = fmemopen(bytes.data(), bytes.size(), "rb");
        ASSERT_NE(pFile, nullptr);
        ResetBitReader();
        hwndClient = nullptr;  // the end of the data posts to nobody
        pfileMovie = pFile;
        pCurrentStream = pStream;
        pStream->pulSavedWord = pStream->pulBuffer;
        pStream->iSavedWordsLeft = 0;
        pStream->iSavedBitOffset = 0;
        RestoreBitReader(pStream);
        RefillBuffer();
        iStartBits = iWordsLeft * 32 - iBitOffset;
    }
    void Feed(const BitWriter& w) { Feed(w.bytes); }
    // Bits read since Feed; the count survives refills, which move the words.
    int BitsConsumed() const { return iStartBits - (iWordsLeft * 32 - iBitOffset); }

    void ExpectAll(int iValue, const char* pszWhat) {
        for (int k = 0; k < 64; ++k)
            ASSERT_EQ(pStream->asBlock[k], iValue) << pszWhat << " at " << k;
    }
    void ExpectBlock(const int16_t* psExpected, const char* pszWhat) {
        for (int k = 0; k < 64; ++k)
            ASSERT_EQ(pStream->asBlock[k], psExpected[k]) << pszWhat << " at " << k;
    }

    VideoStream* pStream = nullptr;
    FILE* pFile = nullptr;
    std::vector<uint8_t> bytes;
    int iStartBits = 0;
};

struct DcCase {
    int iBlock;
    const char* pszBits;  // size code and differential
    int iDc;              // differential x 8 + 1024
    int iBits;
};

const DcCase aDcCases[] = {
    {0, "100", 1024, 3},                       // size 0
    {0, "101 010", 1024 - 5 * 8, 6},           // size 3, 010: -5
    {0, "101 110", 1024 + 6 * 8, 6},           // size 3, 110: 6
    {0, "00 0", 1024 - 8, 3},                  // size 1, 0: -1
    {3, "1111110 00000000", 1024 - 255 * 8, 15},
    {0, "1111110 11111111", 1024 + 255 * 8, 15},
    {4, "00", 1024, 2},                        // chrominance size 0
    {5, "01 1", 1024 + 8, 3},                  // size 1, 1: 1
    {4, "11111110 00000001", 1024 - 254 * 8, 16},
    {5, "110 011", 1024 - 4 * 8, 6},           // size 3, 011: -4
};

TEST_F(BlockLayer, DcDifferentialSetsPredictorAndFillsTheBlock) {
    for (const DcCase& c : aDcCases) {
        pStream->sDcPredY = pStream->sDcPredCb = pStream->sDcPredCr = 1024;
        BitWriter w;
        w.Code(c.pszBits).Code("10");  // end of block
        Feed(w);
        DecodeBlock(c.iBlock);
        const int16_t sPred = c.iBlock < 4    ? pStream->sDcPredY
                              : c.iBlock == 4 ? pStream->sDcPredCb
                                              : pStream->sDcPredCr;
        EXPECT_EQ(sPred, c.iDc) << c.pszBits;
        EXPECT_EQ(BitsConsumed(), c.iBits + 2) << c.pszBits;
        ExpectAll((c.iDc + 4) >> 3, c.pszBits);
    }
}

struct PredictorCase {
    int iBlock;
    int iMbAddress;
    int iPastIntraAddress;
    int iExpected;
};

TEST_F(BlockLayer, PredictorRestartsAfterAGapExceptForBlocks1To3) {
    const PredictorCase aCases[] = {
        {0, 5, 4, 200},  {0, 5, 3, 1024}, {0, 0, -2, 1024}, {2, 5, 3, 200},
        {4, 5, 4, 300},  {4, 5, 3, 1024}, {5, 5, 4, 400},   {5, 9, -2, 1024},
    };
    for (const PredictorCase& c : aCases) {
        pStream->sDcPredY = 200;
        pStream->sDcPredCb = 300;
        pStream->sDcPredCr = 400;
        pStream->iMbAddress = c.iMbAddress;
        pStream->iPastIntraAddress = c.iPastIntraAddress;
        BitWriter w;
        w.Code(c.iBlock < 4 ? "100" : "00").Code("10");  // size 0, end of block
        Feed(w);
        DecodeBlock(c.iBlock);
        EXPECT_EQ(pStream->asBlock[0], (c.iExpected + 4) >> 3) << "block " << c.iBlock;
        EXPECT_EQ(pStream->sDcPredY, c.iBlock < 4 ? c.iExpected : 200) << "block " << c.iBlock;
        EXPECT_EQ(pStream->sDcPredCb, c.iBlock == 4 ? c.iExpected : 300) << "block " << c.iBlock;
        EXPECT_EQ(pStream->sDcPredCr, c.iBlock == 5 ? c.iExpected : 400) << "block " << c.iBlock;
    }
}

TEST_F(BlockLayer, DcOnlyBlockIsTheRoundedEighthEverywhere) {
    struct {
        int iDc, iValue;
    } const aCases[] = {{1024, 128}, {-8, -1}, {4, 1}, {-4, 0}, {-5, -1}, {3, 0}, {-2040, -255}};
    for (const auto& c : aCases) {
        // Block 1 always continues from sDcPredY; size 0 keeps it as the DC.
        pStream->sDcPredY = int16_t(c.iDc);
        BitWriter w;
        w.Code("100 10");
        Feed(w);
        DecodeBlock(1);
        ExpectAll(c.iValue, "DC-only block");
        // The shortcut agrees with the full transform.
        int16_t asTransformed[64] = {int16_t(c.iDc)};
        InverseDct(asTransformed);
        ExpectBlock(asTransformed, "DC-only block against the transform");
    }
}

struct DequantCase {
    int iScale, iWeight, iLevel, iExpected;
};

TEST(Dequantisation, IntraShiftsDownAndMakesNonzeroValuesOdd) {
    const DequantCase aCases[] = {
        {2, 20, 1, 5}, {2, 20, -1, -5}, {2, 16, 1, 3}, {2, 16, -1, -3},
        {1, 9, -1, -1}, {1, 7, 1, 0},   {1, 7, -1, -1}, {31, 255, 255, 251971},
    };
    for (const DequantCase& c : aCases)
        EXPECT_EQ(DequantIntra(c.iLevel, c.iScale * c.iWeight), c.iExpected)
            << "s " << c.iScale << " W " << c.iWeight << " level " << c.iLevel;
}

TEST(Dequantisation, NonIntraAddsHalfAStepAndMakesNonzeroValuesOdd) {
    const DequantCase aCases[] = {
        {1, 16, 1, 3}, {1, 16, -1, -3}, {2, 16, 1, 5}, {2, 16, -1, -5},
        {8, 16, 1, 23}, {1, 1, 1, 0},   {1, 1, -1, -1}, {3, 16, -2, -15},
        // An escape level of 0 gives (1 x W x s) >> 4 and no step: 32 >> 4 stays 2.
        {2, 16, 0, 2},
    };
    for (const DequantCase& c : aCases)
        EXPECT_EQ(DequantNonIntra(c.iLevel, c.iScale * c.iWeight), c.iExpected)
            << "s " << c.iScale << " W " << c.iWeight << " level " << c.iLevel;
}

TEST_F(BlockLayer, IntraCoefficientsGoToTheirNaturalPositionWithTheirWeight) {
    std::memset(pStream->abIntraMatrix, 255, 64);
    pStream->abIntraMatrix[8] = 50;  // scan position 2
    pStream->abIntraMatrix[2] = 30;  // scan position 5
    pStream->iQuantScale = 3;
    BitWriter w;
    w.Code("100");      // DC size 0
    w.Code("011 0");    // run 1, level 1: scan position 2
    w.Code("0101 1");   // run 2, level -1: scan position 5
    w.Code("10");       // end of block
    Feed(w);
    DecodeBlock(0);
    EXPECT_EQ(BitsConsumed(), 3 + 4 + 5 + 2);
    int16_t asExpected[64] = {};
    asExpected[0] = 1024;
    asExpected[8] = 17;   // 150 >> 3 = 18, made odd
    asExpected[2] = -11;  // -90 >> 3 = -12, made odd
    InverseDct(asExpected);
    ExpectBlock(asExpected, "two AC coefficients");
}

TEST_F(BlockLayer, NonIntraFirstCoefficientAtDcUsesTheFillShortcut) {
    pStream->fMbIntra = 0;
    pStream->iPictType = PICT_P;
    pStream->iQuantScale = 8;  // W 16: 3 x 128 >> 4 = 24, stored as 23
    BitWriter w;
    w.Code("1 0 10");  // 1s (level 1), end of block
    Feed(w);
    DecodeBlock(2);
    EXPECT_EQ(BitsConsumed(), 4);
    ExpectAll(3, "non-intra DC");
    EXPECT_EQ(pStream->sDcPredY, 1024);  // non-intra blocks leave the predictors
}

TEST_F(BlockLayer, SingleCoefficientScalesItsBasisBlockEvenWithZerosStoredAfterIt) {
    // DC 0 from the predictor, then an escape run 1 level 100 (scan 2, natural
    // 8) and a level 1 at scan 3 (natural 16) that dequantises to 0.
    pStream->sDcPredY = 0;
    pStream->abIntraMatrix[8] = 16;
    pStream->abIntraMatrix[16] = 7;
    BitWriter w;
    w.Code("100").Code("0000 01 000001 01100100").Code("11 0").Code("10");
    Feed(w);
    DecodeBlock(1);
    EXPECT_EQ(BitsConsumed(), 3 + 20 + 3 + 2);
    const int c = 199;  // 1600 >> 3 = 200, made odd
    int16_t asExpected[64];
    for (int k = 0; k < 64; ++k) asExpected[k] = int16_t((c * aasSparseIdct[8][k]) >> 11);
    ExpectBlock(asExpected, "one coefficient");

    // The shortcut is not the full transform here, so the test tells them apart.
    int16_t asTransformed[64] = {};
    asTransformed[8] = c;
    InverseDct(asTransformed);
    EXPECT_NE(0, std::memcmp(asTransformed, asExpected, sizeof asExpected));
}

TEST_F(BlockLayer, EscapeWithRunSixtyTwoIsACoefficientNotTheEndOfTheBlock) {
    // DC 1024 from the predictor, an escape of run 62 and level 2 (scan
    // position 63), then end_of_block.
    BitWriter w;
    w.Code("100").Code("0000 01 111110 00000010").Code("10").Code("1");
    Feed(w);
    DecodeBlock(0);
    EXPECT_EQ(BitsConsumed(), 3 + 20 + 2);
    int16_t asExpected[64] = {};
    asExpected[0] = 1024;
    asExpected[63] = int16_t(DequantIntra(2, 1 * pStream->abIntraMatrix[63]));
    InverseDct(asExpected);
    ExpectBlock(asExpected, "escape run 62");
    Feed(w);
    SkipBlock(0);
    EXPECT_EQ(BitsConsumed(), 3 + 20 + 2);
}

TEST_F(BlockLayer, ExcessCoefficientsOverwriteTheLastScanPosition) {
    pStream->fMbIntra = 0;
    pStream->iPictType = PICT_B;
    pStream->iQuantScale = 31;  // W 16
    BitWriter w;
    w.Code("0000 01 111111 00000010");  // run 63, level 2: scan position 63
    w.Code("11 0");                     // level 1 at position 63 again
    w.Code("10");
    Feed(w);
    DecodeBlock(3);
    EXPECT_EQ(BitsConsumed(), 20 + 3 + 2);
    // Both coefficients count as stored nonzero values, so the block takes
    // the full transform, of the second value alone.
    int16_t asExpected[64] = {};
    asExpected[63] = int16_t(DequantNonIntra(1, 31 * 16));
    InverseDct(asExpected);
    ExpectBlock(asExpected, "overwritten last position");
}

TEST_F(BlockLayer, InvalidCoefficientCodeIsRun63Level63) {
    pStream->fMbIntra = 0;
    pStream->iPictType = PICT_P;
    BitWriter w;
    w.Code("0000 0000 0000 0110 1").Code("10");  // no such code; 17th bit negative
    Feed(w);
    DecodeBlock(0);
    EXPECT_EQ(BitsConsumed(), 17 + 2);
    const int c = DequantNonIntra(-63, 16);
    int16_t asExpected[64];
    for (int k = 0; k < 64; ++k) asExpected[k] = int16_t((c * aasSparseIdct[63][k]) >> 11);
    ExpectBlock(asExpected, "invalid code");
}

TEST_F(BlockLayer, DequantisedValuesKeepTheirLow16Bits) {
    // Escape level -256 with s 31 and W 255: -252960, made odd -252959,
    // stored as 9185.
    pStream->sDcPredY = 0;
    pStream->abIntraMatrix[1] = 255;
    pStream->iQuantScale = 31;
    BitWriter w;
    w.Code("100").Code("0000 01 000000 10000000 00000000").Code("10");
    Feed(w);
    DecodeBlock(1);
    int16_t asExpected[64];
    for (int k = 0; k < 64; ++k) asExpected[k] = int16_t((9185 * aasSparseIdct[1][k]) >> 11);
    ExpectBlock(asExpected, "wrapped coefficient");
}

TEST_F(BlockLayer, DPictureBlockIsItsDcAlone) {
    pStream->iPictType = PICT_D;
    BitWriter w;
    w.Code("101 110").Code("1 1");  // DC +6, then bits of the macroblock layer
    Feed(w);
    DecodeBlock(0);
    EXPECT_EQ(BitsConsumed(), 6);
    ExpectAll((1024 + 48 + 4) >> 3, "D block");
    Feed(w);
    SkipBlock(0);
    EXPECT_EQ(BitsConsumed(), 6);
}

TEST_F(BlockLayer, InvalidDcSizeIsSizeZeroAndConsumesNothing) {
    struct {
        int iBlock;
        const char* pszBits;
        int iBits;
    } const aCases[] = {
        // Seven ones: no DC bits; then 111 (level -1), 111 (level -1), 10.
        {0, "1111111 0 1", 8},
        // Eight ones: no DC bits; then 111, 111, 110 (level 1), 10.
        {4, "11111111 0 10 1", 11},
    };
    for (const auto& c : aCases) {
        BitWriter w;
        w.Code(c.pszBits);
        Feed(w);
        pStream->sDcPredY = pStream->sDcPredCb = 500;
        DecodeBlock(c.iBlock);
        EXPECT_EQ(BitsConsumed(), c.iBits) << c.pszBits;
        EXPECT_EQ(c.iBlock < 4 ? pStream->sDcPredY : pStream->sDcPredCb, 1024) << c.pszBits;
        Feed(w);
        SkipBlock(c.iBlock);
        EXPECT_EQ(BitsConsumed(), c.iBits) << c.pszBits;
    }
}

TEST_F(BlockLayer, BlockCutOffByTheEndOfTheFileEnds) {
    for (int fIntra = 0; fIntra <= 1; ++fIntra) {
        pStream->fMbIntra = fIntra;
        pStream->iPictType = fIntra ? PICT_I : PICT_P;
        BitWriter w;
        w.Code(fIntra ? "100 11 0" : "1 0 11 0");  // no end of block follows
        Feed(w);
        DecodeBlock(0);
        EXPECT_GT(BitsConsumed(), 32);  // into the words appended at the end
        const int iDecoded = BitsConsumed();
        Feed(w);
        SkipBlock(0);
        EXPECT_EQ(BitsConsumed(), iDecoded);
    }
}

TEST_F(BlockLayer, BlockBeyondTheEndOfTheDataStopsOnTheZeros) {
    // Past the appended end code the reader sees zeros for ever, which decode
    // as invalid coefficient codes without an end of block.
    for (int fIntra = 0; fIntra <= 1; ++fIntra) {
        pStream->fMbIntra = fIntra;
        pStream->iPictType = fIntra ? PICT_I : PICT_P;
        Feed(std::vector<uint8_t>(4, 0));
        for (int i = 0; i < 3; ++i) FlushBits(32);
        ASSERT_TRUE(ReaderPastEnd());
        DecodeBlock(0);
        SkipBlock(0);
        EXPECT_TRUE(ReaderPastEnd());
    }
}

// Over random bits every pattern is some block: whatever they hold,
// SkipBlock stops exactly where DecodeBlock stops and changes no state.
TEST_F(BlockLayer, SkipBlockConsumesWhatDecodeBlockConsumes) {
    std::mt19937 rng(42);
    int cEnded = 0;
    for (int iTrial = 0; iTrial < 3000; ++iTrial) {
        std::vector<uint8_t> data(96);
        // Bias towards ones so blocks end within the data most of the time.
        for (uint8_t& b : data) b = uint8_t(rng() | rng());
        const int iBlock = int(rng() % 6);
        pStream->iPictType = 1 + int(rng() % 4);
        const bool fAlwaysIntra = pStream->iPictType == PICT_I || pStream->iPictType == PICT_D;
        pStream->fMbIntra = fAlwaysIntra || rng() % 2;
        pStream->iQuantScale = 1 + int(rng() % 31);
        pStream->iMbAddress = 3;
        pStream->iPastIntraAddress = 1 + int(rng() % 2);

        Feed(data);
        DecodeBlock(iBlock);
        const int iDecoded = BitsConsumed();
        if (iDecoded < int(data.size()) * 8) ++cEnded;

        Feed(data);
        int16_t asBefore[64];
        std::memcpy(asBefore, pStream->asBlock, sizeof asBefore);
        const int16_t asPred[3] = {pStream->sDcPredY, pStream->sDcPredCb, pStream->sDcPredCr};
        SkipBlock(iBlock);
        ASSERT_EQ(BitsConsumed(), iDecoded) << "trial " << iTrial;
        ASSERT_EQ(0, std::memcmp(asBefore, pStream->asBlock, sizeof asBefore))
            << "trial " << iTrial;
        ASSERT_EQ(pStream->sDcPredY, asPred[0]);
        ASSERT_EQ(pStream->sDcPredCb, asPred[1]);
        ASSERT_EQ(pStream->sDcPredCr, asPred[2]);
    }
    EXPECT_GT(cEnded, 2500);
}

// The bits of one random test block: random bits biased towards ones, or a
// run of escape codes with random runs and levels (long blocks that reach
// the last scan position and overwrite it, escape levels of every size and
// of 0), or random bits biased towards zeros (the long codes and patterns
// that begin no code), or a long row of short codes, which the decoder
// takes two at a time, running past the last scan position.
std::vector<uint8_t> RandomBlockBits(std::mt19937& rng) {
    std::vector<uint8_t> data(160);
    switch (rng() % 5) {
    case 4: {
        static const char* const apszShort[] = {"11", "011", "0100", "0101", "00101", "00111", "00110"};
        BitWriter w;
        w.Code("100");
        const int cCodes = 20 + int(rng() % 60);
        for (int i = 0; i < cCodes; ++i) w.Code(apszShort[rng() % 7]).Put(rng() % 2, 1);
        w.Code("10");
        data = w.bytes;
        data.resize(160, 0xFF);
        break;
    }
    case 0: {
        BitWriter w;
        w.Code("100");  // a DC size 0 for intra blocks (read as codes otherwise)
        const int cEscapes = 1 + int(rng() % 40);
        for (int i = 0; i < cEscapes; ++i) {
            w.Code("000001").Put(rng() % 64, 6);
            const uint32_t b = rng() % 8 == 0 ? (rng() % 2 ? 0x00 : 0x80) : rng() % 256;
            w.Put(b, 8);
            if (b == 0x00 || b == 0x80) w.Put(rng() % 256, 8);
            if (rng() % 3 == 0) w.Code(rng() % 2 ? "11" : "011").Put(rng() % 2, 1);
        }
        w.Code("10");
        data = w.bytes;
        data.resize(160, 0xFF);
        break;
    }
    case 1:
        for (uint8_t& b : data) b = uint8_t(rng() & rng());
        break;
    default:
        for (uint8_t& b : data) b = uint8_t(rng() | rng());
        break;
    }
    return data;
}

// Runs fTest once with every build of the table-driven decoder this
// processor runs, and puts the process-wide choice back after.
template <typename Test>
void ForEachDecoderBuild(Test fTest) {
    std::vector<std::pair<const char*, BlockDecoders>> builds{{"portable", PortableBlockDecoders()}};
    BlockDecoders bmi2{};
    if (Bmi2BlockDecoders(&bmi2)) builds.push_back({"BMI2", bmi2});
    const BlockDecoders saved = blockDecoders;
    for (const auto& [pszBuild, decoders] : builds) {
        SCOPED_TRACE(pszBuild);
        blockDecoders = decoders;
        fTest();
    }
    blockDecoders = saved;
}

// The table-driven block decoder (DecodeBlock, DecodeBlockAt, DecodeBlocks)
// against the plain one (DecodeBlockPlain) on the same bits: the same
// values, the same bits consumed, the same DC predictors, for intra and
// non-intra blocks of every component, every quantiser scale with random
// matrices (weights of 0 included, which the table-driven decoder hands to
// the plain one), D pictures and scales beyond 5 bits; every build of it.
TEST_F(BlockLayer, TableDrivenDecoderMatchesThePlainOne) {
    ForEachDecoderBuild([&] {
        std::mt19937 rng(20240612);
        int cTableDriven = 0;
        for (int iTrial = 0; iTrial < 20000; ++iTrial) {
            const std::vector<uint8_t> data = RandomBlockBits(rng);
            const int iBlock = int(rng() % 6);
            pStream->iPictType = rng() % 16 == 0 ? PICT_D : 1 + int(rng() % 3);
            pStream->fMbIntra = pStream->iPictType == PICT_I || pStream->iPictType == PICT_D ||
                                rng() % 2;
            pStream->iQuantScale = rng() % 64 == 0 ? 32 + int(rng() % 100) : int(rng() % 32);
            if (rng() % 4 == 0) {
                // Now and then any weights, mostly weights of 8 and more,
                // which the table-driven loop takes at every scale from 1.
                const bool fAny = rng() % 4 == 0;
                for (uint8_t* pbMatrix : {pStream->abIntraMatrix, pStream->abNonIntraMatrix})
                    for (int k = 0; k < 64; ++k)
                        pbMatrix[k] = uint8_t(fAny ? (rng() % 8 == 0 ? 0 : rng()) : 8 + rng() % 248);
            }
            if (pStream->iPictType != PICT_D && ScanWeightsFor(pStream) != nullptr) ++cTableDriven;
            pStream->iMbAddress = 3;
            pStream->iPastIntraAddress = 1 + int(rng() % 2);
            const int16_t sPred = int16_t(int(rng() % 2048) - 1024);
            pStream->sDcPredY = pStream->sDcPredCb = pStream->sDcPredCr = sPred;

            Feed(data);
            alignas(16) int16_t asPlain[64];
            DecodeBlockPlain(iBlock, asPlain);
            const int iPlainBits = BitsConsumed();
            const int16_t asPred[3] = {pStream->sDcPredY, pStream->sDcPredCb, pStream->sDcPredCr};

            pStream->sDcPredY = pStream->sDcPredCb = pStream->sDcPredCr = sPred;
            Feed(data);
            DecodeBlock(iBlock);
            ASSERT_EQ(BitsConsumed(), iPlainBits) << "trial " << iTrial;
            ExpectBlock(asPlain, "block");
            ASSERT_EQ(pStream->sDcPredY, asPred[0]) << "trial " << iTrial;
            ASSERT_EQ(pStream->sDcPredCb, asPred[1]) << "trial " << iTrial;
            ASSERT_EQ(pStream->sDcPredCr, asPred[2]) << "trial " << iTrial;
        }
        EXPECT_GT(cTableDriven, 10000);
    });
}

// DecodeBlocks reads the coded blocks of a macroblock one after another in
// stream order, each as DecodeBlockPlain would, and leaves the others alone.
TEST_F(BlockLayer, BlocksOfAMacroblockAreReadInStreamOrder) {
    ForEachDecoderBuild([&] {
        std::mt19937 rng(77);
        for (int iTrial = 0; iTrial < 2000; ++iTrial) {
            std::vector<uint8_t> data;
            for (int i = 0; i < 6; ++i) {
                const std::vector<uint8_t> bits = RandomBlockBits(rng);
                data.insert(data.end(), bits.begin(), bits.begin() + 24);
            }
            pStream->iPictType = 1 + int(rng() % 3);
            pStream->fMbIntra = pStream->iPictType == PICT_I || rng() % 2;
            pStream->iQuantScale = 1 + int(rng() % 31);
            pStream->iMbAddress = 3;
            pStream->iPastIntraAddress = 2;
            pStream->sDcPredY = pStream->sDcPredCb = pStream->sDcPredCr = 1024;
            const int iCoded = int(rng() % 64);

            Feed(data);
            alignas(16) int16_t aasPlain[6][64];
            for (int i = 0; i < 6; ++i)
                if (iCoded & (32 >> i)) DecodeBlockPlain(i, aasPlain[i]);
            const int iPlainBits = BitsConsumed();

            pStream->sDcPredY = pStream->sDcPredCb = pStream->sDcPredCr = 1024;
            Feed(data);
            alignas(16) int16_t aasFast[6][64];
            std::memset(aasFast, 0x5A, sizeof aasFast);
            BitCursor cursor;
            cursor.Take();
            DecodeBlocks(&cursor, iCoded, aasFast, ScanWeightsFor(pStream));
            cursor.Give();
            ASSERT_EQ(BitsConsumed(), iPlainBits) << "trial " << iTrial;
            for (int i = 0; i < 6; ++i) {
                for (int k = 0; k < 64; ++k) {
                    const int16_t sExpected = (iCoded & (32 >> i)) ? aasPlain[i][k] : 0x5A5A;
                    ASSERT_EQ(aasFast[i][k], sExpected) << "trial " << iTrial << " block " << i;
                }
            }
        }
    });
}

}  // namespace
