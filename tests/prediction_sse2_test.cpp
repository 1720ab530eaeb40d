// The SSE2 sample loops of prediction against the plain ones: the same
// reference areas, residuals and blocks must give the same samples, and
// neither may write outside its area.
#include "decoder/prediction_kernels.h"

#if defined(KAVIRO_PREDICTION_SSE2)

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "decoder/video_stream.h"

namespace {

// The plain loops clamp through abClamp, which is filled when a stream is
// created.
class PredictionSse2 : public ::testing::Test {
protected:
    static void SetUpTestSuite() { DestroyVideoStream(CreateVideoStream(STREAM_BUFFER_BYTES)); }
};

// Residual values as the block layer leaves them: mostly small, sometimes
// anything a 16-bit value can hold, including both ends.
int16_t ResidualValue(std::mt19937& rng) {
    switch (rng() % 6) {
    case 0: return int16_t(rng());
    case 1: return rng() % 2 ? int16_t(32767) : int16_t(-32768);
    case 2: return int16_t(int(rng() % 1025) - 512);
    default: return int16_t(int(rng() % 61) - 30);
    }
}

// A destination with room around the area; the margin must stay as it was.
struct Destination {
    static constexpr int STRIDE = 40;
    static constexpr int MARGIN = 8;
    std::vector<uint8_t> ab = std::vector<uint8_t>(STRIDE * 40, 0xA5);
    uint8_t* Area() { return ab.data() + MARGIN * STRIDE + MARGIN; }
};

struct Inputs {
    std::vector<uint8_t> abA, abB;
    int iStrideA, iStrideB;
    int16_t asResidual[4 * 64];  // one 8 x 8 block, or the four of a 16 x 16 area
};

Inputs RandomInputs(std::mt19937& rng) {
    Inputs in;
    in.iStrideA = 17 + int(rng() % 24);
    in.iStrideB = 17 + int(rng() % 24);
    in.abA.resize(size_t(in.iStrideA) * 17);
    in.abB.resize(size_t(in.iStrideB) * 17);
    // Samples near 0 and 255 as well as anywhere, so clamping is met.
    const unsigned uKind = rng() % 3;
    for (auto* pv : {&in.abA, &in.abB})
        for (uint8_t& b : *pv)
            b = uKind == 0 ? uint8_t(rng()) : uKind == 1 ? uint8_t(rng() % 8) : uint8_t(248 + rng() % 8);
    for (int16_t& s : in.asResidual) s = ResidualValue(rng);
    return in;
}

TEST_F(PredictionSse2, PredictedAreasMatchThePlainLoops) {
    std::mt19937 rng(99);
    for (int iTrial = 0; iTrial < 20000; ++iTrial) {
        Inputs in = RandomInputs(rng);
        const int iSize = rng() % 2 ? 8 : 16;
        const int iHalfX = int(rng() % 2), iHalfY = int(rng() % 2);
        const int16_t* psResidual = rng() % 2 ? in.asResidual : nullptr;
        Destination plain, fast;
        PredictAreaPlain(in.abA.data(), in.iStrideA, iHalfX, iHalfY, iSize, psResidual,
                         plain.Area(), Destination::STRIDE);
        PredictAreaSse2(in.abA.data(), in.iStrideA, iHalfX, iHalfY, iSize, psResidual,
                        fast.Area(), Destination::STRIDE);
        ASSERT_EQ(fast.ab, plain.ab) << "trial " << iTrial << " size " << iSize << " half "
                                     << iHalfX << iHalfY << " residual " << (psResidual != nullptr);
    }
}

TEST_F(PredictionSse2, AveragedAreasMatchThePlainLoops) {
    std::mt19937 rng(5);
    for (int iTrial = 0; iTrial < 20000; ++iTrial) {
        Inputs in = RandomInputs(rng);
        const int iSize = rng() % 2 ? 8 : 16;
        const int16_t* psResidual = rng() % 2 ? in.asResidual : nullptr;
        Destination plain, fast;
        AverageAreasPlain(in.abA.data(), in.iStrideA, in.abB.data(), in.iStrideB, iSize,
                          psResidual, plain.Area(), Destination::STRIDE);
        AverageAreasSse2(in.abA.data(), in.iStrideA, in.abB.data(), in.iStrideB, iSize,
                         psResidual, fast.Area(), Destination::STRIDE);
        ASSERT_EQ(fast.ab, plain.ab) << "trial " << iTrial << " size " << iSize;
    }
}

// The chrominance areas of a macroblock go in pairs: Cb from the first
// reference area and block, Cr from the second, each residual present or
// not on its own.
TEST_F(PredictionSse2, ChromaPairsMatchThePlainLoops) {
    std::mt19937 rng(23);
    for (int iTrial = 0; iTrial < 20000; ++iTrial) {
        Inputs cb = RandomInputs(rng), cr = RandomInputs(rng);
        const int iHalfX = int(rng() % 2), iHalfY = int(rng() % 2);
        const int16_t* psResCb = rng() % 2 ? cb.asResidual : nullptr;
        const int16_t* psResCr = rng() % 2 ? cr.asResidual : nullptr;
        Destination plainCb, plainCr, fastCb, fastCr;
        // The pair shares one row distance: Cr lies where Cb does, in
        // another buffer of the same layout.
        cr.abA.resize(cb.abA.size());
        cr.abB.resize(cb.abB.size());
        if (rng() % 2) {
            PredictChromaPlain(cb.abA.data(), cr.abA.data(), cb.iStrideA, iHalfX, iHalfY, psResCb,
                               psResCr, plainCb.Area(), plainCr.Area(), Destination::STRIDE);
            PredictChromaSse2(cb.abA.data(), cr.abA.data(), cb.iStrideA, iHalfX, iHalfY, psResCb,
                              psResCr, fastCb.Area(), fastCr.Area(), Destination::STRIDE);
        } else {
            AverageChromaPlain(cb.abA.data(), cr.abA.data(), cb.iStrideA, cb.abB.data(),
                               cr.abB.data(), cb.iStrideB, psResCb, psResCr, plainCb.Area(),
                               plainCr.Area(), Destination::STRIDE);
            AverageChromaSse2(cb.abA.data(), cr.abA.data(), cb.iStrideA, cb.abB.data(),
                              cr.abB.data(), cb.iStrideB, psResCb, psResCr, fastCb.Area(),
                              fastCr.Area(), Destination::STRIDE);
        }
        ASSERT_EQ(fastCb.ab, plainCb.ab) << "trial " << iTrial;
        ASSERT_EQ(fastCr.ab, plainCr.ab) << "trial " << iTrial;
    }
}

TEST_F(PredictionSse2, IntraBlocksMatchThePlainLoop) {
    std::mt19937 rng(11);
    for (int iTrial = 0; iTrial < 20000; ++iTrial) {
        int16_t asBlock[64];
        for (int16_t& s : asBlock) s = rng() % 2 ? ResidualValue(rng) : int16_t(int(rng() % 300) - 20);
        Destination plain, fast;
        PutBlockPlain(asBlock, plain.Area(), Destination::STRIDE);
        PutBlockSse2(asBlock, fast.Area(), Destination::STRIDE);
        ASSERT_EQ(fast.ab, plain.ab) << "trial " << iTrial;
    }
}

TEST_F(PredictionSse2, AveragesTruncateAndSumsClamp) {
    // 10 and 11 average to 10; 250 + 20 is 255; 5 - 20 is 0.
    uint8_t abSrc[17 * 17] = {};
    abSrc[0] = 10;
    abSrc[1] = 11;
    int16_t asResidual[64] = {};
    uint8_t abDest[64];
    PredictAreaSse2(abSrc, 17, 1, 0, 8, nullptr, abDest, 8);
    EXPECT_EQ(abDest[0], 10);
    abSrc[0] = 250;
    asResidual[0] = 20;
    PredictAreaSse2(abSrc, 17, 0, 0, 8, asResidual, abDest, 8);
    EXPECT_EQ(abDest[0], 255);
    abSrc[0] = 5;
    asResidual[0] = -20;
    PredictAreaSse2(abSrc, 17, 0, 0, 8, asResidual, abDest, 8);
    EXPECT_EQ(abDest[0], 0);
}

}  // namespace

#endif  // KAVIRO_PREDICTION_SSE2
