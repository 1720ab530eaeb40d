// The SSE2 and AVX2 colour dithers against the plain table walk: the same
// planes must give the same palette indices, at every matrix position and
// for every sample value. The AVX2 twin is tested where the processor has
// AVX2.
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

using DitherTwin = bool (*)(const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, int, int);

struct Twin {
    const char* pszName;
    DitherTwin Dither;
};

// The twins this processor runs.
std::vector<Twin> Twins() {
    std::vector<Twin> twins = {{"SSE2", DitherColorSse2}};
#if defined(KAVIRO_CONVERT_AVX2)
    if (fDitherAvx2) twins.push_back({"AVX2", DitherColorAvx2});
#endif
    return twins;
}

std::vector<uint8_t> Fast(const Twin& twin, const Planes& p) {
    std::vector<uint8_t> ab(p.abY.size(), 0xA5);
    EXPECT_TRUE(twin.Dither(p.abY.data(), p.abCb.data(), p.abCr.data(), ab.data(), p.H, p.W))
        << twin.pszName;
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
    for (const Twin& twin : Twins()) EXPECT_EQ(Fast(twin, p), Plain(p)) << twin.pszName;
}

TEST(ConvertSse2, DitherMatchesTheTableWalkOnRandomPictures) {
    std::mt19937 rng(8);
    // Widths of 32 pixels a step, of a last 16 after them, and of 16 alone.
    for (const auto& [iW, iH] :
         {std::pair{16, 16}, std::pair{352, 288}, std::pair{48, 4}, std::pair{720, 8}}) {
        Planes p(iW, iH);
        for (auto* pv : {&p.abY, &p.abCb, &p.abCr})
            for (uint8_t& b : *pv) b = uint8_t(rng());
        for (const Twin& twin : Twins())
            EXPECT_EQ(Fast(twin, p), Plain(p)) << twin.pszName << " " << iW << "x" << iH;
    }
}

// The twins write aligned rows around the caches and others as they are;
// both ways give the same indices, and nothing outside the picture.
TEST(ConvertSse2, DitherMatchesTheTableWalkAtAnyOutputAlignment) {
    std::mt19937 rng(9);
    Planes p(48, 8);
    for (auto* pv : {&p.abY, &p.abCb, &p.abCr})
        for (uint8_t& b : *pv) b = uint8_t(rng());
    const std::vector<uint8_t> abPlain = Plain(p);
    for (const Twin& twin : Twins())
        for (size_t iOffset : {0, 1, 8}) {
            std::vector<uint8_t> ab(p.abY.size() + 32, 0xA5);
            uint8_t* const pbOut = ab.data() + iOffset;
            EXPECT_TRUE(twin.Dither(p.abY.data(), p.abCb.data(), p.abCr.data(), pbOut, p.H, p.W));
            EXPECT_EQ(std::vector<uint8_t>(pbOut, pbOut + p.abY.size()), abPlain)
                << twin.pszName << " offset " << iOffset;
            for (size_t i = 0; i < ab.size(); ++i) {
                if (i < iOffset || i >= iOffset + p.abY.size()) {
                    EXPECT_EQ(ab[i], 0xA5) << twin.pszName << " offset " << iOffset << " at " << i;
                }
            }
        }
}

TEST(ConvertSse2, DeclinesTablesThatDoNotHoldTheLevelsOfTheColourMode) {
    // Two matrix positions with their tables exchanged: the table walk then
    // gives other indices than the formulas of the twin.
    Planes p(16, 16);
    for (const Twin& twin : Twins()) {
        std::vector<uint8_t> ab(p.abY.size(), 0xA5);
        std::swap(apDitherAt[1][2], apDitherAt[3][0]);
        const bool fTaken =
            twin.Dither(p.abY.data(), p.abCb.data(), p.abCr.data(), ab.data(), p.H, p.W);
        std::swap(apDitherAt[1][2], apDitherAt[3][0]);
        EXPECT_FALSE(fTaken) << twin.pszName;
        EXPECT_EQ(ab, std::vector<uint8_t>(p.abY.size(), 0xA5)) << twin.pszName;
        EXPECT_TRUE(twin.Dither(p.abY.data(), p.abCb.data(), p.abCr.data(), ab.data(), p.H, p.W))
            << twin.pszName;
    }
}

TEST(ConvertSse2, DeclinesSizesItDoesNotCover) {
    // A width not a multiple of 16, a height not a multiple of 4.
    for (const auto& [iW, iH] : {std::pair{24, 16}, std::pair{32, 6}}) {
        Planes p(iW, iH);
        for (const Twin& twin : Twins()) {
            std::vector<uint8_t> ab(p.abY.size(), 0xA5);
            EXPECT_FALSE(
                twin.Dither(p.abY.data(), p.abCb.data(), p.abCr.data(), ab.data(), p.H, p.W))
                << twin.pszName << " " << iW << "x" << iH;
            EXPECT_EQ(ab, std::vector<uint8_t>(p.abY.size(), 0xA5)) << twin.pszName;
        }
    }
}

}  // namespace

#endif  // KAVIRO_CONVERT_SSE2
