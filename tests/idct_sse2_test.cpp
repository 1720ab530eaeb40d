// The SSE2 inverse DCT against the plain one: the same inputs must give the
// same outputs, bit for bit. The constants of both passes depend on which
// inputs of a row or column are zero, so the inputs are drawn with chosen
// zero patterns, and every pattern of a column is met.
#include "decoder/idct_sse2.h"

#if defined(KAVIRO_IDCT_SSE2)

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>

#include "decoder/vlc_tables.h"

namespace {

using Block = std::array<int16_t, 64>;

// A nonzero value of one of three sizes: the small values of quantised
// blocks, moderate ones, and any 16-bit value (where the first pass keeps
// only the low 16 bits of its results).
int16_t NonZero(std::mt19937& rng) {
    int16_t s = 0;
    while (s == 0) {
        switch (rng() % 3) {
        case 0: s = int16_t(int(rng() % 9) - 4); break;
        case 1: s = int16_t(int(rng() % 601) - 300); break;
        default: s = int16_t(rng()); break;
        }
    }
    return s;
}

// A block whose row r has the zero pattern of bit r*8 + i of ulZeros.
Block WithZeros(std::mt19937& rng, uint64_t ulZeros) {
    Block b{};
    for (int k = 0; k < 64; ++k) b[k] = (ulZeros >> k) & 1 ? 0 : NonZero(rng);
    return b;
}

uint64_t RandomZeros(std::mt19937& rng) {
    // Sparse, dense and banded blocks: random bits at a random density, with
    // the lower rows often cleared (as quantisation leaves most blocks).
    const unsigned uDensity = rng() % 8;
    uint64_t ulZeros = 0;
    for (int k = 0; k < 64; ++k)
        if (rng() % 8 >= uDensity) ulZeros |= uint64_t(1) << k;
    switch (rng() % 6) {
    case 0: ulZeros |= 0xFFFFFFFF00000000ull; break;  // rows 4-7 zero
    case 1: ulZeros |= 0xFFFFFFFFFFFF0000ull; break;  // rows 2-7 zero
    case 2: ulZeros |= 0xFFFFFFFFFFFFFF00ull; break;  // rows 1-7 zero
    case 3: ulZeros |= uint64_t(-1) << (8 * (1 + rng() % 7)); break;  // any last row
    default: break;
    }
    return ulZeros;
}

// The block's mask of nonzero values, as the block layer hands it over.
uint64_t NonZeroMask(const Block& b) {
    uint64_t ulMask = 0;
    for (int k = 0; k < 64; ++k)
        if (b[k] != 0) ulMask |= uint64_t(1) << k;
    return ulMask;
}

TEST(InverseDctSse2, MatchesThePlainTransformOnBlocksWithAnyZeroPattern) {
    // Also with the mask of nonzero values given, which skips zero rows and
    // picks a cheaper second pass, and through the AVX2 twin where the
    // processor has it.
    std::mt19937 rng(20240611);
    for (int iTrial = 0; iTrial < 200000; ++iTrial) {
        const Block input = WithZeros(rng, RandomZeros(rng));
        Block plain = input, fast = input, masked = input;
        InverseDct(plain.data());
        InverseDctSse2(fast.data());
        ASSERT_EQ(fast, plain) << "trial " << iTrial;
        InverseDctSse2(masked.data(), NonZeroMask(input));
        ASSERT_EQ(masked, plain) << "masked, trial " << iTrial;
#if defined(KAVIRO_IDCT_AVX2)
        if (CpuHasAvx2()) {
            Block wide = input;
            InverseDctAvx2(wide.data(), NonZeroMask(input));
            ASSERT_EQ(wide, plain) << "AVX2, trial " << iTrial;
        }
#endif
    }
}

TEST(InverseDctSse2, ColumnPassMatchesThePlainOneForEveryZeroPatternOfAColumn) {
    std::mt19937 rng(7);
    for (int iPattern = 0; iPattern < 256; ++iPattern) {
        for (int iTrial = 0; iTrial < 200; ++iTrial) {
            // Column iTrial % 8 has the pattern under test (bit i: x_i zero);
            // the others have random patterns.
            const int iColumn = iTrial % 8;
            Block input{};
            for (int c = 0; c < 8; ++c) {
                const int iZeros = c == iColumn ? iPattern : int(rng() % 256);
                for (int i = 0; i < 8; ++i)
                    input[8 * i + c] = (iZeros >> i) & 1 ? 0 : NonZero(rng);
            }
            Block plain = input, fast = input;
            for (int c = 0; c < 8; ++c) InverseDctColumnPass(plain.data() + c);
            InverseDctSse2ColumnPass(fast.data());
            ASSERT_EQ(fast, plain) << "pattern " << iPattern << " trial " << iTrial;
#if defined(KAVIRO_IDCT_AVX2)
            if (CpuHasAvx2()) {
                Block wide = input;
                InverseDctAvx2ColumnPass(wide.data());
                ASSERT_EQ(wide, plain) << "AVX2, pattern " << iPattern << " trial " << iTrial;
            }
#endif
        }
    }
}

TEST(InverseDctSse2, GivesTheWorkedBlocks) {
    // Each single-coefficient basis block, and the smooth four-coefficient
    // block with its worked rows.
    for (int p = 0; p < 64; ++p) {
        Block b{};
        b[p] = 2048;
        InverseDctSse2(b.data());
        for (int k = 0; k < 64; ++k) ASSERT_EQ(b[k], aasSparseIdct[p][k]) << p << " " << k;
    }
    Block smooth{};
    smooth[0] = 240;
    smooth[1] = -60;
    smooth[8] = 40;
    smooth[9] = 12;
    InverseDctSse2(smooth.data());
    const int16_t aFirstRow[8] = {29, 31, 33, 35, 38, 41, 43, 44};
    const int16_t aLastRow[8] = {10, 12, 16, 20, 26, 31, 34, 36};
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(smooth[c], aFirstRow[c]) << c;
        EXPECT_EQ(smooth[56 + c], aLastRow[c]) << c;
    }
}

}  // namespace

#endif  // KAVIRO_IDCT_SSE2
