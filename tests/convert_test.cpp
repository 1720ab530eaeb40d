// Conversion of finished pictures into DIVE's packed planes and into palette
// indices for the memory bitmap.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "decoder/video_stream.h"
#include "output/color_tables.h"
#include "output/convert.h"

namespace {

constexpr uint8_t kUntouched = 0xA5;
constexpr size_t kGuardBytes = 64;  // behind the 1.5 x W x H output buffer

// The planes of one picture of visible size iWidth x iHeight, padded to whole
// macroblocks, with random samples, and an output buffer of 1.5 x W x H bytes
// (plus a guard) that starts out untouched.
struct Picture {
    int iWidth, iHeight, W, H;
    std::vector<uint8_t> abY, abCb, abCr, abOut;

    Picture(int iVisibleWidth, int iVisibleHeight, unsigned uSeed)
        : iWidth(iVisibleWidth),
          iHeight(iVisibleHeight),
          W((iVisibleWidth + 15) / 16 * 16),
          H((iVisibleHeight + 15) / 16 * 16),
          abY(size_t(W) * H),
          abCb(size_t(W) * H / 4),
          abCr(size_t(W) * H / 4),
          abOut(size_t(W) * H * 3 / 2 + kGuardBytes, kUntouched) {
        std::mt19937 rng(uSeed);
        for (auto* pv : {&abY, &abCb, &abCr})
            for (uint8_t& b : *pv) b = static_cast<uint8_t>(rng());
    }
    size_t OutputBytes() const { return size_t(W) * H * 3 / 2; }
};

class ConvertPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        pSavedStream = pCurrentStream;
        iSavedMode = iOutputMode;
        fSavedUseDive = fUseDive;
        pCurrentStream = &stream;
    }
    void TearDown() override {
        pCurrentStream = pSavedStream;
        fUseDive = fSavedUseDive;
        iOutputMode = iSavedMode;
        SetUpColorTables();
    }
    void UseOutput(int iMode, int fDive) {
        iOutputMode = iMode;
        fUseDive = fDive;
        SetUpColorTables();
    }
    // The stream the sequence header of this picture would have produced.
    void DescribeStream(const Picture& pict) {
        stream.iWidth = pict.iWidth;
        stream.iHeight = pict.iHeight;
        stream.iMbWidth = pict.W / 16;
        stream.iMbHeight = pict.H / 16;
    }
    // Gray paths get no chrominance planes: they must not read them.
    void Convert(Picture& pict, bool fWithChroma) {
        DescribeStream(pict);
        ConvertPicture(pict.abY.data(), fWithChroma ? pict.abCb.data() : nullptr,
                       fWithChroma ? pict.abCr.data() : nullptr, pict.abOut.data(), pict.H,
                       pict.W);
    }

    VideoStream stream{};
    VideoStream* pSavedStream = nullptr;
    int iSavedMode = OUTPUT_COLOR;
    int fSavedUseDive = 0;
};

// Appends the top-left cx x cy of a plane with rows of iStride bytes.
void AppendPacked(std::vector<uint8_t>& ab, const std::vector<uint8_t>& abPlane, int iStride,
                  int cx, int cy) {
    for (int y = 0; y < cy; y++)
        ab.insert(ab.end(), abPlane.begin() + y * iStride, abPlane.begin() + y * iStride + cx);
}

// Everything from cbWritten to the end of the buffer (guard included).
::testing::AssertionResult UntouchedFrom(const Picture& pict, size_t cbWritten) {
    for (size_t i = cbWritten; i < pict.abOut.size(); i++)
        if (pict.abOut[i] != kUntouched)
            return ::testing::AssertionFailure() << "byte " << i << " written";
    return ::testing::AssertionSuccess();
}

TEST_F(ConvertPictureTest, DivePacksTheVisiblePlanesWithoutShear) {
    struct Case {
        int iWidth, iHeight;
        size_t cbGray, cbColour;
    };
    const Case aCases[] = {
        {352, 240, 84480, 84480 + 2 * 21120},
        {160, 120, 19200, 19200 + 2 * 4800},  // padded to 128 rows
        {200, 96, 19200, 19200 + 2 * 4800},   // rows of 208 and 104 bytes
        {175, 143, 25025, 25025 + 2 * 87 * 71},  // odd: integer halves
    };
    for (const Case& c : aCases) {
        for (int iMode : {OUTPUT_GRAY, OUTPUT_COLOR}) {
            SCOPED_TRACE(::testing::Message() << c.iWidth << "x" << c.iHeight << " mode " << iMode);
            UseOutput(iMode, 1);
            Picture pict(c.iWidth, c.iHeight, 7);
            Convert(pict, iMode == OUTPUT_COLOR);

            std::vector<uint8_t> abExpected;
            AppendPacked(abExpected, pict.abY, pict.W, c.iWidth, c.iHeight);
            if (iMode == OUTPUT_COLOR) {
                AppendPacked(abExpected, pict.abCr, pict.W / 2, c.iWidth / 2, c.iHeight / 2);
                AppendPacked(abExpected, pict.abCb, pict.W / 2, c.iWidth / 2, c.iHeight / 2);
            }
            ASSERT_EQ(abExpected.size(), iMode == OUTPUT_GRAY ? c.cbGray : c.cbColour);
            EXPECT_TRUE(std::equal(abExpected.begin(), abExpected.end(), pict.abOut.begin()));
            EXPECT_TRUE(UntouchedFrom(pict, abExpected.size()));
        }
    }
}

// A picture may serve as its own output only where the conversion would
// write exactly its planes one after another (Y, Cr, Cb, or Y alone):
// through DIVE, with the visible size the padded one.
TEST_F(ConvertPictureTest, PlanesAreTheOutputOnlyWhereDivePacksThemWhole) {
    struct Case {
        int iWidth, iHeight, iMode, fDive;
        bool fPlanes;
    };
    const Case aCases[] = {
        {352, 240, OUTPUT_COLOR, 1, true},   {352, 240, OUTPUT_GRAY, 1, true},
        {352, 240, OUTPUT_COLOR, 0, false},  {352, 240, OUTPUT_GRAY, 0, false},
        {160, 120, OUTPUT_COLOR, 1, false},  // padded to 128 rows
        {200, 96, OUTPUT_GRAY, 1, false},    // padded to 208 columns
        {352, 240, 0, 1, false},             // no output at all
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(::testing::Message() << c.iWidth << "x" << c.iHeight << " mode " << c.iMode
                                          << " dive " << c.fDive);
        UseOutput(c.iMode, c.fDive);
        Picture pict(c.iWidth, c.iHeight, 3);
        DescribeStream(pict);
        EXPECT_EQ(OutputIsPlanes(pict.H, pict.W), c.fPlanes);
        if (!c.fPlanes) continue;
        Convert(pict, c.iMode == OUTPUT_COLOR);
        std::vector<uint8_t> abPlanes = pict.abY;
        if (c.iMode == OUTPUT_COLOR) {
            abPlanes.insert(abPlanes.end(), pict.abCr.begin(), pict.abCr.end());
            abPlanes.insert(abPlanes.end(), pict.abCb.begin(), pict.abCb.end());
        }
        EXPECT_TRUE(std::equal(abPlanes.begin(), abPlanes.end(), pict.abOut.begin()));
        EXPECT_TRUE(UntouchedFrom(pict, abPlanes.size()));
    }
}

TEST_F(ConvertPictureTest, BitmapGrayMapsEveryPaddedSampleToItsHalf) {
    UseOutput(OUTPUT_GRAY, 0);
    for (auto [iWidth, iHeight] : {std::pair{352, 240}, std::pair{160, 120}}) {
        SCOPED_TRACE(::testing::Message() << iWidth << "x" << iHeight);
        Picture pict(iWidth, iHeight, 11);
        pict.abY.front() = 0;
        pict.abY.back() = 255;  // last padded row
        Convert(pict, false);
        const size_t cPixels = size_t(pict.W) * pict.H;
        for (size_t i = 0; i < cPixels; i++)
            ASSERT_EQ(pict.abOut[i], pict.abY[i] / 2) << "pixel " << i;
        EXPECT_EQ(pict.abOut[cPixels - 1], 127);
        EXPECT_TRUE(UntouchedFrom(pict, cPixels));
    }
}

// The quantising rule, applied directly: below the first level 0, at or above
// the last the last; in between, above the phase's threshold rounds up.
int QuantiseForPhase(int v, const std::vector<int>& aiLevel, int iPhase) {
    int k = 0;
    while (k + 1 < int(aiLevel.size()) && v >= aiLevel[k + 1]) k++;
    if (v < aiLevel[0] || k + 1 == int(aiLevel.size())) return k;
    int iThreshold = aiLevel[k] + (aiLevel[k + 1] - aiLevel[k]) * iPhase / 16;
    return v > iThreshold ? k + 1 : k;
}

TEST_F(ConvertPictureTest, BitmapColourMatchesTheQuantisingRuleAtEveryPixel) {
    const std::vector<int> aiLum = {16, 48, 80, 112, 144, 176, 208, 240};
    const std::vector<int> aiChroma = {32, 96, 160, 224};
    const int kPhaseAt[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    UseOutput(OUTPUT_COLOR, 0);
    for (auto [iWidth, iHeight] : {std::pair{352, 240}, std::pair{160, 120}, std::pair{200, 96}}) {
        SCOPED_TRACE(::testing::Message() << iWidth << "x" << iHeight);
        Picture pict(iWidth, iHeight, 23);
        Convert(pict, true);
        for (int y = 0; y < pict.H; y++) {
            for (int x = 0; x < pict.W; x++) {
                int iPhase = kPhaseAt[y % 4][x % 4];
                size_t iChroma = size_t(y / 2) * (pict.W / 2) + x / 2;
                int iExpected = QuantiseForPhase(pict.abCr[iChroma], aiChroma, iPhase) +
                                4 * QuantiseForPhase(pict.abCb[iChroma], aiChroma, iPhase) +
                                16 * QuantiseForPhase(pict.abY[size_t(y) * pict.W + x], aiLum,
                                                      iPhase);
                ASSERT_EQ(pict.abOut[size_t(y) * pict.W + x], iExpected)
                    << "row " << y << " column " << x;
            }
        }
        EXPECT_TRUE(UntouchedFrom(pict, size_t(pict.W) * pict.H));
    }
}

TEST_F(ConvertPictureTest, FlatColourGivesFourPhasesPerBlockRepeatingEveryFourPixels) {
    // Cr 120, Cb 136, Y 52 sit between levels so that phases 0, 8, 12 and 4
    // (the first 2x2 block) round differently:
    //   phase 0: cr 2, cb 2, y 2 -> 42     phase 8:  cr 1, cb 2, y 1 -> 25
    //   phase 12: cr 1, cb 1, y 1 -> 21    phase 4:  cr 2, cb 2, y 1 -> 26
    UseOutput(OUTPUT_COLOR, 0);
    Picture pict(64, 32, 1);
    std::fill(pict.abCr.begin(), pict.abCr.end(), 120);
    std::fill(pict.abCb.begin(), pict.abCb.end(), 136);
    std::fill(pict.abY.begin(), pict.abY.end(), 52);
    Convert(pict, true);
    auto At = [&](int y, int x) { return pict.abOut[size_t(y) * pict.W + x]; };
    EXPECT_EQ(At(0, 0), 42);
    EXPECT_EQ(At(0, 1), 25);
    EXPECT_EQ(At(1, 0), 21);
    EXPECT_EQ(At(1, 1), 26);
    for (int y = 0; y < pict.H; y++)
        for (int x = 0; x < pict.W; x++)
            ASSERT_EQ(At(y, x), At(y % 4, x % 4)) << "row " << y << " column " << x;
}

TEST_F(ConvertPictureTest, UnknownOutputModeWritesNothing) {
    for (int fDive : {0, 1}) {
        SCOPED_TRACE(::testing::Message() << "DIVE " << fDive);
        Picture pict(352, 240, 5);
        iOutputMode = 7;
        fUseDive = fDive;
        Convert(pict, true);
        EXPECT_TRUE(UntouchedFrom(pict, 0));
    }
}

// A capture through DIVE turns the packed planes into the bitmap the memory
// path would show: the same index at every visible pixel, rows bottom-up
// and padded, the padding left alone.
TEST_F(ConvertPictureTest, PackedPlanesBecomeTheBitmapPathsRows) {
    const std::pair<int, int> aSizes[] = {{176, 144}, {162, 98}, {40, 20}};
    for (const auto& [iWidth, iHeight] : aSizes) {
        for (int iMode : {OUTPUT_GRAY, OUTPUT_COLOR}) {
            SCOPED_TRACE(::testing::Message() << iWidth << "x" << iHeight << " mode " << iMode);
            const bool fColor = iMode == OUTPUT_COLOR;
            UseOutput(iMode, 1);
            Picture packed(iWidth, iHeight, 11);
            Convert(packed, fColor);
            UseOutput(iMode, 0);
            Picture bitmap(iWidth, iHeight, 11);
            Convert(bitmap, fColor);

            const int cbRow = (iWidth + 3) / 4 * 4;
            std::vector<uint8_t> abRows(size_t(cbRow) * iHeight, kUntouched);
            const uint8_t* pbY = packed.abOut.data();
            const uint8_t* pbCr = pbY + size_t(iWidth) * iHeight;
            const uint8_t* pbCb = pbCr + size_t(iWidth / 2) * (iHeight / 2);
            ConvertPlanesToBitmapRows(pbY, fColor ? pbCr : nullptr, fColor ? pbCb : nullptr, iWidth, iHeight,
                                      abRows.data(), cbRow);
            for (int y = 0; y < iHeight; y++) {
                const uint8_t* pbRow = &abRows[size_t(iHeight - 1 - y) * cbRow];
                // An odd last column takes the chrominance of the one before.
                const int cExact = fColor && iWidth % 2 ? iWidth - 1 : iWidth;
                for (int x = 0; x < cExact; x++)
                    ASSERT_EQ(pbRow[x], bitmap.abOut[size_t(y) * bitmap.W + x]) << "pixel " << x << "," << y;
                for (int x = iWidth; x < cbRow; x++) ASSERT_EQ(pbRow[x], kUntouched);
            }
        }
    }
}

}  // namespace
