// Predicting a whole macroblock and then adding the residuals of its coded
// blocks, and doing both in one pass per plane (the macroblock layer's way),
// against predicting block by block with the residual of each coded block
// (PredictForward, PredictBackward, PredictBidirectional): the same picture
// must result, for vectors of every size and direction, also reaching
// outside the reference planes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "decoder/prediction.h"
#include "decoder/video_stream.h"

namespace {

constexpr int MB_W = 4;
constexpr int MB_H = 3;
constexpr int W = 16 * MB_W;
constexpr int H = 16 * MB_H;

void Randomise(PictImage* pPict, std::mt19937& rng) {
    for (uint8_t* pb : {pPict->pbY, pPict->pbCb, pPict->pbCr}) {
        const int cb = pb == pPict->pbY ? W * H : W * H / 4;
        for (int k = 0; k < cb; ++k) pb[k] = uint8_t(rng());
    }
}

std::vector<uint8_t> Snapshot(const PictImage* pPict) {
    std::vector<uint8_t> v(W * H + W * H / 2);
    std::copy(pPict->pbY, pPict->pbY + W * H, v.begin());
    std::copy(pPict->pbCb, pPict->pbCb + W * H / 4, v.begin() + W * H);
    std::copy(pPict->pbCr, pPict->pbCr + W * H / 4, v.begin() + W * H + W * H / 4);
    return v;
}

void Restore(PictImage* pPict, const std::vector<uint8_t>& v) {
    std::copy(v.begin(), v.begin() + W * H, pPict->pbY);
    std::copy(v.begin() + W * H, v.begin() + W * H + W * H / 4, pPict->pbCb);
    std::copy(v.begin() + W * H + W * H / 4, v.end(), pPict->pbCr);
}

class MacroblockPredictionTest : public ::testing::Test {
protected:
    void SetUp() override {
        p = CreateVideoStream(STREAM_BUFFER_BYTES);
        ASSERT_NE(p, nullptr);
        p->iMbWidth = MB_W;
        p->iMbHeight = MB_H;
        for (PictImage*& pPict : apPict) pPict = CreatePictImage(W, H);
        p->ppictPast = apPict[0];
        p->ppictFuture = apPict[1];
        pCurrentStream = p;
    }
    void TearDown() override {
        for (PictImage* pPict : apPict) DestroyPictImage(pPict);
        DestroyVideoStream(p);
        pCurrentStream = nullptr;
    }

    VideoStream* p = nullptr;
    PictImage* apPict[4] = {};  // past, future, and two current pictures
};

TEST_F(MacroblockPredictionTest, WholeMacroblockThenResidualsEqualsBlockByBlock) {
    std::mt19937 rng(17);
    auto Vector = [&rng]() { return int(rng() % 97) - 48; };  // reaches past the planes
    for (int iTrial = 0; iTrial < 1500; ++iTrial) {
        Randomise(apPict[0], rng);
        Randomise(apPict[1], rng);
        // Both current pictures start alike.
        Randomise(apPict[2], rng);
        std::copy(apPict[2]->pbY, apPict[2]->pbY + W * H, apPict[3]->pbY);
        std::copy(apPict[2]->pbCb, apPict[2]->pbCb + W * H / 4, apPict[3]->pbCb);
        std::copy(apPict[2]->pbCr, apPict[2]->pbCr + W * H / 4, apPict[3]->pbCr);

        p->iPictType = rng() % 2 ? PICT_P : PICT_B;
        p->iMbAddress = int(rng() % (MB_W * MB_H));
        const auto prediction = MacroblockPrediction(rng() % 3);
        const int iRightFwd = Vector(), iDownFwd = Vector();
        const int iRightBwd = Vector(), iDownBwd = Vector();
        const int iPattern = int(rng() % 64);
        const bool fGray = rng() % 4 == 0;
        const int cBlocks = fGray ? 4 : 6;
        int16_t aasResidual[6][64];
        for (auto& asResidual : aasResidual)
            for (int16_t& s : asResidual)
                s = rng() % 8 == 0 ? int16_t(rng()) : int16_t(int(rng() % 81) - 40);

        // Block by block.
        const std::vector<uint8_t> start = Snapshot(apPict[2]);
        p->ppictCurrent = apPict[2];
        for (int i = 0; i < cBlocks; ++i) {
            const int fNoResidual = !(iPattern & (32 >> i));
            std::copy(std::begin(aasResidual[i]), std::end(aasResidual[i]), p->asBlock);
            if (prediction == PREDICT_BIDIRECTIONAL)
                PredictBidirectional(p, i, iRightFwd, iDownFwd, iRightBwd, iDownBwd, fNoResidual);
            else if (prediction == PREDICT_FORWARD)
                PredictForward(p, i, iRightFwd, iDownFwd, fNoResidual);
            else
                PredictBackward(p, i, iRightBwd, iDownBwd, fNoResidual);
        }

        // The whole macroblock, then the residuals.
        p->ppictCurrent = apPict[3];
        PredictMacroblock(p, prediction, iRightFwd, iDownFwd, iRightBwd, iDownBwd, fGray);
        for (int i = 0; i < cBlocks; ++i) {
            if (!(iPattern & (32 >> i))) continue;
            std::copy(std::begin(aasResidual[i]), std::end(aasResidual[i]), p->asBlock);
            AddResidual(p, i);
        }

        ASSERT_EQ(Snapshot(apPict[3]), Snapshot(apPict[2]))
            << "trial " << iTrial << " type " << p->iPictType << " prediction " << prediction
            << " vectors " << iRightFwd << "," << iDownFwd << " " << iRightBwd << "," << iDownBwd
            << " pattern " << iPattern << " gray " << fGray;

        // In one pass per plane (ReconstructMacroblock), from the same
        // starting picture, with the uncoded blocks' residuals zero as the
        // macroblock layer leaves them.
        Restore(apPict[2], start);
        p->ppictCurrent = apPict[2];
        int16_t aasZeroed[6][64];
        for (int i = 0; i < 6; ++i)
            for (int k = 0; k < 64; ++k)
                aasZeroed[i][k] = (iPattern & (32 >> i)) ? aasResidual[i][k] : int16_t(0);
        ReconstructMacroblock(p, prediction, iRightFwd, iDownFwd, iRightBwd, iDownBwd, fGray,
                              aasZeroed, iPattern);
        ASSERT_EQ(Snapshot(apPict[2]), Snapshot(apPict[3]))
            << "one pass, trial " << iTrial << " prediction " << prediction << " pattern "
            << iPattern << " gray " << fGray;
    }
}

}  // namespace
