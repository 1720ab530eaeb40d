// The SSE2 colour dither against the plain table walk: the same planes must
// give the same palette indices, at every matrix position and for every
// sample value.
#include "output/convert_kernels.h"

#if defined(KAVIRO_CONVERT_SSE2)

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "output/color_tables.h"

namespace {

struct Planes {
    int W, H;
    std::vector<uint8_t> abY, abCb, abCr;
    Planes(int iW, int iH) : W(iW), H(iH), abY(size_t(iW) * iH), abCb(abY.size() / 4), abCr(abY.size() / 4) {}
};

std::vector<uint8_t> Plain(const Planes& p) {
    std::vector<uint8_t> ab(p.abY.size(), 0xA5);
    DitherColorPlain(p.abY.data(), p.abCb.data(), p.abCr.data(), ab.data(), p.H, p.W);
    return ab;
}

std::vector<uint8_t> Sse2(const Planes& p) {
    std::vector<uint8_t> ab(p.abY.size(), 0xA5);
    EXPECT_TRUE(DitherColorSse2(p.abY.data(), p.abCb.data(), p.abCr.data(), ab.data(), p.H, p.W));
    return ab;
}

// The tables are those of start-up (test_main.cpp), in the colour mode.
TEST(ConvertSse2, DitherMatchesTheTableWalkForEverySampleAtEveryPhase) {
    // 256 x 256 luminance: every Y value in each row at all four columns of
    // the matrix; the chrominance steps through every Cr and Cb value on
    // rows of all four matrix rows, in different pairings.
    Planes p(1024, 256);
    for (int y = 0; y < p.H; ++y)
        for (int x = 0; x < p.W; ++x) p.abY[size_t(y) * p.W + x] = uint8_t(x / 4 + y);
    for (int y = 0; y < p.H / 2; ++y)
        for (int x = 0; x < p.W / 2; ++x) {
            p.abCr[size_t(y) * p.W / 2 + x] = uint8_t(x / 2);
            p.abCb[size_t(y) * p.W / 2 + x] = uint8_t(x / 2 * 7 + y);
        }
    EXPECT_EQ(Sse2(p), Plain(p));
}

TEST(ConvertSse2, DitherMatchesTheTableWalkOnRandomPictures) {
    std::mt19937 rng(8);
    for (const auto& [iW, iH] : {std::pair{16, 16}, std::pair{352, 288}, std::pair{48, 4}}) {
        Planes p(iW, iH);
        for (auto* pv : {&p.abY, &p.abCb, &p.abCr})
            for (uint8_t& b : *pv) b = uint8_t(rng());
        EXPECT_EQ(Sse2(p), Plain(p)) << iW << "x" << iH;
    }
}

TEST(ConvertSse2, DeclinesTablesThatDoNotHoldTheLevelsOfTheColourMode) {
    // Two matrix positions with their tables exchanged: the table walk then
    // gives other indices than the formulas of the twin.
    Planes p(16, 16);
    std::vector<uint8_t> ab(p.abY.size(), 0xA5);
    std::swap(apDitherAt[1][2], apDitherAt[3][0]);
    const bool fTaken =
        DitherColorSse2(p.abY.data(), p.abCb.data(), p.abCr.data(), ab.data(), p.H, p.W);
    std::swap(apDitherAt[1][2], apDitherAt[3][0]);
    EXPECT_FALSE(fTaken);
    EXPECT_EQ(ab, std::vector<uint8_t>(p.abY.size(), 0xA5));
    EXPECT_TRUE(DitherColorSse2(p.abY.data(), p.abCb.data(), p.abCr.data(), ab.data(), p.H, p.W));
}

TEST(ConvertSse2, DeclinesSizesItDoesNotCover) {
    Planes p(24, 16);
    std::vector<uint8_t> ab(p.abY.size(), 0xA5);
    EXPECT_FALSE(DitherColorSse2(p.abY.data(), p.abCb.data(), p.abCr.data(), ab.data(), p.H, p.W));
    EXPECT_EQ(ab, std::vector<uint8_t>(p.abY.size(), 0xA5));
}

}  // namespace

#endif  // KAVIRO_CONVERT_SSE2
