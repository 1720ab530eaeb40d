// The integer inverse DCT: both passes, whole blocks and the single-coefficient
// basis blocks, against worked values of the transform.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

#include "decoder/idct.h"
#include "decoder/vlc_tables.h"

namespace {

using Row = std::array<int16_t, 8>;

// One case for a single pass: eight input values, the eight values the pass must leave in their
// place, and a label that is printed when they differ.
struct PassCase {
    const char* pszWhat;
    Row input;
    Row expected;
};

// First-pass outputs; the odd constants and K6 depend on which inputs are zero.
const PassCase aRowCases[] = {
    {"x1 alone", {0, 100, 0, 0, 0, 0, 0, 0}, {277, 235, 157, 55, -55, -157, -235, -277}},
    {"x1 with x5 (A1 11364)",
     {0, 1000, 0, 0, 0, 1, 0, 0},
     {2776, 2349, 1572, 554, -554, -1572, -2349, -2776}},
    {"x1 with x3 (A1 11363)",
     {0, 1000, 0, 1, 0, 0, 0, 0},
     {2777, 2351, 1569, 550, -550, -1569, -2351, -2777}},
    {"x6 without x2 (K6 10704)",
     {0, 0, 0, 0, 0, 0, 1000, 0},
     {1083, -2613, 2613, -1083, -1083, 2613, -2613, 1083}},
    {"x6 with x2 (K6 10703)",
     {0, 0, 1, 0, 0, 0, 1000, 0},
     {1085, -2612, 2612, -1085, -1085, 2612, -2612, 1085}},
    {"DC only doubles",
     {-300, 0, 0, 0, 0, 0, 0, 0},
     {-600, -600, -600, -600, -600, -600, -600, -600}},
    {"DC only keeps the low 16 bits",
     {20000, 0, 0, 0, 0, 0, 0, 0},
     {-25536, -25536, -25536, -25536, -25536, -25536, -25536, -25536}},
    {"zeros stay zero", {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
};

// The row pass works in place on eight consecutive values, so each case's input is copied into a
// fresh row before the pass and compared whole afterwards.
TEST(InverseDct, RowPassUsesTheConstantsOfTheZeroPattern) {
    for (const PassCase& c : aRowCases) {
        Row row = c.input;
        InverseDctRowPass(row.data());
        EXPECT_EQ(row, c.expected) << c.pszWhat;
    }
}

// Cases for the column pass on a lone column. A DC of 100 comes out as a flat 6, and x1 = 100
// gives a ramp that is symmetric about the middle.
const PassCase aColumnCases[] = {
    {"x0 alone", {100, 0, 0, 0, 0, 0, 0, 0}, {6, 6, 6, 6, 6, 6, 6, 6}},
    {"x1 alone", {0, 100, 0, 0, 0, 0, 0, 0}, {9, 7, 5, 2, -2, -5, -7, -9}},
};

TEST(InverseDct, ColumnPassRoundsAwayTheScale) {
    for (const PassCase& c : aColumnCases) {
        int16_t asBlock[64] = {};
        // The column is stored at column 3 with a stride of 8, as it sits in a block, so the pass
        // must step by rows. Column 2 stays zero to show that no neighbour is written.
        for (int i = 0; i < 8; ++i) asBlock[8 * i + 3] = c.input[i];
        InverseDctColumnPass(asBlock + 3);
        Row column;
        for (int i = 0; i < 8; ++i) column[i] = asBlock[8 * i + 3];
        EXPECT_EQ(column, c.expected) << c.pszWhat;
        // Other columns are not touched.
        for (int i = 0; i < 8; ++i) EXPECT_EQ(asBlock[8 * i + 2], 0);
    }
}

// A block with four low-frequency coefficients goes through the whole transform. Its first and
// last expected rows are the ones the SSE2 test also checks.
TEST(InverseDct, SmoothBlockGivesItsWorkedSamples) {
    int16_t asBlock[64] = {};
    asBlock[0] = 240;
    asBlock[1] = -60;
    asBlock[8] = 40;
    asBlock[9] = 12;
    InverseDct(asBlock);
    const int16_t aExpected[8][8] = {
        {29, 31, 33, 35, 38, 41, 43, 44}, {28, 29, 31, 34, 37, 40, 43, 44},
        {25, 26, 29, 32, 36, 39, 41, 43}, {22, 23, 26, 29, 33, 37, 40, 41},
        {18, 19, 22, 26, 31, 35, 38, 40}, {14, 16, 19, 24, 28, 33, 36, 38},
        {11, 13, 17, 22, 27, 31, 35, 37}, {10, 12, 16, 20, 26, 31, 34, 36},
    };
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) EXPECT_EQ(asBlock[8 * r + c], aExpected[r][c]) << r << "," << c;
}

// Entry p of the table is the transform of a block holding 2048 at position p and zeros elsewhere.
// Entry 0 is a flat 256. Entry 1 varies only across columns, so every row is the same. Entry 8
// varies only down the rows.
TEST(SparseIdctTable, HoldsTheTransformOf2048AtEachPosition) {
    for (int k = 0; k < 64; ++k) EXPECT_EQ(aasSparseIdct[0][k], 256) << k;

    const Row rowOfBlock1 = {355, 301, 201, 71, -71, -201, -301, -355};
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) EXPECT_EQ(aasSparseIdct[1][8 * r + c], rowOfBlock1[c]);

    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(aasSparseIdct[8][c], 355);
        EXPECT_EQ(aasSparseIdct[8][8 + c], 301);
    }

    const Row row0OfBlock9 = {493, 418, 279, 98, -98, -279, -418, -493};
    // Rounding keeps this row from being exactly antisymmetric: its first value is 20 but its last
    // is -19.
    const Row row0OfBlock63 = {20, -56, 83, -98, 98, -83, 56, -19};
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(aasSparseIdct[9][c], row0OfBlock9[c]) << c;
        EXPECT_EQ(aasSparseIdct[63][c], row0OfBlock63[c]) << c;
    }
}

// The transform has the scale of the 2-D inverse DCT of the standard: on
// moderate coefficients it stays within one unit of the exact real-valued
// result, which a misplaced constant, a swapped output or a wrong shift breaks.
TEST(InverseDct, StaysWithinOneOfTheExactTransform) {
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> coeff(-300, 300);
    std::uniform_int_distribution<int> keep(0, 3);
    for (int iTrial = 0; iTrial < 2000; ++iTrial) {
        int16_t asBlock[64];
        // keep is 0 for one draw in four, so about a quarter of the coefficients are nonzero, each
        // drawn from -300 to 300.
        for (int16_t& s : asBlock) s = keep(rng) == 0 ? int16_t(coeff(rng)) : 0;
        double adExact[64];
        for (int x = 0; x < 8; ++x)
            for (int y = 0; y < 8; ++y) {
                double d = 0;
                for (int v = 0; v < 8; ++v)
                    for (int u = 0; u < 8; ++u) {
                        // With C(0) = sqrt(1/2) and a division by 4, this is the standard scale of
                        // the 2-D inverse DCT. u indexes the columns and v the rows, so adExact[8
                        // * x + y] is output row x, column y.
                        const double cu = u == 0 ? std::sqrt(0.5) : 1.0;
                        const double cv = v == 0 ? std::sqrt(0.5) : 1.0;
                        d += cu * cv * asBlock[8 * v + u] * std::cos((2 * y + 1) * u * M_PI / 16) *
                             std::cos((2 * x + 1) * v * M_PI / 16);
                    }
                adExact[8 * x + y] = d / 4;
            }
        InverseDct(asBlock);
        // The integer result may differ from the exact value by at most 1.0 at every position of
        // every trial.
        for (int k = 0; k < 64; ++k) ASSERT_NEAR(asBlock[k], adExact[k], 1.0) << "trial " << iTrial;
    }
}

}  // namespace
