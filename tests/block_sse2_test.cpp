// The SSE2 whole-block loops of the block layer against the plain ones.
#include "decoder/block_kernels.h"

#if defined(KAVIRO_BLOCK_SSE2)

#include <gtest/gtest.h>

#include <array>
#include <random>

#include "decoder/vlc_tables.h"

namespace {

using Block = std::array<int16_t, 64>;

Block Garbage(std::mt19937& rng) {
    Block b;
    for (int16_t& s : b) s = int16_t(rng());
    return b;
}

TEST(BlockSse2, SingleCoefficientBlocksMatchThePlainLoop) {
    // Every basis block, with coefficients of every size up to both ends of
    // the 16-bit range, where the products need all of their 32 bits.
    std::mt19937 rng(3);
    for (int p = 0; p < 64; ++p) {
        for (int iTrial = 0; iTrial < 400; ++iTrial) {
            int c;
            switch (iTrial % 4) {
            case 0: c = int(rng() % 41) - 20; break;
            case 1: c = int(int16_t(rng())); break;
            case 2: c = iTrial % 8 == 2 ? 32767 : -32768; break;
            default: c = int(rng() % 4001) - 2000; break;
            }
            Block plain = Garbage(rng), fast = Garbage(rng);
            ScaleBasisPlain(plain.data(), c, aasSparseIdct[p]);
            ScaleBasisSse2(fast.data(), c, aasSparseIdct[p]);
            ASSERT_EQ(fast, plain) << "position " << p << " coefficient " << c;
        }
    }
}

TEST(BlockSse2, FilledAndClearedBlocksMatchThePlainLoops) {
    std::mt19937 rng(4);
    for (int iTrial = 0; iTrial < 1000; ++iTrial) {
        const int16_t sValue = int16_t(rng());
        Block plain = Garbage(rng), fast = Garbage(rng);
        FillBlockPlain(plain.data(), sValue);
        FillBlockSse2(fast.data(), sValue);
        ASSERT_EQ(fast, plain) << sValue;
        fast = Garbage(rng);
        ClearBlockPlain(plain.data());
        ClearBlockSse2(fast.data());
        ASSERT_EQ(fast, plain);
    }
}

TEST(BlockSse2, NonZeroMaskMatchesThePlainLoop) {
    // Blocks with every density of zeros, and the single values at each end.
    std::mt19937 rng(6);
    for (int iTrial = 0; iTrial < 20000; ++iTrial) {
        Block b{};
        const unsigned uDensity = rng() % 9;
        for (int16_t& s : b)
            if (rng() % 8 < uDensity) s = rng() % 4 == 0 ? int16_t(rng() % 2 ? -32768 : 1) : int16_t(rng());
        ASSERT_EQ(NonZeroMaskSse2(b.data()), NonZeroMaskPlain(b.data())) << "trial " << iTrial;
    }
}

}  // namespace

#endif  // KAVIRO_BLOCK_SSE2
