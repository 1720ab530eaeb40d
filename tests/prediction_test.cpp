// Motion-compensated prediction: vector split, truncating averages,
// clamping, bidirectional and skipped-B predictions, and reads that stay in
// the reference plane for any vector.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "decoder/prediction.h"
#include "decoder/video_stream.h"

namespace {

// The test pictures are 3 by 3 macroblocks, so addresses run from 0 to 8 in raster order.
// Luminance is 48 by 48 samples and each chrominance plane is 24 by 24.
constexpr int MB_W = 3;
constexpr int MB_H = 3;

// A view of one plane of a picture. pb is not owned and At does no bounds check, so only Edge may
// be given coordinates outside the plane.
struct Plane {
    uint8_t* pb;
    int iWidth;
    int iHeight;
    uint8_t& At(int x, int y) const { return pb[y * iWidth + x]; }
    // The sample at (x, y) with both coordinates clamped to the plane.
    int Edge(int x, int y) const {
        return At(std::clamp(x, 0, iWidth - 1), std::clamp(y, 0, iHeight - 1));
    }
};

// Plane 0 is luminance, 1 is Cb and 2 is Cr. The sizes assume the picture was created at 16 * MB_W
// by 16 * MB_H, as NewPicture does.
Plane PlaneOf(const PictImage* pPict, int iPlane) {
    if (iPlane == 0) return {pPict->pbY, 16 * MB_W, 16 * MB_H};
    return {iPlane == 1 ? pPict->pbCb : pPict->pbCr, 8 * MB_W, 8 * MB_H};
}

// Top-left sample of block iBlock of macroblock iAddress.
void BlockOrigin(int iAddress, int iBlock, int* px, int* py) {
    // Luminance blocks 0 to 3 are the quadrants of the macroblock in raster order, and blocks 4
    // and 5 cover the whole macroblock in their chrominance plane. For address 4 (row 1, column
    // 1), block 3 starts at (24, 24) and block 4 at (8, 8).
    const int iRow = iAddress / MB_W, iCol = iAddress % MB_W;
    if (iBlock < 4) {
        *px = 16 * iCol + 8 * (iBlock & 1);
        *py = 16 * iRow + 8 * (iBlock >> 1);
    } else {
        *px = 8 * iCol;
        *py = 8 * iRow;
    }
}

// Block 4 maps to plane 1 (Cb) and block 5 to plane 2 (Cr).
int PlaneOfBlock(int iBlock) { return iBlock < 4 ? 0 : iBlock - 3; }

// Two-sample prediction with edge extension, for whole parts (wx, wy) and
// half flags (hx, hy).
int Predicted(const Plane& plane, int x, int y, int wx, int wy, int hx, int hy) {
    const int a = plane.Edge(x + wx, y + wy);
    // With no half flag the whole-sample position is used alone, with no averaging.
    if (hx == 0 && hy == 0) return a;
    // With both flags set the second sample is the diagonal neighbour alone, not a four-sample
    // average. The shift truncates, so 10 and 11 give 10.
    return (a + plane.Edge(x + wx + hx, y + wy + hy)) >> 1;
}

// The planes Y, Cb and Cr sit back to back, 2304 + 576 + 576 bytes here. The offsets the tests
// compute into a snapshot rely on this order.
std::vector<uint8_t> Snapshot(const PictImage* pPict) {
    std::vector<uint8_t> v;
    for (int i = 0; i < 3; ++i) {
        const Plane plane = PlaneOf(pPict, i);
        v.insert(v.end(), plane.pb, plane.pb + plane.iWidth * plane.iHeight);
    }
    return v;
}

// Each test gets a fresh stream and three pictures filled from different seeds, so a read from the
// wrong picture shows as a mismatch. pCurrentStream is set in SetUp and cleared in TearDown after
// the stream is destroyed.
class PredictionTest : public ::testing::Test {
  protected:
    VideoStream* p = nullptr;
    PictImage* pPast = nullptr;
    PictImage* pFuture = nullptr;
    PictImage* pCurrent = nullptr;

    void SetUp() override {
        p = CreateVideoStream(64);
        ASSERT_NE(p, nullptr);
        p->iMbWidth = MB_W;
        p->iMbHeight = MB_H;
        p->iPictType = PICT_P;
        pPast = NewPicture(1);
        pFuture = NewPicture(2);
        pCurrent = NewPicture(3);
        p->ppictPast = pPast;
        p->ppictFuture = pFuture;
        p->ppictCurrent = pCurrent;
        pCurrentStream = p;
    }
    void TearDown() override {
        DestroyPictImage(pPast);
        DestroyPictImage(pFuture);
        DestroyPictImage(pCurrent);
        DestroyVideoStream(p);
        pCurrentStream = nullptr;
    }
    // The same seed gives the same bytes on every run. Each sample keeps the low eight bits of the
    // generator's output.
    static PictImage* NewPicture(unsigned uSeed) {
        PictImage* pPict = CreatePictImage(16 * MB_W, 16 * MB_H);
        std::mt19937 rng(uSeed);
        for (int i = 0; i < 3; ++i) {
            const Plane plane = PlaneOf(pPict, i);
            for (int k = 0; k < plane.iWidth * plane.iHeight; ++k) plane.pb[k] = uint8_t(rng());
        }
        return pPict;
    }
    // Every coefficient of the block gets the same value, so each predicted sample receives the
    // same residual.
    void SetResidual(int iValue) { std::fill(std::begin(p->asBlock), std::end(p->asBlock), iValue); }
};

TEST_F(PredictionTest, LuminanceVectorSplitsIntoWholePartAndHalfFlags) {
    // (3, -3): whole (1, -2), half (1, 1): the lower-right neighbour only.
    p->iMbAddress = 4;
    // Address 4 is the centre macroblock, so every sample read, from (x + 1, y - 2) to (x + 2, y -
    // 1), stays inside the 48 by 48 plane.
    const Plane ref = PlaneOf(pFuture, 0), cur = PlaneOf(pCurrent, 0);
    for (int iBlock = 0; iBlock < 4; ++iBlock) {
        // The tests pass 1 as the last argument where the block carries no residual. A P picture's
        // forward prediction is checked against pFuture.
        PredictForward(p, iBlock, 3, -3, 1);
        int x0, y0;
        BlockOrigin(4, iBlock, &x0, &y0);
        for (int y = y0; y < y0 + 8; ++y)
            for (int x = x0; x < x0 + 8; ++x)
                ASSERT_EQ(cur.At(x, y), (ref.At(x + 1, y - 2) + ref.At(x + 2, y - 1)) >> 1)
                    << "block " << iBlock << " at " << x << "," << y;
    }
}

TEST_F(PredictionTest, ChrominanceVectorHalvesTowardZero) {
    // (-3, 5): -3 / 2 = -1 gives whole -1, half 1; 5 / 2 = 2 gives whole 1, half 0.
    p->iMbAddress = 4;
    // Both chrominance blocks take the same luminance vector, and each is checked against its own
    // plane at (8, 8) for address 4.
    for (int iBlock = 4; iBlock < 6; ++iBlock) {
        PredictForward(p, iBlock, -3, 5, 1);
        const Plane ref = PlaneOf(pFuture, PlaneOfBlock(iBlock));
        const Plane cur = PlaneOf(pCurrent, PlaneOfBlock(iBlock));
        for (int y = 8; y < 16; ++y)
            for (int x = 8; x < 16; ++x)
                ASSERT_EQ(cur.At(x, y), (ref.At(x - 1, y + 1) + ref.At(x, y + 1)) >> 1)
                    << "block " << iBlock << " at " << x << "," << y;
    }
}

TEST_F(PredictionTest, HalfPelAverageTruncatesAndTakesTwoSamples) {
    struct Case {
        int iRight, iDown;
        int iNeighbourX, iNeighbourY;  // the neighbour the average must use
    };
    // Vector (1, 0) must average with the right neighbour, (0, 1) with the one below, and (1, 1)
    // with the diagonal one.
    const Case cases[] = {{1, 0, 1, 0}, {0, 1, 0, 1}, {1, 1, 1, 1}};
    p->iMbAddress = 0;
    const Plane ref = PlaneOf(pFuture, 0);
    for (const Case& c : cases) {
        // 10 and 11 average to 10; the other neighbours are far off, so a
        // four-sample average at the lower-right position would show.
        ref.At(0, 0) = 10;
        // Resetting all four samples each time clears the previous case's 11. A four-sample
        // average at (1, 1) would give (10 + 200 + 200 + 11) / 4 = 105, and rounding up would give
        // 11.
        ref.At(1, 0) = ref.At(0, 1) = ref.At(1, 1) = 200;
        ref.At(c.iNeighbourX, c.iNeighbourY) = 11;
        PredictForward(p, 0, c.iRight, c.iDown, 1);
        EXPECT_EQ(PlaneOf(pCurrent, 0).At(0, 0), 10) << c.iRight << "," << c.iDown;
    }
}

TEST_F(PredictionTest, PredictionPlusResidualIsClamped) {
    struct Case {
        int iPrediction, iResidual, iExpected;
    };
    // The cases cover both ends of the range, the extremes of a 16-bit coefficient, and exact
    // results: 100 + 27 stays 127 and 128 - 128 lands on 0.
    const Case cases[] = {{250, 20, 255}, {5, -20, 0},     {100, 27, 127},
                          {0, 32767, 255}, {255, -32768, 0}, {128, -128, 0}};
    p->iMbAddress = 0;
    for (const Case& c : cases) {
        // The whole luminance plane of the reference takes one value, so the prediction equals it
        // whatever position is read.
        std::fill_n(pFuture->pbY, 16 * MB_W * 16 * MB_H, uint8_t(c.iPrediction));
        SetResidual(c.iResidual);
        // Vector (0, 0) with last argument 0, so the residual is added here, unlike the calls that
        // pass 1.
        PredictForward(p, 0, 0, 0, 0);
        // (3, 5) is any sample of block 0 at address 0, since all of them get the same sum.
        EXPECT_EQ(PlaneOf(pCurrent, 0).At(3, 5), c.iExpected)
            << c.iPrediction << " + " << c.iResidual;
    }
}

TEST_F(PredictionTest, IntraBlockIsClamped) {
    const int aiValues[] = {-32768, -1, 0, 77, 255, 256, 700, 32767};
    const int aiExpected[] = {0, 0, 0, 77, 255, 255, 255, 255};
    // The block is stored row by row, so k % 8 is the column. Column x of every row holds
    // aiValues[x] and must show aiExpected[x].
    for (int k = 0; k < 64; ++k) p->asBlock[k] = int16_t(aiValues[k % 8]);
    // Address 8 is row 2, column 2. Block 3 is its lower-right quadrant, whose origin is (32 + 8,
    // 32 + 8) = (40, 40).
    p->iMbAddress = 8;
    PutIntraBlock(p, 3);
    const Plane cur = PlaneOf(pCurrent, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(cur.At(40 + x, 40 + y), aiExpected[x]);
}

TEST_F(PredictionTest, EachDirectionReadsItsReferencePicture) {
    struct Case {
        int iPictType;
        bool fBackward;
        bool fFromPast;
    };
    // A P picture predicts forward from pFuture, while a B picture predicts forward from pPast and
    // backward from pFuture.
    const Case cases[] = {
        {PICT_P, false, false}, {PICT_B, false, true}, {PICT_B, true, false}};
    p->iMbAddress = 4;
    for (const Case& c : cases) {
        p->iPictType = c.iPictType;
        for (int iBlock = 0; iBlock < 6; ++iBlock) {
            // Vector (0, 0) without residual: an exact copy.
            if (c.fBackward)
                PredictBackward(p, iBlock, 0, 0, 1);
            else
                PredictForward(p, iBlock, 0, 0, 1);
            const Plane ref = PlaneOf(c.fFromPast ? pPast : pFuture, PlaneOfBlock(iBlock));
            const Plane cur = PlaneOf(pCurrent, PlaneOfBlock(iBlock));
            int x0, y0;
            BlockOrigin(4, iBlock, &x0, &y0);
            for (int y = y0; y < y0 + 8; ++y)
                for (int x = x0; x < x0 + 8; ++x)
                    ASSERT_EQ(cur.At(x, y), ref.At(x, y))
                        << "type " << c.iPictType << " block " << iBlock;
        }
    }
}

TEST_F(PredictionTest, CodedBidirectionalBlockUsesWholePelPositionsOnly) {
    // Vectors (1, 1) and (-1, -1): whole parts (0, 0) and (-1, -1), no
    // interpolation; chrominance halves both to whole 0.
    p->iPictType = PICT_B;
    p->iMbAddress = 4;
    // With residual 0 the last argument is true and with 7 it is false, so both kinds of call are
    // checked.
    for (int iResidual : {0, 7}) {
        SetResidual(iResidual);
        for (int iBlock = 0; iBlock < 6; ++iBlock) {
            PredictBidirectional(p, iBlock, 1, 1, -1, -1, iResidual == 0);
            // The future vector (-1, -1) has whole part -1 for luminance but halves to 0 for
            // chrominance. The past vector (1, 1) has whole part 0 in both.
            const int iShift = iBlock < 4 ? -1 : 0;
            const Plane past = PlaneOf(pPast, PlaneOfBlock(iBlock));
            const Plane future = PlaneOf(pFuture, PlaneOfBlock(iBlock));
            const Plane cur = PlaneOf(pCurrent, PlaneOfBlock(iBlock));
            int x0, y0;
            BlockOrigin(4, iBlock, &x0, &y0);
            for (int y = y0; y < y0 + 8; ++y)
                for (int x = x0; x < x0 + 8; ++x) {
                    const int iPred =
                        (past.At(x, y) + future.At(x + iShift, y + iShift)) >> 1;
                    // The residual is never negative here, so only the upper clamp can matter.
                    ASSERT_EQ(cur.At(x, y), std::min(iPred + iResidual, 255))
                        << "block " << iBlock << " residual " << iResidual;
                }
        }
    }
}

TEST_F(PredictionTest, SkippedBMacroblockInterpolatesEachDirectionThenAverages) {
    // After a bidirectional macroblock with vectors (1, 0) and (0, 1).
    p->iPictType = PICT_B;
    // Both directions were in use, so the skipped macroblock predicts from both with the
    // remembered vectors.
    p->fPrevMotionFwd = p->fPrevMotionBwd = 1;
    p->iReconRightFwdPrev = 1;
    p->iReconDownFwdPrev = 0;
    p->iReconRightBwdPrev = 0;
    p->iReconDownBwdPrev = 1;
    // The skipped macroblocks lie between the last coded address 3 and the current one 5, which
    // leaves address 4 alone: luminance 16 to 31 and chrominance 8 to 15.
    p->iPastMbAddress = 3;
    p->iMbAddress = 5;
    const std::vector<uint8_t> before = Snapshot(pCurrent);
    SkipMacroblocksB(p);

    const Plane past = PlaneOf(pPast, 0), future = PlaneOf(pFuture, 0), cur = PlaneOf(pCurrent, 0);
    for (int y = 16; y < 32; ++y)
        for (int x = 16; x < 32; ++x) {
            const int iFwd = (past.At(x, y) + past.At(x + 1, y)) >> 1;
            const int iBwd = (future.At(x, y) + future.At(x, y + 1)) >> 1;
            // Each direction is averaged and truncated on its own before the two results are
            // averaged.
            ASSERT_EQ(cur.At(x, y), (iFwd + iBwd) >> 1) << x << "," << y;
        }
    // Both vectors halve to 0 for chrominance.
    for (int iPlane = 1; iPlane < 3; ++iPlane) {
        const Plane pastC = PlaneOf(pPast, iPlane), futureC = PlaneOf(pFuture, iPlane);
        const Plane curC = PlaneOf(pCurrent, iPlane);
        for (int y = 8; y < 16; ++y)
            for (int x = 8; x < 16; ++x)
                ASSERT_EQ(curC.At(x, y), (pastC.At(x, y) + futureC.At(x, y)) >> 1);
    }
    // Nothing else changed, and the predictors stay.
    std::vector<uint8_t> after = Snapshot(pCurrent);
    // Luminance comes first in the snapshot, with rows of 48. Copying the macroblock back leaves
    // only the other samples to compare.
    for (int y = 16; y < 32; ++y)
        for (int x = 16; x < 32; ++x) after[y * 48 + x] = before[y * 48 + x];
    for (int iPlane = 0; iPlane < 2; ++iPlane)
        for (int y = 8; y < 16; ++y)
            for (int x = 8; x < 16; ++x) {
                // Chrominance starts after the 48 * 48 luminance bytes, and Cr starts after a
                // further 24 * 24 bytes of Cb.
                const size_t k = 48 * 48 + iPlane * 24 * 24 + y * 24 + x;
                after[k] = before[k];
            }
    EXPECT_EQ(after, before);
    // The skip reads the predictors but does not change them.
    EXPECT_EQ(p->iReconRightFwdPrev, 1);
    EXPECT_EQ(p->iReconDownBwdPrev, 1);
}

TEST_F(PredictionTest, SkippedBMacroblockDoublesFullPelPredictor) {
    // Predictor 3 with full-pel vectors is 6 half-pels: luminance whole 3,
    // half 0; chrominance 3 half-pels: whole 1, half 1.
    p->iPictType = PICT_B;
    p->fFullPelFwd = 1;
    p->fPrevMotionFwd = 1;
    // Only the forward direction was in use, so the result is the past prediction alone, not an
    // average.
    p->fPrevMotionBwd = 0;
    p->iReconRightFwdPrev = 3;
    p->iReconDownFwdPrev = 0;
    // With iPastMbAddress -1 and iMbAddress 1, only address 0, the top-left macroblock, is
    // skipped.
    p->iPastMbAddress = -1;
    p->iMbAddress = 1;
    SkipMacroblocksB(p);
    const Plane past = PlaneOf(pPast, 0), cur = PlaneOf(pCurrent, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(cur.At(x, y), past.At(x + 3, y));
    const Plane pastCb = PlaneOf(pPast, 1), curCb = PlaneOf(pCurrent, 1);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(curCb.At(x, y), (pastCb.At(x + 1, y) + pastCb.At(x + 2, y)) >> 1);
}

TEST_F(PredictionTest, SkippedBMacroblockWithoutDirectionIsLeftUnchanged) {
    p->iPictType = PICT_B;
    // With neither direction set, addresses 0 to 7 get no prediction, and a snapshot checks every
    // plane.
    p->fPrevMotionFwd = p->fPrevMotionBwd = 0;
    p->iPastMbAddress = -1;
    p->iMbAddress = 8;
    const std::vector<uint8_t> before = Snapshot(pCurrent);
    SkipMacroblocksB(p);
    EXPECT_EQ(Snapshot(pCurrent), before);
}

// Vectors that reach outside the reference plane read edge-extended samples
// and write only the block; vectors inside read in place. Both must agree
// with the same two-sample rule.
TEST_F(PredictionTest, ReadsStayInsideTheReferencePlaneForAnyVector) {
    struct Case {
        int iAddress;
        int iRight, iDown;
    };
    const Case cases[] = {
        {0, -1, -1},       // starts one half-pel outside the top-left corner
        {0, -2, 0},        // one whole sample left of the plane
        {8, 1, 1},         // in the bottom-right corner: the half-pel neighbour is outside
        {8, 0, 0},         // exactly the last block: inside
        {4, 31, 31},       // far, still inside with its half-pel neighbour
        {4, 32, -32},      // one past the right edge
        {0, 1000, -1000},  // far outside
        {8, -4097, 4097},  // beyond any vector a stream can code
    };
    p->iPictType = PICT_B;
    for (const Case& c : cases) {
        p->iMbAddress = c.iAddress;
        for (int iBlock = 0; iBlock < 6; ++iBlock) {
            const int iPlane = PlaneOfBlock(iBlock);
            int iRight = c.iRight, iDown = c.iDown;
            // Chrominance halves the vector with integer division, which truncates toward zero: -1
            // becomes 0 and -4097 becomes -2048.
            if (iBlock >= 4) {
                iRight /= 2;
                iDown /= 2;
            }
            // The shift floors and the mask keeps the odd bit. So -1 gives whole -1 and half 1,
            // and -4097 gives whole -2049 and half 1.
            const int wx = iRight >> 1, wy = iDown >> 1, hx = iRight & 1, hy = iDown & 1;
            int x0, y0;
            BlockOrigin(c.iAddress, iBlock, &x0, &y0);
            const Plane past = PlaneOf(pPast, iPlane), future = PlaneOf(pFuture, iPlane);
            const Plane cur = PlaneOf(pCurrent, iPlane);

            // The expectation for a coded bidirectional block ignores hx and hy. Both vectors are
            // the same, so past and future are read at the same whole positions.
            for (int fBidirectional = 0; fBidirectional < 2; ++fBidirectional) {
                // Taking the snapshot before each call means a write outside this block is caught
                // for this call alone.
                std::vector<uint8_t> before = Snapshot(pCurrent);
                if (fBidirectional)
                    PredictBidirectional(p, iBlock, c.iRight, c.iDown, c.iRight, c.iDown, 1);
                else
                    PredictForward(p, iBlock, c.iRight, c.iDown, 1);
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x) {
                        const int iExpected =
                            fBidirectional
                                ? (Predicted(past, x0 + x, y0 + y, wx, wy, 0, 0) +
                                   Predicted(future, x0 + x, y0 + y, wx, wy, 0, 0)) >> 1
                                : Predicted(past, x0 + x, y0 + y, wx, wy, hx, hy);
                        ASSERT_EQ(cur.At(x0 + x, y0 + y), iExpected)
                            << "vector " << c.iRight << "," << c.iDown << " address "
                            << c.iAddress << " block " << iBlock << " bidirectional "
                            << fBidirectional;
                    }
                // Everything outside the block is as it was.
                std::vector<uint8_t> after = Snapshot(pCurrent);
                // This is the offset of the plane in a snapshot, the sum of the sizes before it: 0
                // for Y, 2304 for Cb and 2880 for Cr.
                size_t iBase = 0;
                for (int i = 0; i < iPlane; ++i)
                    iBase += size_t(PlaneOf(pCurrent, i).iWidth) * PlaneOf(pCurrent, i).iHeight;
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x) {
                        const size_t k = iBase + size_t(y0 + y) * cur.iWidth + x0 + x;
                        after[k] = before[k];
                    }
                ASSERT_EQ(after, before) << "vector " << c.iRight << "," << c.iDown;
            }
        }

        // Skipped B macroblocks fetch their areas through the same rule.
        p->fPrevMotionFwd = p->fPrevMotionBwd = 1;
        p->fFullPelFwd = p->fFullPelBwd = 0;
        p->iReconRightFwdPrev = p->iReconRightBwdPrev = c.iRight;
        p->iReconDownFwdPrev = p->iReconDownBwdPrev = c.iDown;
        // The neighbouring addresses bound the skipped run, so only c.iAddress itself is
        // predicted. For address 8, iMbAddress is 9, one past the last macroblock.
        p->iPastMbAddress = c.iAddress - 1;
        p->iMbAddress = c.iAddress + 1;
        SkipMacroblocksB(p);
        for (int iPlane = 0; iPlane < 3; ++iPlane) {
            const int iSize = iPlane == 0 ? 16 : 8;
            int iRight = c.iRight, iDown = c.iDown;
            if (iPlane != 0) {
                iRight /= 2;
                iDown /= 2;
            }
            const int wx = iRight >> 1, wy = iDown >> 1, hx = iRight & 1, hy = iDown & 1;
            const int x0 = iSize * (c.iAddress % MB_W), y0 = iSize * (c.iAddress / MB_W);
            const Plane past = PlaneOf(pPast, iPlane), future = PlaneOf(pFuture, iPlane);
            const Plane cur = PlaneOf(pCurrent, iPlane);
            // Unlike a coded bidirectional block, a skipped one keeps the half-pel flags in each
            // direction.
            for (int y = y0; y < y0 + iSize; ++y)
                for (int x = x0; x < x0 + iSize; ++x)
                    ASSERT_EQ(cur.At(x, y), (Predicted(past, x, y, wx, wy, hx, hy) +
                                             Predicted(future, x, y, wx, wy, hx, hy)) >> 1)
                        << "skipped, vector " << c.iRight << "," << c.iDown;
        }
    }
}

}  // namespace
